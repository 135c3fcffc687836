#pragma once

#include "weft/assets.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace weft {

// What the private origin answers for one request. Carries no content-security-policy header:
// pages are served exactly as stored.
struct AssetResponse {
    int status = 200;
    std::string reason;
    std::string content_type;
    std::vector<std::uint8_t> body;
};

// The table key for a request path: the root gives the start page, every other path is the
// key of the same text.
std::string_view asset_key_for_path(std::string_view path);

// The content type for a key's extension; "application/octet-stream" when it has no known one.
std::string_view content_type_for_key(std::string_view key);

// Answers a request of the private origin from the table: 200 with the decoded file, 404 when
// the table has no usable entry for the path, and 403 with no body when the request comes from a
// page of another origin. `requester` is the request's Origin header, "" when it has none: the
// program's own loads and same-origin reads carry none or the private origin itself.
AssetResponse respond_with_asset(const AssetTable& table, std::string_view path,
                                 std::string_view requester = {});

} // namespace weft
