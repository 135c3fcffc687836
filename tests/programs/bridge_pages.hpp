#pragma once

#include "weft/assets.hpp"

namespace bridge_test {

// The files of tests/pages/bridge, embedded by embed_assets when the test program is built.
weft::AssetTable pages();

} // namespace bridge_test
