// The area an external module's GUI part draws on the panel (a CPlugin2 whose GUI part gave
// the area a width): the module paints it with the panel's drawing context (a Cairo context
// whose origin is the area's top-left corner, clipped to the area) and gets the mouse there.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "extmodule/plugin_doc.h"
#include "gui/font_cache.h"
#include "gui/visual_object.h"

namespace md {

class CModuleGuiWnd : public CPaintObject, public ModuleGuiView {
public:
    // Attaches to the module and tells its GUI part the window opened (GUI_WINDOW_OPENED).
    explicit CModuleGuiWnd(CPlugin2& module);
    // GUI_WINDOW_CLOSING, then detaches.
    ~CModuleGuiWnd() override;

    // GUI_PAINT while the module draws on the panel.
    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override;
    // GUI_MOUSE_DOWN, with the mouse captured until the button is released; moves and the
    // release go to the module only while captured.
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;

    // ModuleGuiView.
    void Redraw() override;
    void AreaChanged() override;
    intptr_t TextStyle(std::string_view name, ModuleTextStyle& out) override;
    intptr_t WindowHandle() const override;

    // The window object the module is handed (this view).
    void* window_object() { return static_cast<ModuleGuiView*>(this); }

private:
    // The area's rectangle on the panel: at the module's panel position, its size the GUI
    // part's.
    Rect AreaRect() const;
    ModuleGuiArea Area();
    void Mouse(int32_t opcode, Point p);

    CPlugin2& module_;
    std::vector<Font> fonts_;  // handed out by TextStyle: their faces live as long as the view
    bool pressed_ = false;
};

// The area of `module` on the panel; null when the module has no GUI part.
std::unique_ptr<CVisualOb> MakeExtModulePanel(CPlugin2& module);

}  // namespace md
