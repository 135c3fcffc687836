// Weft's web-process extension: loaded by WebKit into every web process of the window's web
// context. It watches the text fields of every frame in a script world of its own and tells
// the window when one is focused, typed into or left, and what a submitted form's edited
// fields hold; it fills the focused field when the window asks. Every message is checked with
// the same decoder the window uses, and only what may take part in autofill is sent.

#include "core/autofill/form_messages.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/web_process/bridge_channel.hpp"
#include "gtk/web_process/extension_protocol.hpp"
#include "gtk/web_process/form_watch_script.hpp"
#include "gtk/web_process/link_focus.hpp"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <webkit2/webkit-web-extension.h>

namespace weft::gtk {
namespace {

using namespace weft::autofill;

constexpr const char* helper_name = "__weftForms";
// The most frames of a page kept for placing fields.
constexpr std::size_t max_known_frames = 256;

// The one field of a page that has the focus and may be filled, and the page's frames that
// our script world has a window in, by id: those that placing a field may need to ask.
struct PageState {
    WebKitWebPage* page = nullptr; // not owned: the state goes with the page
    GObjectRef<WebKitWebFormManager> forms;
    GObjectRef<JSCValue> focused;
    std::uint64_t focused_field = 0;
    std::uint64_t next_field = 0;
    std::unique_ptr<GObjectWeak<WebKitFrame>> main_frame;
    std::map<guint64, std::unique_ptr<GObjectWeak<WebKitFrame>>> frames;

