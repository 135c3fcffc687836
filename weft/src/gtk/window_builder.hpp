#pragma once

#include "core/pages/origin.hpp"
#include "web_context.hpp"
#include "weft/window_entry.hpp"
#include "window_events.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace weft::gtk {

struct ChildWindowHost;

// Builds a top-level window with its web view from an entry and shows it (unless the entry
// says it starts hidden). The caller owns the window. Windows that its pages open go to
// `children`; what happens to the window goes to `reports` (report_window_events), which also
// take the files dropped on it.
GtkWidget* build_window(const WindowEntry& entry, const WebContext& web, ChildWindowHost* children,
                        WindowReports reports);

// What the page of every window gets, of an entry or opened by a page: no navigation to the
// bridge's transport, one print dialog at a time, recovery from crashes and failed loads, the
// reload, print and find keys, the origin bar when the page is away from `home` (always, with
// no home), and, with `take_drops`, drags of files taken by the shell (take_file_drags).
void dress_page_window(GtkWidget* window, std::optional<Origin> home,
                       const std::string& home_address, bool take_drops = true);

} // namespace weft::gtk
