/*
 * Gathers the services' compile-time declarations into one array of pointers, so that other code
 * can walk the whole catalogue without naming each service.
 */
#pragma once

// Every service whose operations pages can address, in the catalogue's order.
#include "core/bridge/app_operations.hpp"
#include "core/bridge/dialog_operations.hpp"
#include "core/bridge/event_operations.hpp"
#include "core/bridge/image_operations.hpp"
#include "core/bridge/menu_operations.hpp"
#include "core/bridge/opener_operations.hpp"
#include "core/bridge/path_operations.hpp"
#include "core/bridge/tray_operations.hpp"
#include "core/bridge/window_operations.hpp"

namespace weft::bridge {

// The entries point at constants from the headers above; a new service needs its declaration
// included there and its address added here.
inline constexpr const DeclaredService* declared_services[] = {
    &app_service,     &event_service,  &image_service,     &menu_service,
    &opener_service,  &path_service,   &resources_service, &tray_service,
    &webview_service, &window_service, &dialog_service,
};

} // namespace weft::bridge
