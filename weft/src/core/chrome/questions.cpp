/*
 * Builds the texts of the yes-or-no questions from the shared constants, filling in the site, file
 * name or count where the message has a place for it. Each question is returned by position, as
 * title, message, detail, refuse, allow, so that order must match the fields of ChromeQuestion;
 * swapping the last two would put the wrong words on the default button.
 */
#include "questions.hpp"

#include "user_texts.hpp"

namespace weft::chrome {
namespace {

const char* what_is_asked(SitePermission permission) {
    switch (permission) {
    case SitePermission::notifications:
        return texts::permission_notifications;
    case SitePermission::geolocation:
        return texts::permission_geolocation;
    case SitePermission::camera:
        return texts::permission_camera;
    case SitePermission::microphone:
        return texts::permission_microphone;
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point out a new permission; both cases here fall to the combined text below.
    case SitePermission::camera_and_microphone:
    case SitePermission::multiple_downloads: // asked about by the downloads, not here
        break;
    }
    return texts::permission_camera_and_microphone;
}

} // namespace

Question permission_question(const std::string& origin, SitePermission permission) {
    return {texts::permission_title,
            texts::fill(texts::permission_message, {origin, what_is_asked(permission)}),
            texts::permission_detail, texts::permission_refuse, texts::permission_allow};
}

Question download_question(const std::string& site, const std::string& name) {
    return {texts::download_confirm_title,
            texts::fill(texts::download_confirm_message, {site, name}),
            texts::download_confirm_detail, texts::download_confirm_refuse,
            texts::download_confirm_allow};
}

Question multiple_downloads_question(const std::string& origin, unsigned count) {
    // fill takes string views; the temporary from std::to_string lives until the full expression
    // ends, after fill has returned its own string.
    return {texts::downloads_multiple_title,
            texts::fill(texts::downloads_multiple_message, {origin, std::to_string(count)}),
            texts::downloads_multiple_detail, texts::downloads_multiple_refuse,
            texts::downloads_multiple_allow};
}

Question leave_page_question() {
    return {texts::leave_page_title, texts::leave_page_message, texts::leave_page_detail,
            texts::leave_page_stay, texts::leave_page_leave};
}

Question close_downloads_question(unsigned running) {
    return {texts::close_downloads_title,
            texts::fill(texts::close_downloads_message, {std::to_string(running)}),
            texts::close_downloads_detail, texts::close_downloads_keep,
            texts::close_downloads_close};
}

} // namespace weft::chrome
