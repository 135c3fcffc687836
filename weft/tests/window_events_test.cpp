// Window events: the table of names and payloads, the filter against noisy reports, and their
// delivery through the bridge to the pages that listen, with the fake backend.
#include "core/bridge/window_events.hpp"
#include "weft/app.hpp"
#include "weft/catalogue.hpp"
#include "weft/testing/fake_backend.hpp"
#include "weft/testing/outcome.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace weft {
namespace {

using nlohmann::json;
namespace we = window_event;

// The table of window_event_kinds() in Markdown, as weft/README.md carries it.
std::string window_events_markdown() {
    std::string out = "| event | payload | when | on Wayland |\n| --- | --- | --- | --- |\n";
    for (const auto& kind : bridge::window_event_kinds()) {
        // The names are joined as code spans, so "width" and "height" become "`width`, `height`".
        // An event without fields leaves this empty, and a dash fills the cell.
        std::string fields;
        for (auto field : kind.fields)
            fields += (fields.empty() ? "`" : ", `") + std::string(field) + "`";
        out += "| `" + std::string(kind.name) + "` | " + (fields.empty() ? "—" : fields) + " | " +
               std::string(kind.description) + " | " + std::string(kind.on_wayland) + " |\n";
    }
    // Every row, the last included, ends with a newline. The comparison with the README is exact,
    // so a change of spacing or punctuation here means changing the README too.
    return out;
}

TEST(WindowEvents, TheTableNamesEveryKindAndItsPayload) {
    struct Row {
        WindowEvent event;
        std::string name;
        json payload;
    };
    // ThemeChanged has two rows, one for each theme name. The paths hold a space, a percent sign
    // and a non-ASCII UTF-8 character, and must reach the page as they are, without URL encoding.
    const std::vector<Row> rows = {
        {we::Resized{{1280, 800}}, "weft://resized", {{"width", 1280}, {"height", 800}}},
        {we::Moved{{-20, 35}}, "weft://moved", {{"x", -20}, {"y", 35}}},
        {we::FocusGained{}, "weft://focus-gained", json::object()},
        {we::FocusLost{}, "weft://focus-lost", json::object()},
        {we::CloseRequested{}, "weft://close-requested", json::object()},
        {we::Destroyed{}, "weft://destroyed", {{"label", "main"}}},
        {we::ScaleFactorChanged{2}, "weft://scale-factor-changed", {{"scaleFactor", 2}}},
        {we::ThemeChanged{Theme::dark}, "weft://theme-changed", {{"theme", "dark"}}},
        {we::ThemeChanged{Theme::light}, "weft://theme-changed", {{"theme", "light"}}},
        {we::DragEntered{{"/srv/orders/7.pdf", "/home/ada/a b%.txt"}, {10, 20}},
         "weft://drag-enter",
         {{"paths", {"/srv/orders/7.pdf", "/home/ada/a b%.txt"}},
          {"position", {{"x", 10}, {"y", 20}}}}},
        {we::DragOver{{11, 21}}, "weft://drag-over", {{"position", {{"x", 11}, {"y", 21}}}}},
        {we::DragDropped{{"/tmp/\xc5\xa1.csv"}, {12, 22}},
         "weft://drag-drop",
         {{"paths", {"/tmp/\xc5\xa1.csv"}}, {"position", {{"x", 12}, {"y", 22}}}}},
        {we::DragLeft{}, "weft://drag-leave", json::object()},
    };
    // Collects the variant index of each event that has a row, to find kinds the rows leave out.
    std::set<std::size_t> covered;
    for (const auto& row : rows) {
        const auto& kind = bridge::kind_of(row.event);
        EXPECT_EQ(kind.name, row.name);
        // The label passed here shows up in one payload only, that of Destroyed, which tells its
        // listeners which window went.
        json payload = bridge::payload_of("main", row.event);
        EXPECT_EQ(payload, row.payload) << row.name;
        // The table's fields are exactly the payload's members.
        std::set<std::string> members, fields(kind.fields.begin(), kind.fields.end());
        for (const auto& [key, value] : payload.items())
            members.insert(key);
        // Comparing sets catches both directions: a field the table promises but the payload
        // lacks, and a payload member that the table, and so the README, does not mention.
        EXPECT_EQ(members, fields) << row.name;
        covered.insert(row.event.index());
    }
    // The 13 rows cover 12 kinds, as ThemeChanged appears twice, so indexes are counted and not
    // rows. Adding an alternative to WindowEvent without adding a row makes this fail.
    EXPECT_EQ(covered.size(), std::variant_size_v<WindowEvent>) << "a kind has no row";

    std::set<std::string_view> names;
    // insert() reports false in `second` when the name is already in the set, which is how a
    // duplicate is found.
    for (const auto& kind : bridge::window_event_kinds())
        EXPECT_TRUE(names.insert(kind.name).second) << "two kinds named " << kind.name;
}

TEST(WindowEvents, TheReadmeShowsTheCodesTable) {
    // WEFT_README has to be defined by the build as the path of the README. The check after it
    // separates a wrong path from a table that differs.
    std::ifstream file(WEFT_README);
    ASSERT_TRUE(file) << WEFT_README;
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    // The begin marker includes its newline and the end marker stands at the start of its own
    // line, so the text between them is just the table with its final newline.
    const std::string begin = "<!-- window-events:begin -->\n", end = "<!-- window-events:end -->";
    auto from = readme.find(begin), to = readme.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The slice starts behind the begin marker, which is 29 characters long. With the markers
    // found at 100 and 500 it starts at 129 and is 371 long, ending right before the end marker.
    EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()),
              window_events_markdown())
        << "weft/README.md's window-event table differs from the code's; the code's is:\n"
        << window_events_markdown();
}

