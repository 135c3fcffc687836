/*
 * Passes the definition builder uncalled to the start-up routine, which does everything else.
 */
#include "definition/app_definition.hpp"
#include "lib.hpp"

int main() {
    tevlora::run(tevlora::build_app_definition);
}
