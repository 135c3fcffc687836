// The program's real start-up with the product definition, except that the private origin
// serves the bridge probe pages, the main window opens TEVLORA_TEST_MAIN_URL, and, when
// TEVLORA_TEST_OTHER_URL is set, a second window labelled "other" opens that address at start.
// TEVLORA_TEST_DEVTOOLS ("on" or "off") sets the main window's developer extras.
// TEVLORA_TEST_PARTNER_ORIGIN (an origin such as http://localhost:PORT) grants that remote origin
// plugin:app|version in the main window, as an operator's capability for a partner site would:
// the product grants no remote origin anything.
#include "bridge_pages.hpp"

#include "definition/app_definition.hpp"
#include "lib.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

weft::Result<weft::Url> url_from(const char* variable) {
    const char* text = std::getenv(variable);
    if (!text) return weft::fail(weft::ErrorKind::not_found, std::string(variable) + " is not set");
    return weft::parse_url(text);
}

} // namespace

int main() {
    tevlora::run([]() -> weft::Result<weft::AppDefinition> {
        auto definition = tevlora::build_app_definition();
        if (!definition) return definition;
        definition->assets = bridge_test::pages();
        auto main_url = url_from("TEVLORA_TEST_MAIN_URL");
        if (!main_url) return std::unexpected(main_url.error());
        definition->find_window("main")->url = *main_url;
        // "off" gives the main window the web view settings of a release build: no inspector.
        if (const char* devtools = std::getenv("TEVLORA_TEST_DEVTOOLS"))
            definition->find_window("main")->devtools = std::string_view(devtools) == "on";
        if (const char* partner = std::getenv("TEVLORA_TEST_PARTNER_ORIGIN")) {
            weft::PermittedOperation grant{
                weft::OriginKind::remote_pages({std::string(partner) + "/*"}), {"main"}, {}, {}};
            definition->permissions.permitted[{"app", "version"}].push_back(std::move(grant));
        }
        if (std::getenv("TEVLORA_TEST_OTHER_URL")) {
            auto other_url = url_from("TEVLORA_TEST_OTHER_URL");
            if (!other_url) return std::unexpected(other_url.error());
            weft::WindowEntry other = *definition->find_window("main");
            other.label = "other";
            other.title = "Tevlora other";
            other.maximized = false;
            other.url = *other_url;
            definition->windows.push_back(std::move(other));
        }
        return definition;
    });
}
