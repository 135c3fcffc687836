// The manifest transfer module: the HTTPS GET of the manifest with libcurl, behind the one
// entry point of manifest_transfer_abi.h. Each transfer runs on a thread of its own, which
// ends with it.
#include "updates/curl_transfer.hpp"
#include "updates/manifest_transfer_abi.h"

#include <curl/curl.h>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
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

// The request as the module keeps it: its own copies of the caller's texts.
struct RequestCopy {
    explicit RequestCopy(const tevlora_manifest_request& request)
        : url(request.url ? request.url : ""), ca_file(request.ca_file ? request.ca_file : ""),
          proxy(request.proxy ? request.proxy : ""), timeout_ms(request.timeout_ms),
          max_body_bytes(request.max_body_bytes) {}

    std::string url;
    std::string ca_file;
    std::string proxy;
    long timeout_ms;
    std::size_t max_body_bytes;
};

// One GET of the manifest: the easy handle, its headers and what its callbacks collect. The
// outcome is the body, or the display text of why there is none.
class ManifestRequest {
  public:
    explicit ManifestRequest(std::size_t max_body_bytes) : max_body_bytes_(max_body_bytes) {}

    CURL* easy() const { return easy_.get(); }

    // Configures the exchange; false (with the error text set) if a handle or an option is
    // refused.
    bool configure(const RequestCopy& request) {
        easy_.reset(curl_easy_init());
        if (!easy_) return fail(CURLE_FAILED_INIT);
        for (const char* header : {"accept: application/json", "cache-control: no-cache"}) {
            curl_slist* appended = curl_slist_append(headers_.get(), header);
            if (!appended) return fail(CURLE_OUT_OF_MEMORY);
            headers_.release();
            headers_.reset(appended);
        }
        CURL* e = easy_.get();
        CURLcode code = CURLE_OK;
        auto set = [&](CURLoption option, auto value) {
            if (code == CURLE_OK) code = curl_easy_setopt(e, option, value);
        };
        set(CURLOPT_ERRORBUFFER, error_);
        set(CURLOPT_URL, request.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "https");
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_HTTPHEADER, headers_.get());
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_TIMEOUT_MS, request.timeout_ms);
        set(CURLOPT_NOSIGNAL, 1L);
        // A fresh client per call: the connection is not kept for later.
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request.ca_file.empty()) set(CURLOPT_CAINFO, request.ca_file.c_str());
        // Exactly the proxy the caller chose ("" for none): libcurl neither reads the proxy
        // environment variables nor their exceptions.
        set(CURLOPT_PROXY, request.proxy.c_str());
        set(CURLOPT_NOPROXY, "");
        // A proxy's answer to CONNECT is not the response head.
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        set(CURLOPT_HEADERFUNCTION, &ManifestRequest::on_header);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &ManifestRequest::on_body);
        set(CURLOPT_WRITEDATA, this);
        if (code != CURLE_OK) return fail(code);
        return true;
    }

    // Settles the outcome once the transfer has ended with `result`.
    void finish(CURLcode result) {
        if (too_large_) return fail_with(too_large_text, TEVLORA_MANIFEST_TOO_LARGE);
        if (unavailable_) return fail_with(unavailable_text);
        if (result != CURLE_OK) {
            fail(result);
            return;
        }
        if (!is_success(status_)) fail_with(unavailable_text);
    }

    // The body, or the display text of why there is none (then the body is empty) and its kind.
    struct Outcome {
        std::string error;
        tevlora_manifest_failure failure = TEVLORA_MANIFEST_UNAVAILABLE;
        std::string body;
    };
    Outcome take_outcome() {
        if (!error_text_.empty()) return {std::move(error_text_), failure_, {}};
        return {{}, failure_, std::move(body_)};
    }

    bool fail(CURLcode code) {
        error_text_ = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
        return false;
    }

    void fail_with(std::string_view text,
                   tevlora_manifest_failure failure = TEVLORA_MANIFEST_UNAVAILABLE) {
        error_text_ = text;
        failure_ = failure;
    }

  private:
    static bool is_success(long status) { return status >= 200 && status <= 299; }

    long response_code() const {
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        return status;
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

    // A chunk that would take the body past the limit stops the transfer at once and drops
    // what was read.
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<ManifestRequest*>(user);
        const std::size_t n = size * count;
        if (n > self->max_body_bytes_ - self->body_.size()) {
            self->too_large_ = true;
            std::string().swap(self->body_);
            return 0; // stops the transfer
        }
        self->body_.append(data, n);
        return n;
    }

    std::size_t max_body_bytes_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers_;
    char error_[CURL_ERROR_SIZE] = {};
    std::string body_;
    std::string error_text_;
    tevlora_manifest_failure failure_ = TEVLORA_MANIFEST_UNAVAILABLE;
    long status_ = 0; // of the final response head
    bool head_seen_ = false;
    bool unavailable_ = false;
    bool too_large_ = false;
};

void report(tevlora_manifest_done done, void* context, std::string_view error,
            tevlora_manifest_failure failure) {
    const std::string text(error);
    const tevlora_manifest_outcome outcome{text.c_str(), failure, nullptr, 0};
    done(context, &outcome);
}

// The whole exchange, on the transfer's thread. The easy handle and everything it opened are
// gone before the caller hears back.
void exchange(const RequestCopy& request, tevlora_manifest_done done, void* context) {
    if (const CURLcode init = initialize_curl(); init != CURLE_OK)
        return report(done, context, curl_easy_strerror(init), TEVLORA_MANIFEST_SYSTEM);
    auto transfer = std::make_unique<ManifestRequest>(request.max_body_bytes);
    if (transfer->configure(request)) transfer->finish(run_transfer(transfer->easy()));
    auto [error, failure, body] = transfer->take_outcome();
    transfer.reset();
    if (!error.empty()) return report(done, context, error, failure);
    const tevlora_manifest_outcome outcome{nullptr, 0, body.data(), body.size()};
    done(context, &outcome);
}

} // namespace
} // namespace tevlora::updates

extern "C" __attribute__((visibility("default"))) void
tevlora_start_manifest_transfer(const tevlora_manifest_request* request, tevlora_manifest_done done,
                                void* context) {
    using namespace tevlora::updates;
    if (!request || request->timeout_ms <= 0)
        return report(done, context, "no time is left for the manifest request",
                      TEVLORA_MANIFEST_UNAVAILABLE);
    try {
        std::thread([copy = RequestCopy(*request), done, context] {
            try {
                exchange(copy, done, context);
            } catch (const std::exception& error) {
                report(done, context, error.what(), TEVLORA_MANIFEST_SYSTEM);
            }
        }).detach();
    } catch (const std::exception& error) {
        report(done, context, error.what(), TEVLORA_MANIFEST_SYSTEM);
    }
}
