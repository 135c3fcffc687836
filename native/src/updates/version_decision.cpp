/*
 * Turns the three-way precedence comparison into a yes or no; equal rank needs no upgrade.
 */
#include "updates/version_decision.hpp"

namespace tevlora::updates {

bool is_upgrade_required(const weft::Version& latest, const weft::Version& running) {
    return weft::compare_precedence(latest, running) > 0;
}

} // namespace tevlora::updates
