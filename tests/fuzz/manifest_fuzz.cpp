// The manifest reader with arbitrary bodies: never a crash, and whatever it accepts is valid
// JSON, with no NUL byte, whose version prints back exactly as the manifest wrote it.
#include "updates/manifest_decoder.hpp"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto release = tevlora::updates::read_manifest(body);
    if (!release) return 0;

    auto text = tevlora::updates::skip_byte_order_mark(body);
    // The JSON reader below stops at a NUL byte as if the input ended there; a NUL byte is never
    // valid JSON text, so an accepted body has none.
    if (text.find('\0') != std::string_view::npos) std::abort();
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) std::abort();
    const auto& version = json.is_array() ? json.at(0) : json.at("version");
    if (!version.is_string() || version.get<std::string>() != weft::to_string(release->version))
        std::abort();
    return 0;
}
