/*
 * Compares the assets compiled into the program with the page build's output on disk. The tests
 * read the table from embedded_assets(), look entries up by key, and check the decoded bytes, the
 * script hash and the answers given through respond_with_asset(). dist_files() supplies the
 * reference bytes under the same keys the table uses, so both sides must come from the same page
 * build. Damaged streams and keys in the wrong case must look like missing files, not like errors
 * of another kind.
 */
#include "definition/app_definition.hpp"
#include "definition/embedded_assets.hpp"
#include "weft/asset_origin.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <openssl/evp.h>
#include <string>

namespace tevlora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The name is part of the page build's output, so it has to change here when that output does; the
// stylesheet's name is spelled out in the tests below.
constexpr std::string_view bundle_key = "/assets/index-DWJ42wMV.js";

// The page build's output as it lies on disk, by key.
std::map<std::string, Bytes> dist_files() {
    std::map<std::string, Bytes> files;
    // The directory comes in as a macro; if it does not exist, the iterator throws and the calling
    // test fails.
    const fs::path root = TEVLORA_DIST_DIR;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        files["/" + item.path().lexically_relative(root).generic_string()] =
            Bytes(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

std::string sha256_hash_source(const Bytes& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_TRUE(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr));
    // Base64 turns each started group of 3 bytes into 4 characters: 32 digest bytes give 4 * ((32
    // + 2) / 3) = 44. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
    // terminator.
    std::string base64(4 * ((size + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, int(size));
    // The single quotes belong to the text, as in a Content-Security-Policy source.
    return "'sha256-" + base64 + "'";
}

// The window size that a Brotli stream header announces (RFC 7932, section 9.1).
int window_bits(std::span<const std::uint8_t> stream) {
    // -1 stands for a stream without a usable window size, which no expected value matches.
    if (stream.empty()) return -1;
    unsigned first = stream[0];
    if ((first & 1) == 0) return 16;
    // The header is read from the lowest bit up. For a first byte of 0x0B the lowest bit is 1 and
    // the next three give 5, so the window is 17 + 5 = 22 bits.
    if (unsigned n = (first >> 1) & 7; n != 0) return int(17 + n);
    unsigned n = (first >> 4) & 7;
    // With those three bits zero, the next three decide: 0 means 17, 2 to 7 mean 10 to 15, and 1
    // is not an ordinary window size.
    return n == 1 ? -1 : (n == 0 ? 17 : int(8 + n));
}

TEST(EmbeddedAssets, HoldsTheFiveFilesOfThePageBuildEachAsItsOwnStream) {
    weft::AssetTable table = embedded_assets();
    auto files = dist_files();

    std::vector<std::string> keys;
    for (const auto& entry : table.entries())
        keys.emplace_back(entry.key);
    // Sorted because the table's own order is not part of what is tested.
    std::ranges::sort(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"/assets/index-BNVoTOhr.css", std::string(bundle_key),
                                              "/index.html", "/vite.svg", "/weft.svg"}));

    // Equal counts, together with the at() lookup below, leave no file on disk without an entry.
    ASSERT_EQ(files.size(), table.entries().size());
    for (const auto& entry : table.entries()) {
        SCOPED_TRACE(std::string(entry.key));
        // decode_brotli refuses a stream that ends early or leaves bytes unread.
        auto decoded = weft::decode_brotli(entry.body);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, files.at(std::string(entry.key)));
        // Both sides are optional-like results, so this also requires that the lookup succeeds.
        EXPECT_EQ(table.find_asset(entry.key), decoded);
        EXPECT_LT(entry.body.size(), decoded->size());
        EXPECT_EQ(window_bits(entry.body), 22);
    }
}

TEST(EmbeddedAssets, CorruptedBodiesCountAsAbsent) {
    for (const auto& entry : embedded_assets().entries()) {
        SCOPED_TRACE(std::string(entry.key));
        Bytes body(entry.body.begin(), entry.body.end());
        Bytes cut(body.begin(), body.end() - 1);
        Bytes longer = body;
        longer.push_back(body.back());
        Bytes half(body.begin(), body.begin() + body.size() / 2);
        // One byte short, one byte too many, and the first half: decoding has to consume the whole
        // body and reach the stream's end, so all three fail.
        for (const Bytes* corrupted : {&cut, &longer, &half}) {
            weft::AssetEntry broken{entry.key, *corrupted};
            weft::AssetTable table({&broken, 1}, {}, {});
            EXPECT_FALSE(table.find_asset(entry.key));
            // The page sees an ordinary 404, the same answer as for a key that is not in the
            // table.
            EXPECT_EQ(weft::respond_with_asset(table, entry.key).status, 404);
        }
    }
}

