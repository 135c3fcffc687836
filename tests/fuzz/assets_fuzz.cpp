// Asset lookup with arbitrary stored bodies and keys: never a crash, a body counts only when it
// is exactly one complete Brotli stream, and only the exact key finds it.
#include "weft/assets.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> body(data, size);
    const weft::AssetEntry entries[] = {{"/index.html", body}, {"/assets/app.js", body}};
    weft::AssetTable table(entries, {}, {});

    auto found = table.find_asset("/index.html");
    auto decoded = weft::decode_brotli(body);
    if (found.has_value() != decoded.has_value()) std::abort();
    if (found && *found != *decoded) std::abort();

    std::string_view key(reinterpret_cast<const char*>(data), size);
    if (key != "/index.html" && key != "/assets/app.js" && table.find_asset(key)) std::abort();
    return 0;
}
