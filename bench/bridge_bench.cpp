// The program's real start-up with the product definition, except that the private origin also
// serves the benchmark page (bench/pages) beside the product's own files, and the main window
// opens the address given as the only argument (the benchmark page with its parameters).
// Benchmark only: nothing of this is part of the product.
#include "bench_pages.hpp"
#include "definition/app_definition.hpp"
#include "lib.hpp"

#include <vector>

namespace {

// The product's entries followed by the benchmark page's; both views live as long as the
// program, and so does this list.
weft::AssetTable with_bench_pages(const weft::AssetTable& product) {
    static std::vector<weft::AssetEntry> entries;
    entries.assign(product.entries().begin(), product.entries().end());
    const weft::AssetTable pages = bench::pages();
    entries.insert(entries.end(), pages.entries().begin(), pages.entries().end());
    return weft::AssetTable(entries, product.global_hashes(), product.page_hashes());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string address = argv[1];
    tevlora::run([&address]() -> weft::Result<weft::AppDefinition> {
        auto definition = tevlora::build_app_definition();
        if (!definition) return definition;
        auto url = weft::parse_url(address);
        if (!url) return std::unexpected(url.error());
        definition->assets = with_bench_pages(definition->assets);
        definition->find_window("main")->url = *url;
        return definition;
    });
}
