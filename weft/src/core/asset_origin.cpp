/*
 * Answers a request for an asset: the requester is checked first, then the path becomes a table
 * key, whose ending picks the content type.
 */
#include "weft/asset_origin.hpp"

#include "weft/page_bridge.hpp"

#include <array>
#include <utility>

namespace weft {

// The result may view the caller's path, so it must not outlive it.
std::string_view asset_key_for_path(std::string_view path) {
    if (path.empty() || path == "/") return "/index.html";
    return path;
}

std::string_view content_type_for_key(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
    }};
    // Case matters: "/app.js" gives text/javascript, "/APP.JS" the fallback below.
    for (const auto& [extension, type] : types)
        if (key.ends_with(extension)) return type;
    return "application/octet-stream";
}

AssetResponse respond_with_asset(const AssetTable& table, std::string_view path,
                                 std::string_view requester) {
    // An empty requester passes; any other must equal local_origin exactly, and is refused before
    // the table is searched.
    if (!requester.empty() && requester != local_origin)
        return AssetResponse{403, "Forbidden", "text/plain", {}};
    std::string_view key = asset_key_for_path(path);
    auto bytes = table.find_asset(key);
    if (!bytes) return AssetResponse{404, "Not Found", "text/plain", {}};
    return AssetResponse{200, "OK", std::string(content_type_for_key(key)), std::move(*bytes)};
}

} // namespace weft
