// The program's start-up with a definition that cannot be built.
#include "lib.hpp"

int main() {
    tevlora::run([]() -> weft::Result<weft::AppDefinition> {
        return weft::fail(weft::ErrorKind::invalid_input,
                          "invalid version text: leading zero in major version number");
    });
}
