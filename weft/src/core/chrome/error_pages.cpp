/*
 * Builds the HTML shown in place of a page that could not load or whose process ended. Each page
 * function puts the address and reason through details, adds a link from button when the address
 * is a web address, and hands the body to document, which wraps it in the full page. Text from
 * outside is escaped where it enters the markup, so callers pass addresses and reasons raw.
 * load_failure_reason and crash_reason supply those reasons as plain text, and no state is kept
 * between calls.
 */
#include "error_pages.hpp"

#include "user_texts.hpp"

namespace weft::chrome {
namespace {

// Covers element content and quoted attributes alike: without the quote cases, a quote in an
// address would end the href that button writes. The input is read once, byte by byte, so the
// ampersand of an added entity is not escaped again. Bytes of multi-byte UTF-8 characters match no
// case and pass through unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only web addresses become a link; anything else could run as script when followed.
std::string button(const char* text, const std::string& address) {
    // The empty result adds nothing, so callers append it without a check and the page simply has
    // no button.
    if (!is_web_address(address)) return "";
    return "<p><a class=\"button\" href=\"" + escaped(address) + "\">" + text + "</a></p>";
}

// Both arguments go in unescaped, and title appears twice, in the head and as the heading. Pass
// fixed text as title and finished markup as body.
std::string document(const char* title, const std::string& body) {
    // The policy blocks scripts and outside resources and lets only inline styles through, so a
    // script or linked stylesheet added to a page has no effect while it stands.
    return std::string("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                       "'none'; style-src 'unsafe-inline'\">"
                       // Light or dark as the desktop's theme, which the engine passes on.
                       "<meta name=\"color-scheme\" content=\"light dark\"><title>") +
           title +
           "</title><style>"
           "body{font-family:sans-serif;margin:0;display:flex;align-items:center;"
           "justify-content:center;min-height:100vh;background:#f6f7f9;color:#222}"
           "main{max-width:40em;padding:2em}h1{font-size:1.6em;font-weight:600}"
           "dt{color:#666;margin-top:.8em}dd{margin:0;word-break:break-all}"
           ".button{display:inline-block;margin-top:1.2em;padding:.6em 1.6em;"
           "background:#2563eb;color:#fff;border-radius:6px;text-decoration:none}"
           ".button:focus-visible{outline:3px solid #93c5fd;outline-offset:2px}"
           ".note{color:#666}"
           "@media (prefers-color-scheme:dark){body{background:#1c1d21;color:#e6e6e9}"
           "dt,.note{color:#a3a3ad}.button{background:#3b82f6}}"
           "</style></head><body><main><h1>" +
           title + "</h1>" + body + "</main></body></html>";
}

// The reason is escaped as well as the address, since it can carry the engine's own message.
std::string details(const std::string& address, const std::string& reason) {
    return std::string("<dl><dt>") + texts::address_label + "</dt><dd>" + escaped(address) +
           "</dd><dt>" + texts::reason_label + "</dt><dd>" + escaped(reason) + "</dd></dl>";
}

} // namespace

bool is_web_address(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

std::string error_page_address(const std::string& address) {
    return is_web_address(address) ? address : "about:blank";
}

std::string load_failure_reason(LoadFailure failure, std::string_view message) {
    switch (failure) {
    case LoadFailure::not_shown:
        // PageRecovery::load_failed takes the empty reason as the signal to show no page.
        return "";
    case LoadFailure::not_found:
        return texts::reason_not_found;
    case LoadFailure::refused:
        return texts::reason_refused;
    case LoadFailure::timed_out:
        return texts::reason_timed_out;
    case LoadFailure::no_network:
        return texts::reason_no_network;
    case LoadFailure::reset:
        return texts::reason_reset;
    case LoadFailure::other:
        break;
    }
    // The message is joined in raw; details escapes it when the page is built.
    return std::string(texts::reason_other) + "（" + std::string(message) + "）";
}

std::string crash_reason(ProcessEnd end) {
    switch (end) {
    case ProcessEnd::crashed:
        return texts::crash_reason_crashed;
    case ProcessEnd::out_of_memory:
        return texts::crash_reason_memory;
    // PageRecovery turns a requested end away through recovers_from before asking for a reason, so
    // it needs no text of its own.
    case ProcessEnd::requested:
    case ProcessEnd::other:
        break;
    }
    return texts::crash_reason_other;
}

std::string crash_page(const std::string& address, const std::string& reason) {
    std::string body = std::string("<p>") + texts::crash_message + "</p>" +
                       details(address, reason) + button(texts::reload_button, address);
    return document(texts::crash_title, body);
}

std::string load_failed_page(const std::string& address, const std::string& reason,
                             int retry_in_seconds) {
    std::string body = details(address, reason);
    // Zero or less leaves the note out, so the page promises no automatic retry.
    if (retry_in_seconds > 0)
        body += std::string("<p class=\"note\">") + texts::retry_later_prefix +
                std::to_string(retry_in_seconds) + texts::retry_later_suffix + "</p>";
    body += button(texts::retry_button, address);
    return document(texts::load_failed_title, body);
}

std::string certificate_page(const std::string& address) {
    std::string body = std::string("<p>") + texts::tls_message + "</p>" +
                       details(address, texts::tls_title) + button(texts::retry_button, address);
    return document(texts::tls_title, body);
}

} // namespace weft::chrome