    ~PageState();
};

WebKitScriptWorld* world = nullptr;
// By page id: JavaScript callbacks carry the id, not the state, so that a callback that
// outlives its page finds nothing.
std::map<guint64, PageState*> pages;

PageState::~PageState() {
    pages.erase(webkit_web_page_get_id(page));
}

PageState* page_state(gpointer id) {
    auto found = pages.find(GPOINTER_TO_SIZE(id));
    return found == pages.end() ? nullptr : found->second;
}

void send(PageState* state, const std::string& text, const char* name = message_name) {
    if (text.size() > max_message_bytes) return;
    WebKitUserMessage* message = webkit_user_message_new(name, g_variant_new_string(text.c_str()));
    webkit_web_page_send_message_to_view(state->page, message, nullptr, nullptr, nullptr);
}

void forget_focus(PageState* state) {
    state->focused.reset();
    state->focused_field = 0;
}

GObjectHandle<JSCValue> helper_in(JSCContext* context, PageState* state);
std::string string_of(JSCValue* value);

void keep_frame(PageState* state, WebKitFrame* frame) {
    if (!frame) return;
    if (webkit_frame_is_main_frame(frame)) {
        if (!state->main_frame || state->main_frame->get().get() != frame)
            state->main_frame = std::make_unique<GObjectWeak<WebKitFrame>>(frame);
        return;
    }
    const guint64 id = webkit_frame_get_id(frame);
    if (state->frames.contains(id)) return;
    std::erase_if(state->frames, [](auto& known) { return !known.second->get(); });
    if (state->frames.size() < max_known_frames)
        state->frames.emplace(id, std::make_unique<GObjectWeak<WebKitFrame>>(frame));
}

// Calls the script's `method` in `frame`'s window of our world with one string.
GObjectHandle<JSCValue> ask_frame(WebKitFrame* frame, PageState* state, const char* method,
                                  const std::string& argument) {
    auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return nullptr;
    GObjectHandle<JSCValue> answer;
    if (auto helper = helper_in(context.get(), state)) {
        auto text = adopt(jsc_value_new_string(context.get(), argument.c_str()));
        answer = adopt(jsc_value_object_invoke_method(helper.get(), method, JSC_TYPE_VALUE,
                                                      text.get(), G_TYPE_NONE));
    }
    jsc_context_clear_exception(context.get());
    return answer;
}

// The frame of the page whose way down from the top is `path`, among those kept; null when
// none is. A window of our world asked for its way may make the engine make its parent's,
// which keeps that frame too: the frames are gathered first.
GObjectRef<WebKitFrame> frame_at(PageState* state, const std::string& path) {
    std::vector<GObjectRef<WebKitFrame>> live;
    for (auto& known : state->frames)
        if (auto frame = known.second->get()) live.push_back(std::move(frame));
    for (auto& frame : live) {
        auto own = ask_frame(frame.get(), state, "ownPath", "");
        if (own && jsc_value_is_string(own.get()) && string_of(own.get()) == path) return frame;
    }
    return nullptr;
}

// A field in a frame reports its box from the viewport of the highest window our script
// world may read around it, the frame's own for a frame whose parent is of another origin.
// Each window up from there tells where its child frame starts in its own viewport: the top
// window walks down as far as it may read, the window of the frame where it had to stop goes
// on, and the box moves by the sum into the page's viewport. When any of that cannot be
// found, the box stays as the frame reported it; the report goes out either way.
void place_in_page(PageState* state, JSCValue* element, Rect& rect) {
    if (!element || !jsc_value_is_object(element)) return;
    JSCContext* own = jsc_value_get_context(element);
    std::string path_text;
    {
        auto helper = helper_in(own, state);
        if (!helper) return;
        auto path = adopt(jsc_value_object_invoke_method(helper.get(), "framePath", JSC_TYPE_VALUE,
                                                         element, G_TYPE_NONE));
        path_text = string_of(path.get());
    }
    jsc_context_clear_exception(own);
    auto steps = decode_frame_path(path_text);
    if (!steps || steps->empty()) return;

    // The top frame's window of our world exists by now: the way down was read through it.
    auto frame = state->main_frame ? state->main_frame->get() : nullptr;
    double dx = 0, dy = 0;
    std::size_t walked = 0;
    while (frame && walked < steps->size()) {
        auto rest = encode_frame_path(std::span(*steps).subspan(walked));
        auto offset = ask_frame(frame.get(), state, "offsetDown", rest);
        if (!offset || !jsc_value_is_array(offset.get())) return;
        double numbers[3];
        for (unsigned i = 0; i < 3; ++i) {
            auto number = adopt(jsc_value_object_get_property_at_index(offset.get(), i));
            if (!number || !jsc_value_is_number(number.get())) return;
            numbers[i] = jsc_value_to_double(number.get());
        }
        const double taken = numbers[2];
        // Each window takes at least one whole step, or the walk would not end.
        if (!(taken >= 1 && taken <= double(steps->size() - walked)) || taken != std::floor(taken))
            return;
        auto shifted = moved_by(Rect{dx, dy, 0, 0}, numbers[0], numbers[1]);
        if (!shifted) return;
        dx = shifted->x;
        dy = shifted->y;
        walked += std::size_t(taken);
        if (walked < steps->size())
            frame = frame_at(state, encode_frame_path(std::span(*steps).first(walked)));
    }
    if (walked != steps->size()) return;
    if (auto placed = moved_by(rect, dx, dy)) rect = *placed;
}

// A report from the script: checked, the focused field kept, and sent on.
void on_report(const char* kind, const char* json, JSCValue* element, gpointer id) {
    PageState* state = page_state(id);
    if (!state || !kind || !json) return;
    auto report = decode_page_report(json);
    if (!report) return;
    if (auto* field = std::get_if<FieldReport>(&*report)) {
        if (!field_takes_part(field->facts)) {
            // Never a value of a field that takes no part; the window forgets its focus.
            if (state->focused_field == field->field) forget_focus(state);
            send(state, encode_page_report(FieldLeft{field->field}));
            return;
        }
        if (state->focused_field != field->field) {
            forget_focus(state);
            state->focused = retain(element);
            state->focused_field = field->field;
        }
        // Placing a frame's field asks every known frame for its way down: only for what the
        // user did, the one case where a list may open under it, never for a page's scripted
        // focus or change.
        if (!field->main_frame && field->by_user) place_in_page(state, element, field->rect);
    } else if (auto* left = std::get_if<FieldLeft>(&*report)) {
        if (state->focused_field == left->field) forget_focus(state);
    } else if (std::holds_alternative<FrameGesture>(*report)) {
        send(state, encode_page_report(*report), gesture_message_name);
        return;
    } else {
        return; // submissions come from the form manager's signals only
    }
    send(state, encode_page_report(*report));
}

double on_next_id(gpointer id) {
    PageState* state = page_state(id);
    return state ? double(++state->next_field) : 0;
}

gboolean on_is_user_edited(JSCValue* element, gpointer) {
    return webkit_web_form_manager_input_element_is_user_edited(element);
}

// The script's object in the frame's context of our world, made on first use.
GObjectHandle<JSCValue> helper_in(JSCContext* context, PageState* state) {
    auto existing = adopt(jsc_context_get_value(context, helper_name));
    if (existing && jsc_value_is_object(existing.get())) return existing;
    existing.reset();
    gpointer id = GSIZE_TO_POINTER(webkit_web_page_get_id(state->page));
    auto factory = adopt(jsc_context_evaluate(context, form_watch_script(), -1));
    auto report =
        adopt(jsc_value_new_function(context, nullptr, G_CALLBACK(on_report), id, nullptr,
                                     G_TYPE_NONE, 3, G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE));
    auto next_id = adopt(jsc_value_new_function(context, nullptr, G_CALLBACK(on_next_id), id,
                                                nullptr, G_TYPE_DOUBLE, 0));
    auto is_user_edited =
        adopt(jsc_value_new_function(context, nullptr, G_CALLBACK(on_is_user_edited), nullptr,
                                     nullptr, G_TYPE_BOOLEAN, 1, JSC_TYPE_VALUE));
    GObjectHandle<JSCValue> helper;
    if (factory && jsc_value_is_function(factory.get()))
        helper = adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, report.get(),
                                               JSC_TYPE_VALUE, next_id.get(), JSC_TYPE_VALUE,
                                               is_user_edited.get(), G_TYPE_NONE));
    if (!helper || !jsc_value_is_object(helper.get())) {
        jsc_context_clear_exception(context);
        return nullptr;
    }
    jsc_context_set_value(context, helper_name, helper.get());
    return helper;
}

