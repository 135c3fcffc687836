#pragma once

// The messages between the web-process extension and the window. Each is one JSON text in a
// user message named `message_name`. Whatever comes from a web process is untrusted: the
// decoders take only the exact shapes below, within their bounds, and fail on anything else.

#include "core/autofill/field_policy.hpp"
#include "weft/error.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace weft::autofill {

inline constexpr const char* message_name = "weft-autofill";
inline constexpr const char* gesture_message_name = "weft-gesture";
// The largest message either side takes, in bytes.
inline constexpr std::size_t max_message_bytes = 64 * 1024;
// The most fields one submission carries.
inline constexpr std::size_t max_submitted_fields = 64;
// The largest field id: ids stay exact as JavaScript numbers.
inline constexpr std::uint64_t max_field_id = (std::uint64_t(1) << 53) - 1;

// The farthest a field's box may lie from the view's corner, in CSS pixels either way.
inline constexpr double max_coordinate = 1e6;

// A field's box in the web view, in CSS pixels from the view's top left corner.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// A field took the focus ("focus"), or its text changed ("input"). `field` names the element
// within its page; `origin` is the origin of the field's document as the engine reports it,
// `main_frame` whether that document is the page's top one. `by_user`: for a focus, the user
// moved it there with a click or Tab; for a change, the user typed, pasted or dropped it (a
// trusted input event of the field in the same task as the user's key press, paste or drop).
// `opacity` is the field's own opacity times its ancestors' in its document, `covered`
// whether another element of its document lies on the middle of its box.
struct FieldReport {
    enum class Kind { focus, input };
    Kind kind = Kind::focus;
    std::uint64_t field = 0;
    bool main_frame = false;
    std::string origin;
    FieldFacts facts;
    std::string value;
    Rect rect;
    bool by_user = false;
    double opacity = 1;
    bool covered = false;
    bool operator==(const FieldReport&) const = default;
};

// The field lost the focus.
struct FieldLeft {
    std::uint64_t field = 0;
    bool operator==(const FieldLeft&) const = default;
};

// A form is being submitted: its text-like fields that hold a value, each with whether that
// value is the one the user last typed or chose for it (`typed`). `user_activation`: the engine
// reported the frame's transient user activation; `gesture`: the latest trusted input of the
// frame that grants activation, within that activation.
enum class SubmitGesture { none, click, enter, other };
struct SubmittedField {
    FieldFacts facts;
    std::string value;
    bool typed = false;
    bool operator==(const SubmittedField&) const = default;
};
struct FormSubmitted {
    bool main_frame = false;
    std::string origin;
    std::vector<SubmittedField> fields;
    bool user_activation = false;
    SubmitGesture gesture = SubmitGesture::none;
    bool operator==(const FormSubmitted&) const = default;
};

// Whether the user submitted a form: the engine reports the frame's user activation, and the
// input that gave it was a click or Enter. A typed character, a page's own timer or nothing at
// all does not submit for the user.
bool submitted_by_user(const FormSubmitted& form);

// The user clicked or pressed a key in a frame (a trusted mousedown or keydown there): the
// frame's origin, so that what the gesture starts is credited to the frame that received it.
// These go under `gesture_message_name`.
struct FrameGesture {
    enum class Kind { click, key };
    Kind kind = Kind::click;
    bool main_frame = false;
    std::string origin;
    bool operator==(const FrameGesture&) const = default;
};

using PageReport = std::variant<FieldReport, FieldLeft, FormSubmitted, FrameGesture>;

// The window asks the extension to fill the focused field `field`, if it is still focused
// and its document still has `origin`.
struct FillField {
    std::uint64_t field = 0;
    std::string origin;
    std::string value;
    bool operator==(const FillField&) const = default;
};

Result<PageReport> decode_page_report(std::string_view text);
std::string encode_page_report(const PageReport& report);

Result<FillField> decode_fill(std::string_view text);
std::string encode_fill(const FillField& fill);

// A frame's way down from the page's top frame, as the extension's script writes it: at each
// step the frame's index among its parent's frames, "2,0" ("" for the top frame itself). The
// extension places a field of a frame by it; it reads it strictly, within these bounds.
inline constexpr std::size_t max_frame_depth = 32;
inline constexpr std::uint32_t max_frame_index = 999;
using FramePath = std::vector<std::uint32_t>;
Result<FramePath> decode_frame_path(std::string_view text);
std::string encode_frame_path(std::span<const std::uint32_t> steps);

// `rect` moved by (dx, dy), its corner kept within max_coordinate either way; fails when a
// distance is not a finite number.
Result<Rect> moved_by(const Rect& rect, double dx, double dy);

// Whether `text` is an origin as engines write it: "scheme://host" or "scheme://host:port",
// lower case, with no path, user or other parts. Opaque origins ("null") are not.
bool is_serialized_origin(std::string_view text);

} // namespace weft::autofill
