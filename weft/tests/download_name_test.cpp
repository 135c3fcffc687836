#include "core/downloads/download_name.hpp"

#include <gtest/gtest.h>

namespace weft::downloads {
namespace {

struct NameCase {
    std::string suggested;
    std::string expected;
};

TEST(SafeDownloadName, KeepsOrdinaryNamesAndMakesHostileOnesSafe) {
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
         "b\nc\td\x7f"
         "e.txt",
         "abcde.txt"},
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

TEST(SafeDownloadName, CapsTheLengthAndKeepsTheExtension) {
    std::string long_name = std::string(300, 'a') + ".csv";
    auto safe = safe_download_name(long_name);
    EXPECT_EQ(safe.size(), max_name_bytes);
    EXPECT_TRUE(safe.ends_with("aaa.csv"));

    // Multi-byte characters are never cut in half.
    std::string wide;
    for (int i = 0; i < 120; ++i)
        wide += "订";
    auto cut = safe_download_name(wide + ".pdf");
    EXPECT_LE(cut.size(), max_name_bytes);
    EXPECT_TRUE(cut.ends_with("订.pdf"));
    EXPECT_EQ((cut.size() - 4) % 3, 0u);

    // An "extension" too long to be one is cut like the rest of the name.
    auto no_extension = safe_download_name("x." + std::string(300, 'b'));
    EXPECT_EQ(no_extension.size(), max_name_bytes);
    EXPECT_TRUE(no_extension.starts_with("x.bbb"));
}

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

} // namespace
} // namespace weft::downloads
