#pragma once

#include "weft/assets.hpp"

namespace bench {

// The files of bench/pages, embedded by embed_assets when the benchmark program is built.
weft::AssetTable pages();

} // namespace bench
