#pragma once

#include "weft/command.hpp"
#include "weft/definition.hpp"
#include "weft/error.hpp"
#include "weft/permissions.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace weft {

// The private origin of the program's own pages, as the engine writes it in a request's Origin.
inline constexpr std::string_view local_origin = "weft://localhost";

// One call of the page command bridge, with the caller as the engine names it.
struct PageCall {
    CommandCall call;
    Caller caller;
};

// Settles the page's promise. Called exactly once, from any thread.
using PageReply = std::function<void(CommandReply)>;

// What the bridge's built-in services need from the platform. Main thread only.
class PagePlatform {
  public:
    virtual ~PagePlatform() = default;

    // Labels of the open windows (each window holds one web view of the same label).
    virtual std::vector<std::string> window_labels() const = 0;

    // Carries out a "window" or "webview" service operation on the window `label`.
    virtual Result<nlohmann::json> window_operation(const std::string& label,
                                                    std::string_view service,
                                                    std::string_view operation,
                                                    const nlohmann::json& args) = 0;

    // Runs a script in the main frame of the web view `label`; no result.
    virtual void run_script(const std::string& label, const std::string& script) = 0;

    // Decodes an encoded image (PNG, JPEG, ICO, ...) or an image file into RGBA pixels.
    virtual Result<Icon> decode_image(std::span<const std::uint8_t> bytes) = 0;
    virtual Result<Icon> load_image(const std::string& path) = 0;
};

} // namespace weft
