#pragma once

#include <asio/awaitable.hpp>
#include <curl/curl.h>
#include <memory>

namespace tevlora::updates {

// The result of libcurl's one global initialization, made when the module is loaded.
CURLcode initialize_curl();

// A configured easy handle together with everything its callbacks point to. A transfer keeps
// it alive until libcurl can no longer call back into it.
class CurlRequest {
  public:
    virtual ~CurlRequest() = default;
    virtual CURL* easy() const = 0;
};

// Runs one transfer of the request's easy handle on a multi handle of its own. libcurl's sockets
// and timer are waited on with Asio on the awaiting coroutine's executor (through a strand), so
// no thread is held while waiting. The transfer owns the sockets it connects (libcurl opens and
// closes them through it). Completes on the coroutine's executor with the transfer's result,
// after the multi handle is gone and every socket is closed or let go.
asio::awaitable<CURLcode> perform_transfer(std::shared_ptr<CurlRequest> request);

} // namespace tevlora::updates
