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
// start calls Activate there. Everything is asked without waiting; the answers come on the
// main thread. Main thread only.
class InstanceBus {
  public:
    // `present` runs for each Activate (or Open) call of a later start, with the start's
    // startup-notification id or activation token ("" when it sent none); the call is answered
    // once it returns.
    explicit InstanceBus(std::function<void(const std::string& startup_id)> present)
        : present_(std::move(present)) {}
    InstanceBus(const InstanceBus&) = delete;
    InstanceBus& operator=(const InstanceBus&) = delete;

    // Connects to the session bus, offers the interface and asks for the name `app_id`, not
    // queued behind its owner. `done` runs once, within `bound`: no_bus when the bus cannot be
    // reached or answers nothing in time.
    void claim(const std::string& app_id, std::chrono::milliseconds bound,
               std::function<void(NameClaim)> done);

    // Asks the name's owner to show itself (org.freedesktop.Application.Activate), passing
    // `startup_id` on when there is one. `done` runs once, within `bound`.
    void ask_owner_to_present(const std::string& app_id, const std::string& startup_id,
                              std::chrono::milliseconds bound,
                              std::function<void(PresentReply)> done);

    // Called by the interface's method handler.
    void presented(const std::string& startup_id) { present_(startup_id); }

    // Kept by the claim: the connection and the object's registration.
    GObjectRef<GDBusConnection> bus;
    guint registration = 0;

    // Withdraws the interface (this process does not own the name).
    void withdraw();

  private:
    std::function<void(const std::string&)> present_;
};

// The object path that holds an application's interface: its id with "/" for ".", and "_"
// for "-", as GApplication makes it.
std::string object_path_of(const std::string& app_id);

} // namespace weft::gtk
