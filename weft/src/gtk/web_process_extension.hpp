#pragma once

#include <string>
#include <webkit2/webkit2.h>

namespace weft::gtk {

// Where Weft's web-process extension is: WEFT_WEB_EXTENSIONS_FOLDER below the folder above the
// running executable's, in the installed layout (/usr/bin, /usr/lib/<program>/web-extensions)
// and in the build tree alike. Empty if the executable's path cannot be read.
std::string web_process_extension_folder();

// Has every web process of `context` load the extension from `folder` (the folder holds only
// it: WebKit loads every module there), telling it the protocol it speaks.
void load_web_process_extension(WebKitWebContext* context,
                                const std::string& folder = web_process_extension_folder());

} // namespace weft::gtk
