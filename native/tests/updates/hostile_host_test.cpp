// The real client against update hosts that misbehave: every exchange ends with a failure (or,
// for a well-formed answer in an unusual framing, with the manifest) within the time limit, and
// the client's memory stays bounded whatever the host sends.
#include "runtime.hpp"
#include "update_host_process.hpp"
#include "updates/manifest.hpp"

#include <arpa/inet.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tevlora::updates {
namespace {

using nlohmann::json;
using testing::TestPki;
using testing::UpdateHostProcess;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* UNAVAILABLE = "Update manifest is unavailable";
constexpr const char* TOO_LARGE = "Update manifest is too large";
constexpr const char* NEWER = R"({"version":"9.0.0"})";
constexpr std::size_t TEN_MB = 10u << 20;

ManifestResult fetch(UpdateSource source) {
    return asio::co_spawn(tevlora::runtime(), fetch_latest_release(std::move(source)),
                          asio::use_future)
        .get();
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A loopback TCP listener that never accepts: the kernel completes the TCP hand-shake and
// queues the client's hello, and no TLS answer ever comes.
class StalledHandshakeListener {
  public:
    StalledHandshakeListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("cannot listen on loopback");
        }
        port_ = ntohs(address.sin_port);
    }
    ~StalledHandshakeListener() { ::close(fd_); }
    StalledHandshakeListener(const StalledHandshakeListener&) = delete;
    StalledHandshakeListener& operator=(const StalledHandshakeListener&) = delete;

