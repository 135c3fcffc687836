#include "updates/upgrade_prompt.hpp"

#include "build_settings.hpp"
#include "updates/required_services.hpp"
#include "updates/upgrade_message.hpp"

namespace tevlora::updates {

void show_upgrade_prompt(const weft::AppHandle& app, const weft::Version& latest,
                         const weft::Version& running, const std::optional<std::string>& notes) {
    weft::MessageDialog prompt{
        .title = std::string(UPGRADE_TITLE),
        .message = upgrade_message(latest, running, notes),
        .kind = weft::MessageKind::info,
        .button_label = std::string(UPGRADE_BUTTON_LABEL),
    };
    auto address = installer_download_address(build_settings::update_host, latest);
    dialog_service(app)->show(std::move(prompt),
                              [app, address = std::move(address)](bool confirmed) {
                                  hand_off_installer_download(app, address, confirmed);
                              });
}

void hand_off_installer_download(const weft::AppHandle& app, const std::string& download_address,
                                 bool confirmed) {
    if (!confirmed) {
        app.exit(0);
        return;
    }
    if (link_opening_service(app)->open_url(download_address)) {
        app.exit(0);
        return;
    }
    // The browser could not be started: the user has to type the address in.
    weft::MessageDialog notice{
        .title = std::string(UPGRADE_TITLE),
        .message = browser_failure_notice(download_address),
        .kind = weft::MessageKind::info,
        .button_label = std::nullopt,
    };
    dialog_service(app)->show(std::move(notice), [app](bool) { app.exit(1); });
}

} // namespace tevlora::updates
