// The program's real start-up with the product definition, except that the main window shows
// the program's own start page on the private origin instead of the administration site.
#include "definition/app_definition.hpp"
#include "lib.hpp"

int main() {
    tevlora::run([]() -> weft::Result<weft::AppDefinition> {
        auto definition = tevlora::build_app_definition();
        if (!definition) return definition;
        auto start_page = weft::parse_url("weft://localhost/");
        if (!start_page) return std::unexpected(start_page.error());
        definition->find_window("main")->url = *start_page;
        return definition;
    });
}
