/*
 * Keeps a document object's module type, the id it was stored with and its named parameters, and
 * reads or writes the type in the form the archive's version uses.
 */
#include "document/doc_object.h"

#include "document/container.h"
#include "document/module_registry.h"
#include "parameters/generic_parameter.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CDocOb, 1, false, ArchObject);

CDocOb::~CDocOb() = default;

void CDocOb::set_type(Module_Info* type) {
    type_ = type;
    type_id_ = type != nullptr ? type->GetId() : std::string();
}

int32_t CDocOb::type_flags() const {
    return type_ != nullptr ? type_->flags() : 0;
}

void CDocOb::SetTypeFromId(std::string id) {
    type_ = Registry().FindModule(id);
    // An id that finds no registered type is kept as given, so the object is written back with the
    // id it was read with; a found type supplies its own id.
    type_id_ = type_ != nullptr ? type_->GetId() : std::move(id);
}

void CDocOb::AddParameter(std::unique_ptr<generic_parameter> p) {
    parameters_.push_back(std::move(p));
}

generic_parameter* CDocOb::FindParameter(std::string_view name) const {
    for (const auto& p : parameters_) {
        if (p->GetName() == name) return p.get();
    }
    return nullptr;
}

void CDocOb::Serialize(Archive& ar) {
    const int32_t v = ar.v();
    // Versions 8 to 78 store a legacy type number, loaded as the id "BI" plus that number (12
    // gives "BI12"); -1 stands for no type and leaves the type unset.
    if (v > 7 && v < 79) {
        int32_t legacy = -1;
        if (ar.IsStoring()) legacy = type_ != nullptr ? type_->legacy_number() : -1;
        ar.Int32(legacy);
        if (ar.IsLoading() && legacy >= 0) SetTypeFromId("BI" + std::to_string(legacy));
    }
    if (v >= 79) {
        std::string id = type_id_;
        ar.Text(id);
        if (ar.IsLoading()) SetTypeFromId(std::move(id));
    }
    // Files before version 59 hold a reference to the owning container; it is read or written only
    // to keep the stream in step.
    if (v < 59) {
        CContainer* owner = parent_;
        ar.Ref(owner);  // not used
    }
}

}  // namespace md
