#pragma once

#include "weft/app.hpp"
#include "weft/message_dialog.hpp"
#include "weft/service.hpp"

#include <functional>
#include <memory>

namespace weft {

// Called once when a dialog ends; `confirmed` is true only when it ended by its button.
using DialogDone = std::function<void(bool confirmed)>;

// Native message dialogs.
class Dialogs : public Service {
  public:
    std::string_view name() const override { return "dialog"; }
    // Replaces the page's alert and confirm where the bridge would carry out dialog calls.
    std::vector<std::string> page_scripts() const override;
    void setup(const AppHandle& app) override;

    // Puts the dialog up and returns at once; callable from any thread once the application is
    // built. The dialog is created on the main thread. `on_done` runs exactly once, on the
    // application's executor (never the main thread), when the dialog ends; if the application
    // ends first it is dropped uncalled.
    void show(MessageDialog dialog, DialogDone on_done);

  private:
    std::weak_ptr<detail::AppState> app_; // weak: the application owns its services
};

} // namespace weft
