#pragma once

#include "updates/manifest.hpp"

#include <string_view>

namespace tevlora::updates {

// The body without one leading UTF-8 byte-order mark (EF BB BF), if it has one.
std::string_view skip_byte_order_mark(std::string_view body);

// Decodes a manifest JSON text into Release, strictly: either an object with a string
// "version" and an optional string-or-null "notes" (other keys ignored, no key twice), or an
// array of exactly two elements, version and notes. Only JSON white space may follow.
weft::Result<Release> decode_release(std::string_view json);

// A received body to LatestRelease: skips one byte-order mark, decodes, parses the version.
ManifestResult read_manifest(std::string_view body);

} // namespace tevlora::updates