// Each row: milliseconds that pass first, the window, what it reports, whether pages hear it.
struct FilterStep {
    int after_ms;
    std::string label;
    WindowEvent event;
    bool admitted;
};

TEST(WindowEventFilter, PassesOnlyNewsAndBoundsDragMotion) {
    // The filter reads this variable through the lambda in the next line, which captures it by
    // reference. Time passes only when the loop adds to it, so the 50 ms bound is tested exactly
    // and without sleeping.
    auto now = std::chrono::steady_clock::time_point{};
    bridge::WindowEventFilter filter([&] { return now; });
    // The filter remembers earlier steps, so the rows depend on their order. In the first drag the
    // pointer enters at 100 ms, and motion passes at 170 ms. Motion at 180 and 219 ms is refused,
    // and at 220 ms it passes again. The refused reports do not restart the interval, or the one
    // at 220 ms would fail too. CloseRequested passes twice in a row, as it is a request and not a
    // state.
    const std::vector<FilterStep> steps = {
        {0, "main", we::Resized{{800, 600}}, true},
        {0, "main", we::Resized{{800, 600}}, false},
        {0, "main", we::Resized{{801, 600}}, true},
        {0, "other", we::Resized{{801, 600}}, true}, // each window on its own
        {0, "main", we::Moved{{10, 10}}, true},
        {0, "main", we::Moved{{10, 10}}, false},
        {0, "main", we::Moved{{10, 11}}, true},
        {0, "main", we::FocusGained{}, true},
        {0, "main", we::FocusGained{}, false},
        {0, "main", we::FocusLost{}, true},
        {0, "main", we::FocusLost{}, false},
        {0, "main", we::ScaleFactorChanged{1}, true},
        {0, "main", we::ScaleFactorChanged{1}, false},
        {0, "main", we::ScaleFactorChanged{2}, true},
        {0, "main", we::ThemeChanged{Theme::light}, true},
        {0, "main", we::ThemeChanged{Theme::light}, false},
        {0, "main", we::ThemeChanged{Theme::dark}, true},
        {0, "main", we::CloseRequested{}, true},
        {0, "main", we::CloseRequested{}, true},
        // A drag: motion and leave mean nothing before it enters.
        {100, "main", we::DragOver{{5, 5}}, false},
        {0, "main", we::DragLeft{}, false},
        {0, "main", we::DragEntered{{"/a"}, {5, 5}}, true},
        {60, "main", we::DragOver{{5, 5}}, false}, // where it entered
        {10, "main", we::DragOver{{6, 5}}, true},
        {10, "main", we::DragOver{{7, 5}}, false}, // too soon
        {39, "main", we::DragOver{{8, 5}}, false},
        {1, "main", we::DragOver{{9, 5}}, true},    // 50 ms after the last
        {50, "other", we::DragOver{{9, 5}}, false}, // no drag in "other"
        {0, "main", we::DragDropped{{"/a"}, {9, 5}}, true},
        {100, "main", we::DragOver{{10, 5}}, false},
        {0, "main", we::DragLeft{}, false},
        {0, "main", we::DragEntered{{"/a"}, {1, 1}}, true},
        {0, "main", we::DragLeft{}, true},
        {0, "main", we::DragLeft{}, false},
        {0, "main", we::DragDropped{{"/b"}, {1, 1}}, true}, // a drop is always news
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        now += std::chrono::milliseconds(step.after_ms);
        // The step number in the message is the row's index, needed because several rows report
        // the same event for the same window.
        EXPECT_EQ(filter.admit(step.label, step.event), step.admitted)
            << "step " << i << ": " << bridge::kind_of(step.event).name << " of " << step.label;
    }
    // A destroyed window is forgotten: a window of the same label starts afresh.
    EXPECT_EQ(filter.windows_known(), 2u);
    EXPECT_TRUE(filter.admit("main", we::Destroyed{}));
    EXPECT_EQ(filter.windows_known(), 1u);
    // 801 x 600 was the last size the earlier "main" reported, so this would be refused as no news
    // if anything of that window had been kept.
    EXPECT_TRUE(filter.admit("main", we::Resized{{801, 600}}));
    EXPECT_TRUE(filter.admit("other", we::Destroyed{}));
    EXPECT_TRUE(filter.admit("main", we::Destroyed{}));
    // Both labels are gone again, so the filter does not grow with the number of windows that a
    // long run opens and closes.
    EXPECT_EQ(filter.windows_known(), 0u);
}

