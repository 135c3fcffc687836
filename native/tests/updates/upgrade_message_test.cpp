/*
 * Pins the user-facing texts and addresses of the update feature by comparing them with literal
 * strings, so a change of wording, punctuation or order shows up here. The message tests go
 * through message_with, which fixes both versions so that base_message is the expected beginning
 * and only the notes vary. Notes are trimmed first and then cut to 600 characters; the trimming is
 * also tested by itself. The UpdateSource tests build manifest and installer addresses from a host
 * alone.
 */
#include "updates/update_source.hpp"
#include "updates/upgrade_message.hpp"

#include <gtest/gtest.h>

namespace tevlora::updates {
namespace {

// A text that does not parse fails the test through EXPECT_TRUE, which does not stop it, so a
// default Version is returned to let the test run on.
weft::Version version(const char* text) {
    auto parsed = weft::parse_version(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(weft::Version{});
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::string base_message =
    "发现新版 v0.1.4-beta.1（当前 v0.1.3），升级后才能继续使用。\n\n"
    "点击「立即升级」将退出Tevlora并打开下载页面。下载完成后，请运行安装包。";

// Every character with the Unicode White_Space property.
const std::string all_white_space = "\t\n\v\f\r \u0085\u00A0\u1680"
                                    "\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008"
                                    "\u2009\u200A\u2028\u2029\u202F\u205F\u3000";

// The versions must stay those written out in base_message, or the comparisons against it fail.
std::string message_with(std::optional<std::string> notes) {
    return upgrade_message(version("0.1.4-beta.1"), version("0.1.3"), notes);
}

TEST(UpgradeMessage, WithoutNotesEndsWithTheInstallHint) {
    const std::optional<std::string> no_notes[] = {
        std::nullopt, "", " ", "\t\r\n", "\u3000\u3000\u3000", " \u3000\n\u3000 ", all_white_space,
    };
    for (const auto& notes : no_notes) {
        auto message = message_with(notes);
        // The quotes make white-space notes visible in a failure, and "absent" tells nullopt from
        // an empty string.
        EXPECT_EQ(message, base_message) << (notes ? '"' + *notes + '"' : "absent");
        EXPECT_TRUE(message.ends_with("，请运行安装包。"));
    }
}

// Only the ends are trimmed: the order-export case loses its outer line breaks, while its inner
// \r\n is kept and not turned into \n.
TEST(UpgradeMessage, ShowsTrimmedNotesWithTheirInnerLineBreaks) {
    struct Case {
        std::string notes;
        std::string shown;
    };
    const Case cases[] = {
        {"修复若干问题", "修复若干问题"},
        {"\u3000 \n修复若干问题\n\n提升稳定性\t \u2029\u3000", "修复若干问题\n\n提升稳定性"},
        {"\r\n- 订单导出\r\n- 库存提醒\r\n", "- 订单导出\r\n- 库存提醒"},
        {all_white_space + "a  b" + all_white_space, "a  b"},
        // Not White_Space: zero-width space, byte-order mark, Mongolian vowel separator.
        {"\u200Bx\u200B", "\u200Bx\u200B"},
        {"\uFEFFx\u180E", "\uFEFFx\u180E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_with(c.notes), base_message + "\n\n更新说明：\n" + c.shown)
            << '"' << c.notes << '"';
}

// The limit counts code points, not bytes: 599 letters and one emoji are 600 characters in 603
// bytes and are kept whole. Trimming has to come before the cut; otherwise the three leading
// white-space characters of one case would use up part of the limit and leave 597 x. Nothing is
// trimmed after the cut, so a space in place 600 stays.
TEST(UpgradeMessage, KeepsTheFirst600CharactersOfTheTrimmedNotes) {
    struct Case {
        const char* name;
        std::string notes;
        std::string shown;
    };
    const Case cases[] = {
        {"600 ASCII", repeat("a", 600), repeat("a", 600)},
        {"601 ASCII", repeat("a", 600) + "b", repeat("a", 600)},
        {"600 CJK, 1800 bytes", repeat("更", 600), repeat("更", 600)},
        {"601 CJK", repeat("更", 600) + "新", repeat("更", 600)},
        {"4-byte characters", repeat("a", 599) + "😀b", repeat("a", 599) + "😀"},
        {"trimmed before counting", "  \u3000" + repeat("x", 600) + "\u3000  ", repeat("x", 600)},
        {"white space at the cut stays", repeat("a", 599) + " b", repeat("a", 599) + " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_with(c.notes), base_message + "\n\n更新说明：\n" + c.shown) << c.name;
}

TEST(UpgradeMessage, UsesTheCanonicalTextOfBothVersions) {
    auto message = upgrade_message(version("0.2.0-beta.1+7"), version("0.1.3"), std::nullopt);
    EXPECT_TRUE(message.starts_with("发现新版 v0.2.0-beta.1+7（当前 v0.1.3），")) << message;
}

TEST(TrimWhiteSpace, RemovesEveryWhiteSpaceCharacterFromBothEndsOnly) {
    EXPECT_EQ(trim_white_space(all_white_space + "x y" + all_white_space), "x y");
    EXPECT_EQ(trim_white_space(all_white_space), "");
    EXPECT_EQ(trim_white_space(""), "");
    EXPECT_EQ(trim_white_space("\u00A0价格\u00A0"), "价格");
    // A stray continuation byte is not white space and is kept.
    EXPECT_EQ(trim_white_space(" \x80 "), "\x80");
}

// The "+" of 0.2.0-beta.1+7 reaches the address as it is, not as %2B.
TEST(UpdateSource, InstallerAddressPutsTheVersionUnescapedIntoTheQuery) {
    EXPECT_EQ(
        UpdateSource{.host = "updates.tevlora.example"}.installer_url(version("0.2.0-beta.1+7")),
        "https://updates.tevlora.example/pelvax.exe?v=0.2.0-beta.1+7");
    EXPECT_EQ(UpdateSource{.host = "localhost:47443"}.installer_url(version("0.1.4-beta.1")),
              "https://localhost:47443/pelvax.exe?v=0.1.4-beta.1");
}

TEST(UpdateSource, ManifestAddressIsTheManifestPathOnTheHost) {
    EXPECT_EQ(UpdateSource{.host = "updates.tevlora.example"}.manifest_url(),
              "https://updates.tevlora.example/latest.json");
    EXPECT_EQ(UpdateSource{.host = "localhost:47443"}.manifest_url(),
              "https://localhost:47443/latest.json");
}

TEST(UpdateSource, CompiledSourceNamesTheUpdateHostAndTheFixedSettings) {
    const UpdateSource source = compiled_update_source();
    EXPECT_FALSE(source.host.empty());
    // A slash here would put a path in front of manifest_path and installer_path, because an
    // address is the host followed directly by the path.
    EXPECT_EQ(source.host.find('/'), std::string::npos);
    EXPECT_EQ(source.manifest_path, "/latest.json");
    EXPECT_EQ(source.installer_path, "/pelvax.exe");
    EXPECT_EQ(source.timeout, std::chrono::seconds(10));
}

TEST(BrowserFailureNotice, CarriesTheFullAddress) {
    EXPECT_EQ(browser_failure_notice("https://updates.tevlora.example/pelvax.exe?v=0.2.0"),
              "无法打开浏览器，请手动访问 https://updates.tevlora.example/pelvax.exe?v=0.2.0 "
              "下载安装包。");
}

} // namespace
} // namespace tevlora::updates
