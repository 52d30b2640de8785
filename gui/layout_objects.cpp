/*
 * Draws and runs the layout objects of a panel: control groups and frames, the skinned "Panel
 * Group" frame, the tabbed "Paged Group" and the scrolling area of a sub-panel. Skin images come
 * from the shared SkinManager and are looked up at paint time, not at construction, because panels
 * are built before they join a view. Edges and thumbs are drawn by tiling: Run turns a one-pixel
 * line of a skin image into a long strip, and DrawRepeated tiles a strip or frame over a
 * rectangle, drawing only the tiles inside the clip box. CPortalWnd wraps a container panel in a
 * ScrollDecorator, whose bar layout (Parts) is rebuilt from the content size on each paint and
 * mouse event.
 */
#include "gui/layout_objects.h"

#include <algorithm>
#include <sstream>

#include "document/container.h"
#include "document/panel_objects.h"
#include "gui/bitmap_blend.h"
#include "gui/paint_context.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"

namespace md {
namespace {

// Grey of the plain panel-group frame and of the tab lines.
constexpr uint32_t kLineGrey = 0x737373;

// Splits at commas and drops leading spaces only; trailing spaces stay. "A, B" gives "A" and "B",
// ",A" gives an empty first name, and a trailing comma or empty text adds no empty part.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        const size_t first = part.find_first_not_of(' ');
        parts.push_back(first == std::string::npos ? std::string() : part.substr(first));
    }
    return parts;
}

// `count` copies of the part (sx, sy, w × h) of `b` side by side, rightwards (`along_x`) or
// downwards: a one-pixel column or row repeated becomes a run, so drawing an edge from it takes
// one call per `count` pixels instead of one per pixel. Empty when the part lies outside.
SkinBitmap Run(const SkinBitmap& b, int sx, int sy, int w, int h, bool along_x, int count = 64) {
    SkinBitmap run;
    run.pixel_mode = 0;
    // An image whose pixel mode isn't 0, or a part reaching outside it, gives a run with no
    // pixels; DrawRepeated then has nothing to draw, since its width or height isn't positive.
    if (b.pixel_mode != 0 || sx < 0 || sy < 0 || w <= 0 || h <= 0 || sx + w > b.width ||
        sy + h > b.height) {
        return run;
    }
    // A 1 × 7 column repeated rightwards with count 64 gives a 64 × 7 strip; a 5 × 1 row repeated
    // downwards gives a 5 × 64 strip.
    run.width = along_x ? w * count : w;
    run.height = along_x ? h : h * count;
    run.pixels.reserve(static_cast<size_t>(run.width) * static_cast<size_t>(run.height));
    for (int y = 0; y < run.height; ++y) {
        // y % h cycles through the part's rows, so a downward run repeats the part every h rows;
        // rightward runs have h rows and read each once.
        const uint32_t* line = b.pixels.data() + static_cast<size_t>(sy + y % h) * b.width + sx;
        for (int copy = 0; copy < (along_x ? count : 1); ++copy) {
            run.pixels.insert(run.pixels.end(), line, line + w);
        }
    }
    // The run is one frame of its full size, so it is drawn as a single tile.
    run.description.frame_width = run.width;
    run.description.frame_height = run.height;
    run.description.last_frame = 0;
    return run;
}

// The part (sx, sy, w × h) of `b` repeated over `dest`; only the copies inside the clip box are
// drawn.
void DrawRepeated(PaintContext& pc, const SkinBitmap& b, const Rect& dest, int sx, int sy, int w,
                  int h) {
    if (w <= 0 || h <= 0 || IsEmpty(dest)) return;
    const Rect clip = Intersection(pc.ClipBox(), dest);
    if (IsEmpty(clip)) return;
    // Start at the first copy that reaches the clip box.
    const int y0 = dest.top + (clip.top - dest.top) / h * h;
    const int x0 = dest.left + (clip.left - dest.left) / w * w;
    for (int y = y0; y < clip.bottom; y += h) {
        for (int x = x0; x < clip.right; x += w) {
            // The last copy in each direction is cut at dest's right and bottom edges, so tiles
            // never spill outside dest.
            DrawBitmap(pc, b, x, y, std::min(w, dest.right - x), std::min(h, dest.bottom - y), sx,
                       sy);
        }
    }
}

}  // namespace

// ---- control_group ----------------------------------------------------------------------

