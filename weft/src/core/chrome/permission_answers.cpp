/*
 * Keeps the answers in a map keyed by origin and permission, and mirrors it to a text file. load
 * replaces the map with what parse reads, and remember changes one entry and writes the whole map
 * back through serialize. Both directions share the names table and is_origin_text, so what is
 * written can be read again. Call load before the first remember, or the rewrite drops the answers
 * already in the file.
 */
#include "permission_answers.hpp"

#include <array>
#include <fstream>
#include <sstream>

namespace weft {
namespace {

// These names are the file format: after a rename here, parse skips the lines that hold the old
// name. A new permission needs an entry here to be stored and read back under its own name.
constexpr std::array<std::pair<SitePermission, std::string_view>, 6> names{{
    {SitePermission::notifications, "notifications"},
    {SitePermission::geolocation, "geolocation"},
    {SitePermission::camera, "camera"},
    {SitePermission::microphone, "microphone"},
    {SitePermission::camera_and_microphone, "camera+microphone"},
    {SitePermission::multiple_downloads, "multiple-downloads"},
}};

// An origin as WebKit gives it: "scheme://host[:port]", printable ASCII without spaces.
bool is_origin_text(std::string_view text) {
    if (text.empty() || text.find("://") == std::string_view::npos) return false;
    // Refusing control characters keeps tabs and newlines out of an origin, where they would break
    // the line format.
    for (char c : text)
        if (c <= ' ' || c > '~') return false;
    return true;
}

} // namespace

std::string_view to_string(SitePermission permission) {
    for (const auto& [value, name] : names)
        if (value == permission) return name;
    return "notifications";
}

std::optional<SitePermission> parse_site_permission(std::string_view text) {
    for (const auto& [value, name] : names)
        if (name == text) return value;
    return std::nullopt;
}

std::map<std::pair<std::string, SitePermission>, bool>
PermissionAnswers::parse(std::string_view text) {
    std::map<std::pair<std::string, SitePermission>, bool> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read: end is npos, line takes all that is left,
        // and the empty text ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        auto tab1 = line.find('\t');
        // With no first tab, npos carries over to tab2, so one check covers a line lacking either
        // tab.
        auto tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) continue;
        auto origin = line.substr(0, tab1);
        auto permission = parse_site_permission(line.substr(tab1 + 1, tab2 - tab1 - 1));
        auto verdict = line.substr(tab2 + 1);
        // The verdict must match exactly, so a trailing space or carriage return makes the line be
        // skipped.
        if (!is_origin_text(origin) || !permission || (verdict != "allow" && verdict != "deny"))
            continue;
        // When a key appears twice, the later line wins.
        out[{std::string(origin), *permission}] = verdict == "allow";
    }
    return out;
}

std::string PermissionAnswers::serialize(
    const std::map<std::pair<std::string, SitePermission>, bool>& answers) {
    std::string out;
    for (const auto& [key, allowed] : answers) {
        // An entry that parse would skip is not written at all.
        if (!is_origin_text(key.first)) continue;
        out += key.first + "\t" + std::string(to_string(key.second)) + "\t" +
               (allowed ? "allow" : "deny") + "\n";
    }
    return out;
}

Result<void> PermissionAnswers::load() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        std::error_code error;
        if (!std::filesystem::exists(file_, error)) return {};
        return fail(ErrorKind::system, "cannot read " + file_.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    answers_ = parse(text.str());
    return {};
}

std::optional<bool> PermissionAnswers::answer(const std::string& origin,
                                              SitePermission permission) const {
    // nullopt means the user has not answered, which callers must keep apart from a remembered
    // false.
    auto found = answers_.find({origin, permission});
    if (found == answers_.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> PermissionAnswers::origins(SitePermission permission, bool allowed) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : answers_)
        if (key.second == permission && value == allowed) out.push_back(key.first);
    return out;
}

Result<void> PermissionAnswers::remember(const std::string& origin, SitePermission permission,
                                         bool allowed) {
    if (!is_origin_text(origin)) return fail(ErrorKind::invalid_input, "not an origin: " + origin);
    // The map changes before the file does, so if writing fails the answer still holds in memory
    // and the caller gets the error.
    answers_[{origin, permission}] = allowed;
    std::error_code error;
    // An error here is not reported by itself; if the directory is missing, opening the temporary
    // file fails below.
    std::filesystem::create_directories(file_.parent_path(), error);
    auto temporary = file_;
    // The temporary file sits beside the real one, so the rename stays within one directory and
    // the old file remains whole until it is replaced.
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << serialize(answers_);
        // Buffered data may fail only when flushed, so the flush has to come before the check. The
        // block then closes the file before the rename.
        out.flush();
        if (!out) return fail(ErrorKind::system, "cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file_, error);
    if (error)
        return fail(ErrorKind::system, "cannot write " + file_.string() + ": " + error.message());
    return {};
}

} // namespace weft
