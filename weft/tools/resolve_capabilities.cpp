// Build-time tool: resolves capability declarations against Weft's catalogue and writes the C++
// source of a function that returns the permission set.
//
//   resolve_capabilities OUTPUT.cpp QUALIFIED_FUNCTION DECLARATION.json...
#include "weft/capabilities.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp FUNCTION DECLARATION.json...\n", argv[0]);
        return 2;
    }
    std::vector<nlohmann::json> declarations;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i]);
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        if (!in || parsed.is_discarded()) {
            std::fprintf(stderr, "%s: cannot read a JSON document\n", argv[i]);
            return 1;
        }
        declarations.push_back(std::move(parsed));
    }
    auto set = weft::resolve_capabilities(declarations, weft::catalogue());
    if (!set) {
        std::fprintf(stderr, "%s\n", set.error().message.c_str());
        return 1;
    }
    std::string source = weft::permission_set_source(*set, argv[2]);

    // Rewrite only on change, so that dependants are not rebuilt for nothing.
    std::ifstream old(argv[1]);
    std::string previous{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()};
    if (old && previous == source) return 0;
    std::ofstream out(argv[1], std::ios::trunc);
    out << source;
    return out ? 0 : 1;
}
