/*
 * Builds and paints a container's panel. MakeContainerPanel creates a CMyView and fills it through
 * BuildChildren, which asks MakeElement for one visual object per child, chosen by the child's
 * dynamic type. BuildChildren then hands paged groups their members. PaintBackground looks up the
 * skin's background image on first use and tiles or places it. OnNotify drops that cached image on
 * a skin change and rebuilds every child when one is added.
 */
#include "gui/container_panel.h"

#include <algorithm>

#include "document/container.h"
#include "document/control.h"
#include "document/drawing_modules.h"
#include "document/panel_objects.h"
#include "gui/layout_objects.h"
#include "gui/bitmap_blend.h"
#include "gui/control_panels.h"
#include "gui/curve_editor.h"
#include "gui/extmodule_panel.h"
#include "gui/hosted_vst_panel.h"
#include "gui/keyboard_widget.h"
#include "gui/panel_object_modules.h"
#include "gui/paint_context.h"
#include "gui/skin_manager.h"

namespace md {
namespace {

// The visual object of one child of a container; null for children without one.
std::unique_ptr<CVisualOb> MakeElement(CDocOb& child) {
    // The type tests run in this order and the first match wins, so a child that derives from two
    // tested types gets the earlier branch's widget.
    if (auto* c = dynamic_cast<CContainer*>(&child)) {
        return MakeContainerPanel(*c, NonEmpty(c->panel_rect), false);
    }
    if (auto* box = dynamic_cast<CPanelBox2*>(&child)) {
        return std::make_unique<CPanelBoxWnd>(*box, NonEmpty(box->panel_rect));
    }
    if (auto* tabs = dynamic_cast<CTabBox*>(&child)) {
        return std::make_unique<CTabBoxWnd>(*tabs, NonEmpty(tabs->panel_rect));
    }
    if (auto* portal = dynamic_cast<CPortal*>(&child)) {
        // A portal shows the first sibling container, in child order, whose title equals the
        // portal's text. With an empty text or no parent, `shown` stays null.
        CContainer* shown = nullptr;
        if (CContainer* parent = portal->parent(); parent && !portal->text.empty()) {
            for (const auto& o : parent->children()) {
                auto* c = dynamic_cast<CContainer*>(o.get());
                if (c && c->title() == portal->text) {
                    shown = c;
                    break;
                }
            }
        }
        // A hosted plug-in module of that title shows its editor or its parameter table.
        if (CContainer* parent = portal->parent(); !shown && parent && !portal->text.empty()) {
            for (const auto& o : parent->children()) {
                auto* hosted = dynamic_cast<Ctl_VST_Plugin*>(o.get());
                if (hosted && hosted->title() == portal->text) {
                    return MakeHostedVstPanel(*hosted, NonEmpty(portal->panel_rect),
                                              ScrollDecorator::BarsFromSetting(portal->setting));
                }
            }
        }
        return std::make_unique<CPortalWnd>(*portal, shown, NonEmpty(portal->panel_rect));
    }
    if (auto* control = dynamic_cast<CControl*>(&child)) {
        // The control's widgets; a control without any shows its title and hint.
        if (auto made = MakeControlPanel(*control)) return made;
        return std::make_unique<control_group>(control, NonEmpty(control->panel_rect),
                                               control->title(), control->hint);
    }
    if (auto* keys = dynamic_cast<Ctl_Keyboard2*>(&child)) {
        return std::make_unique<CMyKeyboard>(keys, NonEmpty(keys->panel_rect));
    }
    if (auto* shaper = dynamic_cast<Ctl_WaveShape*>(&child)) {
        return MakeWaveShapePanel(*shaper, NonEmpty(shaper->panel_rect));
    }
    if (auto* shown = dynamic_cast<panel_value_object*>(&child)) return shown->MakeWidget();
    if (auto* group = dynamic_cast<control_group_ob*>(&child)) {
        return std::make_unique<CGroup>(group, NonEmpty(group->panel_rect));
    }
    if (auto* module = dynamic_cast<CPlugin2*>(&child)) return MakeExtModulePanel(*module);
    return nullptr;
}

}  // namespace

CMyView::CMyView(CContainer& container, const Rect& rect)
    : CMyView_base(&container, rect), container_(container) {}

CMyView::~CMyView() { ReleaseBackground(); }

Skin& CMyView::skin() const { return SkinManager::Instance().FindSkin(container_.skin_name()); }

void CMyView::BuildChildren() {
    DeleteChildren();
    // Paged groups are wired only after the loop, because a member may come after its group in
    // child order, and its visual object would not exist yet.
    std::vector<std::pair<CTabBoxWnd*, CTabBox*>> tab_boxes;
    std::vector<std::pair<CDocOb*, CVisualOb*>> made;
    for (const auto& child : container_.children()) {
        auto element = MakeElement(*child);
        if (!element) continue;
        if (auto* tabs = dynamic_cast<CTabBoxWnd*>(element.get())) {
            tab_boxes.emplace_back(tabs, static_cast<CTabBox*>(child.get()));
        }
        // Later children lie on top of earlier ones, as the panel was laid out.
        made.emplace_back(child.get(), AddChildOnTop(std::move(element)));
    }
    // A paged group shows each member on its page only.
    for (auto [wnd, box] : tab_boxes) {
        for (const CTabBox::Member& m : box->members()) {
            for (auto [object, visual] : made) {
                // Members are matched to visual objects by document-object pointer. A member
                // without a visual object on this panel is skipped, and a member listed twice is
                // passed to AddMember twice.
                if (object == m.object) wnd->AddMember(visual, m.page);
            }
        }
        wnd->SelectPage(wnd->page());
    }
}

void CMyView::Paint(PaintContext& pc) {
    // The background is drawn only while the panel carries the active flag; children are painted
    // either way.
    if (flags() & display_flag::kActive) PaintBackground(pc);
    PaintChildren(pc);
}

void CMyView::PaintBackground(PaintContext& pc) {
    // The lookup runs once. A missing optional image leaves background_ empty with the flag set,
    // so it is not retried until ReleaseBackground clears both.
    if (!background_looked_up_) {
        background_looked_up_ = true;
        background_ = SkinManager::Instance().GetBitmap(skin(), kBackgroundImage, 0,
                                                             SkinManager::Need::kOptional);
    }
    const Rect clip = pc.ClipBox();
    const Rect own{0, 0, width(), height()};
    // Intersects the clip box with the panel's own rectangle. For example, clip (-10,5)-(50,300)
    // on a 40×200 panel gives (0,5)-(40,200).
    const Rect area{std::max(clip.left, own.left), std::max(clip.top, own.top),
                    std::min(clip.right, own.right), std::min(clip.bottom, own.bottom)};
    if (area.left >= area.right || area.top >= area.bottom) return;
    if (!background_) {
        pc.FillRect(area, kWindowColour);
        return;
    }
    const SkinBitmap& b = *background_;
    // Frame sizes below 1 are raised to 1, so the modulo and the loop steps below never use zero.
    const int fw = std::max(1, b.description.frame_width);
    const int fh = std::max(1, b.description.frame_height);
    if (b.description.mode != 0) {
        // Drawn once at the corner; the rest is window colour.
        pc.FillRect(area, kWindowColour);
        DrawBitmap(pc, b, 0, 0, b.width, b.height, 0, 0);
        return;
    }
    // Tiled: repeated from multiples of the frame size.
    for (int y = area.top - ((area.top % fh) + fh) % fh; y < area.bottom; y += fh) {
        for (int x = area.left - ((area.left % fw) + fw) % fw; x < area.right; x += fw) {
            DrawBitmap(pc, b, x, y, fw, fh, 0, 0);
        }
    }
}

void CMyView::ReleaseBackground() {
    background_.reset();
    background_looked_up_ = false;
}

void CMyView::OnNotify(Notifier& sender, int code, int argument) {
    // A skin change drops the cached background so the next paint looks it up again. An added
    // child rebuilds all child visual objects, not only the new one. The base class still gets
    // every notification.
    if (code == doc_notify::kSkinChanged) ReleaseBackground();
    if (code == doc_notify::kChildAdded) BuildChildren();
    CMyView_base::OnNotify(sender, code, argument);
}

std::unique_ptr<CVisualOb> MakeContainerPanel(CContainer& container, const Rect& rect,
                                              bool /*top*/) {
    // Children are built before the panel is returned, so callers receive it complete.
    auto panel = std::make_unique<CMyView>(container, rect);
    panel->BuildChildren();
    return panel;
}

}  // namespace md
