/*
 * Implements ui_feature_module, which gives each published feature a typed variable bound to its
 * GUI-side plug and routes variable changes to the subclass rules. On creation or after loading,
 * BindPlugs makes one variable per table entry and restores each from its plug's stored text with
 * the rules switched off. SyncSpares then pairs each spare plug with a variable of its own.
 * OnFeatureChanged maps a changed variable back to its feature index or spare position. ShareValue
 * can redirect a feature to a variable owned elsewhere, watched by a SharedWatch, and the typed
 * accessors go through text whenever a variable's type does not match.
 */
#include "gui/ui_module.h"

#include "document/connection.h"
#include "document/plug.h"

namespace md {

namespace {

// The feature number given to spare plugs; PlugOfFeature tells spares apart by their flag, not by
// this number.
constexpr int32_t kSpareFeatureNumber = -1;

template <class T, class M>
T ValueOf(const generic_feature& f) {
    // Fast path when the variable has exactly this type and metadata; otherwise the value is
    // parsed from its text into a value-initialized T.
    if (auto* v = dynamic_cast<const variable_base<T, M>*>(&f)) return v->get();
    T out{};
    FeatureFromText(f.ValueText(), out);
    return out;
}

template <class T, class M>
void SetValueOf(generic_feature& f, const T& value) {
    // Mirrors ValueOf: a direct set on a matching variable, otherwise the value goes in as text.
    if (auto* v = dynamic_cast<variable_base<T, M>*>(&f)) {
        v->set(value);
    } else {
        f.SetValueFromText(FeatureText(value));
    }
}

}  // namespace

template <class B>
ui_feature_module<B>::ui_feature_module() = default;

template <class B>
ui_feature_module<B>::~ui_feature_module() {
    // The plugs go with the module; unbind them first so none watches a dead variable. (A
    // module whose plug list failed to load may hold nulls.)
    for (const auto& p : this->plugs()) {
        if (p) p->BindFeature(nullptr);
    }
}

template <class B>
std::vector<FeatureInfo> ui_feature_module<B>::Features() const {
    std::vector<FeatureInfo> out;
    if (TableIsDescriptors()) return out;  // the type's plug list makes the plugs
    for (const FeatureSpec& f : Table()) {
        out.push_back(FeatureInfo{f.name, f.direction, f.type, f.meta, f.extra_flags});
    }
    return out;
}

template <class B>
std::unique_ptr<generic_feature> ui_feature_module<B>::MakeVariable(const FeatureSpec& spec) {
    // The enum variable starts at 0 and carries the spec's meta text as its list. PT_TEXT and any
    // unlisted type become text variables. The typed accessors use the same type and metadata
    // pairs, so that their fast path applies.
    has_features& owner = *this;
    switch (spec.type) {
        case PT_FLOAT:
            return std::make_unique<variable_addin<float, MetaData_float>>(owner);
        case PT_INT:
            return std::make_unique<variable_addin<int32_t, MetaData_none>>(owner);
        case PT_BOOL:
            return std::make_unique<variable_addin<bool, MetaData_none>>(owner);
        case PT_ENUM:
            return std::make_unique<variable_addin<int16_t, MetaData_enum>>(
                owner, int16_t{0}, MetaData_enum{spec.meta});
        case PT_TEXT:
        default:
            return std::make_unique<variable_addin<std::string, MetaData_filename>>(owner);
    }
}

template <class B>
generic_feature& ui_feature_module<B>::value(int index) const {
    const auto i = static_cast<size_t>(index);
    // A shared variable takes precedence while it still exists; otherwise the module's own one is
    // used. at() throws std::out_of_range for an index past the table.
    if (i < shared_.size() && shared_[i] && shared_[i]->feature() != nullptr) {
        return *shared_[i]->feature();
    }
    return *values_.at(i);
}

template <class B>
bool ui_feature_module<B>::Shares(int index) const {
    const auto i = static_cast<size_t>(index);
    return i < shared_.size() && shared_[i] && shared_[i]->feature() != nullptr;
}

template <class B>
void ui_feature_module<B>::ShareValue(int index, generic_feature& shared) {
    const auto i = static_cast<size_t>(index);
    // Grows the table to the index; a second share of the same index replaces the earlier watch.
    if (shared_.size() <= i) shared_.resize(i + 1);
    shared_[i] = std::make_unique<SharedWatch>(*this, index);
    shared_[i]->Attach(shared);
    // The plug is rebound to the shared variable, so connections carry that value rather than the
    // module's own.
    if (CPlug2* plug = PlugOfFeature(index)) plug->BindFeature(&shared);
}

template <class B>
CPlug2* ui_feature_module<B>::PlugOfFeature(int index) const {
    // Descriptor tables match by descriptor index and GUI side. Feature tables match feature plugs
    // that have no descriptor, carry this feature number and are not spares. The first match wins.
    if (TableIsDescriptors()) {
        for (const auto& p : this->plugs()) {
            if (p->descriptor_index() == index && p->IsGuiSide()) return p.get();
        }
        return nullptr;
    }
    for (const auto& p : this->plugs()) {
        auto* f = dynamic_cast<const CPlugFeature*>(p.get());
        if (f != nullptr && f->descriptor_index() < 0 && f->feature_number() == index &&
            (f->Flags() & plug_flag::kSpare) == 0) {
            return p.get();
        }
    }
    return nullptr;
}

template <class B>
void ui_feature_module<B>::BindPlugs() {
    const std::span<const FeatureSpec> table = Table();
    // The variables are made once; a later call keeps them and their values.
    if (values_.empty()) {
        for (const FeatureSpec& f : table) values_.push_back(MakeVariable(f));
    }
    // The stored texts become the values before anyone watches them, and without the rules:
    // the values were consistent when they were stored, and a rule run on a half-restored
    // module would overwrite the rest.
    restoring_ = true;
    for (size_t i = 0; i < values_.size(); ++i) {
        CPlug2* plug = PlugOfFeature(static_cast<int>(i));
        // Plugs already bound are skipped, so a repeated call neither reloads their text nor
        // rebinds them.
        if (plug == nullptr || plug->feature() != nullptr) continue;
        values_[i]->SetValueFromText(plug->value());
        plug->BindFeature(values_[i].get());
    }
    // Runs while restoring_ is still set, so restoring the spares triggers no rules either.
    SyncSpares();
    restoring_ = false;
}

template <class B>
void ui_feature_module<B>::SyncSpares() {
    const FeatureSpec* spec = SpareSpec();
    if (spec == nullptr) return;
    std::vector<Spare> kept;
    // Rebuilds the spare list in plug order, so spare position k is the k-th spare plug. A plug
    // still bound to an earlier variable keeps it along with its value.
    for (const auto& p : this->plugs()) {
        auto* f = dynamic_cast<CPlugFeature*>(p.get());
        if (f == nullptr || (f->Flags() & plug_flag::kSpare) == 0) continue;
        Spare s;
        for (Spare& old : spares_) {
            if (old.value && f->feature() == old.value.get()) s.value = std::move(old.value);
        }
        if (!s.value) {
            // A new spare gets a fresh variable, loaded from the plug's stored text before it is
            // bound.
            s.value = MakeVariable(*spec);
            s.value->SetValueFromText(f->value());
            f->BindFeature(s.value.get());
        }
        kept.push_back(std::move(s));
    }
    // Variables of plugs that went are dropped here (their plugs unbound them on the way).
    spares_ = std::move(kept);
}

template <class B>
void ui_feature_module<B>::CreateFromType(Module_Info* type) {
    // The base makes the type's plugs first, so the spare plug is added after them.
    B::CreateFromType(type);
    if (const FeatureSpec* spec = SpareSpec()) {
        // The spare plug is marked renamable and spare on top of the spec's own flags.
        this->AddPlug(std::make_unique<CPlugFeature4>(
            int16_t{-1}, "0", spec->direction, spec->type, kSpareFeatureNumber, "Spare",
            spec->meta, spec->extra_flags | plug_flag::kRenamable | plug_flag::kSpare));
    }
    BindPlugs();
}

template <class B>
void ui_feature_module<B>::FinishLoadedPlugs() {
    // The loaded plugs must be complete before their texts become the variables' values.
    B::FinishLoadedPlugs();
    BindPlugs();
}

template <class B>
void ui_feature_module<B>::OnPlugChanged(CPlug2* plug) {
    B::OnPlugChanged(plug);
    // Skipped until BindPlugs has made the variables, so no spares are paired during creation.
    if (!values_.empty()) SyncSpares();
}

template <class B>
void ui_feature_module<B>::OnPlugAdded(CPlug2* plug) {
    B::OnPlugAdded(plug);
    if (!values_.empty()) SyncSpares();
}

template <class B>
void ui_feature_module<B>::OnFeatureChanged(generic_feature& which) {
    // Own variables are checked first, then spares. A shared variable is in neither list; its
    // changes arrive through SharedWatch::Refresh.
    if (restoring_) return;
    for (size_t i = 0; i < values_.size(); ++i) {
        if (values_[i].get() == &which) return OnValueChanged(static_cast<int>(i));
    }
    for (size_t k = 0; k < spares_.size(); ++k) {
        if (spares_[k].value.get() == &which) return OnSpareChanged(static_cast<int>(k));
    }
}

template <class B>
float ui_feature_module<B>::GetFloat(int index) const {
    return ValueOf<float, MetaData_float>(value(index));
}
template <class B>
int32_t ui_feature_module<B>::GetInt(int index) const {
    return ValueOf<int32_t, MetaData_none>(value(index));
}
template <class B>
bool ui_feature_module<B>::GetBool(int index) const {
    return ValueOf<bool, MetaData_none>(value(index));
}
template <class B>
int16_t ui_feature_module<B>::GetEnum(int index) const {
    return ValueOf<int16_t, MetaData_enum>(value(index));
}
template <class B>
const std::string& ui_feature_module<B>::GetText(int index) const {
    // Returns an empty string unless the variable is a text variable. The reference points into
    // the variable, so it follows later writes.
    static const std::string kNone;
    auto* v = dynamic_cast<const variable_base<std::string, MetaData_filename>*>(&value(index));
    return v != nullptr ? v->get() : kNone;
}
template <class B>
void ui_feature_module<B>::SetFloat(int index, float v) {
    SetValueOf<float, MetaData_float>(value(index), v);
}
template <class B>
void ui_feature_module<B>::SetInt(int index, int32_t v) {
    SetValueOf<int32_t, MetaData_none>(value(index), v);
}
template <class B>
void ui_feature_module<B>::SetBool(int index, bool v) {
    SetValueOf<bool, MetaData_none>(value(index), v);
}
template <class B>
void ui_feature_module<B>::SetEnum(int index, int16_t v) {
    SetValueOf<int16_t, MetaData_enum>(value(index), v);
}
template <class B>
void ui_feature_module<B>::SetText(int index, const std::string& v) {
    SetValueOf<std::string, MetaData_filename>(value(index), v);
}
template <class B>
bool ui_feature_module<B>::SpareBool(int k) const {
    // spare() uses at(), so a position past the spares throws std::out_of_range.
    return ValueOf<bool, MetaData_none>(spare(k));
}
template <class B>
void ui_feature_module<B>::SetSpareBool(int k, bool v) {
    SetValueOf<bool, MetaData_none>(spare(k), v);
}

template <class B>
std::string ui_feature_module<B>::ConnectedList(int index) const {
    const CPlug2* plug = PlugOfFeature(index);
    if (plug != nullptr) {
        // Uses the first connection whose other end is a different plug: its enum list if it holds
        // one, else its meta text. With no plug or no such connection, the feature's own meta text
        // is used.
        for (const CLine2* line : plug->connections()) {
            const CPlug2* other = plug->OtherEnd(*line);
            if (other == nullptr || other == plug) continue;
            if (auto* list = dynamic_cast<const variable_base<int16_t, MetaData_enum>*>(
                    other->feature())) {
                return list->meta_data().list;
            }
            return other->GetMetaText();
        }
    }
    return Table()[static_cast<size_t>(index)].meta;
}

// Explicit instantiations for the three bases; the header declares them extern, so other files use
// these.
template class ui_feature_module<CUG_ui>;
template class ui_feature_module<control_ob>;
template class ui_feature_module<CControl>;

}  // namespace md
