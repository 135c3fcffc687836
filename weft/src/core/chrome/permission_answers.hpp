#pragma once

#include "weft/error.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft {

// What a site may ask of the user's machine. `multiple_downloads`: downloads that a page starts
// beyond the one that each click or key press lets through.
enum class SitePermission {
    notifications,
    geolocation,
    camera,
    microphone,
    camera_and_microphone,
    multiple_downloads,
};

std::string_view to_string(SitePermission permission);
std::optional<SitePermission> parse_site_permission(std::string_view text);

// The user's answers to sites' permission requests, one per origin and permission, kept in a
// small text file: one "origin TAB permission TAB allow|deny" line each. Lines that do not read
// are skipped, so a damaged file loses only its damaged lines.
class PermissionAnswers {
  public:
    explicit PermissionAnswers(std::filesystem::path file) : file_(std::move(file)) {}

    // Reads the file; a missing file is an empty set of answers.
    Result<void> load();
    std::optional<bool> answer(const std::string& origin, SitePermission permission) const;
    // Records the answer and writes the file through a temporary file and a rename.
    Result<void> remember(const std::string& origin, SitePermission permission, bool allowed);
    // The origins whose answer for `permission` is `allowed`.
    std::vector<std::string> origins(SitePermission permission, bool allowed) const;

    // The text form, for the file and for tests.
    static std::map<std::pair<std::string, SitePermission>, bool> parse(std::string_view text);
    static std::string serialize(const std::map<std::pair<std::string, SitePermission>, bool>&);

  private:
    std::filesystem::path file_;
    std::map<std::pair<std::string, SitePermission>, bool> answers_;
};

} // namespace weft
