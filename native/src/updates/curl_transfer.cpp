#include "updates/curl_transfer.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace tevlora::updates {

namespace {

// libcurl (and OpenSSL under it) is set up once, when the module is loaded. libcurl's global
// setup is thread-safe in the versions this module is built against (7.84 and later).
// OpenSSL is told not to tear itself down at exit: its exit handler would be registered after
// the background runtime exists, run before the runtime's threads have ended, and leave their
// per-thread state behind. Without it, each thread frees its own state as it ends.
CURLcode set_up_curl() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    return curl_global_init(CURL_GLOBAL_DEFAULT);
}

const CURLcode curl_initialized = set_up_curl();

} // namespace

CURLcode initialize_curl() {
    return curl_initialized;
}

namespace {

using Strand = asio::strand<asio::any_io_executor>;

// One socket that libcurl wants watched. Sockets that libcurl connects are opened by the
// transfer and owned by it; others (such as the resolver's wake-up pipe) are only borrowed and
// let go when libcurl says it no longer uses them.
struct WatchedSocket {
    WatchedSocket(const Strand& strand, bool owned) : descriptor(strand), owned(owned) {}

    asio::posix::stream_descriptor descriptor;
    bool owned;
    bool closed = false;
    int wanted = 0; // CURL_POLL_IN / CURL_POLL_OUT bits
    bool reading = false;
    bool writing = false;
    // Bumped whenever pending waits are cancelled, so that their handlers know they are stale.
    std::uint64_t epoch = 0;
};

// The state of one transfer. Every libcurl call and every handler runs on the strand; libcurl's
// callbacks run inside those calls, so nothing here needs a lock.
class Transfer : public std::enable_shared_from_this<Transfer> {
  public:
    using Completion = std::move_only_function<void(CURLcode)>;

    Transfer(asio::any_io_executor executor, std::shared_ptr<CurlRequest> request, Completion done)
        : strand_(asio::make_strand(std::move(executor))), timer_(strand_),
          request_(std::move(request)), done_(std::move(done)) {}

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Only reached before completion when the executor is shut down with the transfer pending:
    // then libcurl is still let go of here, and the completion is dropped.
    ~Transfer() {
        if (!finished_) {
            finished_ = true;
            release_curl();
        }
    }

    void start() {
        asio::dispatch(strand_, [self = shared_from_this()] { self->begin(); });
    }

  private:
    using SocketPtr = std::shared_ptr<WatchedSocket>;

    void begin() {
        CURL* easy = request_->easy();
        multi_ = curl_multi_init();
        if (!multi_) return finish(CURLE_FAILED_INIT);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Transfer::on_socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Transfer::on_timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::open_socket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::close_socket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return finish(CURLE_FAILED_INIT);
        added_ = true;
        // Adding the handle has set the timer; the transfer starts when it fires.
    }

