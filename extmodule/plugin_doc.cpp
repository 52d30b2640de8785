#include "extmodule/plugin_doc.h"

#include <algorithm>

#include "document/module_info.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "engine/md_application.h"
#include "engine/message_stream.h"
#include "extmodule/module_info_plugin.h"
#include "extmodule/module_records.h"
#include "platform/message_box.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CPlugin, 1, false, CUG);
MD_DEFINE_SERIAL_CLASS(CPlugin2, 1, false, CPlugin);

void CPlugin::CreateFromType(Module_Info* type) {
    CUG::CreateFromType(type);
    // A null type leaves the stored id unchanged.
    if (type != nullptr) plugin_id_ = type->GetId();
}

void CPlugin::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    ar.Text(plugin_id_);
    // Saving ends once the id is written; only loading resolves the type.
    if (!ar.IsLoading()) return;
    if (Module_Info* type = Registry().FindModule(plugin_id_)) {
        set_type(type);
        return;
    }
    // The record stays as read (type id, plugs, connections) so it is saved back unchanged and
    // plays once the library is there; the placeholder plugs keep its connections.
    SetStandInType(Registry().FindModule("Plugin"));
    ShowLoadMessage("Can't load Module. '" + plugin_id_ + "'");
}

CPlugin2::~CPlugin2() {
    // Does nothing when no GUI part was made, since GuiDispatch then answers 0.
    GuiDispatch(GUI_CLOSE);
    gui_ = nullptr;
}

void CPlugin2::Serialize(Archive& ar) {
    CPlugin::Serialize(ar);
    ar.RectValue(panel_rect);
}

void CPlugin2::CreateFromType(Module_Info* type) {
    CPlugin::CreateFromType(type);
    MakeGuiPart();
}

void CPlugin2::FinishLoadedPlugs() {
    CPlugin::FinishLoadedPlugs();
    MakeGuiPart();
}

void CPlugin2::MakeGuiPart() {
    auto* type = dynamic_cast<Module_Info_Plugin*>(this->type());
    // The gui_ check makes a second call a no-op, so making the part both on creation and after
    // loading never makes two.
    if (gui_ != nullptr || type == nullptr || type->refused()) return;  // a stand-in has none
    if (!type->EnsureLibraryLoaded()) return;
    const auto make = type->library().Function<MakeModuleFn>(MD_EXPORT_MAKE_MODULE);
    if (make == nullptr) {
        ShowLoadMessage("Can't load MD Plugin. (dosn't export 'makeModule()' function). (" +
                        type->full_path() + ").");
        return;
    }
    // The flag covers the make call itself, during which gui_ is still null, so the callback can
    // tell that calls from the part being made belong to this object.
    making_gui_ = true;
    auto* record = static_cast<ModuleGuiInstance*>(
        make(type->index(), MD_PROFILE_GUI, &ModuleGuiHostCallback, this));
    making_gui_ = false;
    if (record == nullptr || record->magic != MD_MODULE_GUI_MAGIC) return;  // no GUI part
    // The callback finds this object through host_handle, so a record carrying another handle
    // can't be served. A record that does have a dispatcher still gets GUI_CLOSE so the module
    // frees it.
    if (record->dispatcher == nullptr || record->host_handle != this) {
        if (record->dispatcher != nullptr) {
            record->dispatcher(record, GUI_CLOSE, 0, 0, nullptr, 0.0f);
        }
        ShowLoadMessage(RefusalMessage(
            type->full_path(), "its GUI record has no dispatcher or not the host handle it was given"));
        return;
    }
    gui_ = record;
    // GUI_OPEN goes out only after gui_ is set, so calls the part makes while opening reach it.
    GuiDispatch(GUI_OPEN, 0);
}

intptr_t CPlugin2::GuiDispatch(int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                               float opt) {
    if (gui_ == nullptr) return 0;
    return gui_->dispatcher(gui_, opcode, index, value, ptr, opt);
}

void CPlugin2::OnPlugChanged(CPlug2* plug) {
    CPlugin::OnPlugChanged(plug);
    if (gui_ == nullptr) return;
    const auto& list = plugs();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [plug](const auto& p) { return p.get() == plug; });
    // The index sent is the plug's position in plugs(); a plug not in the list sends nothing.
    if (it != list.end()) GuiDispatch(GUI_PIN_CHANGED, it - list.begin());
}

void CPlugin2::OnUiMessage(int32_t id, my_input_stream* stream) {
    if (id != MD_MODULE_DATA_TAG || gui_ == nullptr) return;
    // The payload is the bytes; what doesn't arrive of a full buffer tells their count.
    if (gui_data_.empty()) gui_data_.resize(MdApplication::kDspQueueCapacity);
    const int room = static_cast<int>(gui_data_.size());
    // read answers the bytes that did not arrive, so with a room of 4096 and an answer of 4000 the
    // message holds 96 bytes.
    const int count = room - stream->read(gui_data_.data(), room);
    GuiDispatch(GUI_DATA, count, 0, gui_data_.data());
}

void CPlugin2::AttachView(ModuleGuiView* view) {
    // Attaching the same view twice keeps one entry.
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CPlugin2::DetachView(ModuleGuiView* view) {
    std::erase(views_, view);
}

// Only an address equal to an attached view's matches; a detached or unknown address gives null.
ModuleGuiView* CPlugin2::AttachedView(intptr_t address) const {
    for (ModuleGuiView* v : views_) {
        if (reinterpret_cast<intptr_t>(v) == address) return v;
    }
    return nullptr;
}

}  // namespace md
