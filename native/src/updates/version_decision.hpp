#pragma once

#include "weft/semver.hpp"

namespace tevlora::updates {

// True only when `latest` ranks strictly above `running` by Semantic Versioning precedence;
// build metadata takes no part.
bool is_upgrade_required(const weft::Version& latest, const weft::Version& running);

} // namespace tevlora::updates
