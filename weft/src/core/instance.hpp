#pragma once

#include "weft/backend.hpp"
#include "weft/instance.hpp"

#include <string>
#include <vector>

namespace weft::detail {

// Where a start stands once it knows whether another instance runs on its data folder.
enum class InstanceVerdict {
    sole,           // this process is the one instance: the start goes on
    handed_over,    // the running instance shows its windows: this start ends with status 0
    not_responding, // the running instance did not answer in time: tell the user, status 1
    in_use,         // another process holds the data folder and cannot be asked: status 1
};

// Decides, through the backend, whether this start is the application's one instance for the
// user and data folder. The session bus's name decides within a session and carries the
// hand-over; the data folder's lock decides where there is no bus, and guards the folder against
// an instance of another session. The name is asked for first, so that two starts in one
// session never race for the lock. Waits on the backend's steps, each within its bound: called
// on a thread of its own, never the main thread.
InstanceVerdict decide_instance(Backend& backend, const std::string& app_id,
                                const InstanceBounds& bounds);

// What the start does on a verdict that ends it: its exit status and, when the user must be
// told, the message (empty when nothing is shown).
struct InstanceEnding {
    int status = 0;
    MessageDialog message;
    bool tells_user = false;
};
InstanceEnding instance_ending(InstanceVerdict verdict, const std::string& product_name);

// What to bring to the front when another start asks this instance to show itself: the oldest
// of the application's windows that are open (the main window), else its message dialogs (the
// upgrade prompt), else nothing: a start still at its gate shows its window when ready.
struct PresentChoice {
    std::string window; // empty: no window
};
PresentChoice choose_presented(const std::vector<std::string>& windows_oldest_first);

} // namespace weft::detail