control_group::control_group(CDocOb* object, const Rect& rect, std::string title, std::string hint)
    : CMyView_base(object, rect), title_(std::move(title)), hint_(std::move(hint)) {
    // The hint flag is set only for a non-empty hint.
    if (!hint_.empty()) set_flags(flags() | display_flag::kHasHint);
}

void control_group::Paint(PaintContext& pc) {
    // Nothing of the title is drawn while the group is inactive; its children still are.
    if (!title_.empty() && (flags() & display_flag::kActive)) {
        SkinManager& skins = SkinManager::Instance();
        const SkinFontInfo& style = skins.TextStyle(skin(), 0);
        // With no parts yet, the title fills the whole rectangle in the style's own alignment and
        // is the group's only content.
        if (children().empty()) {
            skins.DrawText(pc, style, title_, {0, 0, width(), height()}, kTextFromStyle, true);
        } else {
            // The title goes in a line under the widget (its first part).
            const int top = children().front()->rect().bottom;
            // A 16-pixel line, centred, directly below the first child.
            skins.DrawText(pc, style, title_, {0, top, width(), top + 16}, kTextCentre, false);
        }
    }
    // Children come after the title, so they paint over it.
    PaintChildren(pc);
}

// Children's rectangles are in the group's own coordinates, so each reaches to left + child.right;
// max means the rectangle only grows, never shrinks.
void control_group_auto_size::FitChildren() {
    Rect r = rect();
    for (const auto& c : children()) {
        r.right = std::max(r.right, r.left + c->rect().right);
        r.bottom = std::max(r.bottom, r.top + c->rect().bottom);
    }
    SetRect(r);
}

void control_frame2::Paint(PaintContext& pc) {
    // Drawn before the children, which may cover it.
    pc.FrameRect({0, 0, width(), height()}, 0x808080);
    PaintChildren(pc);
}

// ---- CPanelBoxWnd -------------------------------------------------------------------------

CPanelBoxWnd::CPanelBoxWnd(CPanelBox2& box, const Rect& rect)
    : CPaintObject(&box, rect), box_(box) {}

CPanelBoxWnd::~CPanelBoxWnd() = default;

// looked_up_ is set before the lookup, so a skin without the optional image isn't searched again
// on every paint.
void CPanelBoxWnd::LookUpLines() {
    looked_up_ = true;
    lines_ =
        SkinManager::Instance().GetBitmap(skin(), kLinesImage, 0, SkinManager::Need::kOptional);
    if (!lines_) return;
    // At least 2 so each half is at least one pixel. With frame width 7: hw 3, qx 4, right quarter
    // 3 wide; column 3 is the middle column the edge runs are taken from.
    const int fw = std::max(2, lines_->description.frame_width);
    const int fh = std::max(2, lines_->description.frame_height);
    const int hw = fw / 2, hh = fh / 2;
    const int qx = hw + 1, qy = hh + 1;
    // The image's middle column above and below, its middle row left and right.
    top_run_ = Run(*lines_, hw, 0, 1, hh, true);
    bottom_run_ = Run(*lines_, hw, qy, 1, fh - qy, true);
    left_run_ = Run(*lines_, 0, hh, hw, 1, false);
    right_run_ = Run(*lines_, qx, hh, fw - qx, 1, false);
}

