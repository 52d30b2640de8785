// The panel of a container: its background (the skin's "background" image, or the window
// colour) and a visual object for every child that shows on a panel — controls, nested
// containers, group boxes, paged groups, sub-panels and control groups.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "gui/skin_manager.h"
#include "gui/visual_object.h"

namespace md {

class CContainer;

// A panel holding child visual objects.
class CMyView_base : public CPaintObject {
public:
    using CPaintObject::CPaintObject;
};

// A container's panel in the panel view.
class CMyView : public CMyView_base {
public:
    static constexpr const char* kBackgroundImage = "background";

    CMyView(CContainer& container, const Rect& rect);
    ~CMyView() override;

    CContainer& container() const { return container_; }
    Skin& skin() const override;
    void Paint(PaintContext& pc) override;
    // Builds a visual object for each child of the container shown on its panel.
    void BuildChildren();
    void OnNotify(Notifier& sender, int code, int argument) override;

private:
    void PaintBackground(PaintContext& pc);
    void ReleaseBackground();

    CContainer& container_;
    BitmapRef background_;  // empty without an image
    bool background_looked_up_ = false;
};

// Makes the panel of `container` at `rect` with its children built.
std::unique_ptr<CVisualOb> MakeContainerPanel(CContainer& container, const Rect& rect,
                                              bool top);

}  // namespace md
