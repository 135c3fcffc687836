/*
 * Checks how compressed page files are found by key, decoded and turned into responses with a
 * status, a content type and a body. The fixture compresses a few small files and one large one
 * with Brotli and builds an AssetTable over them. Some tests ask the table directly; the others go
 * through respond_with_asset(), which adds the start page, the content type and the check of the
 * requesting origin. A body that cannot be decoded has to look the same from both sides: absent
 * from the table and a 404 in the response.
 */
#include "weft/asset_origin.hpp"
#include "weft/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <string>

namespace weft {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The buffer is sized for the worst case. `size` goes in as the capacity and comes back as the
// number of bytes written.
Bytes compress(const Bytes& data) {
    Bytes out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, data.size(), data.data(), &size,
                                      out.data()));
    // The unused rest has to be cut off: bytes after the end of the stream would make the table
    // treat the body as absent.
    out.resize(size);
    return out;
}

// Incompressible-looking bytes, larger than one decoding chunk.
Bytes noise(std::size_t size) {
    // A linear congruential generator gives the same bytes on every run. The unsigned 32-bit state
    // wraps around by design: from 12345 the first step gives 3554416254, whose top byte is 211.
    Bytes out(size);
    std::uint32_t state = 12345;
    for (auto& byte : out) {
        state = state * 1103515245u + 12345u;
        byte = std::uint8_t(state >> 24);
    }
    return out;
}

// A table over fixture files, compressed the way the build compresses the page folder.
struct Fixture {
    static constexpr std::string_view page = "<!doctype html><title>Start</title>";
    static constexpr std::string_view script = "console.log('start');";

    // Members are initialised in the order of their declaration, so `big` has to stand before
    // `bodies`, which compresses it, and `bodies` before `entries`, which indexes it.
    Bytes big = noise(200'000);
    std::vector<Bytes> bodies{compress(bytes_of(page)),
                              compress(bytes_of(script)),
                              compress(bytes_of("a{}")),
                              compress(bytes_of("<svg/>")),
                              compress(big),
                              compress(bytes_of("")),
                              compress(bytes_of("plain"))};
    std::vector<AssetEntry> entries{
        {"/index.html", bodies[0]}, {"/assets/app.js", bodies[1]}, {"/assets/app.css", bodies[2]},
        {"/logo.svg", bodies[3]},   {"/big.bin", bodies[4]},       {"/empty.txt", bodies[5]},
        {"/readme", bodies[6]},
    };
    // The global hash applies to every page, the own one below only to "/index.html". Their
    // different kinds let a test tell which list a hash came from.
    std::vector<SourceHash> global{{SourceHash::Kind::script, "'sha256-global='"}};
    std::vector<SourceHash> own{{SourceHash::Kind::style, "'sha256-own='"}};
    std::vector<PageHashes> pages{{"/index.html", own}};

    AssetTable table() const { return AssetTable(entries, global, pages); }
};

TEST(AssetTable, FindsEntriesByExactKeyAndDecodesThem) {
    Fixture f;
    AssetTable table = f.table();
    EXPECT_EQ(table.find_asset("/index.html"), bytes_of(Fixture::page));
    EXPECT_EQ(table.find_asset("/assets/app.js"), bytes_of(Fixture::script));
    EXPECT_EQ(table.find_asset("/big.bin"), f.big);
    // An empty file is present with an empty body, which is not the same as the empty optional of
    // a missing one.
    EXPECT_EQ(table.find_asset("/empty.txt"), Bytes{});

    // Near misses in case, slashes, length and spaces. "/" and "" are absent here too: the table
    // knows no start page, only respond_with_asset() maps them to "/index.html".
    for (std::string_view absent :
         {"/INDEX.HTML", "/Index.html", "/index.HTML", "/Assets/app.js", "index.html",
          "/index.html/", "//index.html", "/index.htm", "/index.html ", "", "/", "/missing.js"})
        EXPECT_FALSE(table.find_asset(absent)) << absent;
}

TEST(AssetTable, BodyThatIsNotExactlyOneCompleteStreamCountsAsAbsent) {
    Bytes good = compress(bytes_of("<!doctype html><p>hello</p>"));
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes twice = good;
    twice.insert(twice.end(), good.begin(), good.end());
    Bytes garbage(64, 0xFF);
    Bytes text = bytes_of("<!doctype html><p>hello</p>"); // stored without compressing

    // `body` is a reference. The Bytes{} temporary of the last case lives as long as the array,
    // because it is bound in the array's own brace initialisation.
    struct Case {
        const char* what;
        const Bytes& body;
    } cases[] = {{"cut short", truncated}, {"a byte after the stream", trailing},
                 {"two streams", twice},   {"not Brotli", garbage},
                 {"uncompressed", text},   {"empty", Bytes{}}};
    for (const auto& c : cases) {
        AssetEntry entry{"/index.html", c.body};
        AssetTable table({&entry, 1}, {}, {});
        EXPECT_FALSE(table.find_asset("/index.html")) << c.what;
        EXPECT_EQ(respond_with_asset(table, "/").status, 404) << c.what;
    }
    // The intact stream is found under the same key, so the refusals above come from the damage to
    // the body and not from the way the table is built.
    AssetEntry entry{"/index.html", good};
    EXPECT_TRUE(AssetTable({&entry, 1}, {}, {}).find_asset("/index.html"));
}

TEST(AssetTable, HashesForPageAreTheGlobalOnesThenThePagesOwn) {
    Fixture f;
    AssetTable table = f.table();
    EXPECT_EQ(table.hashes_for_page("/index.html"),
              (std::vector<SourceHash>{{SourceHash::Kind::script, "'sha256-global='"},
                                       {SourceHash::Kind::style, "'sha256-own='"}}));
    EXPECT_EQ(table.hashes_for_page("/other.html"),
              (std::vector<SourceHash>{{SourceHash::Kind::script, "'sha256-global='"}}));
    // The page key is matched with its case, so only the single global hash is left.
    EXPECT_EQ(table.hashes_for_page("/INDEX.html").size(), 1u);
    EXPECT_TRUE(AssetTable().hashes_for_page("/index.html").empty());
}

TEST(AssetOrigin, RootServesTheStartPage) {
    Fixture f;
    AssetTable table = f.table();
    AssetResponse page = respond_with_asset(table, "/index.html");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body, bytes_of(Fixture::page));
    for (std::string_view root : {"/", ""}) {
        AssetResponse answer = respond_with_asset(table, root);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.content_type, "text/html");
        EXPECT_EQ(answer.body, page.body);
    }
}