void CPanelBoxWnd::Paint(PaintContext& pc) {
    // An inactive group paints nothing, its children included.
    if (!(flags() & display_flag::kActive)) return;
    if (!looked_up_) LookUpLines();
    SkinManager& skins = SkinManager::Instance();
    const SkinFontInfo& style = skins.TextStyle(skin(), kTitleStyle);
    // An empty title measures zero, so the frame isn't lowered and the top edge has no gap.
    const TextSize title = box_.title.empty() ? TextSize{} : skins.MeasureText(style, box_.title);
    const int fw = lines_ ? std::max(2, lines_->description.frame_width) : 2;
    const int fh = lines_ ? std::max(2, lines_->description.frame_height) : 2;
    const int hw = fw / 2, hh = fh / 2;
    // The frame: inset by half the image's frame width, lowered by a quarter of the title's
    // character height so the title sits across the top edge.
    const Rect frame{hw, hw + title.height / 4, width() - hw, height() - hw};
    // The title starts 4 pixels past the inner corner; the top edge leaves a 2-pixel gap either
    // side of it.
    const int title_left = frame.left + hw + 4;
    const int gap_left = title_left - 2, gap_right = title_left + title.width + 2;
    if (lines_) {
        const SkinBitmap& b = *lines_;
        // Quarters of the frame: the right and lower ones start one pixel after the middle.
        const int qx = hw + 1, qy = hh + 1;
        const int qw = fw - qx, qh = fh - qy;
        // f is the outer box of the image frame: the line drawn by the image straddles `frame`.
        const Rect f{frame.left - hw, frame.top - hh, frame.right + hw, frame.bottom + hh};
        DrawBitmap(pc, b, f.left, f.top, hw, hh, 0, 0);
        DrawBitmap(pc, b, f.right - qw, f.top, qw, hh, qx, 0);
        DrawBitmap(pc, b, f.left, f.bottom - qh, hw, qh, 0, qy);
        DrawBitmap(pc, b, f.right - qw, f.bottom - qh, qw, qh, qx, qy);
        // Edges: the image's middle column and row repeated between the corners, as runs.
        const auto edge = [&](const SkinBitmap& run, const Rect& dest) {
            DrawRepeated(pc, run, dest, 0, 0, run.width, run.height);
        };
        // Edges run between the corners: from the left corner's end to the start of the right
        // quarter.
        const int left = f.left + hw, right = f.right - qw;
        if (box_.title.empty()) {
            edge(top_run_, {left, f.top, right, f.top + hh});
        } else {
            // The top edge is split round the title gap; min and max keep both pieces clear of the
            // corners.
            edge(top_run_, {left, f.top, std::min(right, gap_left), f.top + hh});
            edge(top_run_, {std::max(left, gap_right), f.top, right, f.top + hh});
        }
        edge(bottom_run_, {left, f.bottom - qh, right, f.bottom});
        edge(left_run_, {f.left, f.top + hh, f.left + hw, f.bottom - qh});
        edge(right_run_, {f.right - qw, f.top + hh, f.right, f.bottom - qh});
    } else {
        // Without the image: a plain grey frame, with the title gap painted over in the window
        // colour on the two rows around the top edge.
        pc.FrameRect(frame, kLineGrey);
        if (!box_.title.empty()) {
            pc.FillRect({gap_left, frame.top - 1, gap_right, frame.top + 1}, kWindowColour);
        }
    }
    if (!box_.title.empty()) {
        // The title's top is at the object's top, so with the quarter-height lowering it sits
        // across the top edge.
        skins.DrawTextAt(pc, style, box_.title, {title_left, 0}, kTextLeft, false);
    }
    PaintChildren(pc);
}

// ---- CTabBoxWnd ---------------------------------------------------------------------------

CTabBoxWnd::CTabBoxWnd(CTabBox& box, const Rect& rect)
    : CMyView_base(&box, rect), box_(box), names_(SplitCommas(box.page_names)), page_(box.page) {}

void CTabBoxWnd::AddMember(CVisualOb* member, int page) {
    members_.emplace_back(member, page);
}

// The page is also written to the box, so the choice is kept with the document. Members whose page
// matches none of the tabs stay hidden.
void CTabBoxWnd::SelectPage(int page) {
    page_ = page;
    box_.page = page;
    for (auto [member, on] : members_) member->SetVisible(on == page_);
    Invalidate();
}

Rect CTabBoxWnd::TabRect(int index) const {
    // At least one so an empty name list can't divide by zero. Width 100 and 3 names: tabs 0–33,
    // 33–66 and 66–100; the last tab takes the rounding remainder.
    const int n = std::max<int>(1, static_cast<int>(names_.size()));
    const int w = width() / n;
    return {index * w, 0, index == n - 1 ? width() : (index + 1) * w, kTabHeight};
}

// No names means no tabs, so every point gives -1.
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
    // The page frame's top line lies on the tabs' bottom row, so tabs and page share one line.
    pc.FrameRect({0, kTabHeight - 1, width(), height()}, kLineGrey);
    for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
        const Rect t = TabRect(i);
        if (i == page_) {
            pc.FillRect({t.left + 1, t.top + 1, t.right - 1, t.bottom}, 0xFFFFFF);
        }
        // The chosen tab is filled white and framed one pixel lower than the others, which sets it
        // apart from the rest of the strip.
        pc.FrameRect({t.left, t.top, t.right, t.bottom + (i == page_ ? 1 : 0)}, kLineGrey);
        skins.DrawText(pc, style, names_[i], t, kTextCentre, false);
    }
    PaintChildren(pc);
}