// -- delivery through the running application, with the fake backend ----------------------------

using testing::FakeBackend;

// Origins for `call`. The grants below cover local pages only, so a call with the second origin is
// refused whatever its window.
constexpr const char* local = "weft://localhost";
constexpr const char* remote = "http://127.0.0.1:48080";

// The event service for local pages in every window (the program grants it to "main" only;
// here "other" listens too, to show which window hears what).
PagePermissionSet event_grants() {
    PagePermissionSet set;
    for (const auto& service : catalogue()) {
        // Only the event service is granted, so pages in these tests can listen, unlisten and
        // emit, while windows are opened and closed from the program's side.
        if (service.name != "event") continue;
        for (const auto& operation : service.default_operations)
            set.permitted[{service.name, operation}].push_back(
                {OriginKind::local_pages(), {"*"}, {}, std::nullopt});
    }
    return set;
}

// The status is set by `call` and not by the backend: 200 for a reply and 400 for an error. The
// body is JSON text on success and the plain error message otherwise, so the id that a listen call
// answers with can be read from it as a number.
struct Answer {
    unsigned status = 0;
    std::string body;
};

Answer call(FakeBackend& backend, const std::string& window, const char* origin,
            const std::string& command, const json& args) {
    auto reply = backend.invoke(window, command, args, origin);
    if (!reply) return {400, reply.error().message};
    return {200, reply->dump()};
}

// Returns nothing because ASSERT needs a void function. A failure in it leaves this helper only
// and the calling test goes on, so later expectations may fail as a consequence.
void listen(FakeBackend& backend, const std::string& window, const std::string& event,
            std::uint32_t handler) {
    auto answer = call(backend, window, local, "plugin:event|listen",
                       {{"event", event}, {"handler", handler}});
    ASSERT_EQ(answer.status, 200u) << answer.body;
}

