#pragma once

// The one entry point of the manifest transfer module (tevlora-manifest-transfer.so), which
// carries libcurl and its TLS libraries. The program loads it on the gate's worker thread, so
// that GTK's and WebKit's start do not pay for those libraries.

#include "updates/manifest.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace tevlora::updates {

// One GET of the manifest.
struct ManifestTransfer {
    std::string url;
    std::string ca_file; // empty: the system's trust store
    std::string proxy;   // libcurl's proxy setting; empty: a direct connection
    std::chrono::milliseconds timeout{};
};

using ManifestBody = std::expected<std::string, ManifestError>;
using ManifestBodyDone = std::move_only_function<void(ManifestBody)>;

// Starts the transfer and returns at once. `done` runs exactly once, on a thread of the
// module's, with the body as received, or why there is none: a fresh client, the two request
// headers "accept" and "cache-control" and no others of ours, HTTP/1.1, no redirects, one
// total timeout, the status checked as soon as the head is in, and the body read chunk by
// chunk under MAX_MANIFEST_BYTES.
using StartManifestTransfer = void(const ManifestTransfer& transfer, ManifestBodyDone done);

inline constexpr const char* manifest_transfer_module = "tevlora-manifest-transfer.so";
inline constexpr const char* manifest_transfer_entry = "tevlora_start_manifest_transfer";

// Where the module is: ../lib/tevlora/modules/ from the running executable's folder, in the
// installed layout (/usr/bin, /usr/lib/tevlora/modules) and in the build tree alike. A folder
// below /usr/lib/tevlora, because packaging tools take a shared object directly in a folder of
// /usr/lib for a library of the linker's and add ldconfig calls. Empty if the executable's
// path cannot be read.
std::string manifest_transfer_path();

// The module's entry point, or why it cannot be had (the loader's own text). Loads the module
// at `path` on first use and keeps it loaded.
std::expected<StartManifestTransfer*, ManifestError>
load_manifest_transfer(const std::string& path = manifest_transfer_path());

} // namespace tevlora::updates
