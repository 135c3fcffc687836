// The real client against the loopback HTTPS update host.
#include "runtime.hpp"
#include "update_host_process.hpp"
#include "updates/manifest.hpp"
#include "updates/manifest_transfer.hpp"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tevlora::updates {
namespace {

using nlohmann::json;
using testing::RecordedRequest;
using testing::TestPki;
using testing::UpdateHostProcess;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* UNAVAILABLE = "Update manifest is unavailable";
constexpr const char* TOO_LARGE = "Update manifest is too large";
const std::string BOM = "\xEF\xBB\xBF";

ManifestResult fetch(UpdateSource source) {
    return asio::co_spawn(tevlora::runtime(), fetch_latest_release(std::move(source)),
                          asio::use_future)
        .get();
}

UpdateSource source_for(const UpdateHostProcess& host,
                        std::chrono::milliseconds timeout = MANIFEST_TIMEOUT) {
    return UpdateSource{.host = host.host(), .ca_file = TestPki::ca(), .timeout = timeout};
}

// A valid manifest of exactly `size` bytes, after `prefix`: the notes are padded with 'x'.
std::string manifest_of_size(std::size_t size, const std::string& prefix = "") {
    const std::string head = prefix + R"({"version":"0.2.0","notes":")";
    const std::string tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class ManifestFetch : public ::testing::Test {
  protected:
    ManifestResult fetch_answer(json answer, std::chrono::milliseconds timeout = MANIFEST_TIMEOUT) {
        host.answer(std::move(answer));
        return fetch(source_for(host, timeout));
    }

    UpdateHostProcess host;
};

TEST_F(ManifestFetch, ValidManifest) {
    const auto result = fetch_answer({{"body", R"({"version":"0.2.0","notes":"修复"})"}});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(weft::to_string(result->version), "0.2.0");
    EXPECT_EQ(result->notes, std::optional<std::string>("修复"));
}

TEST_F(ManifestFetch, StatusOutsideTwoHundredsIsUnavailableAndNotFollowed) {
    // Were a redirect followed, it would find a valid manifest.
    host.answer({{"path", "/moved.json"}, {"body", R"({"version":"9.0.0"})"}});
    const std::string valid = R"({"version":"0.2.0"})";
    struct Case {
        int status;
        std::string body;
        json headers;
    };
    const std::vector<Case> cases = {
        {301, valid, json::array({{"location", "/moved.json"}})},
        {302, valid, json::array({{"location", "/moved.json"}})},
        {404, valid, json::array()},
        {500, valid, json::array()},
        {500, std::string(40000, 'x'), json::array()}, // a large body is never read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        host.answer({{"status", c.status}, {"body", c.body}, {"headers", c.headers}});
        const auto result = fetch(source_for(host));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), (weft::Error{weft::ErrorKind::unavailable, UNAVAILABLE}));
    }
    for (const auto& request : host.requests())
        EXPECT_EQ(request.request_line, "GET /latest.json HTTP/1.1");
}

TEST_F(ManifestFetch, AnyTwoHundredStatusIsRead) {
    for (int status : {200, 203, 299}) {
        SCOPED_TRACE(status);
        const auto result = fetch_answer({{"status", status}, {"body", R"(["0.2.0",null])"}});
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(weft::to_string(result->version), "0.2.0");
    }
}

TEST_F(ManifestFetch, EmptyBodiesFailAsJson) {
    const std::vector<std::pair<const char*, json>> cases = {
        {"204", {{"status", 204}, {"content_length", false}}},
        {"200 with length 0", {{"status", 200}, {"body", ""}}},
        {"200 ended by close", {{"status", 200}, {"body", ""}, {"content_length", false}}},
        {"200 chunked", {{"status", 200}, {"body", ""}, {"chunked", 100}}},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        const auto result = fetch_answer(answer);
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(result.error().message.find("parse error"), std::string::npos)
            << result.error().message;
    }
}

