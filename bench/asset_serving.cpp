// The private origin without the web engine: the time the shell takes to answer a request for
// each file of the product's asset table (look-up, Brotli decoding, the response), and for all
// five in a row, as the product does it (decoding on every request) and as it would be with
// decoded bodies kept after the first request. Also the stored and decoded sizes.
//
//     asset_serving [repetitions]     prints one JSON object; times are medians in microseconds
#include "definition/embedded_assets.hpp"
#include "weft/asset_origin.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median_us(int repetitions, const std::function<void()>& work) {
    std::vector<double> times(repetitions);
    for (auto& time : times) {
        auto start = Clock::now();
        work();
        time = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    std::ranges::nth_element(times, times.begin() + repetitions / 2);
    return times[repetitions / 2];
}

// What a cache of decoded bodies would answer: the same response, copied from memory.
class CachedOrigin {
  public:
    explicit CachedOrigin(const weft::AssetTable& table) : table_(table) {}

    weft::AssetResponse respond(std::string_view path) {
        std::string_view key = weft::asset_key_for_path(path);
        auto found = bodies_.find(key);
        if (found == bodies_.end()) {
            auto bytes = table_.find_asset(key);
            if (!bytes) return {404, "Not Found", "text/plain", {}};
            found = bodies_.emplace(std::string(key), std::move(*bytes)).first;
        }
        return {200, "OK", std::string(weft::content_type_for_key(key)), found->second};
    }

  private:
    weft::AssetTable table_;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> bodies_;
};

volatile std::size_t sink;

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 2001;
    if (repetitions < 1) return 2;
    const weft::AssetTable table = tevlora::embedded_assets();
    CachedOrigin cached(table);

    nlohmann::json out;
    std::size_t stored_total = 0, decoded_total = 0;
    for (const auto& entry : table.entries()) {
        std::string key(entry.key);
        auto response = weft::respond_with_asset(table, key);
        if (response.status != 200) {
            std::fprintf(stderr, "asset_serving: %s does not decode\n", key.c_str());
            return 1;
        }
        stored_total += entry.body.size();
        decoded_total += response.body.size();
        out["files"][key] = {
            {"stored_bytes", entry.body.size()},
            {"decoded_bytes", response.body.size()},
            {"serve_us",
             median_us(repetitions,
                       [&] { sink = weft::respond_with_asset(table, key).body.size(); })},
            {"cached_us", median_us(repetitions, [&] { sink = cached.respond(key).body.size(); })},
        };
    }
    out["all_serve_us"] = median_us(repetitions, [&] {
        for (const auto& entry : table.entries())
            sink = weft::respond_with_asset(table, entry.key).body.size();
    });
    out["all_cached_us"] = median_us(repetitions, [&] {
        for (const auto& entry : table.entries())
            sink = cached.respond(entry.key).body.size();
    });
    out["stored_bytes"] = stored_total;
    out["decoded_bytes"] = decoded_total;
    out["repetitions"] = repetitions;
    std::printf("%s\n", out.dump().c_str());
}
