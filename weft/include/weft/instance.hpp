#pragma once

#include <chrono>
#include <string>

namespace weft {

// What the session bus answered when a start asked to own the application's name there.
enum class NameClaim {
    owned,  // this process owns the name: no other instance runs in this session
    taken,  // another process owns it
    no_bus, // there is no session bus, or it did not answer within the bound
};

// The data folder's instance lock: a lock on a file there, which the kernel releases when the
// process that holds it ends, however it ends.
enum class FolderLock {
    taken,       // this process holds it now
    held,        // another process holds it
    unavailable, // the lock file cannot be made or locked (a read-only folder, say)
};

// How the instance that owns the name answered the request to show its windows.
enum class PresentReply {
    presented, // it answered: it showed its windows, or will show one when ready
    no_answer, // it did not answer within the bound (stopped, or its event loop is stuck)
    gone,      // nobody owns the name any more (it ended meanwhile)
    refused,   // the owner answered with an error: not an instance of this program
};

// What a start that found another instance does, and the bounds of its waits.
struct InstanceBounds {
    // From asking for the name to the bus's answer; a bus that takes longer counts as none.
    std::chrono::milliseconds claim{5000};
    // From asking the other instance to show its windows to its answer.
    std::chrono::milliseconds present{5000};
    // How often the name is asked for again when its owner ended before it could answer.
    int claims = 3;
};

} // namespace weft