TEST_F(ManifestFetch, SizeLimitHoldsWhateverTheFraming) {
    struct Framing {
        const char* name;
        json fields;
    };
    const std::vector<Framing> framings = {
        {"declared length", {}},
        {"no length", {{"content_length", false}}},
        {"declared too small a length", {{"content_length", 10}}},
        {"chunked by 1000", {{"chunked", 1000}}},
        {"one chunk", {{"chunked", 40000}}},
        {"chunked with trailers", {{"chunked", 4096}, {"trailers", {{"x-check", "1"}}}}},
        {"many small writes", {{"content_length", false}, {"write_size", 997}}},
    };
    for (const auto& framing : framings) {
        for (const std::string& prefix : {std::string(), BOM}) {
            for (std::size_t size : {MAX_MANIFEST_BYTES, MAX_MANIFEST_BYTES + 1}) {
                SCOPED_TRACE(std::string(framing.name) + (prefix.empty() ? "" : ", BOM") + ", " +
                             std::to_string(size) + " bytes");
                json answer = framing.fields;
                const std::string body = manifest_of_size(size, prefix);
                answer["body"] = body;
                const bool truncated_by_length = framing.fields.contains("content_length") &&
                                                 framing.fields["content_length"].is_number();
                const auto result = fetch_answer(answer);
                if (truncated_by_length) {
                    // Only the declared bytes are the body: not a manifest.
                    ASSERT_FALSE(result.has_value());
                    EXPECT_NE(result.error().message, TOO_LARGE);
                } else if (size <= MAX_MANIFEST_BYTES) {
                    ASSERT_TRUE(result.has_value()) << result.error().message;
                    EXPECT_EQ(result->notes->size(), std::ranges::count(body, 'x'));
                } else {
                    ASSERT_FALSE(result.has_value());
                    EXPECT_EQ(result.error(), (weft::Error{weft::ErrorKind::too_large, TOO_LARGE}));
                }
            }
        }
    }
}

TEST_F(ManifestFetch, OversizeStopsReadingAtOnce) {
    // The host sends 36000 bytes and then nothing: a client that waited for the end of the
    // body would run into its time limit instead.
    const auto start = Clock::now();
    const auto result = fetch_answer(
        {{"body", std::string(40000, ' ')}, {"content_length", 40000}, {"stall_after", 36000}}, 5s);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (weft::Error{weft::ErrorKind::too_large, TOO_LARGE}));
    EXPECT_LT(seconds_since(start), 3.0);
}

TEST_F(ManifestFetch, HugeBodyIsRefused) {
    const auto result = fetch_answer({{"body", std::string(4 << 20, '[')}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (weft::Error{weft::ErrorKind::too_large, TOO_LARGE}));
}

TEST_F(ManifestFetch, ManifestContentTable) {
    struct Case {
        const char* name;
        std::string body;
        const char* version; // nullptr: must fail
        std::optional<std::string> notes = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"one byte-order mark", BOM + R"({"version":"0.2.0"})", "0.2.0"},
        {"two byte-order marks", BOM + BOM + R"({"version":"0.2.0"})", nullptr},
        {"notes absent", R"({"version":"0.2.0"})", "0.2.0"},
        {"notes null", R"({"version":"0.2.0","notes":null})", "0.2.0"},
        {"notes beside extra keys",
         R"({"a":[{"b":null}],"version":"0.2.0","notes":"n","z":1.5e3,"y":false})", "0.2.0", "n"},
        {"leading v", R"({"version":"v0.2.0"})", nullptr},
        {"two numbers", R"({"version":"0.2"})", nullptr},
        {"trailing space", R"({"version":"0.2.0 "})", nullptr},
        {"leading zero", R"({"version":"01.2.0"})", nullptr},
        {"version as number", R"({"version":0.2})", nullptr},
        {"version twice", R"({"version":"0.2.0","version":"0.2.0"})", nullptr},
        {"second value after the object", R"({"version":"0.2.0"} {"version":"0.2.0"})", nullptr},
        {"line feed after the object", "{\"version\":\"0.2.0\"}\n", "0.2.0"},
        {"array of version and null", R"(["0.2.0",null])", "0.2.0"},
        {"array of version and notes", R"(["0.2.0","n"])", "0.2.0", "n"},
        {"array of version only", R"(["0.2.0"])", nullptr},
        {"missing version", R"({"notes":"n"})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = fetch_answer({{"body", c.body}});
        if (c.version) {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            EXPECT_EQ(weft::to_string(result->version), c.version);
            EXPECT_EQ(result->notes, c.notes);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_FALSE(result.error().message.empty());
        }
    }
}

TEST_F(ManifestFetch, HeadersOnTheWireAreExactlyOurs) {
    const auto result = fetch_answer({{"body", R"({"version":"0.2.0"})"}});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const auto requests = host.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request_line, "GET /latest.json HTTP/1.1");
    std::vector<std::pair<std::string, std::string>> headers;
    for (auto [name, value] : requests[0].headers) {
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        headers.emplace_back(name, value);
    }
    std::ranges::sort(headers);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"accept", "application/json"},
        {"cache-control", "no-cache"},
        {"host", "localhost:" + std::to_string(host.port())},
    };
    EXPECT_EQ(headers, expected);
}

