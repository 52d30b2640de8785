/*
 * Builds and keeps a module's plugs, title, disabled flag and structure rectangle. CreateFromType
 * fills the list through MakePlug, which picks the plug class, and AddPlug, which keeps plugs in
 * descriptor-index order with descriptor-less ones last and notifies on each change. Lookups and
 * counts skip spare copies. After Serialize loads a module, FinishLoadedPlugs refreshes the plugs
 * and adds plugs for features the file lacks.
 */
#include "document/module.h"

#include <algorithm>

#include "document/container.h"
#include "document/module_info.h"
#include "parameters/generic_parameter.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CUG, 1, false, CDocOb);
MD_DEFINE_SERIAL_CLASS(CUG_with_patches, 1, false, CUG);

CUG::CUG() {
    AddParameter(std::make_unique<member_parameter<CUG>>(
        "Title", *this, [](const CUG& m) { return m.title(); },
        [](CUG& m, const std::string& text) { m.set_title(text); }));
}

CUG::~CUG() = default;

void CUG::AddFeaturePlugs(size_t first) {
    const std::vector<FeatureInfo> features = Features();
    for (size_t i = first; i < features.size(); ++i) {
        const FeatureInfo& f = features[i];
        // Feature plugs take descriptor index -1, so AddPlug puts them last, and carry their
        // feature number i, which FinishLoadedPlugs reads back; with three features and first = 1,
        // features 1 and 2 get plugs.
        AddPlug(std::make_unique<CPlugFeature>(int16_t{-1}, "0", f.direction, f.data_type,
                                               static_cast<int32_t>(i), f.name, f.meta, f.extra_flags));
    }
}

void CUG::CreateFromType(Module_Info* type) {
    set_type(type);
    if (type == nullptr) return;
    title_ = type->GetDisplayName();
    // Both lists number from 0 and AddPlug places a plug after those of equal index, so with two
    // of each the order is GUI 0, descriptor 0, GUI 1, descriptor 1.
    if (auto* type2 = dynamic_cast<Module_Info2*>(type)) {
        const InterfaceList& gui = type2->plugs2();
        for (size_t i = 0; i < gui.size(); ++i) {
            AddPlug(std::make_unique<CPlugGui>(static_cast<int16_t>(i), gui[i].default_value));
        }
    }
    const InterfaceList& list = type->plugs();
    for (size_t i = 0; i < list.size(); ++i) {
        AddPlug(MakePlug(static_cast<int16_t>(i), list[i]));
    }
    AddFeaturePlugs(0);
}

std::unique_ptr<CPlug2> CUG::MakePlug(int16_t index, const InterfaceObject& d) const {
    // The order of checks matters: a container IO descriptor ignores its flags, and the GUI-plug
    // flag wins over the renamable one.
    if (d.direction == DR_CONTAINER_IO) {
        return std::make_unique<CPlugIO2>(index, d.default_value, std::string());
    }
    if (d.flags & plug_flag::kGuiPlug) {
        return std::make_unique<CPlugFeature4>(index, d.default_value, d.direction, d.data_type, 0,
                                               d.name, d.meta, d.flags);
    }
    if (d.flags & plug_flag::kRenamable) {
        return std::make_unique<CPlugNameable>(index, d.default_value, d.name);
    }
    return std::make_unique<CPlug2>(index, d.default_value);
}

CPlug2* CUG::AddPlug(std::unique_ptr<CPlug2> plug) {
    if (!plug) return nullptr;
    plug->set_owner(this);
    const int16_t index = plug->descriptor_index();
    // After the last plug of a lower or equal descriptor index; descriptor-less plugs last.
    auto pos = plugs_.end();
    if (index >= 0) {
        pos = std::find_if(plugs_.begin(), plugs_.end(), [index](const auto& p) {
            return p->descriptor_index() < 0 || p->descriptor_index() > index;
        });
    }
    CPlug2* raw = plug.get();
    plugs_.insert(pos, std::move(plug));
    // The hook runs with the plug already in the list, before observers are notified.
    OnPlugAdded(raw);
    Notify(doc_notify::kPlugsChanged);
    return raw;
}

