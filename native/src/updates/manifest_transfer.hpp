#pragma once

// Where the program finds the manifest transfer module and its one entry point
// (manifest_transfer_abi.h). The program loads it on a worker thread, so that GTK's and
// WebKit's start do not pay for libcurl and its TLS libraries.

#include "updates/manifest.hpp"
#include "updates/manifest_transfer_abi.h"

#include <string>

namespace tevlora::updates {

using StartManifestTransfer = tevlora_start_manifest_transfer_fn;

// Where the module is: ../lib/tevlora/modules/ from the running executable's folder, in the
// installed layout (/usr/bin, /usr/lib/tevlora/modules) and in the build tree alike. A folder
// below /usr/lib/tevlora, because packaging tools take a shared object directly in a folder of
// /usr/lib for a library of the linker's and add ldconfig calls. Empty if the executable's
// path cannot be read.
std::string manifest_transfer_path();

// The module's entry point, or why it cannot be had (the loader's own text). Loads the module
// at `path` on first use and keeps it loaded.
weft::Result<StartManifestTransfer*>
load_manifest_transfer(const std::string& path = manifest_transfer_path());

} // namespace tevlora::updates