TEST_F(ManifestFetch, TimeLimitCoversEveryStep) {
    const std::vector<std::pair<const char*, json>> cases = {
        {"silent", {{"silent", true}}},
        {"late head", {{"delay", 3.0}, {"body", R"({"version":"0.2.0"})"}}},
        {"head, then nothing", {{"body", R"({"version":"0.2.0"})"}, {"stall_after", 0}}},
        {"slow body", {{"body", R"({"version":"0.2.0"})"}, {"write_size", 1}, {"pause", 0.3}}},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        const auto start = Clock::now();
        const auto result = fetch_answer(answer, 1s);
        const double elapsed = seconds_since(start);
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(result.error().message.find("timed out"), std::string::npos)
            << result.error().message;
        EXPECT_GE(elapsed, 0.9);
        EXPECT_LT(elapsed, 2.5);
    }
}

TEST(ManifestFetchSlow, SilentHostFailsAfterTheFullLimit) {
    UpdateHostProcess host;
    host.answer({{"silent", true}});
    const auto start = Clock::now();
    const auto result = fetch(source_for(host));
    const double elapsed = seconds_since(start);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find("timed out"), std::string::npos)
        << result.error().message;
    EXPECT_GE(elapsed, 9.9);
    EXPECT_LT(elapsed, 11.5);
}

TEST(ManifestTls, OnlyTheTrustedCertificateForThisHostIsAccepted) {
    const std::string manifest = R"({"version":"0.2.0"})";
    struct Case {
        const char* name;
        std::string cert;
        std::string key;
        std::string host_name;
        std::string ca_file;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"test CA, localhost", "server.pem", "server.key", "localhost", TestPki::ca(), true},
        {"test CA, 127.0.0.1", "server.pem", "server.key", "127.0.0.1", TestPki::ca(), true},
        {"unknown CA", "unknown-server.pem", "unknown-server.key", "localhost", TestPki::ca(),
         false},
        {"other host name", "other-host.pem", "other-host.key", "localhost", TestPki::ca(), false},
        {"system store only", "server.pem", "server.key", "localhost", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateHostProcess host(TestPki::file(c.cert), TestPki::file(c.key));
        host.answer({{"body", manifest}});
        const auto result =
            fetch(UpdateSource{.host = host.host(c.host_name), .ca_file = c.ca_file});
        if (c.accepted) {
            ASSERT_TRUE(result.has_value()) << result.error().message;
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_NE(result.error().message, UNAVAILABLE);
            EXPECT_TRUE(host.requests().empty()) << "a request went out over untrusted TLS";
        }
    }
}

TEST(ManifestFetchTransport, RefusedConnectionGivesTheClientsText) {
    int port = 0;
    {
        UpdateHostProcess host; // a port that was just free and is closed again
        port = host.port();
    }
    const auto result =
        fetch(UpdateSource{.host = "127.0.0.1:" + std::to_string(port), .ca_file = TestPki::ca()});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, weft::ErrorKind::unavailable);
    EXPECT_NE(result.error().message.find("onnect"), std::string::npos) << result.error().message;
}

