#pragma once

// Images, and the resources that pages hold (images, menus): handlers in image_operations.cpp.
#include "core/bridge/service_declaration.hpp"

namespace weft::bridge {

inline constexpr DeclaredOperation image_operations[] = {
    by_default("from_bytes"), by_default("from_path"), by_default("new"),
    by_default("rgba"),       by_default("size"),
};
inline constexpr DeclaredService image_service{"image", image_operations};

inline constexpr DeclaredOperation resources_operations[] = {
    by_default("close"),
};
inline constexpr DeclaredService resources_service{"resources", resources_operations};

} // namespace weft::bridge
