#include "plugin/vst_application.h"

#include "gui/skin_manager.h"

#include "platform/module_path.h"
#include "platform/threads.h"
#include "plugin/md_vst.h"

namespace md {

PatchLoader LoadFromOwnLibrary() {
    return [](PatchDocument& document) { return document.Load(platform::OwnModulePath()); };
}

CModaraAppVST::CModaraAppVST(MdVst& effect) : effect_(effect) {}

CModaraAppVST::~CModaraAppVST() {
    DeleteDocument();
}

bool CModaraAppVST::InitInstance(const PatchLoader& loader) {
    application_thread_ = platform::CurrentThreadId();
    document_ = std::make_unique<PatchDocument>(files_);
    if (!loader || !loader(*document_) || document_->root() == nullptr) return false;
    // The panel finds the patch's skins through the process-wide skin list.
    SkinManager::Instance().AddPatchSkins(files_.skins);
    return true;
}

void CModaraAppVST::DeleteDocument() {
    // The graph points into the document: it goes first.
    StopEngine();
    document_.reset();
}

bool CModaraAppVST::OnApplicationThread() const {
    return platform::CurrentThreadId() == application_thread_;
}

void CModaraAppVST::SetInputModule(ug_vst_in* module) {
    effect_.SetInputModule(module);
}

void CModaraAppVST::SetOutputModule(ug_vst_out* module) {
    effect_.SetOutputModule(module);
}

bool CModaraAppVST::IsReplacing() const {
    return effect_.replacing();
}

const vst::VstTimeInfo* CModaraAppVST::GetHostTime(int32_t filter) {
    return effect_.GetHostTime(filter);
}

intptr_t CModaraAppVST::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
    return effect_.CallHost(opcode, index, value, ptr, opt);
}

}  // namespace md
