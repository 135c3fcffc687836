#pragma once

#include <string>
#include <string_view>

namespace weft::chrome {

// Pages that stand in for a page that cannot be shown, and what they say. Each holds only static
// markup: no script, and its one button is a plain link to the address, so nothing in it calls
// native code.

// Whether `address` is a web address (http or https): only those get an error page, a link
// back, and their own origin for it.
bool is_web_address(std::string_view address);

// The address an error page is shown in place of: `address` when it is a web address, so that
// the page runs in that origin, which the bridge treats as any other page of it; any other
// address (the private origin's, say) is never given to it, and the page is "about:blank".
std::string error_page_address(const std::string& address);

// Why a main frame's load failed, as the engine's error says.
enum class LoadFailure {
    not_shown,  // no failure to show: cancelled by another navigation, taken over as a download,
                // refused by a policy
    not_found,  // the name did not resolve
    refused,    // the server refused the connection
    timed_out,  // the connection timed out
    no_network, // no route to the network or the host
    reset,      // the connection was closed
    other,      // any other failure; its message is shown
};

// What a failed load says to the user, or "" for a failure that shows nothing. `message` is the
// engine's own text, shown for other failures only.
std::string load_failure_reason(LoadFailure failure, std::string_view message);

// How a web process ended.
enum class ProcessEnd { requested, crashed, out_of_memory, other };

// Whether the window recovers from the end: not when the program itself asked for it.
inline bool recovers_from(ProcessEnd end) {
    return end != ProcessEnd::requested;
}

// What the crash page says of the end.
std::string crash_reason(ProcessEnd end);

// The web process ended again soon after a reload; `reason` says how.
std::string crash_page(const std::string& address, const std::string& reason);

// The main frame could not load `address`; `retry_in_seconds` > 0 says when it is retried.
std::string load_failed_page(const std::string& address, const std::string& reason,
                             int retry_in_seconds);

// The server's certificate is not trusted. The page offers no way past it.
std::string certificate_page(const std::string& address);

} // namespace weft::chrome
