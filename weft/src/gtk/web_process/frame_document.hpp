#pragma once

#include "weft/error.hpp"

#include <cstdint>
#include <string>
#include <webkit2/webkit-web-extension.h>

namespace weft::gtk {

// Which document a frame shows, told apart in a script world of Weft's own: the page cannot
// reach it, and the engine gives every window object its own global object there. A frame's
// window object can outlive its document (the engine reuses it for the first document after
// the initial about:blank) and the frame can show a new document without a window object
// cleared for scripts (a document with scripts disabled), so neither the frame nor the window
// object names the caller: the document does.
//
// Call `watch_frame_documents` once, when the extension starts.
void watch_frame_documents();

// A mark for the document `frame` shows now: the same mark for the same document however
// often it is asked, 0 when the frame has no document the engine lets us read.
std::uint64_t mark_document(WebKitFrame* frame);

// The origin to credit a message of the document marked `mark`, as the engine serializes it.
// Refused (ErrorKind::not_allowed, with the text the page reads) unless the frame still
// shows that very document and the document's origin is a tuple origin: a detached frame, a
// frame that shows another document since, and an opaque origin ("null": sandboxed documents
// without allow-same-origin, data: documents) are all refused.
Result<std::string> credited_origin(WebKitFrame* frame, std::uint64_t mark);

} // namespace weft::gtk
