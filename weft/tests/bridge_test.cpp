// The command bridge's check and routing, with a backend and platform that record what they
// are asked to do.
#include "core/app_state.hpp"
#include "core/bridge/bridge.hpp"
#include "core/bridge/call_message.hpp"
#include "core/bridge/transport.hpp"
#include "weft/catalogue.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"

#include <gtest/gtest.h>
#include <set>

namespace weft {
namespace {

using nlohmann::json;

// One Record is shared by the recording backend and its platform and is owned by the Fixture. It
// runs both ways: the doubles append what they were asked to do, while a test fills lacking and
// late_open_failure to choose how they answer.
struct Record {
    std::vector<std::string> opened;
    std::vector<std::string> messages;
    std::vector<std::string> window_calls;
    std::vector<std::pair<std::string, std::string>> scripts;
    std::set<WindowCapability> lacking; // what the display cannot do, as Wayland's cannot
    // Set: the desktop takes a URL but reports later that its handler failed with this text.
    std::optional<std::string> late_open_failure;
};

// Most of its answers are fixed values that no test can vary. Only geometry, state and toggle
// calls are written to window_calls, and run_script to scripts, so an empty window_calls proves
// nothing about the other methods.
class RecordingPlatform final : public PagePlatform {
  public:
    explicit RecordingPlatform(Record& record) : record_(record) {}
    // These two labels are the windows that exist for the bridge. A call that names any other
    // label, such as "nowhere", is expected to fail as not_found.
    std::vector<std::string> window_labels() const override { return {"main", "other"}; }
    // An empty result means the display has the capability. Otherwise the error's text becomes
    // part of the reply, so each capability has its own words. Anything that is neither position
    // nor stacking gets the pointer text, so a new capability would need its own branch.
    std::optional<Error> lacks(WindowCapability what) const override {
        if (!record_.lacking.contains(what)) return std::nullopt;
        return Error{ErrorKind::unsupported, what == WindowCapability::position ? "no places"
                                             : what == WindowCapability::stacking
                                                 ? "no stacking"
                                                 : "no pointer places"};
    }
    Result<WindowGeometry> window_geometry(const std::string& label) override {
        record_.window_calls.push_back(label + " geometry");
        // The frame is 60 pixels taller than the content (1260 against 1200), so a bridge that
        // mixed up the inner and outer size would be caught.
        return WindowGeometry{.scale_factor = 2,
                              .inner_size = {1600, 1200},
                              .inner_position = PhysicalPosition{0, 0},
                              .frame = PhysicalRect{{0, 0}, {1600, 1260}}};
    }
    Result<WindowState> window_state(const std::string& label) override {
        record_.window_calls.push_back(label + " state");
        // Only the title is set. The other fields keep their defaults, and the test of reply
        // shapes relies on that when it expects false for is_maximized, "light" for theme and null
        // for activity_name.
        return WindowState{.title = "Tevlora"};
    }
    Result<void> toggle(const std::string& label, WindowToggle toggle) override {
        record_.window_calls.push_back(label + (toggle == WindowToggle::maximized
                                                    ? " toggle maximized"
                                                    : " toggle developer tools"));
        return {};
    }
    Result<std::optional<Monitor>> current_monitor(const std::string&) override {
        // Success without a monitor, which is not a failure: the page is to get null here, while a
        // failed Result would reject its call.
        return std::nullopt;
    }
    Result<std::optional<Monitor>> primary_monitor(const std::string&) override {
        // The work area starts 64 pixels down and is 64 shorter (2160 - 64 = 2096), so it differs
        // from the full bounds in both position and size and the two cannot be swapped unnoticed.
        return Monitor{"screen", {{0, 0}, {3840, 2160}}, {{0, 64}, {3840, 2096}}, 2};
    }
    Result<std::vector<Monitor>> monitors(const std::string&) override { return {}; }
    Result<std::optional<Monitor>> monitor_at(const std::string&, PhysicalPosition) override {
        return std::nullopt;
    }
    Result<PhysicalPosition> cursor_position(const std::string&) override {
        // A failure from the platform itself, as opposed to one from lacks(). The tests expect
        // this text unchanged when the display has the capability, and the lacks() reason when it
        // does not.
        return fail(ErrorKind::unavailable, "there is no pointer");
    }
    Result<PhysicalRect> webview_bounds(const std::string&) override {
        return PhysicalRect{{0, 0}, {1600, 1200}};
    }
    void run_script(const std::string& label, const std::string& script) override {
        // Scripts are kept as text with the label they were meant for and are not run, so event
        // tests look for fragments in them.
        record_.scripts.emplace_back(label, script);
    }
    Result<Icon> decode_image(std::span<const std::uint8_t> bytes) override {
        // Stands in for a real decoder: exactly four bytes pass and become the RGBA values of a
        // single 1 x 1 pixel. Any other length takes the failure path.
        if (bytes.size() != 4) return fail(ErrorKind::system, "not an image");
        return Icon{1, 1, {bytes.begin(), bytes.end()}};
    }
    Result<Icon> load_image(const std::string&) override {
        return fail(ErrorKind::system, "no such file");
    }
    Result<void> edit(const std::string&, EditCommand) override { return {}; }
    Result<void> window_command(const std::string&, WindowCommand) override { return {}; }
    Result<void> set_window_menu(const std::string&, const std::optional<MenuEntry>&) override {
        return {};
    }
    Result<void> popup_menu(const std::string&, const MenuEntry&,
                            std::optional<LogicalPosition>) override {
        return {};
    }
    void menu_item_inserted(std::uint64_t, std::size_t, const MenuEntry&) override {}
    void menu_item_removed(std::uint64_t, std::size_t) override {}
    void menu_item_changed(const MenuEntry&) override {}

  private:
    // A plain reference, so the Record has to outlive the platform and the backend that contains
    // it.
    Record& record_;
};

// Every callback it receives and uses is called before the method returns, and there is no event
// loop. The tests depend on this: they read a reply straight after the call that asked for it.
class RecordingBackend final : public Backend {
  public:
    // The backend and its platform get the same Record, so a test sees messages, opened URLs and
    // window calls in one place.
    explicit RecordingBackend(Record& record) : record_(record), platform_(record) {}
    Result<void> init(const AppDefinition&, std::vector<std::string>, Events) override {
        return {};
    }
    int run(std::function<void()>) override { return 0; }
    // Posted work runs at once on the caller's stack. Queued work would leave Fixture::call
    // without a reply, since run() returns without running anything.
    void post(std::function<void()> work) override { work(); }
    Result<void> create_window(const WindowEntry&) override { return {}; }
    std::unique_ptr<WindowPresenters> window_presenters(const std::string&) override {
        return nullptr; // its windows have no chrome
    }
    void quit(int) override {}
    void show_message(const MessageDialog& dialog, std::function<void(bool)> closed) override {
        // Logged before the dialog is closed, so the message is on record even if the callback
        // goes on to do more. The refusal test takes an empty list as proof that no dialog was
        // shown.
        record_.messages.push_back(dialog.message);
        closed(true);
    }
    Result<void> open_url(const std::string& url, LaunchDone done) override {
        // Recorded before the outcome is reported, so a URL whose handler fails later still counts
        // as handed to the desktop.
        record_.opened.push_back(url);
        // The outcome travels through done and not through the return value, which is success in
        // both cases. That is how the fake takes a URL and still reports a failed handler. An
        // empty callback is skipped, because calling an empty std::function throws.
        if (done)
            done(record_.late_open_failure
                     ? Result<void>(fail(ErrorKind::unavailable, *record_.late_open_failure))
                     : Result<void>());
        return {};
    }
    Result<void> reveal_path(const std::filesystem::path&) override { return {}; }
    // Points at a member, so it stays valid for exactly as long as the backend, which the
    // application state owns.
    PagePlatform* page_platform() override { return &platform_; }

