#include "core/autofill/suggestion_list.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace weft::autofill {
namespace {

using namespace std::chrono_literals;
using Values = std::vector<std::string>;

const std::string shop = "http://127.0.0.1:47480";
const std::string other = "http://127.0.0.1:47481";

// Records what the list asks of the platform.
struct RecordingSurface : SuggestionSurface {
    bool visible = false;
    Values values;
    std::optional<std::size_t> selected;
    Rect at;
    std::vector<FillField> fills;
    int shows = 0;

    void show(const Values& v, std::optional<std::size_t> s, const Rect& r) override {
        visible = true;
        values = v;
        selected = s;
        at = r;
        ++shows;
    }
    void hide() override { visible = false; }
    void fill(const FillField& f) override { fills.push_back(f); }
    Rect view_box() const override { return Rect{0, 0, 1280, 800}; }
};

FieldReport field(FieldReport::Kind kind, std::uint64_t id, const std::string& value,
                  const std::string& origin = shop, const std::string& name = "customer",
                  bool main = true, FieldFacts facts = {}) {
    if (facts.name.empty()) facts = {name, "text", "", ""};
    // A field the user focused with a click or Tab, or typed into, in plain sight.
    return {kind, id, main, origin, facts, value, Rect{100, 200, 300, 24}, true, 1, false};
}

// A submission the user made with a click, of values the user typed.
FormSubmitted submission(const std::string& origin, std::vector<SubmittedField> fields,
                         bool main = true) {
    for (auto& field : fields)
        field.typed = true;
    return {main, origin, std::move(fields), true, SubmitGesture::click};
}

class SuggestionListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = std::filesystem::temp_directory_path() /
                ("weft-suggestions-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite");
        std::filesystem::remove(file_);
        entries_.emplace(std::move(*FormEntries::open(file_)));
    }
    void TearDown() override {
        entries_.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file_.string() + suffix);
    }

    SuggestionList make(bool remember = true) {
        return SuggestionList(
            surface_, [this] { return &*entries_; }, remember);
    }

    // The user types into field `id` (which shows `value` afterwards) on the shop's page.
    void type(SuggestionList& list, std::uint64_t id, const std::string& value,
              const std::string& origin = shop, bool main = true) {
        now_ += 100ms;
        list.user_typed(now_);
        now_ += 5ms;
        list.report(field(FieldReport::Kind::input, id, value, origin, "customer", main), page_,
                    now_);
    }

    std::filesystem::path file_;
    std::optional<FormEntries> entries_;
    RecordingSurface surface_;
    SuggestionList::Clock::time_point now_ = SuggestionList::Clock::now();
    std::string page_ = shop;
};

TEST_F(SuggestionListTest, RemembersASubmissionAndOffersItWhenTheUserTypes) {
    auto list = make();
    list.report(submission(shop, {{{"customer", "text", "", ""}, "张伟"},
                                  {{"email", "email", "", ""}, "zw@shop.example"}}),
                page_, now_);
    list.report(submission(shop, {{{"customer", "text", "", ""}, "张芳"}}), page_, now_);

    // Focusing shows nothing; typing does, most recent first, under the field.
    list.report(field(FieldReport::Kind::focus, 1, ""), page_, now_);
    EXPECT_FALSE(surface_.visible);
    type(list, 1, "张");
    ASSERT_TRUE(surface_.visible);
    EXPECT_EQ(surface_.values, (Values{"张芳", "张伟"}));
    EXPECT_EQ(surface_.selected, std::nullopt);
    EXPECT_EQ(surface_.at, (Rect{100, 200, 300, 24}));

    // Down, Down, Up, Enter: the first value goes into the focused field of its origin.
    EXPECT_TRUE(list.key(ListKey::down));
    EXPECT_EQ(surface_.selected, 0u);
    EXPECT_TRUE(list.key(ListKey::down));
    EXPECT_EQ(surface_.selected, 1u);
    EXPECT_TRUE(list.key(ListKey::up));
    EXPECT_TRUE(list.key(ListKey::enter));
    EXPECT_FALSE(surface_.visible);
    ASSERT_EQ(surface_.fills.size(), 1u);
    EXPECT_EQ(surface_.fills[0], (FillField{1, shop, "张芳"}));

    // The fill's own change event does not bring the list back.
    now_ += 50ms;
    list.report(field(FieldReport::Kind::input, 1, "张芳"), page_, now_);
    EXPECT_FALSE(surface_.visible);
}

