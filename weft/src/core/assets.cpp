/*
 * Finds assets by key in a table of brotli-compressed bodies, decoding the body anew on each find,
 * and gathers the source hashes that apply to a page. A missing key and a body that does not
 * decode both give nullopt, so callers cannot tell them apart.
 */
#include "weft/assets.hpp"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace weft {

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> out;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    for (;;) {
        std::uint8_t chunk[16384];
        std::uint8_t* next_out = chunk;
        std::size_t available_out = sizeof chunk;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The decoder has moved next_out past what it wrote, so a partly filled chunk adds only
        // those bytes.
        out.insert(out.end(), chunk, next_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes left over after the stream's last block are not part of a valid body.
            if (available_in != 0) return std::nullopt;
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            // next_in and available_in carry over to the next round, while the chunk starts empty
            // again: 40000 decoded bytes need at least three rounds.
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: // the stream is cut short
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint8_t>> AssetTable::find_asset(std::string_view key) const {
    auto entry = std::ranges::find(entries_, key, &AssetEntry::key);
    if (entry == entries_.end()) return std::nullopt;
    return decode_brotli(entry->body);
}

std::vector<SourceHash> AssetTable::hashes_for_page(std::string_view key) const {
    // A key without hashes of its own still gets the global ones.
    std::vector<SourceHash> hashes(global_hashes_.begin(), global_hashes_.end());
    auto page = std::ranges::find(page_hashes_, key, &PageHashes::key);
    if (page != page_hashes_.end())
        hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    return hashes;
}

} // namespace weft
