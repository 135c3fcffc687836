/*
 * Shows the upgrade prompt and, once the user confirms, hands the installer's address to the
 * browser and ends the program. Control moves through callbacks: the prompt's answer goes to
 * hand_off_installer_download, and the opener's result leads either to exit status 0 or to a
 * second dialog whose closing exits with 1. Each callback holds its own copy of the app handle,
 * since the function that set it up may have returned by then.
 */
#include "updates/upgrade_prompt.hpp"

#include "fatal.hpp"
#include "updates/upgrade_message.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"

#include <memory>

namespace tevlora::updates {
namespace {

template <class S>
std::shared_ptr<S> required_service(const weft::AppHandle& app, std::string_view what) {
    auto service = app.service<S>();
    // The callers below dereference the result unchecked, so a missing service has to stop here.
    if (!service) fatal("the " + std::string(what) + " service is not registered");
    return service;
}

// The unnamed namespace keeps this apart from the function of the same name and signature in
// required_services.hpp; including that header here would make the calls ambiguous.
std::shared_ptr<weft::Dialogs> dialog_service(const weft::AppHandle& app) {
    return required_service<weft::Dialogs>(app, "dialog");
}

std::shared_ptr<weft::Opener> link_opening_service(const weft::AppHandle& app) {
    return required_service<weft::Opener>(app, "link-opening");
}

} // namespace

void show_upgrade_prompt(const weft::AppHandle& app, const UpdateSource& source,
                         const weft::Version& latest, const weft::Version& running,
                         const std::optional<std::string>& notes) {
    weft::MessageDialog prompt{
        .title = std::string(UPGRADE_TITLE),
        .message = upgrade_message(latest, running, notes),
        .kind = weft::MessageKind::info,
        .button_label = std::string(UPGRADE_BUTTON_LABEL),
    };
    // The address is built now and captured by value, because `source` and `latest` are references
    // that may be gone when the user answers.
    dialog_service(app)->show(std::move(prompt),
                              [app, address = source.installer_url(latest)](bool confirmed) {
                                  hand_off_installer_download(app, address, confirmed);
                              });
}

namespace {

// The browser could not be started: the user has to type the address in.
void tell_to_type_the_address(const weft::AppHandle& app, const std::string& download_address) {
    weft::MessageDialog notice{
        .title = std::string(UPGRADE_TITLE),
        .message = browser_failure_notice(download_address),
        .kind = weft::MessageKind::info,
        .button_label = std::nullopt,
    };
    // The answer is ignored: however the notice is closed, the program ends with 1, which tells
    // this ending apart from the 0 of a declined or started download.
    dialog_service(app)->show(std::move(notice), [app](bool) { app.exit(1); });
}

} // namespace

void hand_off_installer_download(const weft::AppHandle& app, const std::string& download_address,
                                 bool confirmed) {
    if (!confirmed) {
        app.exit(0);
        return;
    }
    // The program ends only once the desktop has started the browser or given up on it.
    auto started = link_opening_service(app)->open_url(
        download_address, [app, download_address](weft::Result<void> opened) {
            if (opened)
                app.exit(0);
            else
                tell_to_type_the_address(app, download_address);
        });
    // Covers a request that fails at the call itself; a failure reported to the handler leads to
    // the same notice.
    if (!started) tell_to_type_the_address(app, download_address);
}

} // namespace tevlora::updates
