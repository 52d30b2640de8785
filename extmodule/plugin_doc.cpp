#include "extmodule/plugin_doc.h"

#include "document/module_info.h"
#include "document/module_registry.h"
#include "document/patch_document.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CPlugin, 1, false, CUG);
MD_DEFINE_SERIAL_CLASS(CPlugin2, 1, false, CPlugin);

void CPlugin::CreateFromType(Module_Info* type) {
    CUG::CreateFromType(type);
    if (type != nullptr) plugin_id_ = type->GetId();
}

void CPlugin::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    ar.Text(plugin_id_);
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

void CPlugin2::Serialize(Archive& ar) {
    CPlugin::Serialize(ar);
    ar.RectValue(panel_rect);
}

}  // namespace md
