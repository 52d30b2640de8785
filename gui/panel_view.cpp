/*
 * Implements the root visual object of a panel. It builds the patch's container panel, paints it
 * through one scratch tile and routes window input, menus and tooltips to the objects inside.
 * Painting cuts the dirty rectangle to the view, walks 128-pixel tiles starting on multiples of 4,
 * and hands each painted tile to a sink that copies it into a vector (Render) or the window
 * (OnPaint). Mouse input goes to the captured object if any, else to the hit object; keys go to
 * the focused object, else to the content. Popup callbacks carry a serial and a weak pointer, so a
 * choice from a dismissed or superseded menu is dropped.
 */
#include "gui/panel_view.h"

#include <algorithm>

#include "document/container.h"
#include "document/panel_objects.h"
#include "document/text_encoding.h"
#include "gui/container_panel.h"
#include "gui/skin_manager.h"

namespace md {
// Stored sizes win only when both are positive. Otherwise the extent of the children with
// non-empty panel rects is used, plus an 8-pixel margin, capped at 4096: children reaching x 300
// and y 200 give 308 × 208. No such child gives an empty size.
PanelSize PanelSizeOf(int stored_width, int stored_height, const CContainer& top) {
    if (stored_width > 0 && stored_height > 0) return {stored_width, stored_height};
    int right = 0, bottom = 0;
    for (const auto& child : top.children()) {
        if (const Rect* r = PanelRectOf(*child); r && r->right > r->left && r->bottom > r->top) {
            right = std::max(right, r->right);
            bottom = std::max(bottom, r->bottom);
        }
    }
    if (right <= 0 || bottom <= 0) return {};
    constexpr int kMargin = 8;
    return {std::min(right + kMargin, 4096), std::min(bottom + kMargin, 4096)};
}

// Only direct children are searched, and the first container found is returned.
CContainer* PanelContainerOf(const CContainer& root) {
    for (const auto& child : root.children()) {
        if (auto* c = dynamic_cast<CContainer*>(child.get())) return c;
    }
    return nullptr;
}

PanelView::PanelView(CContainer* top, int width, int height)
    : CVisualOb(nullptr, {0, 0, width, height}), top_(top) {
    set_flags(flags() | display_flag::kViewRoot);
}

PanelView::~PanelView() {
    // The children reach back to the view while they are destroyed.
    DeleteChildren();
}

Skin& PanelView::skin() const {
    return SkinManager::Instance().FindSkin("default");
}

void PanelView::BuildPanel() {
    // Capture, focus and menu targets are cleared before the children are deleted, so none of them
    // points at a destroyed object; content_ stays null without a top container.
    captured_ = focus_ = menu_object_ = nullptr;
    DeleteChildren();
    content_ = nullptr;
    if (top_) content_ = AddChild(MakeContainerPanel(*top_, {0, 0, width(), height()}, true));
    Invalidate();
    // Objects with windows of their own (a hosted plug-in's editor) open them now.
    if (window_) PlaceChanged();
}

void PanelView::PaintArea(const Rect& clip_in, const TileSink& sink) {
    const Rect clip{std::max(clip_in.left, 0), std::max(clip_in.top, 0),
                    std::min(clip_in.right, width()), std::min(clip_in.bottom, height())};
    // paint_count_ counts every call, including empty ones; tile_count_ counts only tiles handed
    // to the sink.
    ++paint_count_;
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    constexpr int kTile = ScratchTile::kSize;
    PaintContext pc(tile_);
    // Tiles start on multiples of 4 so that a repaint of a small area lines up with the tiles
    // of earlier paints (dither and pattern phases stay put).
    for (int row = clip.top & ~3; row < clip.bottom; row += kTile) {
        for (int column = clip.left & ~3; column < clip.right; column += kTile) {
            const int w = std::min(kTile, clip.right - column);
            const int h = std::min(kTile, clip.bottom - row);
            // Origin (-column,-row) maps view pixel (column,row) to tile pixel (0,0). For clip
            // {130,5,140,20}: column starts at 128 and row at 4, part is {2,1,12,16}, and the sink
            // gets x 130, y 5.
            pc.SetOrigin({-column, -row});
            const Rect part{std::max(clip.left, column) - column, std::max(clip.top, row) - row,
                            std::min(clip.right, column + w) - column,
                            std::min(clip.bottom, row + h) - row};
            pc.SetTileClip(part);
            // The background goes in first, so any pixel no object paints has the window colour.
            pc.FillRect(pc.ClipBox(), kWindowColour);
            Paint(pc);
            // Cairo's drawing is flushed into the pixels before the sink reads them. Resetting the
            // origin drops the Cairo context unless the tile sat at (0,0).
            pc.FlushCairo();
            pc.SetOrigin({0, 0});
            ++tile_count_;
            sink(tile_, part, column + part.left, row + part.top);
        }
    }
}

std::vector<uint32_t> PanelView::Render() {
    const int w = std::max(width(), 0), h = std::max(height(), 0);
    // Each row of a tile's part lands at (x, y + offset) in an image w pixels wide.
    std::vector<uint32_t> image(static_cast<size_t>(w) * h, kWindowColour);
    PaintArea({0, 0, w, h}, [&](const ScratchTile& tile, const Rect& part, int x, int y) {
        for (int r = part.top; r < part.bottom; ++r) {
            const uint32_t* src = tile.row(r) + part.left;
            auto out = image.begin() + static_cast<ptrdiff_t>(y + r - part.top) * w + x;
            // Cairo may set the unused top byte of pixels it draws; it isn't part of the colour.
            std::transform(src, src + (part.right - part.left), out,
                           [](uint32_t p) { return p & 0xFFFFFFu; });
        }
    });
    return image;
}

void PanelView::AttachWindow(platform::NativeWindow* window) {
    // Switching windows dismisses any open popup and releases the old window's capture; captured_
    // is cleared even when the same window is attached again.
    if (window != window_) DismissPopup();
    if (window_ && window_->HasCapture() && window != window_) window_->ReleaseCapture();
    window_ = window;
    captured_ = nullptr;
    // Objects with windows of their own make them in the new window, or close them.
    PlaceChanged();
}

void PanelView::InvalidateViewRect(const Rect& r) {
    if (!window_) return;
    const Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width()),
                 std::min(r.bottom, height())};
    if (c.left >= c.right || c.top >= c.bottom) return;
    window_->Invalidate({c.left, c.top, c.right, c.bottom});
}

