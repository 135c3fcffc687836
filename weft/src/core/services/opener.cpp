/*
 * Checks URLs and paths and then hands them to the platform backend to open or reveal. setup must
 * have run first: it stores the reference to the application state that open_url and reveal_path
 * lock for the length of a call. Input is checked before that lock, so bad input is reported as
 * such even when no application is running.
 */
#include "weft/services/opener.hpp"

#include "core/bridge/page_scripts.hpp"
#include "core/handle_access.hpp"

#include <algorithm>

namespace weft {
namespace {

// An absolute URL starts with a scheme: a letter, then letters, digits, "+", "-" or ".", then
// ":". Handlers receive the URL as one argument, so it must not look like an option either.
bool is_absolute_url(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(url[0])) return false;
    return std::all_of(url.begin() + 1, url.begin() + colon, [&](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

bool has_space_or_control(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters without this cast.
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

} // namespace

std::vector<std::string> Opener::page_scripts() const {
    if (!options_.handle_link_clicks) return {};
    return {bridge::link_click_script()};
}

void Opener::setup(const AppHandle& app) {
    app_ = detail::HandleAccess::state(app);
}

// `done` is handed on only when every check passes; after a failure returned by the checks here it
// is never called.
Result<void> Opener::open_url(std::string_view url,
                              std::function<void(Result<void> outcome)> done) const {
    if (!is_absolute_url(url))
        return fail(ErrorKind::invalid_input, "not an absolute URL: " + std::string(url));
    if (has_space_or_control(url))
        return fail(ErrorKind::invalid_input, "the URL holds white space or control characters");
    auto state = app_.lock();
    if (!state) return fail(ErrorKind::unavailable, "the application is not running");
    return state->backend->open_url(std::string(url), std::move(done));
}

Result<void> Opener::reveal_path(const std::filesystem::path& path) const {
    if (!path.is_absolute())
        return fail(ErrorKind::invalid_input, "not an absolute path: " + path.string());
    // With an error code the check does not throw; a path that cannot be examined is reported as
    // not found.
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return fail(ErrorKind::not_found, "no such file or folder: " + path.string());
    auto item = path.lexically_normal();
    // Normalizing keeps a trailing slash, which leaves the file name empty; parent_path then gives
    // "/a/b". The root has no file name either and must stay as it is.
    if (!item.has_filename() && item != item.root_path()) item = item.parent_path(); // "/a/b/"
    auto state = app_.lock();
    if (!state) return fail(ErrorKind::unavailable, "the application is not running");
    return state->backend->reveal_path(item);
}

} // namespace weft
