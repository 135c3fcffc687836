#pragma once

// The dialog service, which the program registers: handlers in dialog_operations.cpp. The native
// dialog has one button, so only the message is carried out; questions, confirmations and file
// choosers are granted but not carried out yet.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

inline constexpr DeclaredOperation dialog_operations[] = {
    by_default("message"),       by_default("ask", not_yet),  by_default("confirm", not_yet),
    by_default("open", not_yet), by_default("save", not_yet),
};
inline constexpr DeclaredService dialog_service{"dialog", dialog_operations, {}, true};

} // namespace weft::bridge