void CTabBoxWnd::OnButtonDown(Point p, unsigned /*modifiers*/) {
    const int tab = TabAt(p);
    // A click on the current tab changes nothing and doesn't repaint.
    if (tab >= 0 && tab != page_) SelectPage(tab);
}

// ---- ScrollDecorator and CPortalWnd ---------------------------------------------------------

namespace {

// Colours of the plain bars, used where the skin has no bar image or too few frames.
constexpr uint32_t kTrackColour = 0xE4E4E4;
constexpr uint32_t kArrowColour = 0xD4D4D4;
constexpr uint32_t kThumbColour = 0xA8A8A8;
constexpr uint32_t kThumbEdge = 0x707070;
constexpr uint32_t kArrowMark = 0x404040;

// Length along the bar's axis: height for a vertical bar, width for a horizontal one.
int Along(const Rect& r, bool vertical) {
    return vertical ? r.bottom - r.top : r.right - r.left;
}

// A small triangle pointing up, down, left or right in the middle of `r`.
void PaintArrowMark(PaintContext& pc, const Rect& r, bool vertical, bool towards_end) {
    // Four lines of width 1, 3, 5 and 7 (2d + 1), stacked from cy - 2; towards_end puts the widest
    // last, so the vertical one points down.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        const int d = towards_end ? i : 3 - i;  // the widest line at the far side
        if (vertical) {
            pc.FillRect({cx - d, cy - 2 + i, cx + d + 1, cy - 1 + i}, kArrowMark);
        } else {
            pc.FillRect({cx - 2 + i, cy - d, cx - 1 + i, cy + d + 1}, kArrowMark);
        }
    }
}

}  // namespace

// The skin's bar images for one skin, with the thumb's middle line laid out as a run so a long
// thumb takes a few draws.
struct ScrollDecorator::Look {
    // Parent and view identify where the images were found; SkinLook rebuilds the look when either
    // changes.
    const CVisualOb* parent = nullptr;
    const PanelView* view = nullptr;
    BitmapRef image[2];       // [1] vertical, [0] horizontal
    SkinBitmap thumb_run[2];  // the thumb frame's middle line, repeated
};

ScrollDecorator::Bars ScrollDecorator::BarsFromSetting(int32_t setting) {
    switch (setting) {
        case 1:
            return Bars::kNone;
        case 2:
            return Bars::kEnable;
        // Covers 0 and every value other than 1 and 2.
        default:
            return Bars::kAuto;
    }
}

ScrollDecorator::ScrollDecorator(const Rect& rect, Bars bars)
    : CWndOb(nullptr, rect), bars_(bars) {}

ScrollDecorator::~ScrollDecorator() {
    // The content goes before the skin images (and while this object is whole).
    DeleteChildren();
}

// Any earlier content is deleted first; the scroll position is then clamped against the new
// content's range.
void ScrollDecorator::SetContent(std::unique_ptr<CVisualOb> content) {
    DeleteChildren();
    content_ = AddChild(std::move(content));
    ScrollTo({0, 0});
}

const ScrollDecorator::Look& ScrollDecorator::SkinLook() const {
    // Found again when the decorator was placed elsewhere (another skin, maybe): panels are
    // built before they are added to a view.
    const PanelView* in = view();
    // The cached look is reused while the decorator stays under the same parent in the same view.
    if (look_ && look_->parent == parent() && look_->view == in) return *look_;
    look_ = std::make_unique<Look>();
    look_->parent = parent();
    look_->view = in;
    SkinManager& skins = SkinManager::Instance();
    for (int v = 0; v < 2; ++v) {
        BitmapRef b = skins.GetBitmap(skin(), v ? kVerticalImage : kHorizontalImage, 0,
                                      SkinManager::Need::kOptional);
        // An unusable image (pixel mode not 0 or frames under 2 × 2) leaves its slot empty, and
        // that bar is drawn plainly.
        if (!b || b->pixel_mode != 0 || b->description.frame_width < 2 ||
            b->description.frame_height < 2) {
            continue;
        }
        const BitmapDescription& d = b->description;
        if (d.last_frame >= 1) {
            // Frame 1's middle line: a row of the vertical thumb, a column of the horizontal.
            look_->thumb_run[v] =
                v ? Run(*b, 0, d.frame_height + d.frame_height / 2, d.frame_width, 1, false)
                  : Run(*b, d.frame_width / 2, d.frame_height, 1, d.frame_height, true);
        }
        look_->image[v] = std::move(b);
    }
    return *look_;
}