GObjectHandle<JSCValue> call(JSCValue* helper, const char* method, JSCValue* argument) {
    return adopt(
        jsc_value_object_invoke_method(helper, method, JSC_TYPE_VALUE, argument, G_TYPE_NONE));
}

std::string string_of(JSCValue* value) {
    if (!value || !jsc_value_is_string(value)) return {};
    return take_string(jsc_value_to_string(value));
}

void on_controls_associated(WebKitWebFormManager*, WebKitFrame* frame, GPtrArray* elements,
                            gpointer id) {
    PageState* state = page_state(id);
    if (!state || !elements || elements->len == 0) return;
    keep_frame(state, frame);
    auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    if (auto helper = helper_in(context.get(), state)) {
        auto list = adopt(jsc_value_new_array_from_garray(context.get(), elements));
        call(helper.get(), "watchAll", list.get());
    }
    jsc_context_clear_exception(context.get());
}

void on_submit(WebKitWebFormManager*, JSCValue* form, WebKitFrame*, WebKitFrame*, gpointer id) {
    PageState* state = page_state(id);
    if (!state || !form) return;
    JSCContext* context = jsc_value_get_context(form);
    auto helper = helper_in(context, state);
    if (!helper) return;
    std::string text = string_of(call(helper.get(), "submission", form).get());
    jsc_context_clear_exception(context);
    auto report = decode_page_report(text);
    if (!report || !std::holds_alternative<FormSubmitted>(*report)) return;
    // Only what may be remembered leaves the web process: nothing of a submission the user
    // did not make, no value the user did not type or choose.
    auto& submitted = std::get<FormSubmitted>(*report);
    if (!submitted_by_user(submitted)) return;
    std::erase_if(submitted.fields, [](const SubmittedField& field) {
        return !field.typed || !field_takes_part(field.facts) ||
               !value_may_be_remembered(field.value);
    });
    if (submitted.fields.empty()) return;
    send(state, encode_page_report(*report));
}

