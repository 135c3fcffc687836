#pragma once

#include "weft/page_bridge.hpp"

#include <functional>
#include <gtk/gtk.h>

namespace weft::gtk {

// The built-in services' window, web-view, script and image operations on GTK and WebKitGTK.
class GtkPagePlatform final : public PagePlatform {
  public:
    using FindWindow = std::function<GtkWidget*(const std::string& label)>;
    using Labels = std::function<std::vector<std::string>()>;

    GtkPagePlatform(FindWindow find, Labels labels)
        : find_(std::move(find)), labels_(std::move(labels)) {}

    std::vector<std::string> window_labels() const override { return labels_(); }
    Result<nlohmann::json> window_operation(const std::string& label, std::string_view service,
                                            std::string_view operation,
                                            const nlohmann::json& args) override;
    void run_script(const std::string& label, const std::string& script) override;
    Result<Icon> decode_image(std::span<const std::uint8_t> bytes) override;
    Result<Icon> load_image(const std::string& path) override;

  private:
    FindWindow find_;
    Labels labels_;
};

} // namespace weft::gtk