TEST(EmbeddedAssets, KeysDifferingOnlyInCaseFindNothing) {
    weft::AssetTable table = embedded_assets();
    for (const auto& entry : table.entries()) {
        std::string upper(entry.key), lower(entry.key), swapped(entry.key);
        std::ranges::transform(upper, upper.begin(),
                               [](unsigned char c) { return std::toupper(c); });
        std::ranges::transform(lower, lower.begin(),
                               [](unsigned char c) { return std::tolower(c); });
        std::ranges::transform(swapped, swapped.begin(), [](unsigned char c) {
            return std::islower(c) ? std::toupper(c) : std::tolower(c);
        });
        // A variant can equal the key itself, as the lower-case form of "/index.html" does; that
        // one would rightly be found and is skipped.
        for (const auto& variant : {upper, lower, swapped})
            if (variant != entry.key) EXPECT_FALSE(table.find_asset(variant)) << variant;
    }
}

TEST(EmbeddedAssets, TheOneScriptHashIsTheBundlesDigest) {
    weft::AssetTable table = embedded_assets();
    auto bundle = table.find_asset(bundle_key);
    ASSERT_TRUE(bundle);
    weft::SourceHash expected{weft::SourceHash::Kind::script, ""};
    std::string text = sha256_hash_source(*bundle);
    // text is a named local that outlives expected, so the hash stays valid even if its field
    // merely refers to the characters.
    expected.text = text;

    ASSERT_EQ(table.global_hashes().size(), 1u);
    EXPECT_EQ(table.global_hashes().front(), expected);
    // 9 characters of prefix and quotes plus 44 of Base64 make 53.
    EXPECT_EQ(text.size(), std::string_view("'sha256-'").size() + 44);
    EXPECT_TRUE(table.page_hashes().empty());
    // With no hashes for single pages, a known page, the root, an unknown page and an empty key
    // all get just the global one.
    for (std::string_view key : {"/index.html", "/", "/other.html", ""})
        EXPECT_EQ(table.hashes_for_page(key), std::vector<weft::SourceHash>{expected}) << key;
}

TEST(EmbeddedAssets, RootOfThePrivateOriginServesTheStartPage) {
    weft::AssetTable table = embedded_assets();
    auto page = weft::respond_with_asset(table, "/index.html");
    auto root = weft::respond_with_asset(table, "/");
    ASSERT_EQ(page.status, 200);
    ASSERT_EQ(root.status, 200);
    EXPECT_EQ(root.body, page.body);
    EXPECT_EQ(root.content_type, "text/html");
    EXPECT_EQ(page.body, dist_files().at("/index.html"));

    struct Case {
        std::string_view key, type;
    } cases[] = {{bundle_key, "text/javascript"},
                 {"/assets/index-BNVoTOhr.css", "text/css"},
                 {"/vite.svg", "image/svg+xml"},
                 {"/weft.svg", "image/svg+xml"}};
    for (const auto& c : cases) {
        auto answer = weft::respond_with_asset(table, c.key);
        EXPECT_EQ(answer.status, 200) << c.key;
        EXPECT_EQ(answer.content_type, c.type) << c.key;
    }
    EXPECT_EQ(weft::respond_with_asset(table, "/favicon.ico").status, 404);
}

TEST(EmbeddedAssets, TheDefinitionCarriesTheTable) {
    auto definition = build_app_definition();
    ASSERT_TRUE(definition) << definition.error().message;
    const weft::AssetTable& assets = definition->assets;
    ASSERT_EQ(assets.entries().size(), embedded_assets().entries().size());
    // Equal addresses show that the definition refers to the same entries as embedded_assets() and
    // holds no copy of them.
    EXPECT_EQ(assets.entries().data(), embedded_assets().entries().data());
    EXPECT_TRUE(assets.find_asset("/index.html"));
}

} // namespace
} // namespace tevlora