TEST_F(SuggestionListTest, ListKeysAndClicks) {
    auto list = make();
    for (const char* value : {"a1", "a2", "a3"})
        list.report(submission(shop, {{{"customer", "text", "", ""}, value}}), page_, now_);
    list.report(field(FieldReport::Kind::focus, 4, ""), page_, now_);

    // Keys go to the page while no list is shown, except Down, which asks for it.
    EXPECT_FALSE(list.key(ListKey::up));
    EXPECT_FALSE(list.key(ListKey::enter));
    EXPECT_FALSE(list.key(ListKey::escape));
    EXPECT_FALSE(list.key(ListKey::forget));
    EXPECT_TRUE(list.key(ListKey::down));
    EXPECT_EQ(surface_.values, (Values{"a3", "a2", "a1"}));
    EXPECT_TRUE(list.key(ListKey::escape));
    EXPECT_FALSE(surface_.visible);

    // Up from nothing chosen goes to the last; Down wraps to the first.
    type(list, 4, "a");
    EXPECT_TRUE(list.key(ListKey::up));
    EXPECT_EQ(surface_.selected, 2u);
    EXPECT_TRUE(list.key(ListKey::down));
    EXPECT_EQ(surface_.selected, 0u);

    // Shift+Delete forgets the chosen value, here and in the store.
    EXPECT_TRUE(list.key(ListKey::forget));
    EXPECT_EQ(surface_.values, (Values{"a2", "a1"}));
    EXPECT_EQ(surface_.selected, 0u);
    EXPECT_EQ(*entries_->matching(shop, "customer", "", 10), (Values{"a2", "a1"}));

    // Enter with nothing chosen closes the list and goes to the page.
    type(list, 4, "a");
    EXPECT_FALSE(list.key(ListKey::enter));
    EXPECT_FALSE(surface_.visible);

    // A click fills.
    type(list, 4, "a");
    list.choose(1);
    ASSERT_EQ(surface_.fills.size(), 1u);
    EXPECT_EQ(surface_.fills[0], (FillField{4, shop, "a1"}));
    list.choose(0); // the list is gone: nothing more
    EXPECT_EQ(surface_.fills.size(), 1u);

    // Forgetting the last value closes the list.
    type(list, 4, "a1");
    EXPECT_FALSE(surface_.visible); // nothing extends "a1"
    type(list, 4, "a");
    list.key(ListKey::down);
    list.key(ListKey::forget);
    list.key(ListKey::down);
    EXPECT_TRUE(list.key(ListKey::forget));
    EXPECT_FALSE(surface_.visible);
}

TEST_F(SuggestionListTest, NeverRemembersWhatMayNotBeRemembered) {
    auto list = make();
    std::string long_value(201, 'x');
    list.report(submission(shop, {{{"pw", "password", "", ""}, "secret"},
                                  {{"token", "hidden", "", ""}, "abc"},
                                  {{"nick", "text", "off", ""}, "bob"},
                                  {{"card", "text", "cc-number", ""}, "4111111111111111"},
                                  {{"code", "text", "one-time-code", ""}, "123456"},
                                  {{"notes", "text", "", ""}, long_value},
                                  {{"empty", "text", "", ""}, ""}}),
                page_, now_);
    list.report(submission(shop, {{{"customer", "text", "", "off"}, "in an off form"}}), page_,
                now_);
    // A main-frame claim of another origin than the window shows is not believed.
    list.report(submission(other, {{{"customer", "text", "", ""}, "claimed"}}), page_, now_);
    EXPECT_EQ(*entries_->count(), 0u);

    // Private browsing remembers nothing, but the same submission otherwise is kept.
    auto private_list = SuggestionList(
        surface_, [this] { return &*entries_; }, false);
    private_list.report(submission(shop, {{{"customer", "text", "", ""}, "张伟"}}), page_, now_);
    EXPECT_EQ(*entries_->count(), 0u);
    list.report(submission(shop, {{{"customer", "text", "", ""}, "张伟"},
                                  {{"customer", "text", "", ""}, "second of the same name"}}),
                page_, now_);
    EXPECT_EQ(*entries_->matching(shop, "customer", "", 10), (Values{"张伟"}));
}