    std::string host() const { return "localhost:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// One field of /proc/self/status, in KiB.
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// How far the peak resident size of this process rose above its size at the start while `work`
// ran, in KiB. Free heap memory is handed back to the system first, so that what `work`
// allocates has to become resident anew, and the kernel's high-water mark is reset (clear_refs 5).
long peak_growth_kib(const std::function<void()>& work) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = status_kib("VmRSS");
    work();
    return status_kib("VmHWM") - start;
}

enum class Outcome {
    too_large,    // "Update manifest is too large"
    unavailable,  // "Update manifest is unavailable"
    client_error, // the HTTP client's own text, not a time-out
    not_json,     // the JSON reader's text
    timed_out,    // the HTTP client's time-out text
    manifest,     // a well-formed answer: the manifest is read
};

struct Case {
    const char* name;
    json answer;
    Outcome outcome;
    std::string detail = {}; // a part of the failure text, where it says what went wrong
};

void expect_outcome(const ManifestResult& result, const Case& c) {
    if (c.outcome == Outcome::manifest) {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(weft::to_string(result->version), "0.2.0");
        return;
    }
    ASSERT_FALSE(result.has_value()) << "accepted " << weft::to_string(result->version);
    const std::string& text = result.error().message;
    switch (c.outcome) {
    case Outcome::too_large:
        EXPECT_EQ(text, TOO_LARGE);
        break;
    case Outcome::unavailable:
        EXPECT_EQ(text, UNAVAILABLE);
        break;
    case Outcome::not_json:
        EXPECT_TRUE(contains(text, "parse error") || contains(text, "syntax error")) << text;
        break;
    case Outcome::timed_out:
        EXPECT_TRUE(contains(text, "timed out")) << text;
        break;
    case Outcome::client_error:
        EXPECT_NE(text, TOO_LARGE);
        EXPECT_NE(text, UNAVAILABLE);
        EXPECT_FALSE(contains(text, "timed out")) << text;
        EXPECT_FALSE(text.empty());
        break;
    case Outcome::manifest:
        break;
    }
    if (!c.detail.empty()) {
        EXPECT_TRUE(contains(text, c.detail)) << text;
    }
}

// Hosts that give themselves away before the limit: each exchange ends at once with the
// failure that fits, under the real ten-second limit, after exactly one request.
TEST(HostileUpdateHost, MisbehaviourIsSeenThroughBeforeTheLimit) {
    const std::string padded_newer = std::string(NEWER) + std::string(200, ' ');
    const std::vector<Case> cases = {
        {"body trickling past the limit, no length",
         {{"body", std::string(40000, 'x')},
          {"content_length", false},
          {"write_size", 2048},
          {"pause", 0.05}},
         Outcome::too_large},
        {"body trickling past the limit, length declared",
         {{"body", std::string(40000, 'x')}, {"write_size", 2048}, {"pause", 0.05}},
         Outcome::too_large},
        {"header lines without end", {{"endless_headers", 100}}, Outcome::client_error},
        {"one header line without end", {{"endless_headers", 1 << 30}}, Outcome::client_error},
        {"10 MB body, length declared", {{"body", std::string(TEN_MB, '[')}}, Outcome::too_large},
        {"10 MB body, no length",
         {{"body", std::string(TEN_MB, '[')}, {"content_length", false}},
         Outcome::too_large},
        {"endless chunked stream",
         {{"body", std::string(1000, 'x')}, {"chunked", 1000}, {"endless", true}},
         Outcome::too_large},
        {"endless chunked stream of one-byte chunks",
         {{"body", "x"}, {"chunked", 1}, {"endless", true}},
         Outcome::too_large},
        {"gzip-encoded manifest that was not asked for",
         {{"body", NEWER}, {"gzip", true}},
         Outcome::not_json},
        {"gzip-encoded 10 MB that was not asked for",
         {{"body", std::string(TEN_MB, ' ') + NEWER}, {"gzip", true}},
         Outcome::not_json},
        {"HTTP/1.0 body ended by closing, without end",
         {{"protocol", "HTTP/1.0"},
          {"body", std::string(4096, 'x')},
          {"content_length", false},
          {"endless", true}},
         Outcome::too_large},
        {"connection reset mid-body, length declared",
         {{"body", padded_newer}, {"reset_after", 10}},
         Outcome::client_error},
        {"connection reset mid-body, chunked",
         {{"body", padded_newer}, {"chunked", 8}, {"reset_after", 30}},
         Outcome::client_error},
        {"connection reset after the head",
         {{"body", padded_newer}, {"reset_after", 0}},
         Outcome::client_error},
        // A well-formed answer in HTTP/1.0 framing is a manifest like any other; a bare close
        // cannot cut it into something else that decodes.
        {"HTTP/1.0 manifest ended by closing",
         {{"protocol", "HTTP/1.0"}, {"body", R"({"version":"0.2.0"})"}, {"content_length", false}},
         Outcome::manifest},
        {"HTTP/1.0 manifest ended by a bare close",
         {{"protocol", "HTTP/1.0"},
          {"body", R"({"version":"0.2.0"})"},
          {"content_length", false},
          {"close_notify", false}},
         Outcome::manifest},
        {"HTTP/1.0 manifest cut short by a bare close",
         {{"protocol", "HTTP/1.0"},
          {"body", R"({"version":"0.2)"},
          {"content_length", false},
          {"close_notify", false}},
         Outcome::not_json},
    };
    UpdateHostProcess host;
    // The redirect loop points at the host itself.
    const std::vector<Case> redirects = {
        {"redirect loop",
         {{"status", 302}, {"headers", json::array({{"location", host.url()}})}, {"body", NEWER}},
         Outcome::unavailable},
        {"redirect loop, permanent",
         {{"status", 308}, {"headers", json::array({{"location", host.url()}})}, {"body", NEWER}},
         Outcome::unavailable},
    };
    std::vector<Case> all = cases;
    all.insert(all.end(), redirects.begin(), redirects.end());
    for (const auto& c : all) {
        SCOPED_TRACE(c.name);
        host.answer(c.answer);
        const std::size_t before = host.requests().size();
        const auto start = Clock::now();
        const auto result = fetch(UpdateSource{.host = host.host(), .ca_file = TestPki::ca()});
        const double elapsed = seconds_since(start);
        expect_outcome(result, c);
        EXPECT_LT(elapsed, 10.5);
        const auto requests = host.requests();
        ASSERT_EQ(requests.size(), before + 1) << "not exactly one request";
        EXPECT_EQ(requests.back().request_line, "GET /latest.json HTTP/1.1");
        ::testing::Test::RecordProperty(c.name, std::to_string(elapsed));
        std::printf("  %-50s %6.2f s  %s\n", c.name, elapsed,
                    result ? "manifest" : result.error().message.substr(0, 60).c_str());
    }
}

TEST(HostileUpdateHost, ExpiredCertificateFailsBeforeAnyRequest) {
    UpdateHostProcess host(TestPki::file("expired-server.pem"),
                           TestPki::file("expired-server.key"));
    host.answer({{"body", NEWER}});
    const auto start = Clock::now();
    const auto result = fetch(UpdateSource{.host = host.host(), .ca_file = TestPki::ca()});
    EXPECT_LT(seconds_since(start), 10.5);
    expect_outcome(result, {"expired certificate", {}, Outcome::client_error, "expired"});
    EXPECT_TRUE(host.requests().empty()) << "a request went out over an expired certificate";
}

// Hosts that hold the exchange open without giving anything away: the time limit ends each one,
// at whatever step it is. A short limit keeps the table quick; the next test runs the real one.
std::vector<Case> stalling_cases() {
    return {
        {"header lines trickling without end",
         {{"endless_headers", 64}, {"write_size", 64}, {"pause", 0.1}},
         Outcome::timed_out},
        {"body trickling below the limit without end",
         {{"body", std::string(64, 'x')},
          {"content_length", false},
          {"endless", true},
          {"write_size", 16},
          {"pause", 0.1}},
         Outcome::timed_out},
        {"chunked stream trickling without end",
         {{"body", "x"}, {"chunked", 1}, {"endless", true}, {"write_size", 6}, {"pause", 0.1}},
         Outcome::timed_out},
        {"HTTP/1.0 body that is never closed",
         {{"protocol", "HTTP/1.0"},
          {"body", R"({"version":"0.2.0"})"},
          {"content_length", false},
          {"stall_after", 19}},
         Outcome::timed_out},
    };
}

TEST(HostileUpdateHost, StallsEndAtTheLimit) {
    constexpr auto limit = 1500ms;
    UpdateHostProcess host;
    for (const auto& c : stalling_cases()) {
        SCOPED_TRACE(c.name);
        host.answer(c.answer);
        const auto start = Clock::now();
        const auto result =
            fetch(UpdateSource{.host = host.host(), .ca_file = TestPki::ca(), .timeout = limit});
        const double elapsed = seconds_since(start);
        expect_outcome(result, c);
        EXPECT_GE(elapsed, 1.4);
        EXPECT_LT(elapsed, 2.5);
    }
    SCOPED_TRACE("TLS hand-shake that stalls");
    StalledHandshakeListener listener;
    const auto start = Clock::now();
    const auto result =
        fetch(UpdateSource{.host = listener.host(), .ca_file = TestPki::ca(), .timeout = limit});
    const double elapsed = seconds_since(start);
    expect_outcome(result, {"TLS hand-shake that stalls", {}, Outcome::timed_out});
    EXPECT_GE(elapsed, 1.4);
    EXPECT_LT(elapsed, 2.5);
}

// Every stalling host at once under the real ten-second limit: each fetch ends within 10.5 s.
TEST(HostileUpdateHost, StallsEndWithinTheRealLimit) {
    struct Ended {
        ManifestResult result;
        Clock::time_point at;
    };
    auto timed_fetch = [](UpdateSource source) -> asio::awaitable<Ended> {
        auto fetch = fetch_latest_release(std::move(source));
        ManifestResult result = co_await std::move(fetch);
        co_return Ended{std::move(result), Clock::now()};
    };
    std::vector<std::string> names;
    std::vector<std::unique_ptr<UpdateHostProcess>> hosts;
    std::vector<std::string> targets; // host:port
    for (const auto& c : stalling_cases()) {
        hosts.push_back(std::make_unique<UpdateHostProcess>());
        hosts.back()->answer(c.answer);
        names.push_back(c.name);
        targets.push_back(hosts.back()->host());
    }
    StalledHandshakeListener listener;
    names.push_back("TLS hand-shake that stalls");
    targets.push_back(listener.host());

    std::vector<std::future<Ended>> pending;
    const auto sent = Clock::now();
    for (const auto& target : targets)
        pending.push_back(asio::co_spawn(
            tevlora::runtime(), timed_fetch(UpdateSource{.host = target, .ca_file = TestPki::ca()}),
            asio::use_future));
    for (std::size_t i = 0; i < pending.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Ended ended = pending[i].get();
        const double elapsed = std::chrono::duration<double>(ended.at - sent).count();
        ASSERT_FALSE(ended.result.has_value());
        EXPECT_TRUE(contains(ended.result.error().message, "timed out"))
            << ended.result.error().message;
        EXPECT_GE(elapsed, 9.9);
        EXPECT_LT(elapsed, 10.5);
        std::printf("  %-50s %6.2f s\n", names[i].c_str(), elapsed);
    }
}

// The measurement itself: a 10 MB buffer touched inside the window shows up in full, even where
// a larger buffer was freed just before (as when a 10 MB answer is handed to the host).
TEST(HostileUpdateHostMemory, PeakGrowthSeesWhatIsTouched) {
    {
        std::string earlier(2 * TEN_MB, 'y');
        volatile char sink = earlier[TEN_MB];
        (void)sink;
    }
    const long growth = peak_growth_kib([] {
        std::string buffer(TEN_MB, 'x');
        volatile char sink = buffer[TEN_MB / 2];
        (void)sink;
    });
    EXPECT_GE(growth, 9 * 1024);
}

// Whatever a host pours out, the client's peak memory rises by far less than what was sent.
TEST(HostileUpdateHostMemory, FloodsLeaveMemoryBounded) {
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed blocks in quarantine, so every buffer the transfer used and
    // released still counts towards the peak; the bound stays far below the 10 MB sent.
    constexpr long bound_kib = 4096;
#else
    constexpr long bound_kib = 2048;
#endif
    const std::vector<Case> floods = {
        {"10 MB body, length declared", {{"body", std::string(TEN_MB, '[')}}, Outcome::too_large},
        {"10 MB body, no length",
         {{"body", std::string(TEN_MB, '[')}, {"content_length", false}},
         Outcome::too_large},
        {"endless chunked stream",
         {{"body", std::string(1000, 'x')}, {"chunked", 1000}, {"endless", true}},
         Outcome::too_large},
        {"HTTP/1.0 body without end",
         {{"protocol", "HTTP/1.0"},
          {"body", std::string(4096, 'x')},
          {"content_length", false},
          {"endless", true}},
         Outcome::too_large},
        {"header lines without end", {{"endless_headers", 100}}, Outcome::client_error},
        {"one header line without end", {{"endless_headers", 1 << 30}}, Outcome::client_error},
        {"gzip-encoded 10 MB",
         {{"body", std::string(TEN_MB, ' ')}, {"gzip", true}},
         Outcome::not_json},
    };
    UpdateHostProcess host;
    host.answer({{"body", R"({"version":"0.2.0"})"}});
    ASSERT_TRUE(fetch(UpdateSource{.host = host.host(), .ca_file = TestPki::ca()})
                    .has_value()); // TLS set up once
    for (const auto& c : floods) {
        SCOPED_TRACE(c.name);
        host.answer(c.answer);
        std::optional<ManifestResult> result;
        const long growth = peak_growth_kib(
            [&] { result = fetch(UpdateSource{.host = host.host(), .ca_file = TestPki::ca()}); });
        expect_outcome(*result, c);
        EXPECT_LT(growth, bound_kib);
        ::testing::Test::RecordProperty(c.name, std::to_string(growth));
        std::printf("  %-40s peak growth %5ld KiB\n", c.name, growth);
    }
}

} // namespace
} // namespace tevlora::updates