// An unknown extension and a name without one both fall back to "application/octet-stream".
TEST(AssetOrigin, ContentTypeFollowsTheExtension) {
    Fixture f;
    AssetTable table = f.table();
    struct Case {
        std::string_view path;
        std::string_view type;
    } cases[] = {{"/index.html", "text/html"},
                 {"/assets/app.js", "text/javascript"},
                 {"/assets/app.css", "text/css"},
                 {"/logo.svg", "image/svg+xml"},
                 {"/big.bin", "application/octet-stream"},
                 {"/readme", "application/octet-stream"}};
    for (const auto& c : cases) {
        AssetResponse answer = respond_with_asset(table, c.path);
        EXPECT_EQ(answer.status, 200) << c.path;
        EXPECT_EQ(answer.content_type, c.type) << c.path;
    }
}

// A folder is not an entry, with or without its slash, and "//" is not taken for the root.
TEST(AssetOrigin, PathWithoutEntryIsNotFound) {
    Fixture f;
    AssetTable table = f.table();
    for (std::string_view path : {"/missing.html", "/INDEX.HTML", "/assets/", "/assets", "//"}) {
        AssetResponse answer = respond_with_asset(table, path);
        EXPECT_EQ(answer.status, 404) << path;
        EXPECT_TRUE(answer.body.empty()) << path;
    }
    EXPECT_EQ(respond_with_asset(AssetTable(), "/").status, 404);
}

TEST(AssetOrigin, RequestsFromOtherOriginsAreForbidden) {
    Fixture f;
    AssetTable table = f.table();
    // An empty origin is accepted like the program's own. The other origins below include ones
    // that differ from it only by a suffix, by case or by a final slash, so the comparison has to
    // be exact.
    for (std::string_view own : {"", "weft://localhost"})
        EXPECT_EQ(respond_with_asset(table, "/index.html", own).status, 200) << own;
    for (std::string_view other :
         {"http://127.0.0.1:47480", "null", "weft://localhost.evil", "weft://LOCALHOST",
          "weft://localhost/", "ipc://localhost", "https://localhost"}) {
        AssetResponse answer = respond_with_asset(table, "/index.html", other);
        EXPECT_EQ(answer.status, 403) << other;
        EXPECT_TRUE(answer.body.empty()) << other;
        // The origin is judged before the path: a missing file also gives 403 here, so the status
        // does not tell another origin which files exist.
        EXPECT_EQ(respond_with_asset(table, "/missing.html", other).status, 403) << other;
    }
}

} // namespace
} // namespace weft