// A transfer module that cannot be had is the program's failure, not the update host's.
TEST(ManifestModule, OneThatCannotBeLoadedIsASystemFailure) {
    for (const std::string path : {"", "/nonexistent/" TEVLORA_MANIFEST_TRANSFER_MODULE}) {
        SCOPED_TRACE(path);
        const auto loaded = load_manifest_transfer(path);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().kind, weft::ErrorKind::system);
        EXPECT_FALSE(loaded.error().message.empty());
    }
}

TEST_F(ManifestFetch, ResumesOnTheRuntime) {
    host.answer({{"body", R"({"version":"0.2.0"})"}});
    auto check = [](UpdateSource source) -> asio::awaitable<bool> {
        auto fetch = fetch_latest_release(std::move(source));
        const auto result = co_await std::move(fetch);
        co_return result.has_value() && tevlora::runtime().get_executor().running_in_this_thread();
    };
    EXPECT_TRUE(
        asio::co_spawn(tevlora::runtime(), check(source_for(host)), asio::use_future).get());
}

TEST_F(ManifestFetch, LeavesNoWorkBehind) {
    // On a context of its own, run() returns only when no wait, timer or handler is left.
    for (json answer : {json{{"body", R"({"version":"0.2.0"})"}}, json{{"status", 404}},
                        json{{"body", std::string(50000, 'x')}}, json{{"silent", true}}}) {
        SCOPED_TRACE(answer.dump().substr(0, 60));
        host.answer(answer);
        asio::io_context context;
        std::optional<ManifestResult> result;
        asio::co_spawn(context, fetch_latest_release(source_for(host, 1s)),
                       [&](std::exception_ptr, ManifestResult r) { result = std::move(r); });
        const auto start = Clock::now();
        context.run_for(10s);
        EXPECT_TRUE(context.stopped());
        EXPECT_LT(seconds_since(start), 5.0);
        EXPECT_TRUE(result.has_value());
    }
}

std::size_t open_descriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator{}));
}

TEST_F(ManifestFetch, ClosesEverySocket) {
    host.answer({{"body", R"({"version":"0.2.0"})"}});
    ASSERT_TRUE(fetch(source_for(host)).has_value()); // libcurl and OpenSSL set up once
    const std::size_t before = open_descriptors();
    for (json answer : {json{{"body", R"({"version":"0.2.0"})"}}, json{{"status", 500}},
                        json{{"body", std::string(50000, 'x')}, {"content_length", false}},
                        json{{"silent", true}}}) {
        host.answer(answer);
        (void)fetch(source_for(host, 500ms));
    }
    (void)fetch(UpdateSource{.host = host.host(), .ca_file = TestPki::file("unknown-ca.pem")});
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(ManifestFetch, ConcurrentFetchesEachGetTheirOwnClient) {
    host.answer({{"body", R"({"version":"0.2.0"})"}, {"delay", 0.2}});
    std::vector<std::future<ManifestResult>> pending;
    for (int i = 0; i < 6; ++i)
        pending.push_back(asio::co_spawn(tevlora::runtime(), fetch_latest_release(source_for(host)),
                                         asio::use_future));
    for (auto& result : pending) {
        const auto r = result.get();
        ASSERT_TRUE(r.has_value()) << r.error().message;
    }
    EXPECT_EQ(host.requests().size(), 6u);
}

TEST(ManifestSettings, TheCompiledSourceAsksForTheManifestOnTheUpdateHost) {
    const std::string url = compiled_update_source().manifest_url();
    EXPECT_TRUE(url.starts_with("https://"));
    EXPECT_TRUE(url.ends_with("/latest.json"));
    EXPECT_EQ(url.find('/', 8), url.size() - std::string("/latest.json").size());
    EXPECT_EQ(MAX_MANIFEST_BYTES, 32768u);
}

} // namespace
} // namespace tevlora::updates