TEST_F(SuggestionListTest, EachOriginIsOfferedOnlyItsOwnEntries) {
    auto list = make();
    list.report(submission(shop, {{{"customer", "text", "", ""}, "张伟"}}), page_, now_);
    // A frame of another origin inside the page keeps its own entries.
    list.report(submission(other, {{{"customer", "text", "", ""}, "李娜"}}, false), page_, now_);

    type(list, 1, "");
    list.key(ListKey::down);
    EXPECT_EQ(surface_.values, (Values{"张伟"}));
    type(list, 2, "", other, false);
    EXPECT_FALSE(surface_.visible);
    list.key(ListKey::down);
    EXPECT_EQ(surface_.values, (Values{"李娜"}));
    list.key(ListKey::down);
    list.key(ListKey::enter);
    EXPECT_EQ(surface_.fills.back(), (FillField{2, other, "李娜"}));

    // A page of the other origin in the window, or a top document claiming the shop's origin
    // under another address, gets nothing of the shop's.
    page_ = other;
    type(list, 3, "张", shop, true);
    EXPECT_FALSE(surface_.visible);
    EXPECT_FALSE(list.key(ListKey::down));
    type(list, 3, "", other, true);
    list.key(ListKey::down);
    EXPECT_EQ(surface_.values, (Values{"李娜"}));
}

TEST_F(SuggestionListTest, PagesCannotShowTheListOrFillWithoutTheUser) {
    auto list = make();
    list.report(submission(shop, {{{"customer", "text", "", ""}, "张伟"}}), page_, now_);

    // A change without a key press of the user's (a script, a late event) shows nothing.
    list.report(field(FieldReport::Kind::focus, 1, ""), page_, now_);
    list.report(field(FieldReport::Kind::input, 1, "张"), page_, now_);
    EXPECT_FALSE(surface_.visible);
    list.user_typed(now_);
    now_ += typing_window + 1ms;
    list.report(field(FieldReport::Kind::input, 1, "张"), page_, now_);
    EXPECT_FALSE(surface_.visible);

    // The list is for the focused field: when another field takes the focus the list goes,
    // and a fill chosen afterwards goes to no field at all.
    type(list, 1, "张");
    ASSERT_TRUE(surface_.visible);
    list.report(field(FieldReport::Kind::focus, 2, ""), page_, now_);
    EXPECT_FALSE(surface_.visible);
    list.choose(0);
    EXPECT_TRUE(surface_.fills.empty());

    // Leaving the field, another document or another field that takes no part end it too.
    type(list, 1, "张");
    list.report(FieldLeft{1}, page_, now_);
    EXPECT_FALSE(surface_.visible);
    EXPECT_FALSE(list.key(ListKey::down));
    type(list, 1, "张");
    list.page_changed();
    EXPECT_FALSE(surface_.visible);
    EXPECT_FALSE(list.key(ListKey::down));
    type(list, 1, "张");
    list.report(field(FieldReport::Kind::focus, 5, "", shop, "pw", true,
                      FieldFacts{"customer", "password", "", ""}),
                page_, now_);
    EXPECT_FALSE(surface_.visible);
    EXPECT_FALSE(list.key(ListKey::down));
    // Leaving a field that is not the focused one changes nothing.
    type(list, 1, "张");
    list.report(FieldLeft{9}, page_, now_);
    EXPECT_TRUE(surface_.visible);
    list.view_unfocused();
    EXPECT_FALSE(surface_.visible);
}

TEST_F(SuggestionListTest, OnlyWhatTheUserSubmittedAndTypedIsRemembered) {
    auto list = make();
    const SubmittedField customer{{"customer", "text", "", ""}, "张伟"};
    struct Case {
        const char* what;
        FormSubmitted form;
    };
    auto with = [&](bool activation, SubmitGesture gesture) {
        auto form = submission(shop, {customer});
        form.user_activation = activation;
        form.gesture = gesture;
        return form;
    };
    auto untyped = submission(shop, {customer});
    untyped.fields[0].typed = false;
    const Case refused[] = {
        {"a script's submission with no user activation", with(false, SubmitGesture::click)},
        {"activation from a typed character", with(true, SubmitGesture::other)},
        {"activation with no input seen", with(true, SubmitGesture::none)},
        {"a value the user did not type", untyped},
        {"a card number in a plain field",
         submission(shop, {{{"customer", "text", "", ""}, "4111 1111 1111 1111"}})},
        {"a field that was a password field",
         submission(shop, {{{"customer", "text", "", "", "", "", true}, "hunter2"}})},
        {"a field whose label asks for a password",
         submission(shop, {{{"customer", "text", "", "", "", "支付密码", false}, "hunter2"}})},
        {"a field whose id says one-time code",
         submission(shop, {{{"customer", "text", "", "", "otp-code", "", false}, "482913"}})},
        {"a value with a NUL", submission(shop, {{{"customer", "text", "", ""}, {"a\0b", 3}}})},
    };
    for (const auto& c : refused) {
        list.report(c.form, page_, now_);
        EXPECT_EQ(*entries_->count(), 0u) << c.what;
    }
    // Enter and a click submit for the user; of the fields, what the user typed.
    auto mixed = submission(shop, {customer, {{"email", "email", "", ""}, "set@by.script"}});
    mixed.fields[1].typed = false;
    mixed.gesture = SubmitGesture::enter;
    list.report(mixed, page_, now_);
    EXPECT_EQ(*entries_->matching(shop, "customer", "", 10), (Values{"张伟"}));
    EXPECT_EQ(*entries_->count(), 1u);
}

