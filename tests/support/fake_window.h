// A window for panel tests without a display: it gathers what the view asks to repaint and,
// as a real window does, answers a popup menu at its next Pump, with a command chosen
// beforehand; it keeps the items it was shown.
#pragma once

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace md::test {

struct FakeWindow : platform::NativeWindow {
    // The union of the areas invalidated, and how many times.
    platform::WindowRect dirty{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    int invalidations = 0;
    int menu_answer = 0;  // given at the next Pump while a menu is open
    std::vector<platform::MenuItem> menu_shown;
    platform::MenuChoice menu_chosen;  // empty: no menu open

    void CopyPixels(const uint32_t*, int, int, int, int, int) override {}
    void Invalidate(const platform::WindowRect& r) override {
        dirty = {std::min(dirty.left, r.left), std::min(dirty.top, r.top),
                 std::max(dirty.right, r.right), std::max(dirty.bottom, r.bottom)};
        ++invalidations;
    }
    void Pump() override {
        if (auto chosen = std::exchange(menu_chosen, nullptr)) chosen(menu_answer);
    }
    void SetCapture() override {}
    void ReleaseCapture() override {}
    bool HasCapture() const override { return false; }
    void TrackPopupMenu(std::span<const platform::MenuItem> items, int, int,
                        platform::MenuChoice chosen) override {
        menu_shown.assign(items.begin(), items.end());
        menu_chosen = std::move(chosen);
    }
    void DismissPopupMenu() override { menu_chosen = nullptr; }
    bool PopupMenuOpen() const override { return static_cast<bool>(menu_chosen); }
    platform::WindowRect ClientRect() const override { return {}; }
    uintptr_t handle() const override { return 0; }
};

}  // namespace md::test
