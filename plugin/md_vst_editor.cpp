#include "plugin/md_vst_editor.h"

#include <cstdint>

#include "document/container.h"
#include "document/patch_document.h"
#include "platform/file_chooser.h"
#include "platform/message_box.h"
#include "plugin/md_vst.h"

namespace md {
namespace {

// The editor rectangle holds 16-bit values; larger sizes are cut as the interface cuts them.
int16_t To16(int v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

}  // namespace

CModaraViewVST::CModaraViewVST(CContainer* top, int width, int height)
    : PanelView(top, width, height) {}

bool CModaraViewVST::Create(uintptr_t parent, std::string* error) {
    Destroy();
    BuildPanel();
    window_ = platform::CreateChildWindow(parent, width(), height(), *this, error);
    if (!window_) {
        DeleteChildren();
        return false;
    }
    AttachWindow(window_.get());
    window_->Invalidate({0, 0, width(), height()});
    return true;
}

void CModaraViewVST::Destroy() {
    AttachWindow(nullptr);
    // The visual objects go with the window; the next open builds them afresh. They go first:
    // a hosted plug-in's editor inside the window closes while its windows still exist.
    DeleteChildren();
    window_.reset();
}

void CModaraViewVST::Pump() {
    if (window_) window_->Pump();
}

md_vst_editor::md_vst_editor(MdVst& effect, int width, int height)
    : AEffEditor(&effect),
      vst_(effect),
      host_(effect.application()),
      view_(effect.patch_container(), width, height) {
    rect_ = {0, 0, To16(height), To16(width)};
    // The panel's keyboards play into the plug-in's engine.
    view_.set_host(&host_);
    // The patch's about text is the document's (the root's), not the top container's own.
    if (const PatchDocument* doc = effect.application().document()) {
        view_.set_about_text(doc->header().option_text);
    }
    // A drag or click on a widget is one edit for the host: it records the automation the
    // parameter reports in between as one gesture.
    view_.set_edit_gesture_listener([this](generic_parameter& p, bool begins) {
        const int index = vst_.HostIndexOf(p);
        if (index < 0) return;
        vst_.CallHost(begins ? vst::audioMasterBeginEdit : vst::audioMasterEndEdit, index);
    });
}

md_vst_editor::~md_vst_editor() {
    view_.Destroy();
}

bool md_vst_editor::GetRect(vst::ERect** rect) {
    *rect = &rect_;
    return true;
}

bool md_vst_editor::Open(void* parent) {
    AEffEditor::Open(parent);
    std::string error;
    if (!view_.Create(reinterpret_cast<uintptr_t>(parent), &error)) {
        platform::ShowMessage("Can't open the panel: " + error, platform::MessageIcon::Error);
        AEffEditor::Close();
        return false;
    }
    return true;
}

void md_vst_editor::Close() {
    view_.Destroy();
    AEffEditor::Close();
}

void md_vst_editor::Idle() {
    // The panel's events, and with them the answers of its popup menus.
    view_.Pump();
    // Paths chosen in file choosers the panel opened ("File Dialog").
    platform::DeliverFileChooserAnswers();
    // The application's GUI work: host values, the engine's messages and refresh requests.
    vst_.Idle();
}

}  // namespace md