int ScrollDecorator::Thickness(bool vertical) const {
    const Look& look = SkinLook();
    if (const BitmapRef& b = look.image[vertical ? 1 : 0]) {
        // Kept within 4 to 64: an 80-pixel-wide vertical image gives a 64-pixel bar.
        return std::clamp(vertical ? b->description.frame_width : b->description.frame_height, 4,
                          64);
    }
    return kBarSize;
}

void ScrollDecorator::BarsShown(bool& vertical, bool& horizontal) const {
    // Enable shows both bars and None neither, whatever the content; Auto with no content shows
    // none.
    vertical = horizontal = bars_ == Bars::kEnable;
    if (bars_ != Bars::kAuto || !content_) return;
    const int cw = content_->rect().right, ch = content_->rect().bottom;
    const int tv = Thickness(true), th = Thickness(false);
    vertical = ch > height();
    horizontal = cw > width() - (vertical ? tv : 0);
    // A horizontal bar takes height the content may then miss.
    if (horizontal && !vertical) vertical = ch > height() - th;
}

Rect ScrollDecorator::ChildArea() const {
    bool v = false, h = false;
    BarsShown(v, h);
    // Clamped at zero for a decorator thinner than its bars.
    return {0, 0, std::max(0, width() - (v ? Thickness(true) : 0)),
            std::max(0, height() - (h ? Thickness(false) : 0))};
}

Point ScrollDecorator::MaxScroll() const {
    // None never scrolls, even when the content is larger.
    if (!content_ || bars_ == Bars::kNone) return {0, 0};
    const Rect area = ChildArea();
    // Content 400 tall in an area 86 tall gives a vertical range of 314.
    return {std::max(0, content_->rect().right - area.right),
            std::max(0, content_->rect().bottom - area.bottom)};
}

ScrollDecorator::BarParts ScrollDecorator::Parts(bool vertical) const {
    bool v = false, h = false;
    BarsShown(v, h);
    // A bar not shown returns all-empty parts, which PaintBar and the mouse handlers skip.
    if (!(vertical ? v : h)) return {};
    const int tv = Thickness(true), th = Thickness(false);
    BarParts p;
    // The vertical bar stops above the horizontal one; the corner square between them belongs to
    // neither and Paint fills it.
    p.bar = vertical ? Rect{width() - tv, 0, width(), height() - (h ? th : 0)}
                     : Rect{0, height() - th, width() - (v ? tv : 0), height()};
    const int length = Along(p.bar, vertical);
    // Arrows as long as the bar is thick (a skin's arrow frames are their own length).
    int arrow = vertical ? tv : th;
    if (const BitmapRef& b = SkinLook().image[vertical ? 1 : 0];
        b && b->description.last_frame >= 3) {
        arrow = vertical ? b->description.frame_height : b->description.frame_width;
    }
    // Each arrow takes at most half the bar, so the track is never negative.
    arrow = std::clamp(arrow, 0, length / 2);
    const auto span = [&](int from, int to) {
        return vertical ? Rect{p.bar.left, p.bar.top + from, p.bar.right, p.bar.top + to}
                        : Rect{p.bar.left + from, p.bar.top, p.bar.left + to, p.bar.bottom};
    };
    p.less = span(0, arrow);
    p.more = span(length - arrow, length);
    p.track = span(arrow, length - arrow);
    const int track = length - 2 * arrow;
    const int max = vertical ? MaxScroll().y : MaxScroll().x;
    if (max <= 0 || !content_) {
        p.thumb = p.track;  // nothing to scroll: the thumb fills the track
        return p;
    }
    const int shown = Along(ChildArea(), vertical);
    const int total = vertical ? content_->rect().bottom : content_->rect().right;
    // Track 158, shown 86, total 400: 158 × 86 / 400 = 33 pixels, raised to kMinThumb when smaller
    // and never longer than the track.
    const int thumb =
        std::min(track, std::max(kMinThumb, static_cast<int>(int64_t{track} * shown / total)));
    const int offset = vertical ? origin_offset().y : origin_offset().x;
    // Rounded both ways (here and in a drag), so a dragged thumb stays under the pointer.
    const int at = arrow + static_cast<int>((int64_t{track - thumb} * offset + max / 2) / max);
    p.thumb = span(at, at + thumb);
    return p;
}