void CUG::RemovePlug(CPlug2* plug) {
    auto it = std::find_if(plugs_.begin(), plugs_.end(),
                           [plug](const auto& p) { return p.get() == plug; });
    // A plug not in this list is ignored; erasing destroys it, since the list owns it.
    if (it == plugs_.end()) return;
    plugs_.erase(it);
    Notify(doc_notify::kPlugsChanged);
}

CPlug2* CUG::FindPlug(std::string_view name) const {
    for (const auto& p : plugs_) {
        if (p->GetName() == name) return p.get();
    }
    return nullptr;
}

CPlug2* CUG::FindPlug(Direction direction, DataType type, int index) const {
    for (const auto& p : plugs_) {
        if (p->GetDirection() != direction || p->GetDataType() != type || p->IsSpareCopy()) {
            continue;
        }
        // Only matching plugs count the index down, so index 1 returns the second match; a
        // negative index never reaches 0 and gives null.
        if (index-- == 0) return p.get();
    }
    return nullptr;
}

int CUG::VisibleIndex(const CPlug2* plug) const {
    int i = 0;
    for (const auto& p : plugs_) {
        const bool skipped = p->IsSpareCopy() || p->IsGuiSide();
        // A skipped plug gives -1 even though it is in the list.
        if (p.get() == plug) return skipped ? -1 : i;
        if (!skipped) ++i;
    }
    return -1;
}

int CUG::PlugCount() const {
    return static_cast<int>(std::count_if(plugs_.begin(), plugs_.end(),
                                          [](const auto& p) { return !p->IsSpareCopy(); }));
}

void CUG::set_disabled_flag(bool disabled) {
    if (disabled == disabled_) return;
    disabled_ = disabled;
    Notify(doc_notify::kDisabledChanged);
}

bool CUG::IsDisabled() const {
    if (disabled_) return true;
    return parent() != nullptr && parent()->IsDisabled();
}

void CUG::FinishLoadedPlugs() {
    for (const auto& p : plugs_) p->Refresh();
    // Features published since the file was written get their plugs now.
    size_t loaded = 0;
    for (const auto& p : plugs_) {
        if (auto* f = dynamic_cast<const CPlugFeature*>(p.get());
            f != nullptr && f->descriptor_index() < 0) {
            loaded = std::max(loaded, static_cast<size_t>(f->feature_number()) + 1);
        }
    }
    AddFeaturePlugs(loaded);
}

void CUG::Serialize(Archive& ar) {
    const int32_t v = ar.v();
    // Only versions above 36 carry the base object's data and, at the end, the structure
    // rectangle.
    if (v > 36) CDocOb::Serialize(ar);
    ar.OwnedList(plugs_);
    if (ar.IsLoading()) {
        // Refused, but the list keeps no null: the module is destroyed with what it read,
        // and its type's destructor walks its plugs.
        if (std::erase_if(plugs_, [](const auto& p) { return !p; }) != 0) {
            for (const auto& p : plugs_) p->set_owner(this);
            throw ArchiveError("null plug in a module's plug list");
        }
        for (const auto& p : plugs_) p->set_owner(this);
    }
    ar.Text(title_);
    // Versions 7 and older store a legacy type number; loading looks the type up as "BI" plus that
    // number, so 12 gives "BI12". Saving writes -1 when there is no type.
    if (v <= 7) {
        int32_t legacy = type() != nullptr ? type()->legacy_number() : -1;
        ar.Int32(legacy);
        if (ar.IsLoading()) SetTypeFromId("BI" + std::to_string(legacy));
    }
    // Any nonzero value read counts as disabled; it is set directly, so loading sends no
    // disabled-changed notification.
    int16_t disabled = disabled_ ? 1 : 0;
    ar.Int16(disabled);
    disabled_ = disabled != 0;
    if (v > 36) ar.RectValue(structure_rect_);
}

}  // namespace md
