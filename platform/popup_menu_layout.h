// The popup menu's geometry in pixels, from the menu window's top-left corner: items stack from
// the top inside the border, each kMenuItemHeight tall, a separator kMenuSeparatorHeight.
// Shared by the menu and the tests that click its items.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "platform/window.h"

namespace md::platform {

inline constexpr int kMenuBorder = 1;
inline constexpr int kMenuItemHeight = 22;
inline constexpr int kMenuSeparatorHeight = 9;

// The vertical span [top, bottom) of item `index` (a separator's too).
std::pair<int, int> MenuItemSpan(std::span<const MenuItem> items, size_t index);

}  // namespace md::platform
