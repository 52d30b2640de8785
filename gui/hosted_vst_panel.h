// What a "VST Plugin" module shows in a panel's "Sub Panel": the hosted library's own editor,
// embedded in child windows clipped to the element's area, or, for a library without one (or when
// the module prefers it, or without a display), a generated table of its parameters. Either sits in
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

// The library's own editor. It lives in two native windows: a clip window, a child of the
// view's window covering the part of the element that shows (inside its scrolling area), and
// inside it the editor's window, the library's size, placed so that the scroll shows the right
// part. Both are made, and effEditOpen called, when the view has a window (it is attached, or
// the panel is built in an attached view), never from painting; they follow scrolling and
// layout changes; they go, after effEditClose, with the view's window or with this object.
// While open, the library's audioMasterSizeWindow resizes the editor (and the scroll range).
class CControlClient_vst2 : public CPaintObject {
public:
    CControlClient_vst2(Ctl_VST_Plugin& module, const Rect& rect);
    ~CControlClient_vst2() override;

    // The module's commands (banks, instruments).
    void AddMenuItems(std::vector<platform::MenuItem>& items) override;
    void OnCommand(int command, Point p) override;
    // Opens, moves or closes the editor's windows.
    void PlaceChanged() override;
    bool editor_open() const { return window_ != nullptr; }
    // The window handed to the library, and the one that clips it.
    const platform::EmbedWindow* window() const { return window_.get(); }
    const platform::EmbedWindow* clip_window() const { return clip_.get(); }

    // The size the library asks for (effEditGetRect); 20 x 20 when it gives none.
    static Rect EditorRect(Ctl_VST_Plugin& module);

private:
    void OpenEditor();
    void CloseEditor();
    // Puts the clip window over the part that shows and the editor's window in it.
    void FollowPlace();
    // The library asked for another size; false when refused.
    bool ResizeEditor(int width, int height);

    Ctl_VST_Plugin& module_;
    std::unique_ptr<platform::EmbedWindow> clip_;
    std::unique_ptr<platform::EmbedWindow> window_;
};

// The generated table: a header row "Name", "Value", "Units", then one row per parameter of the
// module that is kept per patch (the program parameters aside), with its name, its value and
// its units. The value has two editing widgets: a horizontal bar over the parameter's range
// (0..1), with the value as the library shows it written over it: pressing in it sets the value
// at the pointer and dragging follows it; the wheel steps it by 1/100 (1/1000 with Shift),
// elsewhere it scrolls the table; and a field with the value as a number, where a number typed
// (0..1, Return) sets it. Each press-to-release, each wheel step and each typed value is one
// edit.
class CControlClient_vst1 : public CPaintObject {
public:
    static constexpr int kRowHeight = 18;
    // Left edges of the name, the bar, the typed value and the units, and the right end.
    static constexpr int kColumns[] = {0, 140, 240, 300, 360};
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
    // The typed values' adapters, one per row; the fields (children) watch them.
    std::vector<std::unique_ptr<generic_parameter>> typed_;
    std::vector<parameter_vst*> listened_;
    parameter_vst* dragged_ = nullptr;  // from press to release
};

// The module's own drawing, shown in place of the editor or the table while its library isn't
// loaded: "LOAD ERROR" in red and, when the library file's time is known, "CREATED h:mm".
class CHostedVstDrawing : public CPaintObject {
public:
    static constexpr uint32_t kErrorColour = 0xFF0000;

    CHostedVstDrawing(Ctl_VST_Plugin& module, const Rect& rect);
    void Paint(PaintContext& pc) override;
    // The lines as painted, from the top.
    std::vector<std::string> Lines() const;

private:
    Ctl_VST_Plugin& module_;
};

// The element a view asks the module for: null, after telling the user "Can't open VST Panel
// twice", while the library's editor is open elsewhere; the module's own drawing without a
// library.
std::unique_ptr<CVisualOb> MakeHostedVstPanel(
    Ctl_VST_Plugin& module, const Rect& rect,
    ScrollDecorator::Bars bars = ScrollDecorator::Bars::kAuto);

}  // namespace md
