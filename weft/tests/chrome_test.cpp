/*
 * Exercises the functions that decide what a window shows and allows around its page: message
 * templates, origin bar, error pages, child windows, printing, find, downloads, questions and the
 * per-window options. The tests are mostly tables: a local struct pairs inputs with expected
 * results, a loop feeds the rows to the function, and the streamed text names the row that failed.
 * They share no fixture, so a test can change without touching its neighbours. PrintRequests
 * remembers earlier calls, so its test replays timed steps instead. Some expected sentences are
 * written out in full, so rewording a template in the texts namespace breaks them here.
 */
#include "core/chrome/child_windows.hpp"
#include "core/chrome/download_shelf.hpp"
#include "core/chrome/error_pages.hpp"
#include "core/chrome/find_bar.hpp"
#include "core/chrome/origin_bar.hpp"
#include "core/chrome/print_requests.hpp"
#include "core/chrome/questions.hpp"
#include "core/chrome/user_texts.hpp"
#include "core/chrome/window_chrome.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace weft::chrome {
namespace {

using namespace std::chrono_literals;

// An empty part is found in any text, so a check against an empty text constant would pass
// whatever the page holds.
bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(ChromeTexts, FillPutsTheValuesInPlaceOfThePlaceholdersInOrder) {
    EXPECT_EQ(texts::fill("网站 %s 请求%s。", {"https://a.example", "获取您的位置"}),
              "网站 https://a.example 请求获取您的位置。");
    // %u takes its value as ready-made text, just as %s does; no number is formatted here.
    EXPECT_EQ(texts::fill("另有 %u 个下载", {"3"}), "另有 3 个下载");
    // A doubled percent sign gives one percent sign and uses up no value, so "done" is still there
    // for the %s after it.
    EXPECT_EQ(texts::fill("100%% %s", {"done"}), "100% done");
    // Too few values is not an error: the placeholder left over becomes empty text. Surplus
    // values, as in the next check, are dropped.
    EXPECT_EQ(texts::fill("%s and %s", {"one"}), "one and ");
    EXPECT_EQ(texts::fill("no placeholder", {"x"}), "no placeholder");
    // Other letters after a percent sign are left as written, and a percent sign at the very end
    // stays too, so the scan must not look for a letter past the end of the template.
    EXPECT_EQ(texts::fill("a %d b %", {}), "a %d b %");
}

TEST(OriginBar, HidesOnTheHomeOriginAndShowsAnyOtherWithItsHostApart) {
    std::optional<Origin> home = origin_of("https://admin.example/");
    struct Case {
        // With no home there is nothing to match, so even an ordinary address shows the bar.
        std::optional<Origin> home;
        const char* address;
        std::optional<std::string> before, bold, after; // none: the bar hides
    } cases[] = {
        {home, "https://admin.example/orders?x=1", std::nullopt, std::nullopt, std::nullopt},
        {home, "https://ADMIN.example:443/", std::nullopt, std::nullopt, std::nullopt},
        {home, "https://evil.example/login", "https://", "evil.example", ""},
        {home, "http://admin.example/", "http://", "admin.example", ""},
        {home, "https://admin.example:8443/", "https://", "admin.example", ":8443"},
        {home, "about:blank", "", "about:", ""},
        {home, "data:text/html,<b>x</b>", "", "data:", ""},
        {home, "", "", "", ""},
        {std::nullopt, "https://admin.example/", "https://", "admin.example", ""},
        {std::nullopt, "http://127.0.0.1:52480/a", "http://", "127.0.0.1", ":52480"},
    };
    for (const auto& c : cases) {
        auto text = origin_bar_text(c.home, c.address);
        // The bold part stands for all three: a row sets before, bold and after together or not at
        // all. This has to be an ASSERT, because a mismatch would let the lines below read an
        // empty optional.
        ASSERT_EQ(text.has_value(), c.bold.has_value()) << c.address;
        if (!text) continue;
        EXPECT_EQ(text->before, *c.before) << c.address;
        EXPECT_EQ(text->bold, *c.bold) << c.address;
        EXPECT_EQ(text->after, *c.after) << c.address;
    }
    // Whether the bar offers a way home depends on having a home, not on the address shown.
    EXPECT_TRUE(origin_bar_offers_home(home));
    EXPECT_FALSE(origin_bar_offers_home(std::nullopt));
}

TEST(ErrorPages, OnlyWebAddressesGetALinkAndTheirOwnOrigin) {
    struct Case {
        const char* address;
        bool web;
    } cases[] = {
        {"https://admin.example/x", true},
        {"http://127.0.0.1:8080/", true},
        {"weft://localhost/index.html", false},
        {"javascript:alert(1)", false},
        {"about:blank", false},
        {"HTTPS://upper.example/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_web_address(c.address), c.web) << c.address;
        EXPECT_EQ(error_page_address(c.address), c.web ? c.address : "about:blank") << c.address;
        // The three page builders must agree on the link, so a row runs through all of them. A new
        // kind of error page belongs in this list.
        for (const std::string& page :
             {crash_page(c.address, "r"), load_failed_page(c.address, "r", 0),
              certificate_page(c.address)})
            EXPECT_EQ(contains(page, "<a class=\"button\""), c.web) << c.address;
    }
}

// The address holds the five characters that matter in HTML text and quoted attributes. It must
// come out escaped in both places where a page uses it: the visible detail and the link.
TEST(ErrorPages, SayWhatFailedWithTheAddressEscapedAndNoScript) {
    const std::string address = "https://a.example/?q=<script>\"'&";
    // Escaping has to treat each source character once. If the ampersand were replaced after the
    // angle brackets, "&lt;" would turn into "&amp;lt;" and this text would not be found.
    const std::string escaped = "https://a.example/?q=&lt;script&gt;&quot;&#39;&amp;";
    struct Case {
        std::string page;
        const char* title;
        const char* button;
    } cases[] = {
        {crash_page(address, "进程意外崩溃"), texts::crash_title, texts::reload_button},
        {load_failed_page(address, "连接超时", 8), texts::load_failed_title, texts::retry_button},
        {certificate_page(address), texts::tls_title, texts::retry_button},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(contains(c.page, std::string("<h1>") + c.title + "</h1>")) << c.title;
        EXPECT_TRUE(contains(c.page, "<dd>" + escaped + "</dd>")) << c.title;
        // The expected text runs from the attribute's opening quote to the end of the label, so it
        // also proves that the double quote inside the address did not end href early.
        EXPECT_TRUE(contains(c.page, "href=\"" + escaped + "\">" + c.button + "</a>")) << c.title;
        // The raw address contains "<script>", so this fails both when a page brings a script of
        // its own and when the address slips in unescaped.
        EXPECT_FALSE(contains(c.page, "<script")) << c.title;
        // This content security policy blocks whatever no other directive allows, a second barrier
        // should some markup get through.
        EXPECT_TRUE(contains(c.page, "default-src 'none'")) << c.title;
        // Light or dark, as the desktop's theme.
        EXPECT_TRUE(contains(c.page, "<meta name=\"color-scheme\" content=\"light dark\">"))
            << c.title;
        EXPECT_TRUE(contains(c.page, "@media (prefers-color-scheme:dark){body{background:#1c1d21"))
            << c.title;
    }
    // The 8 passed to load_failed_page above must reappear between prefix and suffix. Zero means
    // there is no delay to announce, and the whole sentence is left out, as the next check shows.
    EXPECT_TRUE(contains(cases[1].page,
                         std::string(texts::retry_later_prefix) + "8" + texts::retry_later_suffix));
    EXPECT_FALSE(contains(load_failed_page(address, "连接超时", 0), texts::retry_later_prefix));
    EXPECT_TRUE(contains(cases[2].page, texts::tls_message));
}

// Turns failure codes into the sentences shown to the user. A failure marked not_shown gives an
// empty reason.
TEST(ErrorPages, GiveEachFailureItsReason) {
    struct Case {
        LoadFailure failure;
        std::string reason;
    } cases[] = {
        {LoadFailure::not_shown, ""},
        {LoadFailure::not_found, texts::reason_not_found},
        {LoadFailure::refused, texts::reason_refused},
        {LoadFailure::timed_out, texts::reason_timed_out},
        {LoadFailure::no_network, texts::reason_no_network},
        {LoadFailure::reset, texts::reason_reset},
        {LoadFailure::other, std::string(texts::reason_other) + "（TLS handshake failed）"},
    };
    // The same detail text goes in with each failure, but it appears in the result for "other"
    // alone, in full-width brackets. The specific reasons stand without it.
    for (const auto& c : cases)
        EXPECT_EQ(load_failure_reason(c.failure, "TLS handshake failed"), c.reason)
            << int(c.failure);

    // A process that ended on request is the one case not recovered from. It still has a reason
    // text, the same as for "other", so crash_reason gives an answer for all four ends.
    struct End {
        ProcessEnd end;
        bool recovers;
        std::string reason;
    } ends[] = {
        {ProcessEnd::requested, false, texts::crash_reason_other},
        {ProcessEnd::crashed, true, texts::crash_reason_crashed},
        {ProcessEnd::out_of_memory, true, texts::crash_reason_memory},
        {ProcessEnd::other, true, texts::crash_reason_other},
    };
    for (const auto& e : ends) {
        EXPECT_EQ(recovers_from(e.end), e.recovers) << int(e.end);
        EXPECT_EQ(crash_reason(e.end), e.reason) << int(e.end);
    }
}

// The blank page must match exactly: "about:blank" and the empty address open, "about:blank#x"
// does not. Web addresses need a lower-case scheme, as in the error page test.
TEST(ChildWindows, OpenOnlyWebAddressesAndABlankPage) {
    struct Case {
        const char* address;
        bool opens;
    } cases[] = {
        {"", true},
        {"about:blank", true},
        {"https://a.example/", true},
        {"http://127.0.0.1:1/x", true},
        {"about:blank#x", false},
        {"javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"file:///etc/passwd", false},
        {"weft://localhost/", false},
        {"HTTP://a.example/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(child_window_may_open(c.address), c.opens) << c.address;
}

// The size is worked out per dimension in a fixed order: default, cap, minimum. Asking 0x0 in a
// 600x50 work area gives 800x600, is capped to 600x50, then raised to 600x100. The minimum comes
// last, so a window may end up larger than a tiny work area.
TEST(ChildWindows, TakeTheAskedSizeWithinTheWorkAreaAndNotTooSmall) {
    struct Case {
        // Zero or a negative number means that dimension was not asked for. {-5, 300} therefore
        // gives {800, 300}: the valid height is kept beside the default width.
        WindowSize asked;
        // Without a work area there is no upper limit, and 5000x4000 passes unchanged.
        std::optional<WindowSize> work_area;
        WindowSize size;
    } cases[] = {
        {{0, 0}, std::nullopt, {800, 600}},
        {{-5, 300}, std::nullopt, {800, 300}},
        {{640, 480}, WindowSize{1920, 1080}, {640, 480}},
        {{5000, 4000}, WindowSize{1920, 1050}, {1920, 1050}},
        {{5000, 4000}, std::nullopt, {5000, 4000}},
        {{20, 1}, WindowSize{1920, 1080}, {100, 100}},
        {{0, 0}, WindowSize{600, 50}, {600, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(child_window_size(c.asked, c.work_area), c.size)
            << c.asked.width << "x" << c.asked.height;
}

// A page's requests are limited by an open dialog and by a quiet period after the answer; the
// user's own request is limited by an open dialog alone.
TEST(PrintRequests, OneDialogAtATimeAndAPageBurstDroppedUntilItIsQuiet) {
    enum Kind { page, user, answered, gone };
    struct Step {
        Kind kind;
        Clock::duration at;
        // Read for page and user steps. The answered and gone steps return nothing, so a value set
        // there would go unchecked.
        bool opens = false;
    };
    // Replays one scenario on a fresh PrintRequests, so nothing carries over from one run to the
    // next.
    auto run = [](const char* name, std::initializer_list<Step> steps) {
        PrintRequests requests(2s);
        // Times are offsets from a fixed point and are passed in, so the test covers seconds of
        // behaviour without sleeping.
        Clock::time_point t0{};
        int index = 0;
        for (const auto& s : steps) {
            switch (s.kind) {
            case page:
                EXPECT_EQ(requests.page_asks(t0 + s.at), s.opens) << name << " step " << index;
                break;
            case user:
                // The user's request takes no time; the offset in a user step just shows its place
                // in the story.
                EXPECT_EQ(requests.user_asks(), s.opens) << name << " step " << index;
                break;
            case answered:
                requests.dialog_answered(t0 + s.at);
                break;
            case gone:
                requests.dialog_gone();
                break;
            }
            ++index;
        }
    };
    // While the dialog is open even the user's request is refused. The page's request at 7s comes
    // three seconds after the answer, beyond the two-second quiet period, and opens again.
    run("a page's request opens the dialog; more while it is open are dropped",
        {{page, 1s, true}, {page, 2s}, {user, 3s}, {answered, 4s}, {page, 7s, true}});
    // A dropped request restarts the quiet period. The one at 12.5s is 2.5s after the answer but
    // 1.5s after the request at 11s, so it is dropped; the one at 14s falls for the same reason.
    // At 16s exactly two seconds have passed since the last, and that is enough.
    run("a burst after the answer holds the quiet period open", {{page, 0s, true},
                                                                 {answered, 10s},
                                                                 {page, 11s},
                                                                 {page, 12500ms},
                                                                 {page, 14s},
                                                                 {page, 16s, true}});
    // At 2s the page would still be held back, 0.5s after its last request, yet the user's request
    // opens. The second user step is refused because that dialog is now open.
    run("the user's request is not held back by the page's burst",
        {{page, 0s, true}, {answered, 1s}, {page, 1500ms}, {user, 2s, true}, {user, 2s}});
    // dialog_gone ends the dialog without an answer, so a page may ask again at the same instant.
    run("a dialog gone with its window starts no quiet period",
        {{user, 0s, true}, {gone, 1s}, {page, 1s, true}});
}

// Emptying the field finishes the search instead of searching for nothing. Given false, both
// buttons begin a search; given true, they step through the matches.
TEST(FindBar, StepsForTextButtonsAndKeys) {
    EXPECT_EQ(find_text_changed(""), FindStep::finish);
    EXPECT_EQ(find_text_changed("订单"), FindStep::search);
    EXPECT_EQ(find_next(true), FindStep::next);
    EXPECT_EQ(find_next(false), FindStep::search);
    EXPECT_EQ(find_previous(true), FindStep::previous);
    EXPECT_EQ(find_previous(false), FindStep::search);
    struct Key {
        FindKey key;
        bool shift;
        FindStep step;
    } keys[] = {
        {FindKey::escape, false, FindStep::close},
        {FindKey::escape, true, FindStep::close},
        {FindKey::enter, false, FindStep::next},
        {FindKey::enter, true, FindStep::previous},
    };
    // Shift reverses Enter and makes no difference to Escape. find_key takes no flag like the
    // buttons' one, so Enter yields a step even when no search has begun.
    for (const auto& k : keys)
        EXPECT_EQ(find_key(k.key, k.shift), k.step) << int(k.key) << k.shift;
    EXPECT_EQ(find_status(true), "");
    EXPECT_EQ(find_status(false), texts::find_no_match);
}

// The state follows from two flags: unfinished is running, finished and saved is done, finished
// without saved is failed. A failed download with an empty failure text reads as cancelled. Fields
// a row leaves out keep their defaults, which is how the first row gets a fraction of -1 for
// unknown progress.
TEST(DownloadShelf, EntriesSayWhereEachDownloadStands) {
    struct Case {
        DownloadProgress progress;
        ShelfEntry::State state;
        std::string status;
        double fraction;
    } cases[] = {
        {{.name = "a.pdf"}, ShelfEntry::State::running, texts::download_in_progress, -1},
        {{.name = "a.pdf", .received = "1.2 MB", .estimated = 0.25},
         ShelfEntry::State::running,
         std::string(texts::download_in_progress) + " 1.2 MB",
         0.25},
        {{.name = "a.pdf", .finished = true, .saved = true},
         ShelfEntry::State::done,
         texts::download_done,
         1},
        {{.name = "a.pdf", .finished = true},
         ShelfEntry::State::failed,
         texts::download_cancelled,
         -1},
        {{.name = "a.pdf", .finished = true, .failure = "磁盘已满"},
         ShelfEntry::State::failed,
         "下载失败：磁盘已满。未保存任何文件。",
         -1},
    };
    for (const auto& c : cases) {
        ShelfEntry entry = shelf_entry(c.progress);
        EXPECT_EQ(entry.name, "a.pdf");
        EXPECT_EQ(entry.state, c.state) << c.status;
        EXPECT_EQ(entry.status, c.status);
        // Exact comparison of doubles holds here because -1, 0.25 and 1 have exact binary forms. A
        // row with 0.1 computed in two ways might not match.
        EXPECT_EQ(entry.fraction, c.fraction) << c.status;
        // Failed counts as finished too; finished() says that the download has ended, not that a
        // file exists.
        EXPECT_EQ(entry.finished(), c.state != ShelfEntry::State::running) << c.status;
    }
    EXPECT_EQ(cannot_open_status("no handler"), "无法打开：no handler");
}

// Cancel belongs to a running download and clear to an ended one, so the two do not appear
// together. Open and reveal need a saved file.
TEST(DownloadShelf, ButtonsFollowTheStateAndTheListCountsTheOthers) {
    EXPECT_EQ(shelf_buttons(ShelfEntry::State::running), (ShelfButtons{.cancel = true}));
    EXPECT_EQ(shelf_buttons(ShelfEntry::State::done),
              (ShelfButtons{.open = true, .reveal = true, .clear = true}));
    EXPECT_EQ(shelf_buttons(ShelfEntry::State::failed), (ShelfButtons{.clear = true}));
    // With no other downloads the button carries its plain label instead of a count of zero.
    EXPECT_EQ(shelf_list_label(0), texts::download_list);
    EXPECT_EQ(shelf_list_label(1), "另有 1 个下载");
    EXPECT_EQ(shelf_list_label(42), "另有 42 个下载");
}

// Messages are compared in full, so a wrong order of site, file name or count shows up. Refuse and
// allow are checked apart, because swapping the two labels would turn the user's answer round.
TEST(Questions, NameTheSiteWhatItWantsAndTheCount) {
    struct Case {
        Question question;
        std::string title, message, refuse, allow;
    } cases[] = {
        {permission_question("https://a.example", SitePermission::geolocation),
         texts::permission_title, "网站 https://a.example 请求获取您的位置。",
         texts::permission_refuse, texts::permission_allow},
        {permission_question("https://a.example", SitePermission::camera_and_microphone),
         texts::permission_title, "网站 https://a.example 请求使用您的摄像头和麦克风。",
         texts::permission_refuse, texts::permission_allow},
        {download_question("https://a.example", "报告.pdf"), texts::download_confirm_title,
         "网站 https://a.example 想要下载文件“报告.pdf”到您的电脑。",
         texts::download_confirm_refuse, texts::download_confirm_allow},
        {multiple_downloads_question("https://a.example", 7), texts::downloads_multiple_title,
         "网站 https://a.example 想要下载多个文件（目前 7 个）。", texts::downloads_multiple_refuse,
         texts::downloads_multiple_allow},
        {leave_page_question(), texts::leave_page_title, texts::leave_page_message,
         texts::leave_page_stay, texts::leave_page_leave},
        {close_downloads_question(2), texts::close_downloads_title,
         "有 2 个下载尚未完成，关闭窗口将取消它们。", texts::close_downloads_keep,
         texts::close_downloads_close},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.question.title, c.title);
        EXPECT_EQ(c.question.message, c.message);
        // The detail text is checked for being present, not for its wording.
        EXPECT_FALSE(c.question.detail.empty()) << c.message;
        EXPECT_EQ(c.question.refuse, c.refuse) << c.message;
        EXPECT_EQ(c.question.allow, c.allow) << c.message;
    }
    struct Asked {
        SitePermission permission;
        const char* what;
    } asked[] = {
        {SitePermission::notifications, texts::permission_notifications},
        {SitePermission::geolocation, texts::permission_geolocation},
        {SitePermission::camera, texts::permission_camera},
        {SitePermission::microphone, texts::permission_microphone},
    };
    // These permissions are checked for their phrase alone; the sentence around it is covered by
    // the rows above.
    for (const auto& a : asked)
        EXPECT_TRUE(contains(permission_question("o", a.permission).message, a.what)) << a.what;
}

// An entry window has a home and options taken from its WindowEntry. A child starts without a
// home, close questions or autofill, but accepts file drops. Without a home its origin bar has no
// origin to hide on.
TEST(WindowChrome, AnEntryGetsItsHomeAndItsOptionsAndAChildGetsNeither) {
    WindowEntry plain;
    // The result is dereferenced unchecked, so the literal must be an address that parse_url
    // accepts.
    plain.url = *parse_url("https://admin.example/start");
    // Copied after the address is set, so both variants share it and differ from plain just in the
    // options changed below.
    WindowEntry bare = plain;
    bare.drag_drop_enabled = false;
    bare.autofill = false;
    WindowEntry incognito = plain;
    incognito.incognito = true;

    struct Case {
        const char* name;
        WindowChrome chrome;
        bool home, file_drops, close_questions, autofill, remember;
    } cases[] = {
        {"entry", chrome_for_entry(plain), true, true, true, true, true},
        {"entry without drops or autofill", chrome_for_entry(bare), true, false, true, false,
         false},
        {"private entry", chrome_for_entry(incognito), true, true, true, true, false},
        {"child", chrome_for_child(), false, true, false, false, false},
    };
    for (const auto& c : cases) {
        const WindowChrome& w = c.chrome;
        EXPECT_EQ(w.home.has_value(), c.home) << c.name;
        EXPECT_EQ(w.file_drops, c.file_drops) << c.name;
        EXPECT_EQ(w.close_questions, c.close_questions) << c.name;
        EXPECT_EQ(w.autofill, c.autofill) << c.name;
        // Remembering is tested together with autofill, because it matters only while autofill is
        // on. A private entry keeps autofill but remembers nothing; for the entry without
        // autofill, remember_form_entries itself is not checked.
        EXPECT_EQ(w.autofill && w.remember_form_entries, c.remember) << c.name;
        // What every window gets.
        for (bool piece :
             {w.transport_guard, w.print_requests, w.recovery, w.page_keys, w.origin_bar,
              w.link_hints, w.downloads, w.site_permissions, w.leave_question, w.child_windows})
            EXPECT_TRUE(piece) << c.name;
    }
    WindowChrome entry = chrome_for_entry(plain);
    EXPECT_EQ(entry.home_address, "https://admin.example/start");
    // The address names no port, so 443 has to come from the https scheme. The path "/start"
    // survives in home_address, while the origin drops it.
    EXPECT_EQ(entry.home, (Origin{"https", "admin.example", 443}));
    EXPECT_EQ(chrome_for_child().home_address, "");
}

} // namespace
} // namespace weft::chrome
