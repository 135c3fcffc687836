/*
 * Carries page requests on a custom WebKit URI scheme to one sink and brings the sink's answers
 * back as HTTP-like responses. on_request copies what the engine reports into a BridgeRequest and
 * adds two closures, one that reads the body on demand and one that answers. Each closure holds a
 * reference to the WebKit request, so both still work after on_request has returned. A body
 * arrives through a chain of asynchronous reads whose state has one owner at a time. Answers go
 * through the main context, and only the first one for a request counts.
 */
#include "ipc_scheme.hpp"

#include "glib_handles.hpp"
#include "window_registry.hpp"

#include <array>
#include <gtk/gtk.h>
#include <memory>
#include <mutex>

namespace weft::gtk {
namespace {

constexpr const char* scheme = "ipc";

void finish(WebKitURISchemeRequest* request, const BridgeAnswer& answer) {
    // g_bytes_new copies the body, so the stream does not depend on `answer` after this function
    // returns.
    GBytesHandle bytes(g_bytes_new(answer.body.data(), answer.body.size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), gint64(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending instead of replacing keeps several headers of the same name.
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Every header of the request, in the engine's order.
std::vector<std::pair<std::string, std::string>> all_headers(SoupMessageHeaders* headers) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!headers) return out;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                name, value);
        },
        &out);
    return out;
}

// Reads a request's body chunk by chunk from the main loop, stopping as soon as it holds more
// than the limit. Each read's callback owns the state until it hands it to the next read or
// calls `done`.
class BodyRead {
  public:
    static void start(WebKitURISchemeRequest* request, std::size_t limit,
                      std::function<void(BodyBytes)> done) {
        auto body = adopt(webkit_uri_scheme_request_get_http_body(request));
        // A request without a body is an empty body, not an error. `done` then runs before start()
        // returns, so callers must be ready for a synchronous call.
        if (!body) return done(std::vector<std::uint8_t>{});
        next(std::make_unique<BodyRead>(std::move(body), limit, std::move(done)));
    }

    BodyRead(GObjectHandle<GInputStream> body, std::size_t limit,
             std::function<void(BodyBytes)> done)
        : body_(std::move(body)), limit_(limit), done_(std::move(done)) {}

  private:
    static void next(std::unique_ptr<BodyRead> self) {
        // Both pointers are taken before release() empties `self`, since the order in which call
        // arguments are evaluated is not fixed.
        GInputStream* body = self->body_.get();
        std::uint8_t* chunk = self->chunk_.data();
        g_input_stream_read_async(body, chunk, self->chunk_.size(), G_PRIORITY_DEFAULT, nullptr,
                                  on_read, self.release());
    }

    static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the ownership that next() released, so each return below either ends the read
        // or passes the state on.
        auto self = take_user_data<BodyRead>(data);
        GErrorSlot error;
        gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
        if (read < 0)
            return end(std::move(self), fail(ErrorKind::system, error.message_or("read error")));
        if (read == 0) {
            // Moved out first, because end() takes `self` in the same call.
            BodyBytes whole = std::move(self->data_);
            return end(std::move(self), std::move(whole));
        }
        // data_ never grows past limit_, so the subtraction cannot wrap. With a limit of 100 and
        // 60 bytes held, a read of 40 is accepted and one of 41 fails.
        if (std::size_t(read) > self->limit_ - self->data_.size())
            return end(std::move(self),
                       fail(ErrorKind::too_large, "the body is longer than it was said to be"));
        self->data_.insert(self->data_.end(), self->chunk_.data(), self->chunk_.data() + read);
        next(std::move(self));
    }

    static void end(std::unique_ptr<BodyRead> self, BodyBytes result) {
        // The callback is moved out so that the stream and buffers are freed before it runs.
        auto done = std::move(self->done_);
        self.reset();
        done(std::move(result));
    }

    GObjectHandle<GInputStream> body_;
    std::size_t limit_;
    std::function<void(BodyBytes)> done_;
    std::vector<std::uint8_t> data_;
    // Lives in the heap state because GIO writes into it after next() has returned.
    std::array<std::uint8_t, 64 * 1024> chunk_;
};

// Finishes the request once, on the main thread, whichever thread answers.
BridgeResponder responder_for(WebKitURISchemeRequest* request) {
    // Shared by pointer because a once_flag can be neither copied nor moved, while copies of the
    // responder must share one.
    struct Pending {
        GObjectRef<WebKitURISchemeRequest> request;
        std::once_flag once;
    };
    auto pending = std::make_shared<Pending>(retain(request));
    return [pending](BridgeAnswer answer) {
        // A second answer is dropped silently.
        std::call_once(pending->once, [&] {
            g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_work_once,
                                       work_data([pending, answer = std::move(answer)] {
                                           finish(pending->request.get(), answer);
                                       }),
                                       free_work);
        });
    };
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    // The sink serves every request of the scheme, so it is borrowed here and not taken.
    auto& sink = *static_cast<BridgeRequestSink*>(data);
    BridgeRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    out.method = method ? method : "";
    out.uri = uri ? uri : "";
    out.headers = all_headers(webkit_uri_scheme_request_get_http_headers(request));
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
        out.window = WindowRegistry::label_of(GTK_WIDGET(view));
    // The body is asked for only through this, and only for a call that will be carried out.
    auto held = retain(request);
    out.read_body = [held](std::size_t limit, std::function<void(BodyBytes)> done) {
        BodyRead::start(held.get(), limit, std::move(done));
    };
    sink(std::move(out), responder_for(request));
}

} // namespace

void register_ipc_scheme(WebKitWebContext* context, BridgeRequestSink sink) {
    // The registration owns the heap copy of the sink and frees it through the last argument.
    webkit_web_context_register_uri_scheme(context, scheme, on_request,
                                           user_data<BridgeRequestSink>(std::move(sink)),
                                           delete_user_data<BridgeRequestSink>);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Without this mark an https page's requests would be blocked as mixed content; the next one
    // lets pages of other origins send requests under the CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

bool is_ipc_address(const char* uri) {
    // The colon is part of the test, so "ipcx:" does not match; null gives false.
    return uri && g_str_has_prefix(uri, "ipc:");
}

} // namespace weft::gtk
