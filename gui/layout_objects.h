// The layout objects of a panel: group boxes, paged groups (tab boxes), sub-panels with their
// scrolling area, and the groups and frames that hold a control's parts.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/container_panel.h"
#include "gui/skin_bitmap.h"
#include "gui/skin_manager.h"
#include "gui/visual_object.h"

namespace md {

class CContainer;
class CPanelBox2;
class CPortal;
class CTabBox;

// The parts of one control (widget, labels, readout), with the control's hint as tooltip.
// Until a control has widgets of its own it shows its title.
class control_group : public CMyView_base {
public:
    control_group(CDocOb* object, const Rect& rect, std::string title, std::string hint);
    void Paint(PaintContext& pc) override;
    std::string HintText() const override { return hint_; }

private:
    std::string title_;
    std::string hint_;
};

// A control group that takes the size its parts need.
class control_group_auto_size : public control_group {
public:
    using control_group::control_group;
    // Grows the rectangle to hold every child.
    void FitChildren();
};

// A thin frame round a control on the panel.
class control_frame2 : public CPaintObject {
public:
    using CPaintObject::CPaintObject;
    void Paint(PaintContext& pc) override;
};

// "Panel Group": a frame drawn from the skin image "lines" with its title along the top edge.
class CPanelBoxWnd : public CPaintObject {
public:
    static constexpr const char* kLinesImage = "lines";
    static constexpr const char* kTitleStyle = "panel_group";

    CPanelBoxWnd(CPanelBox2& box, const Rect& rect);
    ~CPanelBoxWnd() override;
    void Paint(PaintContext& pc) override;

private:
    // The "lines" image, found at the first paint and held while the panel is open (a skin
    // image nobody holds is dropped and would be decoded again for the next tile), with its
    // edge lines laid out as runs.
    void LookUpLines();

    CPanelBox2& box_;
    bool looked_up_ = false;
    BitmapRef lines_;
    SkinBitmap top_run_, bottom_run_, left_run_, right_run_;
};

// "Paged Group": a strip of tabs from the page names; only the members of the chosen page show.
class CTabBoxWnd : public CMyView_base {
public:
    static constexpr int kTabHeight = 18;

    CTabBoxWnd(CTabBox& box, const Rect& rect);
    // The members' visual objects (siblings of this object on the container panel), each with
    // its page.
    void AddMember(CVisualOb* member, int page);
    int page() const { return page_; }
    void SelectPage(int page);
    const std::vector<std::string>& page_names() const { return names_; }
    // The tab under `p` (own coordinates), -1 for none.
    int TabAt(Point p) const;

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    // Only the tabs take clicks; the page area lets them through to the members below.
    bool TakesClickAt(Point p) const override { return TabAt(p) >= 0; }
    void OnButtonDown(Point p, unsigned modifiers) override;

private:
    Rect TabRect(int index) const;

    CTabBox& box_;
    std::vector<std::string> names_;
    std::vector<std::pair<CVisualOb*, int>> members_;
    int page_ = 0;
};

// The scrolling area of a sub-panel: shows a panel larger than itself. Its bars ("Scroll
// Bars": Auto shows each only when the content is larger than the area, None shows none and
// doesn't scroll, Enable shows both always) have an arrow at each end that steps by a line, a
// track that pages by the visible size and a thumb to drag; the wheel scrolls too (with Shift,
// sideways).
//
// The bars are drawn from the skin images "scroll_v" and "scroll_h" where the skin has them:
// frames stacked as usual, frame 0 the track (repeated along it), frame 1 the thumb (its two
// halves at the ends, the middle line repeated between), frames 2 and 3 the arrows at the
// start and the end. The vertical image's frame width, the horizontal one's frame height, is
// the bar's thickness. Without them the bars are drawn plainly, kBarSize thick.
class ScrollDecorator : public CWndOb {
public:
    enum class Bars { kAuto, kNone, kEnable };
    static constexpr int kBarSize = 14;
    static constexpr int kLineStep = 16;
    static constexpr int kMinThumb = 10;
    static constexpr const char* kVerticalImage = "scroll_v";
    static constexpr const char* kHorizontalImage = "scroll_h";

    // The stored "Scroll Bars" choice: 0 Auto, 1 None, 2 Enable; anything else (files from
    // before the choice store 3) Auto.
    static Bars BarsFromSetting(int32_t setting);

    ScrollDecorator(const Rect& rect, Bars bars);
    ~ScrollDecorator() override;
    // The panel shown (its rectangle from (0, 0)); its size decides the scroll range.
    void SetContent(std::unique_ptr<CVisualOb> content);
    CVisualOb* content() const { return content_; }
    Bars bars() const { return bars_; }
    void ScrollTo(Point p);
    Point MaxScroll() const;

    // The bars shown now, and their parts (own coordinates; empty rectangles for none).
    struct BarParts {
        Rect bar, less, more, track, thumb;  // less / more: the arrows at the start / end
    };
    BarParts VerticalBar() const { return Parts(true); }
    BarParts HorizontalBar() const { return Parts(false); }
    // The part the content shows in: the rectangle less the bars shown.
    Rect ChildArea() const override;

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    void OnWheel(Point p, int steps, unsigned modifiers) override;

private:
    struct Look;
    // Which bars show, from the content's size and the choice.
    void BarsShown(bool& vertical, bool& horizontal) const;
    BarParts Parts(bool vertical) const;
    int Thickness(bool vertical) const;
    const Look& SkinLook() const;
    void PaintBar(PaintContext& pc, bool vertical) const;
    // Scrolls along one axis, keeping the other.
    void ScrollAlong(bool vertical, int to);

    Bars bars_;
    CVisualOb* content_ = nullptr;
    mutable std::unique_ptr<Look> look_;  // the skin's bar images, found on first use
    int dragging_ = 0;                    // 1 the vertical thumb, 2 the horizontal one
    int grab_ = 0;                        // where in the thumb it was taken (along the bar)
};

// "Sub Panel": the panel of another container of the enclosing one, in a scrolling area.
class CPortalWnd : public CPaintObject {
public:
    CPortalWnd(CPortal& portal, CContainer* shown, const Rect& rect);
    ScrollDecorator* scroller() const { return scroller_; }

private:
    ScrollDecorator* scroller_ = nullptr;
};

}  // namespace md