void ScrollDecorator::ScrollTo(Point p) {
    const Point max = MaxScroll();
    // Each axis is clamped to 0 through its range; an unchanged position returns before
    // repainting.
    const Point to{std::clamp(p.x, 0, max.x), std::clamp(p.y, 0, max.y)};
    if (to == origin_offset()) return;
    set_origin_offset(to);
    Invalidate();
    // Windows shown inside (a hosted plug-in's editor) follow the content.
    if (content_) content_->PlaceChanged();
}

void ScrollDecorator::ScrollAlong(bool vertical, int to) {
    ScrollTo(vertical ? Point{origin_offset().x, to} : Point{to, origin_offset().y});
}

void ScrollDecorator::PaintBar(PaintContext& pc, bool vertical) const {
    const BarParts p = Parts(vertical);
    if (IsEmpty(p.bar)) return;
    const Look& look = SkinLook();
    const int v = vertical ? 1 : 0;
    if (const BitmapRef& image = look.image[v]) {
        const SkinBitmap& b = *image;
        const int fw = b.description.frame_width, fh = b.description.frame_height;
        const int frames = b.description.last_frame + 1;
        // The whole bar is first tiled with frame 0, the track; thumb and arrows are drawn over
        // it.
        DrawRepeated(pc, b, p.bar, 0, 0, fw, fh);
        if (!IsEmpty(p.thumb) && frames >= 2) {
            // The thumb's halves at its ends, its middle line repeated between them.
            const int half = (vertical ? fh : fw) / 2;
            const int len = Along(p.thumb, vertical);
            const int ends = std::min(half, len / 2);
            if (vertical) {
                DrawBitmap(pc, b, p.thumb.left, p.thumb.top, fw, ends, 0, fh);
                // The bottom end comes from the last `ends` rows of frame 1, which ends at row 2 ×
                // fh.
                DrawBitmap(pc, b, p.thumb.left, p.thumb.bottom - ends, fw, ends, 0, 2 * fh - ends);
                DrawRepeated(
                    pc, look.thumb_run[v],
                    {p.thumb.left, p.thumb.top + ends, p.thumb.right, p.thumb.bottom - ends}, 0, 0,
                    look.thumb_run[v].width, look.thumb_run[v].height);
            } else {
                DrawBitmap(pc, b, p.thumb.left, p.thumb.top, ends, fh, 0, fh);
                // The horizontal image's frame 1 also starts at row fh; its right end is the
                // frame's last `ends` columns.
                DrawBitmap(pc, b, p.thumb.right - ends, p.thumb.top, ends, fh, fw - ends, fh);
                DrawRepeated(
                    pc, look.thumb_run[v],
                    {p.thumb.left + ends, p.thumb.top, p.thumb.right - ends, p.thumb.bottom}, 0, 0,
                    look.thumb_run[v].width, look.thumb_run[v].height);
            }
        } else if (!IsEmpty(p.thumb)) {
            // An image with only the track frame gets a plain thumb.
            pc.FillRect(p.thumb, kThumbColour);
        }
        if (frames >= 4) {
            // Arrows from frames 2 and 3; returning here skips the plain arrows drawn below for
            // images with fewer frames.
            DrawBitmap(pc, b, p.less.left, p.less.top, Along(p.less, false),
                       p.less.bottom - p.less.top, 0, 2 * fh);
            DrawBitmap(pc, b, p.more.left, p.more.top, Along(p.more, false),
                       p.more.bottom - p.more.top, 0, 3 * fh);
            return;
        }
    } else {
        pc.FillRect(p.bar, kTrackColour);
        if (!IsEmpty(p.thumb)) {
            pc.FillRect(p.thumb, kThumbColour);
            pc.FrameRect(p.thumb, kThumbEdge);
        }
    }
    // Reached for plain bars and for images with fewer than four frames.
    for (const bool towards_end : {false, true}) {
        const Rect& arrow = towards_end ? p.more : p.less;
        if (IsEmpty(arrow)) continue;
        pc.FillRect(arrow, kArrowColour);
        pc.FrameRect(arrow, kThumbEdge);
        PaintArrowMark(pc, arrow, vertical, towards_end);
    }
}

