// The panel view: the root of a visual object tree shown in a window (the editor) or painted
// off screen (tools, tests). It paints in 128 × 128 tiles through the scratch tile, finds the
// object under the mouse, routes buttons, moves, wheel and keys, holds the mouse capture and
// the keyboard focus, builds the context menu and answers tooltips.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gui/paint_context.h"
#include "gui/visual_object.h"
#include "platform/window.h"

namespace md {

class CContainer;
class PanelHost;
class generic_parameter;

class PanelView : public CVisualOb, public platform::WindowHandler {
public:
    // The panel's own context-menu item and its command.
    static constexpr int kAboutCommand = 34923;
    static constexpr const char* kAboutItem = "About...";

    // Shows `top`'s panel in a view of the given size.
    PanelView(CContainer* top, int width, int height);
    ~PanelView() override;

    PanelView* view() const override { return const_cast<PanelView*>(this); }
    Skin& skin() const override;

    // Builds the visual objects of the top container's panel (again, when built already).
    void BuildPanel();
    // The top container's panel object; null before BuildPanel.
    CVisualOb* content() const { return content_; }

    // ---- painting ----
    // Receives one painted tile: the part `part` of the scratch tile (tile pixels) belongs at
    // (x, y) of the view. Only the part inside the clip box is handed on.
    using TileSink = std::function<void(const ScratchTile& tile, const Rect& part, int x, int y)>;
    // Paints the part `clip` (view coordinates) tile by tile.
    void PaintArea(const Rect& clip, const TileSink& sink);
    // The whole view painted off screen: width × height pixels 0x00RRGGBB, rows from the top.
    std::vector<uint32_t> Render();
    // Paint passes run (each PaintArea call counts one), for tests of idle behaviour.
    int paint_count() const { return paint_count_; }
    // Tiles painted so far.
    int tile_count() const { return tile_count_; }

    // ---- the window ----
    // The window the view is shown in (null: off screen). Invalidations go to it.
    void AttachWindow(platform::NativeWindow* window);
    platform::NativeWindow* window() const { return window_; }
    void InvalidateViewRect(const Rect& r);

    // ---- input state ----
    CVisualOb* captured() const { return captured_; }
    void SetCaptured(CVisualOb* object);
    CVisualOb* focus() const { return focus_; }
    void SetFocus(CVisualOb* object) { focus_ = object; }
    // An object being destroyed: no reference to it may remain.
    void Forget(const CVisualOb* object);

    // ---- the program showing the panel ----
    // What widgets reach the engine through (keys of a keyboard); null: they send nothing.
    // It must outlive the view or be taken away first.
    PanelHost* host() const { return host_; }
    void set_host(PanelHost* host) { host_ = host; }

    // ---- edits ----
    // Told when a gesture on a parameter (a drag, a click) begins and ends, so a host can
    // record the edit as one.
    using EditGestureListener = std::function<void(generic_parameter& parameter, bool begins)>;
    void set_edit_gesture_listener(EditGestureListener listener) {
        edit_gestures_ = std::move(listener);
    }
    void ReportEditGesture(generic_parameter& parameter, bool begins) {
        if (edit_gestures_) edit_gestures_(parameter, begins);
    }

    // ---- context menu ----
    // The items for a right click at (x, y) of the view: the object's items, then the
    // panel's own. Makes the object under the point current.
    std::vector<platform::MenuItem> MenuItemsAt(int x, int y);
    // Shows a popup menu at (x, y) of the view (for a widget's own list) and returns at once.
    // `chosen` is called later, from the window's Pump, with the command chosen or 0 when the
    // menu was dismissed. It is never called once the view is gone, once the menu was closed
    // for another, or after a visual object of the view was destroyed while the menu was up
    // (the menu closes then: what `chosen` reaches may be gone). Off screen nothing shows and
    // nothing is chosen. The items' texts are document texts.
    void PopupMenu(std::span<const platform::MenuItem> items, int x, int y,
                   platform::MenuChoice chosen);
    bool popup_open() const { return popup_open_; }
    // Where the last button press was, in view coordinates (a menu a press opens shows there).
    Point last_press() const { return last_press_; }
    // Carries out a chosen command for the menu opened last (0: nothing).
    void RunMenuCommand(int command);
    // The top container's about text ("About..." is offered only when it isn't empty).
    const std::string& about_text() const { return about_text_; }
    void set_about_text(std::string text) { about_text_ = std::move(text); }

    // platform::WindowHandler: window coordinates. (The visual-object forms of these take a
    // point and stay reachable; key events share one form, which routes to the focus.)
    using CVisualOb::OnButtonDown;
    using CVisualOb::OnButtonUp;
    using CVisualOb::OnMouseMove;
    using CVisualOb::OnWheel;
    void OnPaint(const platform::WindowRect& dirty) override;
    void OnButtonDown(int x, int y, unsigned modifiers) override;
    void OnButtonUp(int x, int y, unsigned modifiers) override;
    void OnMouseMove(int x, int y, unsigned modifiers) override;
    void OnContextMenu(int x, int y) override;
    void OnWheel(int x, int y, int steps, unsigned modifiers) override;
    void OnKeyDown(const platform::KeyEvent& key) override;
    void OnKeyUp(const platform::KeyEvent& key) override;
    // The hint as the window system takes it (UTF-8).
    std::string TooltipAt(int x, int y) override;

private:
    // Closes the menu the view opened, leaving its MenuChoice uncalled.
    void DismissPopup();

    CContainer* top_;
    CVisualOb* content_ = nullptr;
    ScratchTile tile_;
    platform::NativeWindow* window_ = nullptr;
    CVisualOb* captured_ = nullptr;
    CVisualOb* focus_ = nullptr;
    CVisualOb* menu_object_ = nullptr;
    Point menu_point_;  // view coordinates
    Point last_press_;
    bool popup_open_ = false;
    // Counts the menus opened: an answer for one before the latest is dropped.
    uint64_t popup_serial_ = 0;
    // Expires with the view: a menu's answer arriving after it finds nobody.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::string about_text_;
    EditGestureListener edit_gestures_;
    PanelHost* host_ = nullptr;
    int paint_count_ = 0;
    int tile_count_ = 0;
};

// The size of the panel a patch shows: the size it stores, or, when it stores none, the extent
// of the top container's panel objects plus a margin; 0 × 0 when there is no panel at all.
struct PanelSize {
    int width = 0, height = 0;
};
PanelSize PanelSizeOf(int stored_width, int stored_height, const CContainer& top);

// The container whose panel the plug-in shows: the root's first container; null for none.
CContainer* PanelContainerOf(const CContainer& root);

}  // namespace md