TEST_F(SuggestionListTest, TheListOpensOnlyUnderAFieldTheUserChoseAndCanSee) {
    auto list = make();
    list.report(submission(shop, {{{"customer", "text", "", ""}, "张伟"}}), page_, now_);

    // A field the page focused by script: Down goes to the page, and the page's own input, a
    // moment after a key press of the user's, brings nothing up.
    auto scripted = field(FieldReport::Kind::focus, 1, "");
    scripted.by_user = false;
    list.report(scripted, page_, now_);
    EXPECT_FALSE(list.key(ListKey::down));
    list.user_typed(now_);
    auto inserted = field(FieldReport::Kind::input, 1, "张");
    inserted.by_user = false;
    list.report(inserted, page_, now_ + 500ms);
    EXPECT_FALSE(surface_.visible);
    EXPECT_FALSE(list.key(ListKey::down));
    // Once the user types into it, it is the user's.
    type(list, 1, "张");
    EXPECT_TRUE(surface_.visible);
    list.key(ListKey::escape);
    EXPECT_TRUE(list.key(ListKey::down));
    list.key(ListKey::escape);

    // Fields the user cannot see, focused with a click all the same.
    struct Case {
        const char* what;
        Rect rect;
        double opacity;
        bool covered;
    };
    const Case hidden[] = {
        {"transparent", {100, 200, 300, 24}, 0, false},
        {"nearly transparent", {100, 200, 300, 24}, 0.3, false},
        {"under another element", {100, 200, 300, 24}, 1, true},
        {"one pixel", {100, 200, 1, 1}, 1, false},
        {"too narrow", {100, 200, 15, 24}, 1, false},
        {"too low", {100, 200, 300, 9}, 1, false},
        {"below the view", {100, 900, 300, 24}, 1, false},
        {"left of the view", {-400, 200, 300, 24}, 1, false},
        {"mostly past the right edge", {1270, 200, 300, 24}, 1, false},
    };
    std::uint64_t id = 10;
    for (const auto& c : hidden) {
        auto focused = field(FieldReport::Kind::focus, ++id, "");
        focused.rect = c.rect;
        focused.opacity = c.opacity;
        focused.covered = c.covered;
        list.report(focused, page_, now_);
        EXPECT_FALSE(list.key(ListKey::down)) << c.what;
        auto typed = focused;
        typed.kind = FieldReport::Kind::input;
        typed.value = "张";
        now_ += 100ms;
        list.user_typed(now_);
        list.report(typed, page_, now_);
        EXPECT_FALSE(surface_.visible) << c.what;
        // Scrolled into sight, the same field shows its list.
        typed.rect = {100, 200, 300, 24};
        typed.opacity = 1;
        typed.covered = false;
        list.report(typed, page_, now_);
        EXPECT_TRUE(surface_.visible) << c.what;
        list.key(ListKey::escape);
    }
    // Just visible: the least size, half opaque, partly inside the view.
    auto least = field(FieldReport::Kind::focus, 40, "");
    least.rect = {1280 - 16, 800 - 10, 300, 24};
    least.opacity = 0.5;
    list.report(least, page_, now_);
    EXPECT_TRUE(list.key(ListKey::down));
}

TEST(SerializedOrigin, IsWhatEnginesReport) {
    EXPECT_EQ(serialized_origin_of("http://127.0.0.1:47480/form?x#y"), "http://127.0.0.1:47480");
    EXPECT_EQ(serialized_origin_of("https://Shop.Example:443/"), "https://shop.example");
    EXPECT_EQ(serialized_origin_of("http://shop.example:80/"), "http://shop.example");
    EXPECT_EQ(serialized_origin_of("weft://localhost/index.html"), "weft://localhost");
    EXPECT_EQ(serialized_origin_of("weft://localhost:8080/"), "weft://localhost:8080");
    EXPECT_EQ(serialized_origin_of("about:blank"), "");
    EXPECT_EQ(serialized_origin_of("data:text/html,x"), "");
    EXPECT_EQ(serialized_origin_of(""), "");
}

} // namespace
} // namespace weft::autofill
