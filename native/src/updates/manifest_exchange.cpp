// The manifest transfer module: the HTTPS GET of the manifest with libcurl, behind the one
// entry point declared in manifest_transfer.hpp.
#include "updates/curl_transfer.hpp"
#include "updates/manifest_transfer.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <curl/curl.h>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace tevlora::updates {
namespace {

constexpr std::string_view unavailable_text = "Update manifest is unavailable";
constexpr std::string_view too_large_text = "Update manifest is too large";

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One GET of the manifest: the easy handle, its headers and what its callbacks collect.
class ManifestRequest final : public CurlRequest {
  public:
    CURL* easy() const override { return easy_.get(); }

    // Configures the exchange; fails with libcurl's text if a handle or an option is refused.
    std::expected<void, ManifestError> configure(const ManifestTransfer& transfer) {
        easy_.reset(curl_easy_init());
        if (!easy_) return failure(CURLE_FAILED_INIT);
        for (const char* header : {"accept: application/json", "cache-control: no-cache"}) {
            curl_slist* appended = curl_slist_append(headers_.get(), header);
            if (!appended) return failure(CURLE_OUT_OF_MEMORY);
            headers_.release();
            headers_.reset(appended);
        }
        CURL* e = easy_.get();
        CURLcode code = CURLE_OK;
        auto set = [&](CURLoption option, auto value) {
            if (code == CURLE_OK) code = curl_easy_setopt(e, option, value);
        };
        set(CURLOPT_ERRORBUFFER, error_);
        set(CURLOPT_URL, transfer.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "https");
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_HTTPHEADER, headers_.get());
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(transfer.timeout.count()));
        set(CURLOPT_NOSIGNAL, 1L);
        // A fresh client per call: the connection is not kept for later.
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!transfer.ca_file.empty()) set(CURLOPT_CAINFO, transfer.ca_file.c_str());
        // Exactly the proxy the caller chose ("" for none): libcurl neither reads the proxy
        // environment variables nor their exceptions.
        set(CURLOPT_PROXY, transfer.proxy.c_str());
        set(CURLOPT_NOPROXY, "");
        // A proxy's answer to CONNECT is not the response head.
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        set(CURLOPT_HEADERFUNCTION, &ManifestRequest::on_header);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &ManifestRequest::on_body);
        set(CURLOPT_WRITEDATA, this);
        if (code != CURLE_OK) return failure(code);
        return {};
    }

    // The body, or why there is none, once the transfer has ended with `result`.
    std::expected<std::string, ManifestError> outcome(CURLcode result) {
        if (too_large_) return std::unexpected(ManifestError{std::string(too_large_text)});
        if (unavailable_) return std::unexpected(ManifestError{std::string(unavailable_text)});
        if (result != CURLE_OK) return failure(result);
        if (!is_success(status_))
            return std::unexpected(ManifestError{std::string(unavailable_text)});
        return std::move(body_);
    }

  private:
    static bool is_success(long status) { return status >= 200 && status <= 299; }

    long response_code() const {
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    std::unexpected<ManifestError> failure(CURLcode code) const {
        return std::unexpected(
            ManifestError{error_[0] != '\0' ? error_ : curl_easy_strerror(code)});
    }

    // At the blank line that ends the final response head, the status decides whether the
    // body is read at all. Lines after that (trailers) are ignored.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<ManifestRequest*>(user);
        const std::size_t n = size * count;
        if (self->head_seen_) return n;
        const std::string_view line(data, n);
        if (line != "\r\n" && line != "\n") return n;
        const long status = self->response_code();
        if (status >= 100 && status <= 199) return n; // interim; the final head follows
        self->head_seen_ = true;
        self->status_ = status;
        if (!is_success(status)) {
            self->unavailable_ = true;
            return 0; // stops the transfer
        }
        return n;
    }

    // A chunk that would take the body past MAX_MANIFEST_BYTES stops the transfer at once
    // and drops what was read.
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<ManifestRequest*>(user);
        const std::size_t n = size * count;
        if (n > MAX_MANIFEST_BYTES - self->body_.size()) {
            self->too_large_ = true;
            std::string().swap(self->body_);
            return 0; // stops the transfer
        }
        self->body_.append(data, n);
        return n;
    }

    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers_;
    char error_[CURL_ERROR_SIZE] = {};
    std::string body_;
    long status_ = 0; // of the final response head
    bool head_seen_ = false;
    bool unavailable_ = false;
    bool too_large_ = false;
};

asio::awaitable<ManifestBody> receive_manifest_body(ManifestTransfer transfer) {
    if (transfer.timeout <= std::chrono::milliseconds::zero())
        co_return std::unexpected(ManifestError{"no time is left for the manifest request"});
    if (const CURLcode init = initialize_curl(); init != CURLE_OK)
        co_return std::unexpected(ManifestError{curl_easy_strerror(init)});
    auto request = std::make_shared<ManifestRequest>();
    if (auto configured = request->configure(transfer); !configured)
        co_return std::unexpected(std::move(configured.error()));
    // Made in a statement of its own: GCC 12 mishandles temporaries that live across a
    // co_await in the same full-expression.
    auto performed = perform_transfer(request);
    const CURLcode result = co_await std::move(performed);
    co_return request->outcome(result);
}

} // namespace
} // namespace tevlora::updates

extern "C" __attribute__((visibility("default"))) void
tevlora_start_manifest_transfer(const tevlora::updates::ManifestTransfer& transfer,
                                tevlora::updates::ManifestBodyDone done) {
    using namespace tevlora::updates;
    // The transfer runs on an event loop of the module's own, on a thread that ends with it:
    // this copy of Asio keeps its per-thread state apart from the program's, so it must not
    // drive the program's executors. The caller hears back once the loop and everything it
    // opened are gone.
    auto context = std::make_shared<asio::io_context>(1);
    auto outcome = std::make_shared<std::optional<ManifestBody>>();
    auto shared_done = std::make_shared<ManifestBodyDone>(std::move(done));
    asio::co_spawn(*context, receive_manifest_body(transfer),
                   [outcome](std::exception_ptr escaped, ManifestBody body) {
                       if (escaped)
                           body = std::unexpected(ManifestError{"the manifest transfer failed"});
                       *outcome = std::move(body);
                   });
    try {
        std::thread([context = std::move(context), outcome, shared_done]() mutable {
            context->run();
            context.reset();
            (*shared_done)(outcome->value_or(
                std::unexpected(ManifestError{"the manifest transfer ended without an outcome"})));
        }).detach();
    } catch (const std::system_error& error) {
        (*shared_done)(std::unexpected(ManifestError{error.what()}));
    }
}
