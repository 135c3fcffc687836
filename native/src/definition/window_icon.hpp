#pragma once

#include <array>
#include <cstdint>

namespace tevlora {

inline constexpr std::uint32_t window_icon_size = 32;

// The default window icon: the first image of icons/icon.ico decoded when the program is built,
// 8-bit RGBA, rows top to bottom.
extern const std::array<std::uint8_t, window_icon_size * window_icon_size * 4> window_icon_rgba;

} // namespace tevlora
