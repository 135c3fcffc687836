#pragma once

#include "glib_handles.hpp"
#include "weft/instance.hpp"

#include <chrono>
#include <functional>
#include <gio/gio.h>
#include <string>

namespace weft::gtk {

// The application's name on the session bus, as desktop programs hold it: the instance that
// owns the name offers org.freedesktop.Application on the object path of its id, and a later
// start calls Activate there. `claim` and `ask_owner_to_present` wait, each within its bound,
// and are called from the instance decision's thread only; the interface's calls are answered
// on the main loop.
class InstanceBus {
  public:
    // `present` runs on the main thread for each Activate (or Open) call of a later start,
    // with that start's startup-notification id or activation token ("" when it sent none); the
    // call is answered once it returns.
    explicit InstanceBus(std::function<void(const std::string& startup_id)> present)
        : present_(std::move(present)) {}
    InstanceBus(const InstanceBus&) = delete;
    InstanceBus& operator=(const InstanceBus&) = delete;

    // Connects to the session bus, offers the interface and asks for the name `app_id`, not
    // queued behind its owner: no_bus when the bus cannot be reached or answers nothing within
    // `bound`.
    NameClaim claim(const std::string& app_id, std::chrono::milliseconds bound);

    // Asks the name's owner to show itself (org.freedesktop.Application.Activate), passing
    // `startup_id` on when there is one.
    PresentReply ask_owner_to_present(const std::string& app_id, const std::string& startup_id,
                                      std::chrono::milliseconds bound);

    // Called by the interface's method handler, on the main thread.
    void presented(const std::string& startup_id) { present_(startup_id); }

  private:
    void withdraw();

    std::function<void(const std::string&)> present_;
    // Set by claim() on the decision's thread, read by later steps of the same thread.
    GObjectRef<GDBusConnection> bus_;
    guint registration_ = 0;
};

// The object path that holds an application's interface: its id with "/" for ".", and "_"
// for "-", as GApplication makes it.
std::string object_path_of(const std::string& app_id);

} // namespace weft::gtk