// What a page's bridge script was asked to run: the handler and the message, per web view.
struct Delivery {
    std::string webview;
    std::uint32_t handler;
    std::string event;
    json payload;
    // Lets whole lists of deliveries be compared in one EXPECT_EQ, which checks their number and
    // order too. The stream operator below makes a mismatch readable.
    bool operator==(const Delivery&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Delivery& d) {
    return out << d.webview << " #" << d.handler << " " << d.event << " " << d.payload.dump();
}

// Turns the recorded scripts back into data. It does not clear them, so each call returns
// everything delivered since the start of the test, and an unchanged count means that nothing new
// was sent.
std::vector<Delivery> deliveries(FakeBackend& backend) {
    std::vector<Delivery> out;
    const std::string call = "window.__WEFT_IPC__&&window.__WEFT_IPC__.deliver(";
    for (const auto& [webview, script] : backend.platform().scripts) {
        EXPECT_TRUE(script.starts_with(call) && script.ends_with(")")) << script;
        // The search starts behind the prefix, so the digits up to this comma are the handler
        // number.
        auto comma = script.find(',', call.size());
        auto handler = std::stoul(script.substr(call.size(), comma - call.size()));
        // The 2 stands for the comma and the closing parenthesis. With the comma at 60 in a script
        // of 90 characters, the message starts at 61 and is 28 long.
        json message = json::parse(script.substr(comma + 1, script.size() - comma - 2));
        out.push_back({webview, std::uint32_t(handler), message.at("event").get<std::string>(),
                       message.at("payload")});
    }
    return out;
}

AppDefinition two_windows() {
    AppDefinition definition;
    for (const char* label : {"main", "other"}) {
        WindowEntry entry;
        entry.label = label;
        definition.windows.push_back(entry);
    }
    definition.permissions = event_grants();
    return definition;
}

TEST(WindowEvents, ReachOnlyTheListenersOfTheirWindow) {
    testing::FakeBackendHarness harness;
    auto code =
        harness.builder()
            .setup([&](App& app) -> Result<void> {
                FakeBackend& backend = *harness.backend;
                // Handlers from 11 are those of "main" and from 21 those of "other", so a delivery
                // to the wrong window shows in its number too.
                listen(backend, "main", "weft://resized", 11);
                listen(backend, "main", "weft://drag-drop", 12);
                listen(backend, "main", "weft://destroyed", 13);
                listen(backend, "other", "weft://resized", 21);
                listen(backend, "other", "weft://destroyed", 22);

                // A remote page cannot listen, and no page can send the shell's events.
                auto refused = call(backend, "main", remote, "plugin:event|listen",
                                    {{"event", "weft://drag-drop"}, {"handler", 99}});
                EXPECT_EQ(refused.status, 400u);
                EXPECT_EQ(refused.body, "Command plugin:event|listen not allowed by ACL");
                auto forged =
                    call(backend, "main", local, "plugin:event|emit",
                         {{"event", "weft://drag-drop"}, {"payload", {{"paths", {"/x"}}}}});
                EXPECT_EQ(forged.status, 400u);
                // Unlike the refusal before, this one is not about permission: emitting is granted
                // to local pages, but the names of window events are reserved.
                EXPECT_EQ(forged.body, "event \"weft://drag-drop\" is the shell's own: pages can "
                                       "listen for it but not send it");

                backend.report("main", we::Resized{{1280, 800}});
                backend.report("main", we::Resized{{1280, 800}}); // no news
                backend.report("main", we::FocusGained{});        // nobody listens
                backend.report("main", we::DragEntered{{"/srv/a.csv"}, {4, 5}});
                backend.report("main", we::DragDropped{{"/srv/a.csv"}, {6, 7}});
                backend.report("other", we::Resized{{640, 480}});
                // The listener in "main" for its own end, number 13, is not called, as its page
                // goes with the window. The listener in "other" is: a window's end is the one
                // event here that crosses windows, and the label in the payload says which window
                // it was.
                backend.close("main");
                // Four deliveries in the order they were caused. The repeated size, the focus
                // change and the drag's entry left no trace: the first is no news and the others
                // have no listener.
                EXPECT_EQ(deliveries(backend),
                          (std::vector<Delivery>{
                              {"main", 11, "weft://resized", {{"width", 1280}, {"height", 800}}},
                              {"main",
                               12,
                               "weft://drag-drop",
                               {{"paths", {"/srv/a.csv"}}, {"position", {{"x", 6}, {"y", 7}}}}},
                              {"other", 21, "weft://resized", {{"width", 640}, {"height", 480}}},
                              {"other", 22, "weft://destroyed", {{"label", "main"}}},
                          }));

                // The closed window's listeners are gone with it: a new "main" hears nothing
                // that its own page has not asked for.
                auto reopened =
                    testing::outcome_of(app.handle().create_window(two_windows().windows[0]));
                EXPECT_EQ(reopened, Result<void>());
                // The filter forgot the closed window, so this size counts as news although the
                // old "main" had it too. The count below stays at four because the new page has no
                // listener.
                backend.report("main", we::Resized{{1280, 800}});
                backend.report("main", we::DragDropped{{"/srv/b.csv"}, {1, 1}});
                EXPECT_EQ(deliveries(backend).size(), 4u);

                // A page that replaces its document leaves no listener behind.
                backend.replace_page("other");
                // The page of "other" was replaced just before, so its listeners 21 and 22 are
                // gone. Neither this resize nor the closing of "main" may add a delivery.
                backend.report("other", we::Resized{{800, 600}});
                backend.close("main");
                EXPECT_EQ(deliveries(backend).size(), 4u);
                // Both windows are closed by now, and the test asks for no exit itself; the run is
                // expected to end with code 0.
                backend.close("other");
                return {};
            })
            .run_until_exit(two_windows());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST(WindowEvents, TheBackendIsToldWhatEachWindowsPageListensFor) {
    testing::FakeBackendHarness harness;
    auto code = harness.builder()
                    .setup([&](App&) -> Result<void> {
                        FakeBackend& backend = *harness.backend;
                        // A reference to the platform's own record, so it grows as the calls below
                        // are made, and clearing it starts a new stretch of the test.
                        auto& told = backend.platform().listening_told;
                        using Told = std::vector<std::pair<std::string, WindowListening>>;
                        auto listening = [](bool drops, bool close) {
                            return WindowListening{.drops = drops, .close_requests = close};
                        };
                        // Events that change nothing the window does are not told.
                        listen(backend, "main", "weft://resized", 1);
                        listen(backend, "main", "weft://drag-enter", 2);
                        listen(backend, "main", "app-ready", 3);
                        EXPECT_EQ(told, Told{});

                        // Uses `call` and not `listen`, because the listener's id in the answer is
                        // needed to remove it later.
                        auto first_drop = call(backend, "main", local, "plugin:event|listen",
                                               {{"event", "weft://drag-drop"}, {"handler", 4}});
                        EXPECT_EQ(first_drop.status, 200u);
                        auto second_drop = call(backend, "main", local, "plugin:event|listen",
                                                {{"event", "weft://drag-drop"}, {"handler", 5}});
                        EXPECT_EQ(second_drop.status, 200u);
                        listen(backend, "other", "weft://close-requested", 6);
                        listen(backend, "main", "weft://close-requested", 7);
                        // Four listeners give three entries: the second one for drops leaves the
                        // window's state as it was. An entry carries the full state and not the
                        // difference, so the last one repeats the drops of "main" beside its new
                        // interest in closing.
                        EXPECT_EQ(told, (Told{{"main", listening(true, false)},
                                              {"other", listening(false, true)},
                                              {"main", listening(true, true)}}));

                        // Unlistening one of two drop listeners changes nothing; the last one does.
                        // A page cannot remove another page's listener.
                        const auto first_id = std::stoul(first_drop.body);
                        const auto second_id = std::stoul(second_drop.body);
                        auto unlisten = [&](const std::string& window, unsigned long id,
                                            const std::string& event) {
                            auto answer = call(backend, window, local, "plugin:event|unlisten",
                                               {{"event", event}, {"eventId", id}});
                            // The answer is 200 also when the id belongs to another page's
                            // listener, so the status does not show whether a listener was
                            // removed. What the backend is told does.
                            EXPECT_EQ(answer.status, 200u) << answer.body;
                        };
                        told.clear();
                        unlisten("other", second_id, "weft://drag-drop");
                        unlisten("main", second_id, "weft://drag-drop");
                        EXPECT_EQ(told, Told{});
                        unlisten("main", first_id, "weft://drag-drop");
                        // Only the drops end. The interest in close requests stays, since listener
                        // 7 is still there.
                        EXPECT_EQ(told, (Told{{"main", listening(false, true)}}));

                        // A new document listens for nothing; a closed window is told nothing.
                        told.clear();
                        backend.replace_page("main");
                        EXPECT_EQ(told, (Told{{"main", listening(false, false)}}));
                        backend.replace_page("main");
                        backend.close("other");
                        // Still the single entry from the first replacement. Replacing a page that
                        // already listens for nothing is no change, and "other" was closed while
                        // it had a listener for close requests without the backend being told.
                        EXPECT_EQ(told, (Told{{"main", listening(false, false)}}));
                        backend.close("main");
                        return {};
                    })
                    .run_until_exit(two_windows());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST(WindowEvents, APageHoldsAtMostAThousandListeners) {
    testing::FakeBackendHarness harness;
    auto code =
        harness.builder()
            .setup([&](App&) -> Result<void> {
                FakeBackend& backend = *harness.backend;
                std::vector<std::string> ids;
                // The names run from "e0" to "e6" in turn, so no single event has more than 143
                // listeners when the page is full. The limit therefore counts the page's listeners
                // over all events.
                for (std::uint32_t n = 0; n < bridge::max_listeners_per_page; ++n) {
                    auto answer = call(backend, "main", local, "plugin:event|listen",
                                       {{"event", "e" + std::to_string(n % 7)}, {"handler", n}});
                    if (answer.status != 200u) {
                        // ASSERT cannot be used here, as this callback returns a Result. The
                        // failure is recorded by hand, and the break keeps one early refusal from
                        // being reported for every remaining listener.
                        ADD_FAILURE() << "listener " << n << ": " << answer.body;
                        break;
                    }
                    ids.push_back(answer.body);
                }
                const std::string refusal =
                    "too many listeners: a page may hold at most 1000; remove some with "
                    "unlisten before adding more";
                auto over = call(backend, "main", local, "plugin:event|listen",
                                 {{"event", "e1"}, {"handler", 1}});
                EXPECT_EQ(over.status, 400u);
                EXPECT_EQ(over.body, refusal);
                // Another page has its own allowance.
                EXPECT_EQ(call(backend, "other", local, "plugin:event|listen",
                               {{"event", "e1"}, {"handler", 1}})
                              .status,
                          200u);
                // One removed makes room for one.
                auto removed = call(backend, "main", local, "plugin:event|unlisten",
                                    {{"event", "e0"}, {"eventId", std::stoul(ids.front())}});
                // The id is that of the first listener, made with n = 0 and so under "e0"; the
                // event named in the call is the one it was registered for.
                EXPECT_EQ(removed.status, 200u);
                EXPECT_EQ(call(backend, "main", local, "plugin:event|listen",
                               {{"event", "e1"}, {"handler", 1}})
                              .status,
                          200u);
                // The page is back at its limit after one addition, so the removal freed exactly
                // one place.
                EXPECT_EQ(call(backend, "main", local, "plugin:event|listen",
                               {{"event", "e1"}, {"handler", 1}})
                              .body,
                          refusal);
                // A new document starts with none.
                backend.replace_page("main");
                // Would be refused like the call before if the listeners of the old document still
                // counted.
                EXPECT_EQ(call(backend, "main", local, "plugin:event|listen",
                               {{"event", "e1"}, {"handler", 1}})
                              .status,
                          200u);
                // Closing both windows ends the run, as in the tests above.
                backend.close("main");
                backend.close("other");
                return {};
            })
            .run_until_exit(two_windows());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

} // namespace
} // namespace weft
