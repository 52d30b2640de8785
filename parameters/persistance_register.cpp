/*
 * Builds the constant table of patch-parameter factories and looks kinds up in it by type id. Each
 * entry pairs a kind's id with one factory, GUI-side or DSP-side, and leaves the other null. Both
 * lookups scan the table in order and return a new object from the first entry whose id matches
 * and whose factory for the asked side is set.
 */
#include "parameters/persistance_register.h"

#include "parameters/dsp_patch_parameter.h"
#include "parameters/patch_parameter.h"

namespace md {

namespace {

template <class T>
std::unique_ptr<PatchParameter_base> MakeGui() {
    return std::make_unique<T>();
}

template <class T>
std::unique_ptr<dsp_patch_parameter_base> MakeDsp() {
    return std::make_unique<T>();
}

template <class Gui>
constexpr PersistanceRegister::Entry GuiEntry() {
    // The id comes from the kind's PatchKind, the same constant TypeId() returns, so the table and
    // the objects agree.
    return {Gui::Kind::kTypeId, &MakeGui<Gui>, nullptr};
}

template <class Dsp>
constexpr PersistanceRegister::Entry DspEntry() {
    return {Dsp::Kind::kDspTypeId, nullptr, &MakeDsp<Dsp>};
}

constexpr PersistanceRegister::Entry kEntries[] = {
    GuiEntry<PatchParameter_list>(),      GuiEntry<PatchParameter_text>(),
    GuiEntry<PatchParameter_float>(),     DspEntry<dsp_patch_parameter_text>(),
    DspEntry<dsp_patch_parameter_list>(), DspEntry<dsp_patch_parameter_float>(),
};

}  // namespace

std::span<const PersistanceRegister::Entry> PersistanceRegister::Entries() {
    return kEntries;
}

std::unique_ptr<PatchParameter_base> PersistanceRegister::CreatePatchParameter(int32_t type_id) {
    // Checking the factory as well as the id keeps a GUI lookup from creating a DSP kind with an
    // equal id, and the reverse.
    for (const Entry& e : kEntries) {
        if (e.type_id == type_id && e.create_gui != nullptr) return e.create_gui();
    }
    return nullptr;
}

std::unique_ptr<dsp_patch_parameter_base> PersistanceRegister::CreateDspParameter(int32_t type_id) {
    for (const Entry& e : kEntries) {
        if (e.type_id == type_id && e.create_dsp != nullptr) return e.create_dsp();
    }
    return nullptr;
}

}  // namespace md