// The window asks to fill the focused field.
void fill(PageState* state, const FillField& request) {
    if (!state->focused || state->focused_field != request.field) return;
    JSCContext* context = jsc_value_get_context(state->focused.get());
    auto helper = helper_in(context, state);
    if (!helper) return;
    auto origin = adopt(jsc_value_new_string(context, request.origin.c_str()));
    auto fillable = adopt(jsc_value_object_invoke_method(helper.get(), "fillable", JSC_TYPE_VALUE,
                                                         state->focused.get(), JSC_TYPE_VALUE,
                                                         origin.get(), G_TYPE_NONE));
    bool may =
        fillable && jsc_value_is_boolean(fillable.get()) && jsc_value_to_boolean(fillable.get());
    // The field as it is now must still take part (its attributes may have changed).
    auto kind = adopt(jsc_value_new_string(context, "focus"));
    auto now =
        adopt(jsc_value_object_invoke_method(helper.get(), "report", JSC_TYPE_VALUE, kind.get(),
                                             JSC_TYPE_VALUE, state->focused.get(), G_TYPE_NONE));
    auto current = decode_page_report(string_of(now.get()));
    const auto* field = current ? std::get_if<FieldReport>(&*current) : nullptr;
    may = may && field && field->field == request.field && field->origin == request.origin &&
          field_takes_part(field->facts);
    if (may) {
        webkit_web_form_manager_input_element_auto_fill(state->focused.get(),
                                                        request.value.c_str());
        // The value the user chose is theirs, as if typed.
        call(helper.get(), "chosen", state->focused.get());
    }
    jsc_context_clear_exception(context);
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer id) {
    if (std::strcmp(webkit_user_message_get_name(message), message_name) != 0) return FALSE;
    PageState* state = page_state(id);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (state && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        gsize length = 0;
        const char* text = g_variant_get_string(parameters, &length);
        if (length <= max_message_bytes)
            if (auto request = decode_fill(std::string_view(text, length))) fill(state, *request);
    }
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    guint64 page_id = webkit_web_page_get_id(page);
    gpointer id = GSIZE_TO_POINTER(page_id);
    // The state goes with the page, and its entry in `pages` with it.
    auto* state = attach<PageState>(page, "weft-autofill");
    state->page = page;
    state->forms = retain(webkit_web_page_get_form_manager(page, world));
    pages[page_id] = state;
    WebKitWebFormManager* forms = state->forms.get();
    g_signal_connect(forms, "form-controls-associated", G_CALLBACK(on_controls_associated), id);
    // The submit event comes first and also for forms whose page then cancels the submission
    // and sends the data itself; the submission itself for forms submitted by script.
    g_signal_connect(forms, "will-send-submit-event", G_CALLBACK(on_submit), id);
    g_signal_connect(forms, "will-submit-form", G_CALLBACK(on_submit), id);
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), id);
}

// Every window of our world that the engine makes, in any frame: a frame that placing a field
// may need to ask, forms or none. The script starts there at once, before the page's own, so
// that it sees every input event and every change of a field's type from the start.
void on_window_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    PageState* state = page_state(GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
    if (!state) return;
    keep_frame(state, frame);
    auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    helper_in(context.get(), state);
    jsc_context_clear_exception(context.get());
}

} // namespace
} // namespace weft::gtk

extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* user_data) {
    auto* data = const_cast<GVariant*>(user_data);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING) ||
        std::strcmp(g_variant_get_string(data, nullptr), weft::gtk::web_process_protocol) != 0)
        return;
    weft::gtk::world = webkit_script_world_new_with_name("weft-autofill");
    g_signal_connect(weft::gtk::world, "window-object-cleared",
                     G_CALLBACK(weft::gtk::on_window_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(weft::gtk::on_page_created), nullptr);
    weft::gtk::offer_bridge_channel(extension);
    weft::gtk::report_link_focus(extension);
}
