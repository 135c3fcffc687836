#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace weft::downloads {

// The longest file name, in bytes, that a download is saved under. It leaves room below the
// usual 255-byte limit for a " (N)" counter and the partial file's suffix.
inline constexpr std::size_t max_name_bytes = 200;

// The name used when nothing usable is left of a suggested name.
inline constexpr std::string_view fallback_name = "download";

// Makes a file name out of a name that a web server or page suggested. The result is a single
// non-empty UTF-8 path component of at most `max_name_bytes` bytes: directories are dropped;
// runs of white space (tabs and line breaks included) become one space;
// control characters, bidirectional controls and characters that common file systems reserve
// are replaced or removed; leading dots and spaces and trailing dots and spaces go; names that
// file systems reserve ("..", "CON", "nul.txt", …) are prefixed with "_"; invalid UTF-8 becomes
// "_". The extension is kept when the name has to be shortened.
std::string safe_download_name(std::string_view suggested);

// A name cut before its extension: "report.pdf .exe" gives "report.pdf " and ".exe". A name
// without an extension worth keeping apart (none, a leading dot only, or longer than a real
// one) is all stem.
struct NameParts {
    std::string stem;
    std::string extension; // with its dot, or ""
};
NameParts split_extension(std::string_view name);

// The name to try when `name` is taken: "orders.csv" with 2 gives "orders (2).csv". `name` is a
// safe name; the result stays within `max_name_bytes` plus the counter.
std::string numbered_name(std::string_view name, unsigned number);

// The folder downloads go to: the desktop's configured download folder (`configured`, "" for
// none), unless it is the home folder itself, which is how xdg-user-dirs marks the folder as
// switched off; then, or without one, "Downloads" in the home folder.
std::string download_folder_for(const std::string& home, const std::string& configured);

// Beyond this many numbered names a download fails instead of searching further.
inline constexpr unsigned max_numbered_names = 9999;

// What placing a file under one name came to: 0 when placed, EEXIST when the name is taken, or
// another errno value when it cannot be placed at all.
using PlaceUnder = std::function<int(const std::string& name)>;

// Places a complete download under the first free name: `name`, then "name (1)", … up to
// max_numbered_names. Gives the name it took, or the errno value that stopped it (EEXIST when
// every name was taken).
std::expected<std::string, int> place_under_free_name(const std::string& name,
                                                      const PlaceUnder& place);

} // namespace weft::downloads
