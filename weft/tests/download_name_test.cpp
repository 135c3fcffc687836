/*
 * Checks how a name suggested for a download becomes the name and folder of a file on disk.
 * safe_download_name cleans and shortens the suggestion, split_extension decides which ending
 * counts as an extension, numbered_name puts a counter before it, and place_under_free_name tries
 * such names until one is free. download_folder_for picks the folder. The tests work on strings
 * and a fake placing function, so no file is created.
 */
#include "core/chrome/download_name.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <set>

namespace weft::downloads {
namespace {

struct NameCase {
    std::string suggested;
    std::string expected;
};

// The last part after a slash or backslash is kept, leading dots and trailing dots or blanks go,
// and "download" stands in when nothing is left. Reserved device names get an underscore, judged
// in either case by the part before the first dot: "com1.tar.gz" changes, "com10" and
// "console.txt" do not. Bytes that are not valid UTF-8 become one underscore apiece.
TEST(SafeDownloadName, KeepsOrdinaryNamesAndMakesHostileOnesSafe) {
    // The literals are split after hex escapes on purpose. An escape takes in as many hex digits
    // as follow, so "\x01b" in one piece would be a single character and not a control character
    // followed by b.
    const NameCase cases[] = {
        {"orders.csv", "orders.csv"},
        {"订单 2026-12.xlsx", "订单 2026-12.xlsx"},
        {"../../x", "x"},
        {"..\\..\\windows\\win.ini", "win.ini"},
        {"/etc/passwd", "passwd"},
        {"a/b/", "download"},
        {".bashrc", "bashrc"},
        {"...hidden.txt", "hidden.txt"},
        {"  .profile", "profile"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"report.pdf.", "report.pdf"},
        {"report.pdf  ", "report.pdf"},
        {"a\x01"
         "b\x1b"
         "c\x7f"
         "d.txt",
         "abcd.txt"},
        {"a\xc2\x85"
         "b.txt",
         "ab.txt"}, // C1 control NEL
        {"invoice\xe2\x80\xae"
         "fdp.exe",
         "invoicefdp.exe"}, // right-to-left override
        {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
        {"bad\xff\xfe.txt", "bad__.txt"},
        {"\xc0\xaf.txt", "__.txt"}, // overlong "/"
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"com1.tar.gz", "_com1.tar.gz"},
        {"lpt9", "_lpt9"},
        {"console.txt", "console.txt"},
        {"com10", "com10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_download_name(c.suggested), c.expected) << "suggested: " << c.suggested;
}

// Collapsing keeps a long run of blanks from pushing the real ending out of sight, as in the first
// row with 80 spaces before ".exe". Tabs and line breaks count as white space here and become a
// space, whereas other control characters are removed without a trace.
TEST(SafeDownloadName, CollapsesEachRunOfWhiteSpaceToOneSpace) {
    const NameCase cases[] = {
        {"report.pdf" + std::string(80, ' ') + ".exe", "report.pdf .exe"},
        {"a\nb\tc\r\n\r\nd.txt", "a b c d.txt"},
        {"a \t \v\f b.txt", "a b.txt"},
        // No-break, ideographic, em, thin, line and paragraph separators.
        {"a\u00a0\u00a0b\u3000c\u2003\u2009d\u2028\u2029e.txt", "a b c d e.txt"},
        {"a\u1680\u202f\u205fb.txt", "a b.txt"},
        // A control character between blanks does not split the run.
        {"a \x01 b.txt", "a b.txt"},
        {"\t\t report .csv", "report .csv"},
        {"report.csv\t\t", "report.csv"},
        {"   ", "download"},
        // Characters that only look blank are not white space.
        {"a\u200b\u200bb.txt", "a\u200b\u200bb.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_download_name(c.suggested), c.expected) << "suggested: " << c.suggested;

    // The collapsed name is what gets shortened: the extension survives a long run of blanks.
    auto padded = safe_download_name("invoice" + std::string(400, ' ') + "x.pdf");
    // The raw name is 412 bytes and the collapsed one 13, so after collapsing there is nothing
    // left to cut.
    EXPECT_EQ(padded, "invoice x.pdf");
}

// An extension needs a dot that is not the first character, and between 1 and 16 bytes after it.
// Just the last dot counts, so "archive.tar.gz" splits into "archive.tar" and ".gz".
TEST(SplitExtension, SeparatesTheExtensionTheNameWouldKeep) {
    const struct {
        const char* name;
        const char* stem;
        const char* extension;
    } cases[] = {
        {"report.pdf .exe", "report.pdf ", ".exe"},
        {"orders.csv", "orders", ".csv"},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {"README", "README", ""},
        {"bashrc", "bashrc", ""},
        {".profile", ".profile", ""},
        {"name.", "name.", ""},
        {"x.abcdefghijklmnopq", "x.abcdefghijklmnopq", ""}, // 17 bytes: not an extension
        {"x.abcdefghijklmnop", "x", ".abcdefghijklmnop"},
        {"订单.xlsx", "订单", ".xlsx"},
    };
    for (const auto& c : cases) {
        auto parts = split_extension(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
        // The two parts must add up to the name again, since a caller that puts something between
        // them would otherwise lose characters.
        EXPECT_EQ(parts.stem + parts.extension, c.name);
    }
}

TEST(SafeDownloadName, CapsTheLengthAndKeepsTheExtension) {
    std::string long_name = std::string(300, 'a') + ".csv";
    auto safe = safe_download_name(long_name);
    // Single-byte letters can fill the limit exactly, so equality is right here. The wide name
    // below may fall a little short of it.
    EXPECT_EQ(safe.size(), max_name_bytes);
    EXPECT_TRUE(safe.ends_with("aaa.csv"));

    // Multi-byte characters are never cut in half.
    std::string wide;
    for (int i = 0; i < 120; ++i)
        wide += "订";
    auto cut = safe_download_name(wide + ".pdf");
    EXPECT_LE(cut.size(), max_name_bytes);
    EXPECT_TRUE(cut.ends_with("订.pdf"));
    // Without the 4 bytes of ".pdf" the rest must be a multiple of 3, the length of this character
    // in UTF-8. Any remainder would mean half a character.
    EXPECT_EQ((cut.size() - 4) % 3, 0u);

    // An "extension" too long to be one is cut like the rest of the name.
    auto no_extension = safe_download_name("x." + std::string(300, 'b'));
    // Here 300 bytes follow the dot, far over the 16 allowed, so no ending is reserved and the cut
    // falls in the run of b.
    EXPECT_EQ(no_extension.size(), max_name_bytes);
    EXPECT_TRUE(no_extension.starts_with("x.bbb"));
}

// The counter goes before the last extension, so "archive.tar.gz" becomes "archive.tar (2).gz" and
// the file type stays readable. A name without an extension gets it at the end.
TEST(NumberedName, PutsTheCounterBeforeTheExtension) {
    const struct {
        const char* name;
        unsigned number;
        const char* expected;
    } cases[] = {
        {"orders.csv", 1, "orders (1).csv"},
        {"orders.csv", 12, "orders (12).csv"},
        {"archive.tar.gz", 2, "archive.tar (2).gz"},
        {"README", 1, "README (1)"},
        {"bashrc", 3, "bashrc (3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbered_name(c.name, c.number), c.expected);
}

// The plain name is tried first, then numbers from 1 to max_numbered_names, which makes one more
// try than there are numbers. EEXIST moves on to the next name; any other error ends the search
// and is handed back.
TEST(PlaceUnderFreeName, TakesTheFirstFreeNumberedNameAndStopsAtTheLimitOrAnError) {
    struct Case {
        const char* what;
        unsigned taken; // names taken before the first free one
        int then;       // what placing under the first untaken name gives
        std::expected<std::string, int> expected;
        unsigned tries;
    } cases[] = {
        {"free", 0, 0, "orders.csv", 1},
        {"two taken", 2, 0, "orders (2).csv", 3},
        {"the last number", max_numbered_names, 0, "orders (9999).csv", max_numbered_names + 1},
        {"every name taken", max_numbered_names + 1, 0, std::unexpected(EEXIST),
         max_numbered_names + 1},
        {"a failure stops the search", 1, EACCES, std::unexpected(EACCES), 2},
    };
    for (const auto& c : cases) {
        unsigned tries = 0;
        std::set<std::string> tried;
        auto placed = place_under_free_name("orders.csv", [&](const std::string& name) {
            tried.insert(name);
            // Compares before counting. With two names taken, calls 0 and 1 report EEXIST and call
            // 2 returns the row's result, which leaves tries at 3.
            return tries++ < c.taken ? EEXIST : c.then;
        });
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_EQ(tries, c.tries) << c.what;
        // A set drops repeats, so its size equals the number of tries only if all the names
        // differed.
        EXPECT_EQ(tried.size(), tries) << c.what << ": a name was tried twice";
    }
}

// The home folder is recognised as a path, not as text: a trailing slash or "/." on either side
// still matches. An empty setting also falls back to Downloads under home, and a folder elsewhere,
// such as "/data/incoming", is taken as it is.
TEST(DownloadFolderFor, TakesTheConfiguredFolderUnlessItIsTheHomeFolderItself) {
    struct Case {
        const char* home;
        const char* configured;
        const char* expected;
    } cases[] = {
        {"/home/u", "/home/u/Downloads", "/home/u/Downloads"},
        {"/home/u", "/data/incoming", "/data/incoming"},
        {"/home/u", "", "/home/u/Downloads"},
        {"/home/u", "/home/u", "/home/u/Downloads"},   // switched off
        {"/home/u", "/home/u/", "/home/u/Downloads"},  // the same, with a slash
        {"/home/u", "/home/u/.", "/home/u/Downloads"}, // the same, spelled otherwise
        {"/home/u/", "/home/u", "/home/u/Downloads"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(download_folder_for(c.home, c.configured), c.expected)
            << c.home << " " << c.configured;
}

} // namespace
} // namespace weft::downloads