// Keeps window capture in step with captured_, taking it for an object and releasing it for null,
// each only when needed.
void PanelView::SetCaptured(CVisualOb* object) {
    captured_ = object;
    if (!window_) return;
    if (object && !window_->HasCapture()) window_->SetCapture();
    if (!object && window_->HasCapture()) window_->ReleaseCapture();
}

// Clears every pointer the view holds to the object, and dismisses any open popup whichever object
// opened it.
void PanelView::Forget(const CVisualOb* object) {
    if (captured_ == object) SetCaptured(nullptr);
    if (focus_ == object) focus_ = nullptr;
    if (menu_object_ == object) menu_object_ = nullptr;
    DismissPopup();
}

std::vector<platform::MenuItem> PanelView::MenuItemsAt(int x, int y) {
    // The point and object are remembered for RunMenuCommand. The about item, after an empty
    // separator item when others precede it, appears only when there is about text.
    menu_point_ = {x, y};
    // The control the mouse would work, else whatever is drawn there (a group box, a label).
    menu_object_ = HitTest({x, y});
    if (!menu_object_) menu_object_ = HitTest({x, y}, true);
    std::vector<platform::MenuItem> items;
    if (menu_object_ && menu_object_ != this) menu_object_->AddMenuItems(items);
    if (!about_text_.empty()) {
        if (!items.empty()) items.push_back({});
        items.push_back({kAboutItem, kAboutCommand});
    }
    return items;
}

void PanelView::PopupMenu(std::span<const platform::MenuItem> items, int x, int y,
                          platform::MenuChoice chosen) {
    if (!window_) return;
    // The window system takes UTF-8.
    std::vector<platform::MenuItem> shown(items.begin(), items.end());
    for (platform::MenuItem& item : shown) item.text = TextToUtf8(item.text);
    // The callback runs chosen only while the view is alive and this serial is still the latest,
    // so a newer popup or DismissPopup makes this one's choice a no-op.
    const uint64_t serial = ++popup_serial_;
    popup_open_ = true;
    window_->TrackPopupMenu(shown, x, y,
                            [this, alive = std::weak_ptr<const bool>(alive_), serial,
                             chosen = std::move(chosen)](int command) {
                                if (alive.expired() || serial != popup_serial_) return;
                                popup_open_ = false;
                                if (chosen) chosen(command);
                            });
}

