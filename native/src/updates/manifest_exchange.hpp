#pragma once

#include "updates/manifest.hpp"

#include <asio/awaitable.hpp>
#include <expected>
#include <string>

namespace tevlora::updates {

// The HTTPS GET of the manifest: a fresh client, the two request headers "accept" and
// "cache-control" and no others of ours, HTTP/1.1, no redirects, one total timeout, the status
// checked as soon as the head is in, and the body read chunk by chunk under MAX_MANIFEST_BYTES.
// Yields the body as received.
asio::awaitable<std::expected<std::string, ManifestError>>
receive_manifest_body(const UpdateSource& source);

} // namespace tevlora::updates
