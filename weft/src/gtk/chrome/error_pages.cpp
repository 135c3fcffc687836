/*
 * Loads built-in HTML into a web view in place of a page: each public function has core/chrome
 * build its own kind of page and hands the text to show(), the one place that talks to WebKit.
 */
#include "error_pages.hpp"

#include "core/chrome/error_pages.hpp"

namespace weft::gtk {
namespace {

void show(WebKitWebView* view, const std::string& html, const std::string& address) {
    const std::string in_place_of = chrome::error_page_address(address);
    // The result of error_page_address() is both the address the view reports and the base for
    // relative links.
    webkit_web_view_load_alternate_html(view, html.c_str(), in_place_of.c_str(),
                                        in_place_of.c_str());
}

} // namespace

void show_crash_page(WebKitWebView* view, const std::string& address, const std::string& reason) {
    show(view, chrome::crash_page(address, reason), address);
}

void show_load_failed_page(WebKitWebView* view, const std::string& address,
                           const std::string& reason, int retry_in_seconds) {
    show(view, chrome::load_failed_page(address, reason, retry_in_seconds), address);
}

void show_certificate_page(WebKitWebView* view, const std::string& address) {
    show(view, chrome::certificate_page(address), address);
}

} // namespace weft::gtk
