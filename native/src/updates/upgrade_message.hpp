#pragma once

#include "weft/semver.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tevlora::updates {

inline constexpr std::string_view UPGRADE_TITLE = "Tevlora · 软件更新";
inline constexpr std::string_view UPGRADE_BUTTON_LABEL = "立即升级";
// Release notes beyond this many characters (code points) are cut off.
inline constexpr std::size_t MAX_NOTES_CHARS = 600;

// `text` without the characters of the Unicode White_Space property at either end.
std::string_view trim_white_space(std::string_view text);

// The first `count` characters (code points) of UTF-8 `text`.
std::string_view first_characters(std::string_view text, std::size_t count);

// The text of the upgrade prompt: the two versions, what the button does, and the trimmed
// release notes (at most MAX_NOTES_CHARS of them) when there are any.
std::string upgrade_message(const weft::Version& latest, const weft::Version& running,
                            const std::optional<std::string>& notes);

// The notice shown when no browser could be started for the download.
std::string browser_failure_notice(std::string_view download_address);

} // namespace tevlora::updates
