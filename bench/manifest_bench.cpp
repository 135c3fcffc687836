// The update manifest: one fetch on loopback (a fresh client each time, so the TCP connection
// and the TLS hand-shake are included) and the decoding of a manifest of the full 32 KiB.
//
// The fetch goes to TEVLORA_BENCH_URL, trusting TEVLORA_BENCH_CA, when both are set (as
// bench/manifest_vs_curl.py does); otherwise to a loopback update host started here.
#include "runtime.hpp"
#include "update_host_process.hpp"
#include "updates/manifest.hpp"
#include "updates/manifest_decoder.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace tevlora::updates;

UpdateSource bench_source() {
    static std::unique_ptr<testing::UpdateHostProcess> host;
    const char* url = std::getenv("TEVLORA_BENCH_URL");
    const char* ca = std::getenv("TEVLORA_BENCH_CA");
    if (url && ca) {
        // https://host:port/latest.json
        const std::string address = url;
        const auto start = address.find("://") + 3;
        return UpdateSource{.host = address.substr(start, address.find('/', start) - start),
                            .ca_file = ca};
    }
    if (!host) {
        host = std::make_unique<testing::UpdateHostProcess>();
        host->answer({{"body", R"({"version":"0.2.0","notes":"修复与改进"})"}});
    }
    return UpdateSource{.host = host->host(), .ca_file = testing::TestPki::ca()};
}

void BM_FetchLoopback(benchmark::State& state) {
    const UpdateSource source = bench_source();
    for (auto _ : state) {
        auto result =
            asio::co_spawn(tevlora::runtime(), fetch_latest_release(source), asio::use_future)
                .get();
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FetchLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// A manifest of exactly MAX_MANIFEST_BYTES: notes of Chinese text with escapes and line
// breaks, beside a few keys that are skipped.
std::string full_size_manifest() {
    std::string body = "\xEF\xBB\xBF{\"build\":{\"id\":7,\"tags\":[\"a\",\"b\",null]},"
                       "\"version\":\"1.2.3-beta.4+build.5\",\"notes\":\"";
    const std::string piece = "修复了若干问题，\\n改进了 \\\"稳定性\\\"。";
    while (body.size() + piece.size() + 2 <= MAX_MANIFEST_BYTES)
        body += piece;
    body.append(MAX_MANIFEST_BYTES - 2 - body.size(), ' ');
    body += "\"}";
    return body;
}

void BM_DecodeManifest32KiB(benchmark::State& state) {
    const std::string body = full_size_manifest();
    if (body.size() != MAX_MANIFEST_BYTES || !read_manifest(body)) {
        state.SkipWithError("the benchmark manifest is not a valid 32 KiB manifest");
        return;
    }
    for (auto _ : state) {
        auto result = read_manifest(body);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_DecodeManifest32KiB)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