  private:
    Record& record_;
    RecordingPlatform platform_;
};

// The program's own grant: every default set but the dialog's, for local pages in "main".
PagePermissionSet main_window_set() {
    PagePermissionSet set;
    for (const auto& service : catalogue()) {
        // Leaving the dialog service out gives the tests operations that are known but not
        // granted. They must answer "not allowed by ACL", which differs from the "not found" of an
        // unknown name.
        if (service.name == "dialog") continue;
        // Each default operation gets one grant, tied to local pages and to the window "main". The
        // same page in "other" is therefore refused, and so is a remote page in "main".
        for (const auto& operation : service.default_operations)
            set.permitted[{service.name, operation}].push_back(
                {OriginKind::local_pages(), {"main"}, {}, std::nullopt});
        // A scope is stored only when the service allows something by default. Services without
        // one get no entry at all, not an empty one.
        if (!service.default_scope.allow.empty())
            set.service_scopes[service.name] = service.default_scope;
    }
    return set;
}

// The callers differ from local_main in one respect at a time: local_other in its window,
// remote_main and opaque_main in being not local with another origin. A refusal can thus be put
// down to that difference.
const Caller local_main{true, "weft://localhost", "main", "main"};
const Caller local_other{true, "weft://localhost", "other", "other"};
const Caller remote_main{false, "http://127.0.0.1:47680", "main", "main"};
// "null" is how browsers write an opaque origin. It counts as not local, so it gets the same
// refusals as a remote page.
const Caller opaque_main{false, "null", "main", "main"};

// Builds a complete application state around the doubles. Members are destroyed in reverse order,
// so record, declared first, outlives the state and the backend that refers to it. The command
// handler captures this, so a Fixture must stay where it was built and not be copied or moved.
struct Fixture {
    Record record;
    std::shared_ptr<detail::AppState> state = std::make_shared<detail::AppState>();
    int greet_calls = 0;
    decltype(CommandCall::headers) greet_headers; // of the last greet call
    std::shared_ptr<bridge::Bridge> bridge;

    // With false no service is registered, while the permission set stays the same. That separates
    // "granted but not registered" from "registered but not granted".
    explicit Fixture(bool with_services = true) {
        state->definition.identifier = "com.ondrik.tevlora";
        state->definition.identity.name = "Tevlora";
        state->definition.identity.version = Version{0, 1, 3, {}, {}};
        state->definition.permissions = main_window_set();
        state->backend = std::make_unique<RecordingBackend>(record);
        // Runs the work inline instead of on another thread. The greet counter needs no lock, and
        // the reply is there when dispatch returns.
        state->executor = [](std::function<void()> work) { work(); };
        // An empty optional means the handler does not know the name, which the bridge turns into
        // "Command ... not found". Only "greet" is known and counted, so greet_calls staying at 0
        // shows that no admitted call got as far as the handler.
        state->command_handler = [this](const CommandCall& call) -> std::optional<CommandReply> {
            if (call.name != "greet") return std::nullopt;
            ++greet_calls;
            greet_headers = call.headers;
            return json("hello");
        };
        if (with_services) {
            // The services are put into the state first and set up afterwards, each through a
            // handle to that same state.
            state->services = {std::make_shared<Opener>(OpenerOptions{.handle_link_clicks = true}),
                               std::make_shared<Dialogs>()};
            AppHandle handle(state);
            for (const auto& service : state->services)
                service->setup(handle);
        }
        // The bridge shares the state and does not freeze the permissions at this point: tests add
        // grants to state->definition after construction and expect the next call to honour them.
        bridge = std::make_shared<bridge::Bridge>(state);
    }

