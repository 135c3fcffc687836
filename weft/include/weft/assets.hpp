#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace weft {

// A Content Security Policy hash source: "'sha256-" + Base64 of the SHA-256 digest + "'".
struct SourceHash {
    enum class Kind { script, style };
    Kind kind = Kind::script;
    std::string_view text;

    bool operator==(const SourceHash&) const = default;
};

// One embedded file: its key ("/" followed by its path inside the page folder, with forward
// slashes) and its bytes as one standalone Brotli stream.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> body;
};

// The source hashes that apply to one HTML page only.
struct PageHashes {
    std::string_view key;
    std::span<const SourceHash> hashes;
};

// The read-only table of the local pages' files. It views data that lives as long as the
// program (the generated table in the image), so copies are cheap and any thread may read it.
class AssetTable {
  public:
    AssetTable() = default;
    AssetTable(std::span<const AssetEntry> entries, std::span<const SourceHash> global_hashes,
               std::span<const PageHashes> page_hashes)
        : entries_(entries), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

    // The decoded bytes of the entry whose key is exactly `key` (case-sensitive), or nothing.
    // A body that is not exactly one complete Brotli stream counts as no entry.
    std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const;

    // The global source hashes, followed by the page's own where it has an entry.
    std::vector<SourceHash> hashes_for_page(std::string_view key) const;

    std::span<const AssetEntry> entries() const { return entries_; }
    std::span<const SourceHash> global_hashes() const { return global_hashes_; }
    std::span<const PageHashes> page_hashes() const { return page_hashes_; }

  private:
    std::span<const AssetEntry> entries_;
    std::span<const SourceHash> global_hashes_;
    std::span<const PageHashes> page_hashes_;
};

// Decodes one standalone Brotli stream. Nothing when the data does not decode, ends before the
// stream does, or holds bytes after it.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream);

} // namespace weft
