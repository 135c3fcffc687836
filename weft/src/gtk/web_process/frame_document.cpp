// Documents told apart in a script world of Weft's own. Each global object of that world (one
// per window object of a frame) keeps, out of the page's reach, the document it last marked
// and that document's mark; a document is the one marked when the frame's window object of
// our world still holds it as its document.

#include "gtk/web_process/frame_document.hpp"

#include "gtk/glib_handles.hpp"

#include <charconv>
#include <string_view>

namespace weft::gtk {
namespace {

WebKitScriptWorld* document_world = nullptr;
std::uint64_t last_mark = 0;

// Gives the window's document a mark unless it has one, and the window the function that
// answers for it; answers the document's mark. The function gives "<mark> <origin>" while the
// window shows the document it marked, "" otherwise: it is asked at every call, so it is made
// once per window rather than parsed at each.
constexpr const char* mark_script = R"((mark) => {
  if (typeof globalThis.__weftDocumentCredit !== "function") {
    Object.defineProperty(globalThis, "__weftDocumentCredit", {value: () => {
      const held = globalThis.__weftDocumentMark;
      if (!held || held.document !== document || !document.defaultView) return "";
      return held.mark + " " + self.origin;
    }});
  }
  const held = globalThis.__weftDocumentMark;
  if (held && held.document === document) return held.mark;
  Object.defineProperty(globalThis, "__weftDocumentMark",
                        {value: {document, mark}, configurable: true, writable: true});
  return mark;
})";

GObjectHandle<JSCContext> context_of(WebKitFrame* frame) {
    if (!frame || !document_world) return nullptr;
    return adopt(webkit_frame_get_js_context_for_script_world(frame, document_world));
}

} // namespace

void watch_frame_documents() {
    if (!document_world) document_world = webkit_script_world_new_with_name("weft-documents");
}

std::uint64_t mark_document(WebKitFrame* frame) {
    auto context = context_of(frame);
    if (!context) return 0;
    std::uint64_t mark = 0;
    auto marker = adopt(jsc_context_evaluate(context.get(), mark_script, -1));
    if (marker && jsc_value_is_function(marker.get())) {
        // Marks stay below 2^53, exact as JavaScript numbers.
        const std::uint64_t offered = ++last_mark;
        auto given = adopt(
            jsc_value_function_call(marker.get(), G_TYPE_DOUBLE, double(offered), G_TYPE_NONE));
        if (given && jsc_value_is_number(given.get()))
            mark = std::uint64_t(jsc_value_to_double(given.get()));
    }
    jsc_context_clear_exception(context.get());
    return mark;
}

Result<std::string> credited_origin(WebKitFrame* frame, std::uint64_t mark) {
    auto context = context_of(frame);
    if (!context || mark == 0) return fail(ErrorKind::not_allowed, "the calling page is gone");
    // A window whose document was never marked has no such function: refused below.
    auto credit = adopt(jsc_context_get_value(context.get(), "__weftDocumentCredit"));
    std::string text;
    if (credit && jsc_value_is_function(credit.get())) {
        auto answer = adopt(jsc_value_function_call(credit.get(), G_TYPE_NONE));
        if (answer && jsc_value_is_string(answer.get()))
            text = take_string(jsc_value_to_string(answer.get()));
    }
    jsc_context_clear_exception(context.get());

    const std::string_view view(text);
    const auto space = view.find(' ');
    std::uint64_t held = 0;
    if (space == std::string_view::npos ||
        std::from_chars(view.data(), view.data() + space, held).ptr != view.data() + space ||
        held != mark)
        return fail(ErrorKind::not_allowed, "the calling page is gone");
    std::string origin(view.substr(space + 1));
    if (origin.empty() || origin == "null")
        return fail(ErrorKind::not_allowed, "the calling page's origin is opaque");
    return origin;
}

} // namespace weft::gtk
