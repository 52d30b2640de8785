/*
 * Places an external module's GUI part on the panel as a paint object and passes it window opening
 * and closing, painting with the panel's Cairo context, and mouse presses, moves and releases, all
 * through GuiDispatch. The constructor attaches the view to the module and sizes it before
 * announcing the window. The destructor announces closing before detaching. The module calls back
 * through the ModuleGuiView methods to move or resize the area, ask for a repaint, get text styles
 * and get the native window handle.
 */
#include "gui/extmodule_panel.h"

#include <algorithm>

#include "gui/paint_context.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"

namespace md {

namespace {

// Display flag 32: set while the module's GUI part draws on the panel.
constexpr uint32_t kModuleDraws = 0x20;

}  // namespace

CModuleGuiWnd::CModuleGuiWnd(CPlugin2& module) : CPaintObject(&module, Rect{}), module_(module) {
    module_.AttachView(this);
    // Takes the rectangle, flag and visibility from the module before the GUI part hears of the
    // window, so the first Area it receives already has the right size.
    AreaChanged();
    ModuleGuiWindow window{0, 0, window_object()};
    module_.GuiDispatch(GUI_WINDOW_OPENED, 0, 0, &window);
}

CModuleGuiWnd::~CModuleGuiWnd() {
    ModuleGuiWindow window{0, 0, window_object()};
    module_.GuiDispatch(GUI_WINDOW_CLOSING, 0, 0, &window);
    // Detached only after GUI_WINDOW_CLOSING, so the view is still attached while the module
    // handles that message.
    module_.DetachView(this);
}

Rect CModuleGuiWnd::AreaRect() const {
    const Rect& at = module_.panel_rect;
    return {at.left, at.top, at.left + module_.gui_width(), at.top + module_.gui_height()};
}

ModuleGuiArea CModuleGuiWnd::Area() {
    return ModuleGuiArea{width(), height(), window_object()};
}

void CModuleGuiWnd::AreaChanged() {
    Invalidate();  // where it was
    SetRect(AreaRect());
    // Bit 0 of the module's GUI flags sets or clears display flag kModuleDraws.
    SetFlag(kModuleDraws, (module_.gui_flags() & 1) != 0);
    SetVisible(module_.DrawsOnPanel());
    Invalidate();
}

void CModuleGuiWnd::Redraw() {
    Invalidate();
}

void CModuleGuiWnd::Paint(PaintContext& pc) {
    if (!module_.DrawsOnPanel()) return;
    // The module draws with Cairo on the tile: flush what was drawn directly before it, and
    // what it drew before the pixels are touched again.
    const Rect previous = pc.IntersectClip({0, 0, width(), height()});
    pc.PixelsChanged();
    ModuleGuiArea area = Area();
    // The Cairo context travels as the first integer argument, and the area gives the module its
    // width, height and window object.
    module_.GuiDispatch(GUI_PAINT, reinterpret_cast<intptr_t>(pc.cairo()), 0, &area);
    pc.FlushCairo();
    pc.RestoreTileClip(previous);
}

bool CModuleGuiWnd::AcceptsMouse() const {
    return module_.DrawsOnPanel();
}

void CModuleGuiWnd::Mouse(int32_t opcode, Point p) {
    ModuleGuiArea area = Area();
    // The point's two coordinates go as the two integer arguments.
    module_.GuiDispatch(opcode, p.x, p.y, &area);
}

void CModuleGuiWnd::OnButtonDown(Point p, unsigned) {
    pressed_ = true;
    TakeCapture();
    Mouse(GUI_MOUSE_DOWN, p);
}

void CModuleGuiWnd::OnMouseMove(Point p, unsigned) {
    // Moves without a press are not passed on, so the module sees moves only between its down and
    // its up.
    if (pressed_) Mouse(GUI_MOUSE_MOVE, p);
}

void CModuleGuiWnd::OnButtonUp(Point p, unsigned) {
    if (!pressed_) return;
    pressed_ = false;
    Mouse(GUI_MOUSE_UP, p);
    ReleaseCapture();
}

intptr_t CModuleGuiWnd::TextStyle(std::string_view name, ModuleTextStyle& out) {
    const SkinFontInfo& style = SkinManager::Instance().TextStyle(skin(), name);
    Font font = SkinManager::Instance().GetFont(style);
    out.size = style.size;
    out.colour = style.colour;
    out.background = style.background_colour;
    out.flags = style.flags;
    out.average_height = font.average_char_height();
    const intptr_t handle = reinterpret_cast<intptr_t>(font.face());
    // Each face is kept once: the handle returned is the face pointer, and the Font stored here
    // holds a reference to it for as long as this view lives.
    if (std::none_of(fonts_.begin(), fonts_.end(),
                     [&font](const Font& f) { return f.face() == font.face(); })) {
        fonts_.push_back(std::move(font));
    }
    return handle;
}

intptr_t CModuleGuiWnd::WindowHandle() const {
    const PanelView* v = view();
    const platform::NativeWindow* window = v != nullptr ? v->window() : nullptr;
    // Zero while the view is not on a panel view or that view has no native window.
    return window != nullptr ? static_cast<intptr_t>(window->handle()) : 0;
}

std::unique_ptr<CVisualOb> MakeExtModulePanel(CPlugin2& module) {
    if (!module.has_gui()) return nullptr;
    return std::make_unique<CModuleGuiWnd>(module);
}

}  // namespace md
