// The layout objects of a panel: group boxes, paged groups (tab boxes), sub-panels with their
// scrolling area, and the groups and frames that hold a control's parts.
//
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "gui/container_panel.h"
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
    void Paint(PaintContext& pc) override;

private:
    CPanelBox2& box_;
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

// The scrolling area of a sub-panel: shows a panel larger than itself, moved by the wheel.
class ScrollDecorator : public CWndOb {
public:
    enum class Bars { kAuto, kNone, kEnable };

    ScrollDecorator(const Rect& rect, Bars bars);
    // The panel shown; its size decides the scroll range.
    void SetContent(std::unique_ptr<CVisualOb> content);
    void ScrollTo(Point p);
    Point MaxScroll() const;

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnWheel(Point p, int steps, unsigned modifiers) override;

private:
    bool ShowsBars() const;

    Bars bars_;
    CVisualOb* content_ = nullptr;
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
