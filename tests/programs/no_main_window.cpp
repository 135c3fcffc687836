// The program's start-up with a definition whose only window is labelled "Main", not "main".
#include "definition/app_definition.hpp"
#include "lib.hpp"

int main() {
    tevlora::run([]() -> weft::Result<weft::AppDefinition> {
        auto definition = tevlora::build_app_definition();
        if (definition) definition->windows.front().label = "Main";
        return definition;
    });
}