    CommandReply call(const Caller& caller, std::string name,
                      CommandPayload args = json::object()) {
        // The callback writes to this local by reference, which is sound only because the executor
        // and the backend answer before dispatch returns. A later reply would write to a dead
        // variable.
        std::optional<CommandReply> answer;
        bridge->dispatch({{std::move(name), std::move(args), {}}, caller},
                         [&](CommandReply reply) { answer = std::move(reply); });
        EXPECT_TRUE(answer.has_value()) << "no reply";
        // A missing reply becomes an ordinary failure, so the test goes on and reports it instead
        // of reading an empty optional.
        return answer.value_or(fail(ErrorKind::system, "no reply"));
    }
};

std::string error_of(const CommandReply& reply) {
    // A success is turned into text that no expected error matches, so a comparison fails and
    // still prints what the call returned.
    return reply ? "(success " + reply->dump() + ")" : reply.error().message;
}

TEST(Bridge, LocalPagesInMainCallGrantedOperationsAndCommands) {
    Fixture f;
    EXPECT_EQ(f.call(local_main, "plugin:app|version"), json("0.1.3"));
    EXPECT_EQ(f.call(local_main, "plugin:app|name"), json("Tevlora"));
    EXPECT_EQ(f.call(local_main, "plugin:window|title"), json("Tevlora"));
    // A default json is null, which is the reply of an operation that has nothing to return.
    EXPECT_EQ(f.call(local_main, "plugin:window|internal_toggle_maximize"), json());
    EXPECT_EQ(f.call(local_main, "greet", json{{"name", "Ada"}}), json("hello"));
    // Only title and the toggle touch a window. Version and name come from the definition and
    // greet from the handler, so exactly two entries are expected, in the order of the calls.
    EXPECT_EQ(f.record.window_calls,
              (std::vector<std::string>{"main state", "main toggle maximized"}));
}

// The page protocol's reply shapes are the core's; the platform gives typed values only.
TEST(Bridge, WindowOperationsShapeThePlatformsAnswers) {
    Fixture f;
    struct Case {
        std::string name;
        json args;
        CommandReply reply;
    };
    // The expected JSON for the fake's primary monitor. The typed rectangles have to come out as
    // nested position and size objects with camelCase keys such as workArea.
    const json screen = {
        {"name", "screen"},
        {"position", {{"x", 0}, {"y", 0}}},
        {"size", {{"width", 3840}, {"height", 2160}}},
        {"workArea",
         {{"position", {{"x", 0}, {"y", 64}}}, {"size", {{"width", 3840}, {"height", 2096}}}}},
        {"scaleFactor", 2}};
    const Case cases[] = {
        {"plugin:window|scale_factor", json::object(), json(2)},
        {"plugin:window|inner_size", json::object(), json{{"width", 1600}, {"height", 1200}}},
        {"plugin:window|outer_size", json::object(), json{{"width", 1600}, {"height", 1260}}},
        {"plugin:window|inner_position", json::object(), json{{"x", 0}, {"y", 0}}},
        {"plugin:window|primary_monitor", json::object(), screen},
        {"plugin:window|current_monitor", json::object(), json()},
        {"plugin:window|available_monitors", json::object(), json::array()},
        {"plugin:window|monitor_from_point", json{{"x", 10}},
         fail(ErrorKind::invalid_input, "monitor_from_point takes numbers x and y")},
        {"plugin:window|cursor_position", json::object(),
         fail(ErrorKind::unavailable, "there is no pointer")},
        {"plugin:window|is_maximized", json::object(), json(false)},
        {"plugin:window|theme", json::object(), json("light")},
        {"plugin:window|activity_name", json::object(), json()},
        {"plugin:window|title", json{{"label", "other"}}, json("Tevlora")},
        {"plugin:window|title", json{{"label", "nowhere"}},
         fail(ErrorKind::not_found, "there is no window labelled \"nowhere\"")},
        {"plugin:webview|webview_size", json::object(), json{{"width", 1600}, {"height", 1200}}},
    };
    // All cases come from a caller in "main". Without a label argument the call concerns the
    // caller's own window, and {"label": "other"} reaches another one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args.dump());
        auto reply = f.call(local_main, c.name, c.args);
        // Success or failure is compared first, so a mismatch is reported with the actual error.
        // The values are compared only when both sides agree. On failure the whole Error is
        // compared, so a wrong kind is caught even when the text is right.
        EXPECT_EQ(reply.has_value(), c.reply.has_value()) << error_of(reply);
        if (reply && c.reply) {
            EXPECT_EQ(*reply, *c.reply);
        } else if (!reply && !c.reply) {
            EXPECT_EQ(reply.error(), c.reply.error());
        }
    }
}

// What the display cannot do at all fails with its reason instead of a wrong answer (Wayland
// answers positions relative to the window itself), and only where the display lacks it.
TEST(Bridge, WindowOperationsTheDisplayCannotDoFailWithItsReason) {
    Fixture f;
    // These operations are not among the default grants. Without the added ones each call would
    // stop at "not allowed by ACL" and never get to the question of what the display can do.
    for (const char* operation :
         {"set_position", "center", "set_always_on_top", "set_always_on_bottom", "set_size"})
        f.state->definition.permissions.permitted[{"window", operation}].push_back(
            {OriginKind::local_pages(), {"main"}, {}, std::nullopt});
    // An empty expected text stands for success. The other texts show the order of the checks: a
    // capability that is lacking is reported before the platform's general lack of support for the
    // operation.
    struct Case {
        std::string name;
        std::string on_x11;  // with every capability
        std::string lacking; // with none
    };
    const Case cases[] = {
        {"plugin:window|inner_position", "", "no places"},
        {"plugin:window|outer_position", "", "no places"},
        {"plugin:window|cursor_position", "there is no pointer", "no pointer places"},
        {"plugin:window|set_position",
         "plugin:window|set_position is not supported on this platform",
         "plugin:window|set_position cannot work here: no places"},
        {"plugin:window|center", "plugin:window|center is not supported on this platform",
         "plugin:window|center cannot work here: no places"},
        {"plugin:window|set_always_on_top",
         "plugin:window|set_always_on_top is not supported on this platform",
         "plugin:window|set_always_on_top cannot work here: no stacking"},
        {"plugin:window|set_always_on_bottom",
         "plugin:window|set_always_on_bottom is not supported on this platform",
         "plugin:window|set_always_on_bottom cannot work here: no stacking"},
        // Not a matter of the display: the same answer either way.
        {"plugin:window|set_size", "plugin:window|set_size is not supported on this platform",
         "plugin:window|set_size is not supported on this platform"},
    };
    // The capable round must come first, because lacking is filled in the second and not cleared
    // again. The size check after the loop relies on that and runs with every capability still
    // missing.
    for (bool lacking : {false, true}) {
        if (lacking)
            f.record.lacking = {WindowCapability::position, WindowCapability::pointer_position,
                                WindowCapability::stacking};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (lacking ? " lacking" : " capable"));
            auto reply = f.call(local_main, c.name);
            const std::string& expected = lacking ? c.lacking : c.on_x11;
            if (expected.empty())
                EXPECT_TRUE(reply.has_value()) << error_of(reply);
            else
                EXPECT_EQ(error_of(reply), expected);
        }
    }
    // Reading the size or the monitors needs no place and still works.
    EXPECT_EQ(f.call(local_main, "plugin:window|inner_size"),
              json({{"width", 1600}, {"height", 1200}}));
}

// The services' declarations make both the catalogue and the operation table: every operation
// declared as carried out has a handler, and the table holds nothing else.
TEST(Bridge, EveryOperationCarriedOutHasAHandler) {
    auto table = bridge::built_in_operations();
    // Both sides are gathered as sets and compared in each direction, so a missing handler and an
    // undeclared one are reported separately and by name.
    std::set<OperationKey> expected;
    for (const auto& service : catalogue())
        for (const auto& operation : service.operations)
            if (service.carries_out(operation)) expected.insert({service.name, operation});
    std::set<OperationKey> carried;
    for (const auto& [key, operation] : table) {
        carried.insert(key);
        // A key alone is not enough: the entry must also hold something callable, since an empty
        // handler would otherwise pass as present.
        EXPECT_TRUE(operation) << full_operation_name(key);
    }
    for (const auto& key : expected)
        EXPECT_TRUE(carried.contains(key)) << full_operation_name(key) << " has no handler";
    for (const auto& key : carried)
        EXPECT_TRUE(expected.contains(key)) << full_operation_name(key) << " is not declared";
    // A few operations are pinned by name, because the two loops above would still pass if a
    // declaration and its handler disappeared together.
    EXPECT_TRUE(find_service("menu")->carries_out("new"));
    EXPECT_TRUE(find_service("tray")->carries_out("set_menu"));
    EXPECT_TRUE(find_service("dialog")->carries_out("message"));
    EXPECT_FALSE(find_service("dialog")->carries_out("confirm"));
    EXPECT_FALSE(find_service("window")->carries_out("set_title"));
    // A name the service does not declare gives false and is not an error, so carries_out can be
    // asked about arbitrary text.
    EXPECT_FALSE(find_service("window")->carries_out("no_such_operation"));
}

