// A window for panel tests without a display: it gathers what the view asks to repaint and
// answers popup menus with a command chosen beforehand, keeping the items it was shown.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "platform/window.h"

namespace md::test {

struct FakeWindow : platform::NativeWindow {
    // The union of the areas invalidated, and how many times.
    platform::WindowRect dirty{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    int invalidations = 0;
    int menu_answer = 0;
    std::vector<platform::MenuItem> menu_shown;

    void CopyPixels(const uint32_t*, int, int, int, int, int) override {}
    void Invalidate(const platform::WindowRect& r) override {
        dirty = {std::min(dirty.left, r.left), std::min(dirty.top, r.top),
                 std::max(dirty.right, r.right), std::max(dirty.bottom, r.bottom)};
        ++invalidations;
    }
    void Pump() override {}
    void SetCapture() override {}
    void ReleaseCapture() override {}
    bool HasCapture() const override { return false; }
    int TrackPopupMenu(std::span<const platform::MenuItem> items, int, int) override {
        menu_shown.assign(items.begin(), items.end());
        return menu_answer;
    }
    platform::WindowRect ClientRect() const override { return {}; }
    uintptr_t handle() const override { return 0; }
};

}  // namespace md::test
