#include "updates/curl_transfer.hpp"

#include <memory>
#include <openssl/crypto.h>
#include <sys/socket.h>

namespace tevlora::updates {

namespace {

// libcurl (and OpenSSL under it) is set up once, when the module is loaded. libcurl's global
// setup is thread-safe in the versions this module is built against (7.84 and later).
// OpenSSL is told not to tear itself down at exit: its exit handler would run while a transfer
// thread may still be ending. Without it, each thread frees its own state as it ends.
CURLcode set_up_curl() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    return curl_global_init(CURL_GLOBAL_DEFAULT);
}

const CURLcode curl_initialized = set_up_curl();

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The transfer's sockets are not inherited by programs that the process starts later (the
// browser of the upgrade prompt).
curl_socket_t open_socket(void*, curlsocktype purpose, curl_sockaddr* address) {
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

} // namespace

CURLcode initialize_curl() {
    return curl_initialized;
}

CURLcode run_transfer(CURL* easy) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_FAILED_INIT;
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;

    CURLcode result = CURLE_FAILED_INIT;
    for (bool done = false; !done;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            result = message->data.result;
            done = true;
        }
        if (done || running == 0) break;
        // Sleeps until a socket is ready or libcurl's next timeout; the easy handle's own time
        // limit ends the transfer through curl_multi_perform.
        if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(multi.get(), easy);
    multi.reset();
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, curl_opensocket_callback{});
    return result;
}

} // namespace tevlora::updates