TEST(Bridge, RefusesWithTheExactTextsAndCarriesNothingOut) {
    Fixture f;
    struct Case {
        // A reference is enough here, since the callers are constants at namespace scope and
        // outlive the table.
        const Caller& caller;
        std::string name;
        std::string error;
    };
    // The table fixes which answer wins. An undeclared plugin operation is "not found" even for a
    // remote page. For application commands a remote page gets the same refusal for "greet" and
    // for "nosuch", so the reply does not tell it which exist, while a local page is told that
    // "nosuch" was not found.
    const Case cases[] = {
        {remote_main, "plugin:app|version", "Command plugin:app|version not allowed by ACL"},
        {opaque_main, "plugin:app|version", "Command plugin:app|version not allowed by ACL"},
        {local_other, "plugin:app|version", "Command plugin:app|version not allowed by ACL"},
        {remote_main, "greet", "Command greet not allowed by ACL"},
        {remote_main, "nosuch", "Command nosuch not allowed by ACL"},
        {local_main, "nosuch", "Command nosuch not found"},
        {local_main, "plugin:nosuch|x", "Command plugin:nosuch|x not found"},
        {local_main, "plugin:window|nosuch", "Command plugin:window|nosuch not found"},
        {local_main, "plugin:window", "Command plugin:window not found"},
        {remote_main, "plugin:window|nosuch", "Command plugin:window|nosuch not found"},
        {local_main, "plugin:window|set_title",
         "Command plugin:window|set_title not allowed by ACL"},
        {local_main, "plugin:window|close", "Command plugin:window|close not allowed by ACL"},
        {local_main, "plugin:webview|create_webview",
         "Command plugin:webview|create_webview not allowed by ACL"},
        {local_main, "plugin:app|app_hide", "Command plugin:app|app_hide not allowed by ACL"},
        {local_main, "plugin:dialog|message", "Command plugin:dialog|message not allowed by ACL"},
        {local_main, "plugin:dialog|confirm", "Command plugin:dialog|confirm not allowed by ACL"},
        {local_main, "plugin:dialog|ask", "Command plugin:dialog|ask not allowed by ACL"},
        {local_main, "plugin:dialog|open", "Command plugin:dialog|open not allowed by ACL"},
        {local_main, "plugin:dialog|save", "Command plugin:dialog|save not allowed by ACL"},
        {remote_main, "plugin:opener|open_url",
         "Command plugin:opener|open_url not allowed by ACL"},
        {remote_main, "plugin:window|internal_toggle_maximize",
         "Command plugin:window|internal_toggle_maximize not allowed by ACL"},
    };
    // Every call carries a URL, a message and a title, so no refusal can be explained by missing
    // arguments, and an operation let through by mistake would have what it needs to leave a
    // trace.
    for (const auto& c : cases)
        EXPECT_EQ(
            error_of(f.call(c.caller, c.name,
                            json{{"url", "https://x.example/"}, {"message", "m"}, {"title", "t"}})),
            c.error)
            << c.name << " from " << c.caller.origin << " in " << c.caller.window;
    // The right error text alone would not show that nothing happened. These four checks cover the
    // command handler, the opener, the dialogs and the window calls.
    EXPECT_EQ(f.greet_calls, 0);
    EXPECT_TRUE(f.record.opened.empty());
    EXPECT_TRUE(f.record.messages.empty());
    EXPECT_TRUE(f.record.window_calls.empty());
}

TEST(Bridge, ApplicationCommandsFromLocalPagesNeedNoGrant) {
    Fixture f;
    // "other" appears in no grant, yet the call succeeds: for application commands it is enough
    // that the page is local. The same caller is refused plugin:app|version.
    EXPECT_EQ(f.call(local_other, "greet", json{{"name", "Ada"}}), json("hello"));
    EXPECT_EQ(f.greet_calls, 1);
}