void PanelView::DismissPopup() {
    if (!popup_open_) return;
    popup_open_ = false;
    // Bumping the serial makes the dismissed menu's pending callback do nothing.
    ++popup_serial_;
    if (window_) window_->DismissPopupMenu();
}

void PanelView::RunMenuCommand(int command) {
    // Command 0 means nothing was chosen.
    if (command == 0) return;
    if (command == kAboutCommand) {
        // Its own thread, so the host's user-interface thread goes on while the box is open.
        platform::ShowTextBoxAsync(
            "About", TextToUtf8(about_text_) + "\n\nVST Plugin Technology by Steinberg");
        return;
    }
    if (menu_object_ && menu_object_ != this) {
        // Other commands go to the object MenuItemsAt found, with the remembered point converted
        // into its coordinates.
        menu_object_->OnCommand(command, menu_object_->FromView(menu_point_));
    }
}

void PanelView::OnPaint(const platform::WindowRect& dirty) {
    if (!window_) return;
    PaintArea({dirty.left, dirty.top, dirty.right, dirty.bottom},
              [this](const ScratchTile& tile, const Rect& part, int x, int y) {
                  // The copy reads straight from the tile, with the tile's row length as the
                  // stride.
                  window_->CopyPixels(tile.row(part.top) + part.left, ScratchTile::kSize,
                                      part.right - part.left, part.bottom - part.top, x, y);
              });
}

void PanelView::OnButtonDown(int x, int y, unsigned modifiers) {
    // Presses during capture are ignored; last_press_ is recorded even when the press hits nothing
    // or the view itself.
    if (captured_) return;
    last_press_ = {x, y};
    CVisualOb* hit = HitTest({x, y});
    if (!hit || hit == this) return;
    hit->OnButtonDown(hit->FromView({x, y}), modifiers);
}

void PanelView::OnButtonUp(int x, int y, unsigned modifiers) {
    CVisualOb* target = captured_;
    if (!target) return;
    target->OnButtonUp(target->FromView({x, y}), modifiers);
    // The object may have gone (a rebuilt panel); only release what is still captured.
    if (captured_ == target) SetCaptured(nullptr);
}

void PanelView::OnMouseMove(int x, int y, unsigned modifiers) {
    if (captured_) captured_->OnMouseMove(captured_->FromView({x, y}), modifiers);
}

void PanelView::OnContextMenu(int x, int y) {
    if (captured_ || !window_) return;
    const std::vector<platform::MenuItem> items = MenuItemsAt(x, y);
    if (items.empty()) return;
    PopupMenu(items, x, y, [this](int command) { RunMenuCommand(command); });
}

void PanelView::OnWheel(int x, int y, int steps, unsigned modifiers) {
    CVisualOb* hit = captured_ ? captured_ : HitTest({x, y});
    if (hit && hit != this) hit->OnWheel(hit->FromView({x, y}), steps, modifiers);
}

void PanelView::OnKeyDown(const platform::KeyEvent& key) {
    // Key presses go to the focused object, or to the content when nothing has the focus.
    CVisualOb* target = focus_ ? focus_ : content_;
    if (!target) return;
    target->OnKeyDown(key);
    // Characters go only to an object that has taken the focus.
    if (focus_ && key.character != 0) focus_->OnChar(key.character);
}

void PanelView::OnKeyUp(const platform::KeyEvent& key) {
    CVisualOb* target = focus_ ? focus_ : content_;
    if (target) target->OnKeyUp(key);
}

std::string PanelView::TooltipAt(int x, int y) {
    if (!Contains({0, 0, width(), height()}, {x, y})) return {};
    // This hit test also finds objects that are only drawn, such as labels, but only objects
    // flagged as having a hint give one.
    CVisualOb* hit = HitTest({x, y}, true);
    if (!hit || !(hit->flags() & display_flag::kHasHint)) return {};
    return TextToUtf8(hit->HintText());
}

}  // namespace md
