#include "gui/layout_objects.h"

#include <algorithm>
#include <sstream>

#include "document/container.h"
#include "document/panel_objects.h"
#include "gui/bitmap_blend.h"
#include "gui/paint_context.h"
#include "gui/skin_manager.h"

namespace md {
namespace {

constexpr uint32_t kLineGrey = 0x737373;

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        const size_t first = part.find_first_not_of(' ');
        parts.push_back(first == std::string::npos ? std::string() : part.substr(first));
    }
    return parts;
}

}  // namespace

// ---- control_group ----------------------------------------------------------------------

control_group::control_group(CDocOb* object, const Rect& rect, std::string title,
                             std::string hint)
    : CMyView_base(object, rect), title_(std::move(title)), hint_(std::move(hint)) {
    if (!hint_.empty()) set_flags(flags() | display_flag::kHasHint);
}

void control_group::Paint(PaintContext& pc) {
    if (!title_.empty() && (flags() & display_flag::kActive)) {
        SkinManager& skins = SkinManager::Instance();
        const SkinFontInfo& style = skins.TextStyle(skin(), 0);
        if (children().empty()) {
            skins.DrawText(pc, style, title_, {0, 0, width(), height()}, kTextFromStyle, true);
        } else {
            // The title goes in a line under the widget (its first part).
            const int top = children().front()->rect().bottom;
            skins.DrawText(pc, style, title_, {0, top, width(), top + 16}, kTextCentre, false);
        }
    }
    PaintChildren(pc);
}

void control_group_auto_size::FitChildren() {
    Rect r = rect();
    for (const auto& c : children()) {
        r.right = std::max(r.right, r.left + c->rect().right);
        r.bottom = std::max(r.bottom, r.top + c->rect().bottom);
    }
    SetRect(r);
}

void control_frame2::Paint(PaintContext& pc) {
    pc.FrameRect({0, 0, width(), height()}, 0x808080);
    PaintChildren(pc);
}

// ---- CPanelBoxWnd -------------------------------------------------------------------------

CPanelBoxWnd::CPanelBoxWnd(CPanelBox2& box, const Rect& rect)
    : CPaintObject(&box, rect), box_(box) {}

void CPanelBoxWnd::Paint(PaintContext& pc) {
    if (!(flags() & display_flag::kActive)) return;
    SkinManager& skins = SkinManager::Instance();
    const SkinFontInfo& style = skins.TextStyle(skin(), kTitleStyle);
    const TextSize title = box_.title.empty() ? TextSize{} : skins.MeasureText(style, box_.title);
    const BitmapRef lines = skins.GetBitmap(skin(), kLinesImage, 0, SkinManager::Need::kOptional);
    const int fw = lines ? std::max(2, lines->description.frame_width) : 2;
    const int fh = lines ? std::max(2, lines->description.frame_height) : 2;
    const int hw = fw / 2, hh = fh / 2;
    // The frame: inset by half the image's frame width, lowered by a quarter of the title's
    // character height so the title sits across the top edge.
    const Rect frame{hw, hw + title.height / 4, width() - hw, height() - hw};
    const int title_left = frame.left + hw + 4;
    const int gap_left = title_left - 2, gap_right = title_left + title.width + 2;
    if (lines) {
        const SkinBitmap& b = *lines;
        // Quarters of the frame: the right and lower ones start one pixel after the middle.
        const int qx = hw + 1, qy = hh + 1;
        const int qw = fw - qx, qh = fh - qy;
        const Rect f{frame.left - hw, frame.top - hh, frame.right + hw, frame.bottom + hh};
        DrawBitmap(pc, b, f.left, f.top, hw, hh, 0, 0);
        DrawBitmap(pc, b, f.right - qw, f.top, qw, hh, qx, 0);
        DrawBitmap(pc, b, f.left, f.bottom - qh, hw, qh, 0, qy);
        DrawBitmap(pc, b, f.right - qw, f.bottom - qh, qw, qh, qx, qy);
        // Edges: the image's middle column and row repeated between the corners.
        for (int x = f.left + hw; x < f.right - qw; ++x) {
            if (box_.title.empty() || x < gap_left || x >= gap_right) {
                DrawBitmap(pc, b, x, f.top, 1, hh, hw, 0);
            }
            DrawBitmap(pc, b, x, f.bottom - qh, 1, qh, hw, qy);
        }
        for (int y = f.top + hh; y < f.bottom - qh; ++y) {
            DrawBitmap(pc, b, f.left, y, hw, 1, 0, hh);
            DrawBitmap(pc, b, f.right - qw, y, qw, 1, qx, hh);
        }
    } else {
        pc.FrameRect(frame, kLineGrey);
        if (!box_.title.empty()) pc.FillRect({gap_left, frame.top - 1, gap_right, frame.top + 1},
                                             kWindowColour);
    }
    if (!box_.title.empty()) {
        skins.DrawTextAt(pc, style, box_.title, {title_left, 0}, kTextLeft, false);
    }
    PaintChildren(pc);
}