TEST(Bridge, OpensOnlyUrlsInTheOpenerScope) {
    Fixture f;
    EXPECT_EQ(
        f.call(local_main, "plugin:opener|open_url", json{{"url", "https://tevlora.example/"}}),
        json());
    EXPECT_EQ(
        f.call(local_main, "plugin:opener|open_url", json{{"url", "mailto:shop@tevlora.example"}}),
        json());
    // One file, one script and one FTP address, all refused by scope although the operation itself
    // is granted. The refusal names the URL and not the command, which sets it apart from the ACL
    // text.
    for (std::string url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.example/"})
        EXPECT_EQ(error_of(f.call(local_main, "plugin:opener|open_url", json{{"url", url}})),
                  "Not allowed to open URL " + url);
    // Just the two admitted URLs arrive, in order. The refused ones are stopped before the backend
    // is asked.
    EXPECT_EQ(f.record.opened, (std::vector<std::string>{"https://tevlora.example/",
                                                         "mailto:shop@tevlora.example"}));
}

// The page's promise waits for the desktop's outcome: a handler that did not start, or did not
// answer in time, rejects it with the desktop's reason.
TEST(Bridge, OpeningAUrlAnswersWithTheDesktopsLaterOutcome) {
    Fixture f;
    // The backend's open_url still returns success here. Only its callback carries the failure, so
    // a bridge that answered from the return value would wrongly report success.
    f.record.late_open_failure = "the handler of https://tevlora.example/ did not answer";
    EXPECT_EQ(error_of(f.call(local_main, "plugin:opener|open_url",
                              json{{"url", "https://tevlora.example/"}})),
              "the handler of https://tevlora.example/ did not answer");
    f.record.late_open_failure.reset();
    EXPECT_EQ(
        f.call(local_main, "plugin:opener|open_url", json{{"url", "https://tevlora.example/"}}),
        json());
    // Both attempts are listed, the failed one included, because the failure came after the URL
    // had been handed over.
    EXPECT_EQ(f.record.opened,
              (std::vector<std::string>{"https://tevlora.example/", "https://tevlora.example/"}));
}

TEST(Bridge, ServicesThatAreNotRegisteredAreNotFound) {
    // The grants for the opener are still in the set, so the expected "not found" shows that
    // registration is looked at before permission.
    Fixture f(false);
    EXPECT_EQ(error_of(f.call(local_main, "plugin:opener|open_url", json{{"url", "https://x/"}})),
              "Command plugin:opener|open_url not found");
    EXPECT_EQ(error_of(f.call(local_main, "plugin:dialog|message", json{{"message", "m"}})),
              "Command plugin:dialog|message not found");
    // The app operations belong to the core and work without any registered service.
    EXPECT_EQ(f.call(local_main, "plugin:app|version"), json("0.1.3"));
}

TEST(Bridge, EveryGrantedOperationIsCarriedOut) {
    Fixture f;
    for (const auto& service : catalogue()) {
        for (const auto& operation : service.default_operations) {
            std::string name = full_operation_name({service.name, operation});
            // Only the dialog was left out of the grants, so it is the one service whose default
            // operations are expected to be refused.
            bool expected = service.name != "dialog";
            // True means the call would pass the check and has a handler, not that it would
            // succeed: plugin:tray|new is granted here and still fails when it is called below.
            EXPECT_EQ(f.bridge->would_carry_out(name, local_main), expected) << name;
            EXPECT_FALSE(f.bridge->would_carry_out(name, remote_main)) << name;
        }
    }
    EXPECT_EQ(error_of(f.call(remote_main, "plugin:menu|new", json{{"kind", "menu"}})),
              "Command plugin:menu|new not allowed by ACL");
    // A platform without a tray says so.
    EXPECT_EQ(error_of(f.call(local_main, "plugin:tray|new")), "this platform has no tray icons");
}

TEST(Bridge, AnswersWhetherACallWouldBeCarriedOut) {
    Fixture f;
    auto permits = [&](const Caller& caller, std::string cmd) {
        // The question goes through the normal dispatch like any call, so the test covers the
        // answer as a page would receive it.
        return f.call(caller, "weft:permits", json{{"cmd", cmd}});
    };
    EXPECT_EQ(permits(local_main, "plugin:app|version"), json(true));
    EXPECT_EQ(permits(local_main, "plugin:dialog|message"), json(false));
    EXPECT_EQ(permits(local_main, "plugin:dialog|confirm"), json(false));
    EXPECT_EQ(permits(remote_main, "plugin:app|version"), json(false));
    EXPECT_EQ(permits(remote_main, "greet"), json(false));
    // The reply depends on the page's origin as well as its window: "other" may use greet, while a
    // remote page in "main" may not.
    EXPECT_EQ(permits(local_other, "greet"), json(true));
    // The question itself is open to every page, so asking whether it may be asked says so.
    EXPECT_EQ(permits(remote_main, "weft:permits"), json(true));
    EXPECT_EQ(permits(local_main, "weft:permits"), json(true));
}

// A name is resolved and checked once, before anything of the call's arguments: an admitted
// call is carried out with whatever arguments come with it, a refused one never gets that far.
TEST(Bridge, AdmitsACallOnceAndCarriesItOutWithItsArguments) {
    Fixture f;
    auto refused = f.bridge->admit("greet", remote_main);
    ASSERT_FALSE(refused);
    // The whole Error is compared, kind included. Refused and unknown are different kinds,
    // not_allowed here and not_found below.
    EXPECT_EQ(refused.error(), (Error{ErrorKind::not_allowed, "Command greet not allowed by ACL"}));
    auto unknown = f.bridge->admit("plugin:app|nope", local_main);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), (Error{ErrorKind::not_found, "Command plugin:app|nope not found"}));

    auto admitted = f.bridge->admit("greet", local_main);
    ASSERT_TRUE(admitted) << admitted.error().message;
    EXPECT_FALSE(admitted->arguments_in_address());
    EXPECT_EQ(f.greet_calls, 0); // nothing is asked of the command handler by the check
    std::optional<CommandReply> reply;
    // The admitted call is the result of the check, and the name, arguments and headers are
    // supplied only now. Whoever holds an admitted call can therefore fetch the body in between,
    // as the transport does.
    f.bridge->carry_out(*admitted, {"greet", json{{"name", "Ada"}}, {}},
                        [&](CommandReply r) { reply = std::move(r); });
    EXPECT_EQ(reply, CommandReply(json("hello")));
    EXPECT_EQ(f.greet_calls, 1);

    // An operation that the set grants but this platform does not carry out passes the check and
    // then says so.
    f.state->definition.permissions.permitted[{"dialog", "confirm"}].push_back(
        {OriginKind::local_pages(), {"main"}, {}, std::nullopt});
    auto confirm = f.bridge->admit("plugin:dialog|confirm", local_main);
    ASSERT_TRUE(confirm) << confirm.error().message;
    f.bridge->carry_out(*confirm, {"plugin:dialog|confirm", json{{"message", "m"}}, {}},
                        [&](CommandReply r) { reply = std::move(r); });
    EXPECT_EQ(error_of(*reply), "plugin:dialog|confirm is not supported on this platform");
    // Being admitted is less than being carried out. would_carry_out also requires a handler, so
    // it says false for the very operation that admit has just let through.
    EXPECT_FALSE(f.bridge->would_carry_out("plugin:dialog|confirm", local_main));

    // The bridge's own question is open to every caller and takes its arguments from the address.
    auto question = f.bridge->admit("weft:permits", remote_main);
    ASSERT_TRUE(question);
    // This flag lets the transport answer the question from the URL alone, without a body or a
    // stated body length.
    EXPECT_TRUE(question->arguments_in_address());
}

TEST(Bridge, EventsReachTheListeningWebViews) {
    Fixture f;
    // The page chooses the handler number, 41, and gets back a separate id for the registration.
    // The script is addressed with the first, while unlisten needs the second.
    auto id =
        f.call(local_main, "plugin:event|listen", json{{"event", "order-saved"}, {"handler", 41}});
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_TRUE(f.call(local_main, "plugin:event|emit",
                       json{{"event", "order-saved"}, {"payload", {{"id", 7}}}}));
    // One listener, so one script, sent to the web view that listened. The handler number and the
    // payload are looked for as fragments, so the rest of the script's text may change.
    ASSERT_EQ(f.record.scripts.size(), 1u);
    EXPECT_EQ(f.record.scripts[0].first, "main");
    EXPECT_NE(f.record.scripts[0].second.find("deliver(41,"), std::string::npos);
    EXPECT_NE(f.record.scripts[0].second.find("\"payload\":{\"id\":7}"), std::string::npos);

    ASSERT_TRUE(f.call(local_main, "plugin:event|emit_to",
                       json{{"target", "other"}, {"event", "order-saved"}}));
    EXPECT_EQ(f.record.scripts.size(), 1u); // no listener in "other"
    // Takes the event's name as well as the id. The emit that follows must succeed and add no
    // script, because an event without listeners is not an error.
    ASSERT_TRUE(f.call(local_main, "plugin:event|unlisten",
                       json{{"event", "order-saved"}, {"eventId", *id}}));
    ASSERT_TRUE(f.call(local_main, "plugin:event|emit", json{{"event", "order-saved"}}));
    EXPECT_EQ(f.record.scripts.size(), 1u);
    EXPECT_EQ(
        error_of(f.call(local_main, "plugin:event|emit", json{{"event", "a b"}})),
        "invalid event name \"a b\": only letters, digits, '-', '/', ':' and '_' are allowed");
}

