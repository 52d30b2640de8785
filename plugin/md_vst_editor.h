// The plug-in's editor: the patch's panel in a child window of the host's window. Idle pumps
// the window's events and runs the application's GUI work (engine messages, refreshes).
//
// Threads: the host's editor calls reach it through MdVst, which holds the document lock
// around them (the panel and the idle work change the document); Idle is skipped while
// another thread has the document. Without idle calls the panel simply isn't repainted and
// engine messages wait in their queue; nothing blocks.
#pragma once

#include <memory>
#include <string>

#include "gui/panel_host.h"
#include "gui/panel_view.h"
#include "platform/window.h"
#include "plugin/aeff_editor.h"

namespace md {

class CContainer;
class MdVst;

// The panel view of the editor: the top container's panel, always in the skin "default".
class CModaraViewVST : public PanelView {
public:
    static constexpr int kViewKind = 128;

    CModaraViewVST(CContainer* top, int width, int height);
    // Creates the window in `parent` and shows the panel in it; false (with the reason in
    // *error) when the window can't be made.
    bool Create(uintptr_t parent, std::string* error);
    void Destroy();
    bool created() const { return window_ != nullptr; }
    void Pump();

private:
    std::unique_ptr<platform::NativeWindow> window_;
};

class md_vst_editor : public AEffEditor {
public:
    // The panel size of the patch (see PanelSizeOf).
    md_vst_editor(MdVst& effect, int width, int height);
    ~md_vst_editor() override;

    bool GetRect(vst::ERect** rect) override;
    bool Open(void* parent) override;
    void Close() override;
    void Idle() override;

    CModaraViewVST& view() { return view_; }
    bool is_open() const { return view_.created(); }

private:
    MdVst& vst_;
    vst::ERect rect_{};
    // Before the view, which uses it until it goes.
    EnginePanelHost host_;
    CModaraViewVST view_;
};

}  // namespace md