void ScrollDecorator::Paint(PaintContext& pc) {
    // The content first, so the bars cover its edges.
    CWndOb::Paint(pc);
    bool v = false, h = false;
    BarsShown(v, h);
    if (v) PaintBar(pc, true);
    if (h) PaintBar(pc, false);
    if (v && h) {
        // The corner square both bars leave out.
        pc.FillRect({width() - Thickness(true), height() - Thickness(false), width(), height()},
                    kTrackColour);
    }
}

void ScrollDecorator::OnButtonDown(Point p, unsigned /*modifiers*/) {
    // The vertical bar is tried first; only the bar under the pointer is handled, and clicks
    // outside both bars do nothing here.
    for (const bool vertical : {true, false}) {
        const BarParts parts = Parts(vertical);
        if (!Contains(parts.bar, p)) continue;
        const int offset = vertical ? origin_offset().y : origin_offset().x;
        // A page is the visible length less one line, and at least one line: an 86-pixel area
        // pages by 70.
        const int page = std::max(kLineStep, Along(ChildArea(), vertical) - kLineStep);
        const int along = vertical ? p.y : p.x;
        if (Contains(parts.less, p)) {
            ScrollAlong(vertical, offset - kLineStep);
        } else if (Contains(parts.more, p)) {
            ScrollAlong(vertical, offset + kLineStep);
        } else if (Contains(parts.thumb, p)) {
            // No drag starts while neither axis can scroll.
            if (MaxScroll() == Point{0, 0}) return;
            dragging_ = vertical ? 1 : 2;
            // Where in the thumb it was taken, so the thumb keeps that point under the pointer
            // while dragging.
            grab_ = along - (vertical ? parts.thumb.top : parts.thumb.left);
            TakeCapture();
        } else if (Contains(parts.track, p)) {
            const int thumb_start = vertical ? parts.thumb.top : parts.thumb.left;
            // Pages towards the side of the thumb that was clicked.
            ScrollAlong(vertical, along < thumb_start ? offset - page : offset + page);
        }
        return;
    }
}

void ScrollDecorator::OnMouseMove(Point p, unsigned /*modifiers*/) {
    if (dragging_ == 0) return;
    const bool vertical = dragging_ == 1;
    const BarParts parts = Parts(vertical);
    // The distance the thumb's start can travel, mapped onto 0 to max.
    const int range = Along(parts.track, vertical) - Along(parts.thumb, vertical);
    const int max = vertical ? MaxScroll().y : MaxScroll().x;
    if (range <= 0 || max <= 0) return;
    const int track_start = vertical ? parts.track.top : parts.track.left;
    // May fall before the track or past its end; ScrollTo clamps the result.
    const int at = (vertical ? p.y : p.x) - grab_ - track_start;
    // Rounded, so the thumb lands where the pointer put it.
    ScrollAlong(vertical, static_cast<int>((int64_t{at} * max + range / 2) / range));
}

void ScrollDecorator::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    // A button release without a drag leaves the capture alone.
    if (dragging_ == 0) return;
    dragging_ = 0;
    ReleaseCapture();
}

void ScrollDecorator::OnWheel(Point /*p*/, int steps, unsigned modifiers) {
    // 24 pixels per step; positive steps scroll towards the start, up or (with Shift) left.
    const int step = 24 * steps;
    if (modifiers & platform::kShift) {
        ScrollTo({origin_offset().x - step, origin_offset().y});
    } else {
        ScrollTo({origin_offset().x, origin_offset().y - step});
    }
}

CPortalWnd::CPortalWnd(CPortal& portal, CContainer* shown, const Rect& rect)
    : CPaintObject(&portal, rect) {
    // The scroller fills the portal, with the bar choice from the portal's setting.
    auto scroller = std::make_unique<ScrollDecorator>(
        Rect{0, 0, width(), height()}, ScrollDecorator::BarsFromSetting(portal.setting));
    if (shown) {
        // The panel takes the size of the shown container's panel rectangle, at least 1 × 1;
        // without a shown container the scroller has no content, so it shows no bars and doesn't
        // scroll.
        const Rect& r = shown->panel_rect;
        scroller->SetContent(MakeContainerPanel(
            *shown, {0, 0, std::max(r.right - r.left, 1), std::max(r.bottom - r.top, 1)}, false));
    }
    scroller_ = static_cast<ScrollDecorator*>(AddChild(std::move(scroller)));
}

}  // namespace md
