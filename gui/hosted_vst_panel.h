// What a "VST Plugin" module shows in a panel's "Sub Panel": the hosted library's own editor,
// embedded as a child window at the element's place, or, for a library without one (or when the
// module prefers it, or without a display), a generated table of its parameters. Either sits in
// a ScrollDecorator.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/layout_objects.h"
#include "gui/visual_object.h"
#include "hostedvst/vst_plugin_doc.h"
#include "platform/embed_window.h"

namespace md {

// The library's own editor. The window is made, and effEditOpen called with it, on the first
// paint in a view that has a native window (off screen there is none); on destruction the
// editor is closed (effEditClose) before the window goes.
class CControlClient_vst2 : public CPaintObject {
public:
    CControlClient_vst2(Ctl_VST_Plugin& module, const Rect& rect);
    ~CControlClient_vst2() override;

    void Paint(PaintContext& pc) override;
    // The module's commands (banks, instruments).
    void AddMenuItems(std::vector<platform::MenuItem>& items) override;
    void OnCommand(int command, Point p) override;
    bool editor_open() const { return window_ != nullptr; }
    const platform::EmbedWindow* window() const { return window_.get(); }

    // The size the library asks for (effEditGetRect); 20 x 20 when it gives none.
    static Rect EditorRect(Ctl_VST_Plugin& module);

private:
    void OpenEditor();

    Ctl_VST_Plugin& module_;
    std::unique_ptr<platform::EmbedWindow> window_;
    bool tried_ = false;
};

// The generated table: a header row "Name", "Value", "Units", then one row per parameter of the
// module that is kept per patch (the program parameters aside), with its name, its value as the
// library shows it, and its units. A value cell is a horizontal bar over the parameter's range
// (0..1): pressing in it sets the value at the pointer and dragging follows it; the wheel steps
// it by 1/100 (1/1000 with Shift), elsewhere it scrolls the table. Each press-to-release and
// each wheel step is one edit.
class CControlClient_vst1 : public CPaintObject {
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kColumns[] = {0, 140, 240, 320};  // left edges, and the right end
    static constexpr uint32_t kBarColour = 0x4A6A8A;       // the value cell's filled part

    CControlClient_vst1(Ctl_VST_Plugin& module, const Rect& rect);

    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    void OnWheel(Point p, int steps, unsigned modifiers) override;
    // The module's commands (banks, instruments).
    void AddMenuItems(std::vector<platform::MenuItem>& items) override;
    void OnCommand(int command, Point p) override;
    // The table's texts, row by row (the header first), as painted.
    std::vector<std::vector<std::string>> Rows() const;
    // Listeners of the parameters: a value change repaints the table.
    void OnNotify(Notifier& sender, int code, int argument) override;
    ~CControlClient_vst1() override;

private:
    std::vector<parameter_vst*> Shown() const;
    // The parameter whose value cell holds `p` (own coordinates); null elsewhere.
    parameter_vst* ValueCellAt(Point p) const;
    // The value at x across a value cell, 0..1.
    static float ValueAtX(int x);
    void Edit(parameter_vst& parameter, bool begins);

    Ctl_VST_Plugin& module_;
    std::vector<parameter_vst*> listened_;
    parameter_vst* dragged_ = nullptr;  // from press to release
};

// The element a view asks the module for: null, after telling the user "Can't open VST Panel
// twice", while the library's editor is open elsewhere; null without a library.
std::unique_ptr<CVisualOb> MakeHostedVstPanel(
    Ctl_VST_Plugin& module, const Rect& rect,
    ScrollDecorator::Bars bars = ScrollDecorator::Bars::kAuto);

}  // namespace md
