#pragma once

#include <curl/curl.h>

namespace tevlora::updates {

// The result of libcurl's one global initialization, made when the module is loaded.
CURLcode initialize_curl();

// Runs one transfer of `easy` to its end on a multi handle of its own, waiting for libcurl's
// sockets and timer with libcurl's own poll on the calling thread. The easy handle's options,
// its time limit included, say when it ends. Every socket the transfer opened is closed when
// this returns, and the easy handle no longer refers to anything of the transfer's.
CURLcode run_transfer(CURL* easy);

} // namespace tevlora::updates
