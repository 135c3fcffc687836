#pragma once

#include "weft/error.hpp"

#include <functional>
#include <string>
#include <vector>

namespace weft {

// The desktop's answer for one address: proxy URIs in order of preference, as the platform's
// web view would use them ("direct://" for a direct connection, otherwise
// "<kind>://[user:password@]host:port", kind being http, https, socks, socks4, socks4a or
// socks5), or why there is none.
using ProxyAnswer = Result<std::vector<std::string>>;
using ProxyLookupDone = std::function<void(ProxyAnswer)>;

} // namespace weft