    // Lets libcurl act on a socket event or on its timeout, then looks for the end.
    void act(curl_socket_t fd, int events) {
        int running = 0;
        const CURLMcode code = curl_multi_socket_action(multi_, fd, events, &running);
        if (code != CURLM_OK) return finish(CURLE_FAILED_INIT);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE) return finish(message->data.result);
        }
    }

    void finish(CURLcode result) {
        if (finished_) return;
        finished_ = true;
        release_curl();
        request_.reset();
        auto done = std::move(done_);
        done(result);
    }

    // Detaches and frees the multi handle (libcurl may still close sockets through the
    // callbacks meanwhile), then closes or lets go of whatever sockets remain.
    void release_curl() {
        ++timer_epoch_;
        timer_.cancel();
        if (multi_) {
            if (added_) curl_multi_remove_handle(multi_, request_->easy());
            added_ = false;
            curl_multi_cleanup(multi_);
            multi_ = nullptr;
        }
        // The easy handle outlives the transfer: it must not call back into it.
        CURL* easy = request_->easy();
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, curl_opensocket_callback{});
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, static_cast<void*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, curl_closesocket_callback{});
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(nullptr));
        for (auto& [fd, socket] : sockets_)
            retire(*socket);
        sockets_.clear();
    }

    // Cancels pending waits; handlers still queued see a new epoch and do nothing.
    static void stop_watching(WatchedSocket& socket) {
        ++socket.epoch;
        socket.wanted = 0;
        socket.reading = socket.writing = false;
        asio::error_code ignored;
        socket.descriptor.cancel(ignored);
    }

    // Closes an owned socket or lets go of a borrowed one; pending waits end as cancelled.
    static void retire(WatchedSocket& socket) {
        stop_watching(socket);
        socket.closed = true;
        asio::error_code ignored;
        if (socket.owned)
            socket.descriptor.close(ignored);
        else
            socket.descriptor.release();
    }

    void forget(curl_socket_t fd) {
        auto found = sockets_.find(fd);
        if (found == sockets_.end()) return;
        retire(*found->second);
        sockets_.erase(found);
    }

    // Starts a wait for each direction that libcurl wants and that is not waited on yet.
    void watch(const SocketPtr& socket, curl_socket_t fd) {
        if ((socket->wanted & CURL_POLL_IN) && !socket->reading) {
            socket->reading = true;
            socket->descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                          [self = shared_from_this(), socket, fd,
                                           epoch = socket->epoch](asio::error_code ec) {
                                              self->on_ready(socket, fd, CURL_POLL_IN, epoch, ec);
                                          });
        }
        if ((socket->wanted & CURL_POLL_OUT) && !socket->writing) {
            socket->writing = true;
            socket->descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                                          [self = shared_from_this(), socket, fd,
                                           epoch = socket->epoch](asio::error_code ec) {
                                              self->on_ready(socket, fd, CURL_POLL_OUT, epoch, ec);
                                          });
        }
    }

    void on_ready(const SocketPtr& socket, curl_socket_t fd, int direction, std::uint64_t epoch,
                  asio::error_code ec) {
        if (finished_ || socket->closed || epoch != socket->epoch) return;
        (direction == CURL_POLL_IN ? socket->reading : socket->writing) = false;
        if (ec == asio::error::operation_aborted || !(socket->wanted & direction)) return;
        const int events = ec ? CURL_CSELECT_ERR
                              : (direction == CURL_POLL_IN ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
        act(fd, events);
        // libcurl may have closed the socket or changed what it wants meanwhile.
        if (!finished_ && !socket->closed) watch(socket, fd);
    }

    static curl_socket_t open_socket(void* data, curlsocktype purpose, curl_sockaddr* address) {
        auto* self = static_cast<Transfer*>(data);
        if (purpose != CURLSOCKTYPE_IPCXN || self->finished_) return CURL_SOCKET_BAD;
        const int fd =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0) return CURL_SOCKET_BAD;
        self->forget(fd);
        auto socket = std::make_shared<WatchedSocket>(self->strand_, true);
        asio::error_code ec;
        socket->descriptor.assign(fd, ec);
        if (ec) {
            ::close(fd);
            return CURL_SOCKET_BAD;
        }
        self->sockets_.emplace(fd, std::move(socket));
        return fd;
    }

    static int close_socket(void* data, curl_socket_t fd) {
        auto* self = static_cast<Transfer*>(data);
        auto found = self->sockets_.find(fd);
        if (found == self->sockets_.end() || !found->second->owned) return ::close(fd);
        self->forget(fd);
        return 0;
    }

    static int on_socket(CURL*, curl_socket_t fd, int what, void* data, void*) {
        auto* self = static_cast<Transfer*>(data);
        auto found = self->sockets_.find(fd);
        if (what == CURL_POLL_REMOVE) {
            if (found == self->sockets_.end()) return 0;
            if (found->second->owned)
                stop_watching(*found->second);
            else
                self->forget(fd);
            return 0;
        }
        if (self->finished_) return 0;
        if (found == self->sockets_.end()) {
            auto socket = std::make_shared<WatchedSocket>(self->strand_, false);
            asio::error_code ec;
            socket->descriptor.assign(fd, ec);
            if (ec) return -1;
            found = self->sockets_.emplace(fd, std::move(socket)).first;
        }
        const SocketPtr socket = found->second;
        socket->wanted = what & (CURL_POLL_IN | CURL_POLL_OUT);
        self->watch(socket, fd);
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* data) {
        auto* self = static_cast<Transfer*>(data);
        const auto epoch = ++self->timer_epoch_;
        self->timer_.cancel();
        if (timeout_ms < 0 || self->finished_) return 0;
        self->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
        self->timer_.async_wait([self = self->shared_from_this(), epoch](asio::error_code ec) {
            if (ec || self->finished_ || epoch != self->timer_epoch_) return;
            self->act(CURL_SOCKET_TIMEOUT, 0);
        });
        return 0;
    }

    Strand strand_;
    asio::steady_timer timer_;
    std::shared_ptr<CurlRequest> request_;
    Completion done_;
    CURLM* multi_ = nullptr;
    bool added_ = false;
    bool finished_ = false;
    std::uint64_t timer_epoch_ = 0;
    std::unordered_map<curl_socket_t, SocketPtr> sockets_;
};

} // namespace

asio::awaitable<CURLcode> perform_transfer(std::shared_ptr<CurlRequest> request) {
    auto executor = co_await asio::this_coro::executor;
    auto initiation = [executor, request = std::move(request)](auto handler) mutable {
        // The coroutine resumes exactly once, on its own executor, which counts the transfer as
        // outstanding work until then.
        auto resume_on = asio::prefer(asio::get_associated_executor(handler, executor),
                                      asio::execution::outstanding_work.tracked);
        auto done = [handler = std::move(handler),
                     resume_on = std::move(resume_on)](CURLcode result) mutable {
            auto target = resume_on;
            asio::post(target, [handler = std::move(handler), result]() mutable {
                std::move(handler)(result);
            });
        };
        std::make_shared<Transfer>(executor, std::move(request), std::move(done))->start();
    };
    // Built in statements of their own: GCC 12 mishandles temporaries that live across a
    // co_await in the same full-expression.
    auto completion = asio::async_initiate<const asio::use_awaitable_t<>&, void(CURLcode)>(
        std::move(initiation), asio::use_awaitable);
    co_return co_await std::move(completion);
}

} // namespace tevlora::updates