// ---- CTabBoxWnd ---------------------------------------------------------------------------

CTabBoxWnd::CTabBoxWnd(CTabBox& box, const Rect& rect)
    : CMyView_base(&box, rect), box_(box), names_(SplitCommas(box.page_names)),
      page_(box.page) {}

void CTabBoxWnd::AddMember(CVisualOb* member, int page) { members_.emplace_back(member, page); }

void CTabBoxWnd::SelectPage(int page) {
    page_ = page;
    box_.page = page;
    for (auto [member, on] : members_) member->SetVisible(on == page_);
    Invalidate();
}

Rect CTabBoxWnd::TabRect(int index) const {
    const int n = std::max<int>(1, static_cast<int>(names_.size()));
    const int w = width() / n;
    return {index * w, 0, index == n - 1 ? width() : (index + 1) * w, kTabHeight};
}

int CTabBoxWnd::TabAt(Point p) const {
    for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
        if (Contains(TabRect(i), p)) return i;
    }
    return -1;
}

void CTabBoxWnd::Paint(PaintContext& pc) {
    if (!(flags() & display_flag::kActive)) return;
    SkinManager& skins = SkinManager::Instance();
    const SkinFontInfo& style = skins.TextStyle(skin(), 0);
    pc.FrameRect({0, kTabHeight - 1, width(), height()}, kLineGrey);
    for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
        const Rect t = TabRect(i);
        if (i == page_) {
            pc.FillRect({t.left + 1, t.top + 1, t.right - 1, t.bottom}, 0xFFFFFF);
        }
        pc.FrameRect({t.left, t.top, t.right, t.bottom + (i == page_ ? 1 : 0)}, kLineGrey);
        skins.DrawText(pc, style, names_[i], t, kTextCentre, false);
    }
    PaintChildren(pc);
}

void CTabBoxWnd::OnButtonDown(Point p, unsigned /*modifiers*/) {
    const int tab = TabAt(p);
    if (tab >= 0 && tab != page_) SelectPage(tab);
}

// ---- ScrollDecorator and CPortalWnd ---------------------------------------------------------

ScrollDecorator::ScrollDecorator(const Rect& rect, Bars bars) : CWndOb(nullptr, rect), bars_(bars) {}

void ScrollDecorator::SetContent(std::unique_ptr<CVisualOb> content) {
    DeleteChildren();
    content_ = AddChild(std::move(content));
    ScrollTo({0, 0});
}

Point ScrollDecorator::MaxScroll() const {
    if (!content_ || bars_ == Bars::kNone) return {0, 0};
    return {std::max(0, content_->rect().right - width()),
            std::max(0, content_->rect().bottom - height())};
}

void ScrollDecorator::ScrollTo(Point p) {
    const Point max = MaxScroll();
    const Point to{std::clamp(p.x, 0, max.x), std::clamp(p.y, 0, max.y)};
    if (to == origin_offset()) return;
    set_origin_offset(to);
    Invalidate();
}

bool ScrollDecorator::ShowsBars() const {
    if (bars_ == Bars::kEnable) return true;
    const Point max = MaxScroll();
    return bars_ == Bars::kAuto && (max.x > 0 || max.y > 0);
}

void ScrollDecorator::Paint(PaintContext& pc) {
    CWndOb::Paint(pc);
    if (!ShowsBars() || !content_) return;
    // A thin position bar along the right edge (and the bottom when wider).
    const Point max = MaxScroll();
    const int ch = std::max(1, content_->rect().bottom), cw = std::max(1, content_->rect().right);
    if (max.y > 0 || bars_ == Bars::kEnable) {
        const int len = std::max(8, height() * height() / ch);
        const int top = max.y > 0 ? (height() - len) * origin_offset().y / max.y : 0;
        pc.FillRect({width() - 4, top, width(), top + len}, 0x808080);
    }
    if (max.x > 0) {
        const int len = std::max(8, width() * width() / cw);
        const int left = (width() - len) * origin_offset().x / max.x;
        pc.FillRect({left, height() - 4, left + len, height()}, 0x808080);
    }
}

void ScrollDecorator::OnWheel(Point /*p*/, int steps, unsigned modifiers) {
    const int step = 24 * steps;
    if (modifiers & platform::kShift) {
        ScrollTo({origin_offset().x - step, origin_offset().y});
    } else {
        ScrollTo({origin_offset().x, origin_offset().y - step});
    }
}

CPortalWnd::CPortalWnd(CPortal& portal, CContainer* shown, const Rect& rect)
    : CPaintObject(&portal, rect) {
    auto scroller = std::make_unique<ScrollDecorator>(Rect{0, 0, width(), height()},
                                                      ScrollDecorator::Bars::kAuto);
    if (shown) {
        const Rect& r = shown->panel_rect;
        scroller->SetContent(MakeContainerPanel(
            *shown, {0, 0, std::max(r.right - r.left, width()), std::max(r.bottom - r.top, height())},
            false));
    }
    scroller_ = static_cast<ScrollDecorator*>(AddChild(std::move(scroller)));
}

}  // namespace md
