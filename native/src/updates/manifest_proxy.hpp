#pragma once

#include "weft/proxy.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tevlora::updates {

// The manifest request follows the desktop's proxy settings, as the web view does, and nothing
// else: the desktop's answer for the manifest address is the one opinion (GIO's resolver
// already falls back to the proxy environment variables where the desktop has no settings),
// and libcurl is always told the outcome explicitly, so its own reading of the environment
// never applies.
//
// libcurl's proxy setting for one proxy URI of the desktop's answer: "" for "direct://", the
// URI itself for http and https proxies, and for SOCKS the libcurl scheme that resolves names
// through the proxy as the desktop's SOCKS client does ("socks" and "socks5" become "socks5h").
// Nothing for a kind libcurl cannot use.
std::optional<std::string> curl_proxy(std::string_view desktop_proxy);

// libcurl's proxy setting for the whole answer: the first proxy it can use, in the desktop's
// order. A failed lookup, an empty answer or one with no usable proxy means a direct
// connection ("").
std::string manifest_proxy(const weft::ProxyAnswer& answer);

} // namespace tevlora::updates
