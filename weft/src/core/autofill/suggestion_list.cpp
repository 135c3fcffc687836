#include "suggestion_list.hpp"

#include "core/pages/origin.hpp"

#include <algorithm>
#include <utility>

namespace weft::autofill {

std::string serialized_origin_of(std::string_view address) {
    auto origin = origin_of(address);
    if (!origin) return {};
    std::string text = origin->scheme + "://" + origin->host;
    // Origin::text() names a port that the scheme has no default for; engines leave out the
    // port an address did not give.
    auto full = origin->text();
    if (origin->port != 0 && full.ends_with(":" + std::to_string(origin->port)))
        text += ":" + std::to_string(origin->port);
    return is_serialized_origin(text) ? text : std::string();
}

bool field_is_visible(const FieldReport& field, const Rect& view) {
    if (field.covered || !(field.opacity >= min_field_opacity)) return false;
    const Rect& box = field.rect;
    double left = std::max(box.x, view.x), right = std::min(box.x + box.width, view.x + view.width);
    double top = std::max(box.y, view.y),
           bottom = std::min(box.y + box.height, view.y + view.height);
    return right - left >= min_field_width && bottom - top >= min_field_height;
}

SuggestionList::SuggestionList(SuggestionSurface& surface, EntriesSource entries, bool remember)
    : surface_(surface), entries_(std::move(entries)), remember_(remember) {}

void SuggestionList::report(const PageReport& report, const std::string& page_origin,
                            Clock::time_point now) {
    if (const auto* field = std::get_if<FieldReport>(&report))
        field_report(*field, page_origin, now);
    else if (const auto* left = std::get_if<FieldLeft>(&report)) {
        if (focused_ && focused_->field == left->field) {
            focused_.reset();
            hide();
        }
    } else {
        submitted(std::get<FormSubmitted>(report), page_origin);
    }
}

void SuggestionList::field_report(const FieldReport& report, const std::string& page_origin,
                                  Clock::time_point now) {
    bool trusted_origin = !report.main_frame || report.origin == page_origin;
    if (!trusted_origin || !field_takes_part(report.facts)) {
        // A field that takes no part: whatever was focused before is not any more.
        focused_.reset();
        hide();
        return;
    }
    bool same_field = focused_ && focused_->field == report.field &&
                      focused_->origin == report.origin && focused_->name == report.facts.name;
    if (!same_field) hide();
    // A field the page focused by script is the user's once the user types into it; the
    // page's own changes to it (a script's execCommand, a late event) never make it so.
    bool typed = report.kind == FieldReport::Kind::input && report.by_user && last_typed_ &&
                 now >= *last_typed_ && now - *last_typed_ <= typing_window;
    bool chosen = (same_field && focused_->chosen) ||
                  (report.kind == FieldReport::Kind::focus ? report.by_user : typed);
    focused_ = Focused{report.field,
                       report.origin,
                       report.facts.name,
                       report.value,
                       report.rect,
                       chosen,
                       field_is_visible(report, surface_.view_box())};
    if (report.kind == FieldReport::Kind::focus) return; // a focus alone never shows values
    // Typing shows the values that extend the text; a field emptied by the user shows none
    // until Down asks for them.
    if (typed && !report.value.empty())
        offer();
    else
        hide();
}

bool SuggestionList::may_offer() const {
    return focused_ && focused_->chosen && focused_->visible;
}

void SuggestionList::submitted(const FormSubmitted& form, const std::string& page_origin) {
    hide();
    if (!remember_ || (form.main_frame && form.origin != page_origin)) return;
    if (!submitted_by_user(form)) return;
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : form.fields) {
        if (!field.typed || !field_takes_part(field.facts) || !value_may_be_remembered(field.value))
            continue;
        bool known = std::ranges::any_of(
            fields, [&](const auto& kept) { return kept.first == field.facts.name; });
        if (!known) fields.emplace_back(field.facts.name, field.value);
    }
    if (fields.empty()) return;
    if (FormEntries* entries = entries_ ? entries_() : nullptr)
        (void)entries->remember(form.origin, fields); // a failed write keeps what was there
}

void SuggestionList::user_typed(Clock::time_point now) {
    last_typed_ = now;
}

void SuggestionList::offer() {
    FormEntries* entries = may_offer() && entries_ ? entries_() : nullptr;
    auto found =
        entries ? entries->matching(focused_->origin, focused_->name, focused_->value, max_shown)
                : Result<std::vector<std::string>>{};
    if (!found || found->empty()) {
        hide();
        return;
    }
    values_ = std::move(*found);
    selected_.reset();
    shown_ = true;
    surface_.show(values_, selected_, focused_->rect);
}

void SuggestionList::hide() {
    bool was_shown = shown_;
    shown_ = false;
    values_.clear();
    selected_.reset();
    if (was_shown) surface_.hide();
}

bool SuggestionList::key(ListKey key) {
    if (!shown_) {
        if (key != ListKey::down || !focused_) return false;
        offer(); // Down asks for the list without typing
        return shown_;
    }
    switch (key) {
    case ListKey::down:
        selected_ = selected_ ? (*selected_ + 1) % values_.size() : 0;
        break;
    case ListKey::up:
        selected_ = selected_ && *selected_ > 0 ? *selected_ - 1 : values_.size() - 1;
        break;
    case ListKey::enter:
        if (!selected_) {
            hide();
            return false; // Enter with nothing chosen goes to the page (it may submit)
        }
        choose(*selected_);
        return true;
    case ListKey::escape:
        hide();
        return true;
    case ListKey::forget: {
        if (!selected_) return false;
        FormEntries* entries = entries_ ? entries_() : nullptr;
        if (entries) (void)entries->forget(focused_->origin, focused_->name, values_[*selected_]);
        std::size_t was = *selected_;
        offer();
        if (shown_) {
            selected_ = std::min(was, values_.size() - 1);
            surface_.show(values_, selected_, focused_->rect);
        }
        return true;
    }
    }
    surface_.show(values_, selected_, focused_->rect);
    return true;
}

void SuggestionList::choose(std::size_t index) {
    if (!shown_ || !focused_ || index >= values_.size()) return;
    FillField fill{focused_->field, focused_->origin, values_[index]};
    focused_->value = values_[index];
    last_typed_.reset(); // the fill's own change event must not bring the list back
    hide();
    surface_.fill(fill);
}

void SuggestionList::page_changed() {
    focused_.reset();
    hide();
}

void SuggestionList::view_unfocused() {
    hide();
}

} // namespace weft::autofill
