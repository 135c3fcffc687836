#pragma once

#include "core/autofill/form_entries.hpp"
#include "core/autofill/form_messages.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weft::autofill {

// How long after a key press that edits text the field's change counts as typed by the user.
inline constexpr std::chrono::milliseconds typing_window{2000};
// The most values the list shows at once.
inline constexpr std::size_t max_shown = 10;
// The least a field must show of itself inside the view, in CSS pixels, and its least opacity,
// for the list to open under it.
inline constexpr double min_field_width = 16;
inline constexpr double min_field_height = 10;
inline constexpr double min_field_opacity = 0.5;

// Whether a field is one the user can see: no other element on the middle of its box, at
// least min_field_opacity opaque, and at least min_field_width by min_field_height of it
// inside `view` (the view's box, in the field's coordinates).
bool field_is_visible(const FieldReport& field, const Rect& view);

// What a platform shows for one web view: the list under a field, and the fill it sends.
class SuggestionSurface {
  public:
    virtual ~SuggestionSurface() = default;
    virtual void show(const std::vector<std::string>& values, std::optional<std::size_t> selected,
                      const Rect& at) = 0;
    virtual void hide() = 0;
    virtual void fill(const FillField& fill) = 0;
    // The view's box in CSS pixels: {0, 0, width, height}.
    virtual Rect view_box() const = 0;
};

// The keys the list answers while it is shown (forget: Shift+Delete).
enum class ListKey { down, up, enter, escape, forget };

// The autofill of one web view: it remembers the submissions its web process reports and
// offers a field's remembered values while the user types into it.
//
// Reports come from the web process and are not trusted. A field's values are those of the
// origin its report names, which the engine gives; for the page's top document that origin
// must also be the one of the address the window shows. A list is shown only for the focused
// field, only when the user chose that field (focused it with a click or Tab, or typed into
// it) and can see it (field_is_visible), and only when the user's typing changed its text
// within `typing_window` of a key press the window itself received, or when the user presses
// Down; a fill goes only to that field, with a value of its own origin and name. Only what the
// user submitted (submitted_by_user) is remembered, and of it only the values the user typed
// or chose.
class SuggestionList {
  public:
    using Clock = std::chrono::steady_clock;
    // Gives the store, opened when first needed; null when there is none.
    using EntriesSource = std::function<FormEntries*()>;

    // `remember`: whether submissions are written (not for private browsing).
    SuggestionList(SuggestionSurface& surface, EntriesSource entries, bool remember);

    // A report of the view's web process. `page_origin` is the origin of the address the view
    // shows (serialized_origin_of), "" when it has none.
    void report(const PageReport& report, const std::string& page_origin, Clock::time_point now);
    // A key press that edits text (a character, Backspace, Delete) reached the view.
    void user_typed(Clock::time_point now);
    // A list key; true when the list took it, so that the page must not get it.
    bool key(ListKey key);
    // A click on the shown value `index`.
    void choose(std::size_t index);
    // The view shows another document, or lost the keyboard focus: the list goes, and with
    // another document the focused field too.
    void page_changed();
    void view_unfocused();

    bool shown() const { return shown_; }
    const std::vector<std::string>& values() const { return values_; }
    std::optional<std::size_t> selected() const { return selected_; }

  private:
    struct Focused {
        std::uint64_t field;
        std::string origin;
        std::string name;
        std::string value;
        Rect rect;
        bool chosen;  // by the user: focused with a click or Tab, or typed into
        bool visible; // as its latest report showed it
    };
    // Whether the list may open under the focused field.
    bool may_offer() const;

    void field_report(const FieldReport& report, const std::string& page_origin,
                      Clock::time_point now);
    void submitted(const FormSubmitted& form, const std::string& page_origin);
    // Shows the focused field's values that extend its text; hides when there are none.
    void offer();
    void hide();

    SuggestionSurface& surface_;
    EntriesSource entries_;
    bool remember_;
    std::optional<Focused> focused_;
    std::optional<Clock::time_point> last_typed_;
    bool shown_ = false;
    std::vector<std::string> values_;
    std::optional<std::size_t> selected_;
};

// The origin of a page address as engines serialize it ("https://host", "weft://localhost",
// "http://127.0.0.1:8080"); "" for opaque and malformed addresses.
std::string serialized_origin_of(std::string_view address);

} // namespace weft::autofill
