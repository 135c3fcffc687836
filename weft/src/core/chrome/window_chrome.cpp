#include "window_chrome.hpp"

namespace weft::chrome {

WindowChrome chrome_for_entry(const WindowEntry& entry) {
    WindowChrome chrome;
    chrome.home_address = entry.url.text();
    chrome.home = origin_of(chrome.home_address);
    chrome.file_drops = entry.drag_drop_enabled;
    chrome.autofill = entry.autofill;
    // Private browsing keeps nothing: its fields are offered what was kept before, no more.
    chrome.remember_form_entries = !entry.incognito;
    return chrome;
}

WindowChrome chrome_for_child() {
    WindowChrome chrome;
    chrome.close_questions = false;
    chrome.autofill = false;
    chrome.remember_form_entries = false;
    return chrome;
}

} // namespace weft::chrome