TEST(Bridge, ImagesAreHeldAsResourcesUntilReleased) {
    Fixture f;
    // A 2 x 1 image needs 2 x 1 x 4 = 8 bytes, which is what is sent. The reply is a resource id,
    // and the later calls pass it as rid.
    auto rid = f.call(local_main, "plugin:image|new",
                      json{{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
    ASSERT_TRUE(rid) << rid.error().message;
    EXPECT_EQ(f.call(local_main, "plugin:image|size", json{{"rid", *rid}}),
              (json{{"width", 2}, {"height", 1}}));
    EXPECT_EQ(f.call(local_main, "plugin:image|rgba", json{{"rid", *rid}}),
              json({1, 2, 3, 4, 5, 6, 7, 8}));
    // The payload here is raw bytes and not JSON. Four bytes are what the fake decoder accepts.
    auto decoded =
        f.call(local_main, "plugin:image|from_bytes", std::vector<std::uint8_t>{9, 9, 9, 9});
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(f.call(local_main, "plugin:resources|close", json{{"rid", *rid}}), json());
    // Closing releases the image, so the same id is now refused by number instead of giving old
    // data.
    EXPECT_EQ(error_of(f.call(local_main, "plugin:image|size", json{{"rid", *rid}})),
              "resource id " + rid->dump() + " is invalid");
    // Three bytes where 1 x 1 x 4 = 4 are needed: the length must match the stated size exactly.
    // The next case has the right count but holds 300, which does not fit in a byte, so it fails
    // on the value instead.
    EXPECT_EQ(error_of(f.call(local_main, "plugin:image|new",
                              json{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}})),
              "the RGBA data holds 3 bytes, not width x height x 4");
    EXPECT_EQ(error_of(f.call(local_main, "plugin:image|new",
                              json{{"rgba", {1, 2, 300, 4}}, {"width", 1}, {"height", 1}})),
              "invalid args `rgba` for command `plugin:image|new`: invalid type: integer `300`, "
              "expected a sequence of bytes");
}

TEST(Bridge, PathOperations) {
    Fixture f;
    struct Case {
        std::string operation;
        json args;
        json result;
    };
    // The less obvious rows: basename ignores a trailing slash, extname leaves out the dot, and
    // join resolves "..", so /srv + orders + ../invoices + a.pdf gives /srv/invoices/a.pdf. In
    // normalize, "x/.." cancels out but the slash before it stays, giving /srv/orders/.
    const Case cases[] = {
        {"basename", {{"path", "/srv/orders/2024.csv"}}, "2024.csv"},
        {"basename", {{"path", "/srv/orders/2024.csv"}, {"ext", ".csv"}}, "2024"},
        {"basename", {{"path", "/srv/orders/"}}, "orders"},
        {"dirname", {{"path", "/srv/orders/2024.csv"}}, "/srv/orders"},
        {"extname", {{"path", "/srv/orders/2024.csv"}}, "csv"},
        {"is_absolute", {{"path", "/srv"}}, true},
        {"is_absolute", {{"path", "srv"}}, false},
        {"join", {{"paths", {"/srv", "orders", "../invoices", "a.pdf"}}}, "/srv/invoices/a.pdf"},
        {"normalize", {{"path", "/srv/./orders//x/.."}}, "/srv/orders/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.call(local_main, "plugin:path|" + c.operation, c.args), c.result)
            << c.operation << " " << c.args.dump();
    EXPECT_EQ(error_of(f.call(local_main, "plugin:path|extname", json{{"path", "/srv/orders"}})),
              "the path has no extension: /srv/orders");
    // One wrong element spoils the whole list. The message names the argument, the command and the
    // offending value.
    EXPECT_EQ(error_of(f.call(local_main, "plugin:path|join", json{{"paths", {"/srv", 3}}})),
              "invalid args `paths` for command `plugin:path|join`: invalid type: integer `3`, "
              "expected a sequence of strings");
}

} // namespace
} // namespace weft

namespace weft {
namespace {

// A transport request as the engine hands it over, counting how often its body is asked for.
struct SentRequest {
    // The defaults describe a POST from "main" with an empty body. They are public fields, so a
    // test can change the request between two sends.
    std::string method = "POST";
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string window = "main";
    // Holds either the bytes or an error, so a test can also play an engine that fails to deliver
    // the body.
    BodyBytes body = std::vector<std::uint8_t>{};
    // Adds up over all sends of the same object and is not reset. asked_limit holds only the last
    // value.
    int body_reads = 0;
    std::size_t asked_limit = 0;

    BridgeAnswer send(Fixture& f) {
        BridgeRequest request{method, uri, headers, window, nullptr};
        // The reader captures this, so the SentRequest must live until the answer arrives. It
        // answers at once, which is why send can return the result directly.
        request.read_body = [this](std::size_t limit, std::function<void(BodyBytes)> done) {
            ++body_reads;
            asked_limit = limit;
            done(body);
        };
        std::optional<BridgeAnswer> answer;
        bridge::answer_transport_request(f.bridge, std::move(request),
                                         [&](BridgeAnswer a) { answer = std::move(a); });
        EXPECT_TRUE(answer) << "no answer";
        // Without an answer the check above has already failed the test. The default value merely
        // lets the remaining checks run.
        return answer.value_or(BridgeAnswer{});
    }
};

std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Transport, RefusesBeforeReadingTheBody) {
    Fixture f;
    struct Case {
        std::string method, uri, origin;
        unsigned status;
        std::string text;
    };
    // In these addresses %3A is ':' and %7C is '|', so plugin%3Aapp%7Cnope names plugin:app|nope.
    // The OPTIONS row is answered with 204 even for a remote origin, since a preflight asks about
    // the request and does not make the call.
    const Case cases[] = {
        {"POST", "ipc://localhost/greet", "http://127.0.0.1:47680", 400,
         "Command greet not allowed by ACL"},
        {"POST", "ipc://localhost/plugin%3Aopener%7Copen_url", "null", 400,
         "Command plugin:opener|open_url not allowed by ACL"},
        {"POST", "ipc://localhost/plugin%3Aapp%7Cnope", "weft://localhost", 400,
         "Command plugin:app|nope not found"},
        {"POST", "ipc://localhost/", "weft://localhost", 404, "no command named"},
        {"PUT", "ipc://localhost/greet", "weft://localhost", 405,
         "the bridge takes POST requests only"},
        {"OPTIONS", "ipc://localhost/greet", "http://127.0.0.1:47680", 204, ""},
        // A local page's request that does not state its body's length, as a Blob would be sent.
        {"POST", "ipc://localhost/greet", "weft://localhost", 411,
         "the bridge reads a call's arguments only as its page script sends them, with their "
         "length in Weft-Body-Length"},
    };
    for (const auto& c : cases) {
        SentRequest request{c.method, c.uri, {{"Origin", c.origin}, {"Content-Type", "text/x"}}};
        // Only the callers that are not local state a body length. The local rows for an unknown
        // name, an empty name and PUT still get their own errors, which shows that method, name
        // and permission are checked before the length is missed with a 411.
        if (c.origin != "weft://localhost") request.headers.emplace_back("Weft-Body-Length", "4");
        auto answer = request.send(f);
        EXPECT_EQ(answer.status, c.status) << c.uri;
        EXPECT_EQ(answer.body, c.text) << c.uri;
        // The central check of this test: whatever the reason for the answer, the engine was never
        // asked for the body.
        EXPECT_EQ(request.body_reads, 0) << c.uri;
        // Each caller may read its own answer, and no answer is cached.
        EXPECT_EQ(answer.headers.front(),
                  (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", c.origin}));
        // Reads the first and the last header, so the order in which the answer's headers are
        // written matters to this test.
        EXPECT_EQ(answer.headers.back(),
                  (std::pair<std::string, std::string>{"Cache-Control", "no-store"}));
    }
    EXPECT_EQ(f.greet_calls, 0);
}

TEST(Transport, RefusesHeadsOverTheLimitsBeforeReadingTheBody) {
    Fixture f;
    // 16 MiB is 16 x 1024 x 1024 = 16777216 bytes, so the stated length is a single byte over. The
    // stated number alone is enough for the refusal, as no body of that size exists here.
    SentRequest too_long{"POST",
                         "ipc://localhost/greet",
                         {{"Origin", "weft://localhost"}, {"Weft-Body-Length", "16777217"}}};
    auto answer = too_long.send(f);
    EXPECT_EQ((std::pair{answer.status, answer.body}),
              (std::pair{413u, std::string("the call's arguments exceed the bridge's limit of "
                                           "16 MiB")}));
    EXPECT_EQ(too_long.body_reads, 0);

    SentRequest many{"POST",
                     "ipc://localhost/greet",
                     {{"Origin", "weft://localhost"}, {"Weft-Body-Length", "0"}}};
    // With Origin and Weft-Body-Length already there, this makes 102 headers, over the limit of
    // 100. They are tiny, so it is the count and not the 64 KiB that is exceeded.
    for (int i = 0; i < 100; ++i)
        many.headers.emplace_back("h" + std::to_string(i), "v");
    answer = many.send(f);
    EXPECT_EQ((std::pair{answer.status, answer.body}),
              (std::pair{431u, std::string("the call's headers exceed the bridge's limit of 100 "
                                           "headers and 64 KiB")}));
    EXPECT_EQ(many.body_reads, 0);
    EXPECT_EQ(f.greet_calls, 0);
}

TEST(Transport, ReadsTheBodyOfACallThatWillBeCarriedOut) {
    Fixture f;
    // The body {"name":"Ada"} is 14 bytes long, as stated.
    SentRequest request{"POST",
                        "ipc://localhost/greet",
                        {{"Origin", "weft://localhost"}, {"Weft-Body-Length", "14"}}};
    request.body = text_bytes(R"({"name":"Ada"})");
    auto answer = request.send(f);
    // The reply is JSON text, so the string keeps its quotation marks.
    EXPECT_EQ((std::pair{answer.status, answer.body}), (std::pair{200u, std::string("\"hello\"")}));
    EXPECT_EQ(answer.content_type, "application/json");
    // Read exactly once, with the stated length as the limit handed to the engine and not the
    // general 16 MiB.
    EXPECT_EQ((std::pair{request.body_reads, request.asked_limit}),
              (std::pair{1, std::size_t(14)}));
    EXPECT_EQ(f.greet_calls, 1);

    // A body the engine could not hand over is a clear refusal, and nothing is called.
    request.body = fail(ErrorKind::system, "the stream broke");
    // The same request is sent again with the body swapped for a failure. The call was admitted,
    // so the reason from the engine is passed on, and greet_calls stays at 1.
    answer = request.send(f);
    EXPECT_EQ((std::pair{answer.status, answer.body}),
              (std::pair{400u, std::string("the call's arguments could not be read: the stream "
                                           "broke")}));
    EXPECT_EQ(f.greet_calls, 1);

    // An empty body is not asked for.
    SentRequest empty{"POST",
                      "ipc://localhost/plugin%3Aapp%7Cversion",
                      {{"Origin", "weft://localhost"}, {"Weft-Body-Length", "0"}}};
    // The length of 0 has to be stated; leaving it out would give a 411. The answer comes without
    // the reader being called.
    EXPECT_EQ(empty.send(f).body, "\"0.1.3\"");
    EXPECT_EQ(empty.body_reads, 0);
}

TEST(Transport, AnswersTheBridgesOwnQuestionFromTheAddress) {
    Fixture f;
    auto ask = [&](std::string uri, std::string origin) {
        // No Weft-Body-Length is sent, which would be a 411 for any ordinary command. Here it is
        // accepted, because the arguments come from the query string.
        SentRequest request{"POST", std::move(uri), {{"Origin", std::move(origin)}}};
        auto answer = request.send(f);
        EXPECT_EQ(request.body_reads, 0);
        return std::pair{answer.status, answer.body};
    };
    const std::string permits = "ipc://localhost/weft%3Apermits";
    EXPECT_EQ(ask(permits + "?cmd=plugin%3Aapp%7Cversion", "weft://localhost"),
              (std::pair{200u, std::string("true")}));
    EXPECT_EQ(ask(permits + "?cmd=plugin%3Aapp%7Cversion", "http://127.0.0.1:47680"),
              (std::pair{200u, std::string("false")}));
    // A remote page is not refused for asking. It only learns that cmd is missing, just as a local
    // page would.
    EXPECT_EQ(ask(permits, "http://127.0.0.1:47680"),
              (std::pair{400u, std::string("command weft:permits missing required key cmd")}));
}

// A call as Weft's web-process extension sends it: the frame's origin, the percent-encoded
// name, the header fields the page script set, the body.
struct ChannelCall {
    std::string origin = "weft://localhost";
    std::string address = "greet";
    // A flat list in which names and values alternate, so it must hold an even number of entries.
    std::vector<std::string> fields = {"content-type", "application/json"};
    std::string body = R"({"name":"Ada"})";
    // Adds a length that matches the body. Tests that state a wrong length, or none, turn this off
    // so that the field does not appear twice.
    bool state_length = true;

    std::vector<std::uint8_t> encoded() const {
        std::vector<std::string> all = fields;
        if (state_length) all.insert(all.end(), {"weft-body-length", std::to_string(body.size())});
        // The views point into all, so they are made only after the length has been added: growing
        // the vector later could move its strings and leave the views dangling.
        std::vector<std::string_view> views(all.begin(), all.end());
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()),
                                            body.size());
        // Encoding is expected to work even for an empty origin or address. Such messages can be
        // built, and it is the receiving side that has to refuse them.
        return bridge::encode_call_message(origin, address, views, bytes).value();
    }
};

std::pair<unsigned, std::string> send_message(Fixture& f, std::vector<std::uint8_t> bytes,
                                              std::string window = "main") {
    // The bytes live under shared ownership and the pointer is handed over with them, so they stay
    // valid for as long as the call keeps it.
    auto held = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    std::optional<BridgeAnswer> answer;
    bridge::answer_channel_call(f.bridge, {*held, held, std::move(window)},
                                [&](BridgeAnswer a) { answer = std::move(a); });
    EXPECT_TRUE(answer) << "no answer";
    // Status 0 is no HTTP status, so a missing answer cannot be mistaken for an expected one.
    return answer ? std::pair{answer->status, answer->body} : std::pair{0u, std::string()};
}

std::pair<unsigned, std::string> send_message(Fixture& f, const ChannelCall& call) {
    return send_message(f, call.encoded());
}

TEST(Channel, AnswersAsTheTransportDoes) {
    Fixture f;
    struct Case {
        ChannelCall call;
        unsigned status;
        std::string text;
    };
    const std::string not_allowed = "Command greet not allowed by ACL";
    // Each row names only what differs from the default, a local greet call that succeeds. A NUL
    // in the decoded name (greet%00) and a broken escape (gr%zzeet) both count as naming no
    // command, so they give 404 and do not run greet.
    const Case cases[] = {
        {{}, 200, "\"hello\""},
        {{.origin = "http://127.0.0.1:47680"}, 400, not_allowed},
        // An opaque origin is no caller's: refused by the check like any other.
        {{.origin = "null"}, 400, not_allowed},
        // The caller is the envelope's origin: an Origin header of the page's changes nothing.
        {{.origin = "http://127.0.0.1:47680",
          .fields = {"origin", "weft://localhost", "weft-headers", "origin"}},
         400,
         not_allowed},
        {{.address = "plugin%3Aapp%7Cversion", .body = ""}, 200, "\"0.1.3\""},
        {{.address = "plugin%3Aapp%7Cnope"}, 400, "Command plugin:app|nope not found"},
        {{.address = "greet%00"}, 404, "no command named"},
        {{.address = "gr%zzeet"}, 404, "no command named"},
        {{.address = "weft%3Apermits", .body = ""},
         400,
         "command weft:permits missing required key cmd"},
        {{.state_length = false},
         411,
         "the bridge reads a call's arguments only as its page script sends them, with their "
         "length in Weft-Body-Length"},
        {{.body = R"({"name":)"}, 400, "the arguments are not valid JSON"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send_message(f, c.call), (std::pair{c.status, c.text}))
            << c.call.origin << " " << c.call.address;
    // Only the first row reaches the command handler. In particular, the row with broken JSON
    // passes the check but is stopped before the handler.
    EXPECT_EQ(f.greet_calls, 1);

    // The page's own headers reach the command as the transport hands them over.
    ChannelCall with_headers;
    // weft-headers lists the names that are the page's own. Only x-order is listed, so the command
    // sees that one and neither content-type nor the bookkeeping fields.
    with_headers.fields = {"x-order", "17",           "weft-headers",
                           "x-order", "content-type", "application/json"};
    EXPECT_EQ(send_message(f, with_headers).first, 200u);
    EXPECT_EQ(f.greet_headers, (decltype(f.greet_headers){{"x-order", "17"}}));
}

TEST(Channel, DecidesBeforeReadingTheContent) {
    Fixture f;
    // A refused caller's content is never read: broken content gets the refusal.
    ChannelCall remote{.origin = "http://127.0.0.1:47680"};
    // One stray byte after a complete message spoils the content but leaves the origin and address
    // in front of it readable. The same damage is used for both callers, so the two replies differ
    // only through the permission check.
    auto broken = remote.encoded();
    broken.push_back(0);
    EXPECT_EQ(send_message(f, broken),
              (std::pair{400u, std::string("Command greet not allowed by ACL")}));
    // An admitted call's broken content is refused, and nothing is called.
    auto admitted_broken = ChannelCall{}.encoded();
    admitted_broken.push_back(0);
    EXPECT_EQ(send_message(f, admitted_broken),
              (std::pair{400u, std::string("the call could not be read")}));
    EXPECT_EQ(f.greet_calls, 0);

    // Over the limits: a stated length over the limit (the extension then sends no body) and
    // too many headers, each with the transport's text.
    ChannelCall too_long{
        .fields = {"weft-body-length", "16777217"}, .body = "", .state_length = false};
    // The length is stated by hand and is one byte over 16 MiB, while the body is empty. The
    // refusal thus comes from the stated number, before the two are compared.
    EXPECT_EQ(send_message(f, too_long),
              (std::pair{413u, std::string("the call's arguments exceed the bridge's limit of "
                                           "16 MiB")}));
    // Starts from the default content-type field, and the length is added on encoding, so 100 more
    // make 102 headers.
    ChannelCall many;
    for (int i = 0; i < 100; ++i)
        many.fields.insert(many.fields.end(), {"h" + std::to_string(i), "v"});
    EXPECT_EQ(send_message(f, many),
              (std::pair{431u, std::string("the call's headers exceed the bridge's limit of 100 "
                                           "headers and 64 KiB")}));
    // Far more headers than the window takes: the same refusal, and the content read keeps
    // only one more header than the window takes, whatever the message's count.
    ChannelCall flood{.fields = {}, .body = "x"};
    for (int i = 0; i < 200000; ++i)
        flood.fields.insert(flood.fields.end(), {"", ""});
    EXPECT_EQ(send_message(f, flood).first, 431u);
    const auto flood_bytes = flood.encoded(); // the envelope and content are views into it
    auto envelope = bridge::decode_call_envelope(flood_bytes);
    ASSERT_TRUE(envelope);
    auto content = bridge::decode_call_content(envelope->rest);
    ASSERT_TRUE(content);
    // One more than the limit is enough to tell that the limit was passed. Comparing the capacity
    // as well shows that no memory was set aside for the 200000 headers claimed.
    EXPECT_EQ(content->headers.size(), bridge::max_call_headers + 1);
    EXPECT_EQ(content->headers.capacity(), bridge::max_call_headers + 1);
    // The body comes through intact, so the surplus headers are stepped over and reading does not
    // stop at the limit.
    EXPECT_EQ(content->body.size(), 1u);
    // A body other than the stated one.
    ChannelCall wrong_length{.fields = {"weft-body-length", "3"}, .state_length = false};
    // The default body has 14 bytes but 3 are stated. The call is refused, not cut down to three
    // bytes.
    EXPECT_EQ(send_message(f, wrong_length),
              (std::pair{400u, std::string("the call's arguments could not be read: the body is "
                                           "longer than it was said to be")}));
    EXPECT_EQ(f.greet_calls, 0);
}

TEST(Channel, RefusesUnreadableMessages) {
    Fixture f;
    // A readable message to cut from: its first ten bytes give a start that is valid but ends too
    // soon.
    const auto good = ChannelCall{}.encoded();
    std::vector<std::vector<std::uint8_t>> unreadable = {
        {},
        {1, 2, 3},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 10),
        // An origin length past the end.
        {0xff, 0xff, 0xff, 0x7f, 'w'},
    };
    // An empty origin, an origin with a NUL byte, an empty address.
    for (const auto& call :
         {ChannelCall{.origin = ""}, ChannelCall{.origin = std::string("a\0b", 3)},
          ChannelCall{.address = ""}})
        unreadable.push_back(call.encoded());
    // All of these get the same general text and no hint of what was wrong, because without a
    // readable origin and address there is no caller or command to check. The byte count is
    // printed to tell the cases apart.
    for (const auto& bytes : unreadable)
        EXPECT_EQ(send_message(f, bytes),
                  (std::pair{400u, std::string("the call could not be read")}))
            << bytes.size();
    EXPECT_EQ(f.greet_calls, 0);
}

} // namespace
} // namespace weft
