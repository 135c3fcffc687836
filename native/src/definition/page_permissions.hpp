#pragma once

#include "weft/permissions.hpp"

namespace tevlora {

// The page permission set resolved from capabilities/ when the program was built.
weft::PagePermissionSet page_permission_set();

} // namespace tevlora
