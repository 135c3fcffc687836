/*
 * Declares the path operations as constant data, all granted by default and carried out; the
 * handlers' names are checked against this table when they are compiled.
 */
#pragma once

// The path service: handlers in path_operations.cpp.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

inline constexpr DeclaredOperation path_operations[] = {
    by_default("basename"), by_default("dirname"),
    by_default("extname"),  by_default("is_absolute"),
    by_default("join"),     by_default("normalize"),
    by_default("resolve"),  by_default("resolve_directory"),
};
inline constexpr DeclaredService path_service{"path", path_operations};

} // namespace weft::bridge
