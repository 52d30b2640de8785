#include "parameters/patch_manager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/container.h"
#include "document/it_enum_list.h"
#include "document/module.h"
#include "document/plug.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "engine/ug_container.h"
#include "parameters/dsp_patch_manager.h"
#include "parameters/patch_messages.h"
#include "parameters/patch_parameter.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CPatchManager, 1, false, ArchObject);

namespace {

// Ends the parameter list from version 95321 on.
constexpr int32_t kEndOfParameters = -1;

bool IsPatch(int32_t n) {
    return n >= 0 && n < CPatchManager::kPatchCount;
}

// Every patch of a new parameter starts with its plug's value.
void FillFromText(PatchParameter_base& p, const std::string& text) {
    if (auto* list = dynamic_cast<PatchParameter_list*>(&p)) {
        list->fill(static_cast<int16_t>(ReadDecimalPrefix(text)));
    } else if (auto* f = dynamic_cast<PatchParameter_float*>(&p)) {
        f->fill(std::strtof(text.c_str(), nullptr));
    } else if (auto* t = dynamic_cast<PatchParameter_text*>(&p)) {
        t->fill(text);
    }
}

}  // namespace

CPatchManager::CPatchManager() = default;
CPatchManager::~CPatchManager() = default;

void CPatchManager::SetCurrentPatch(int32_t n) {
    if (!IsPatch(n) || n == current_patch_) return;
    current_patch_ = n;
    for (auto& [handle, p] : parameters_) p->LoadPatch(n);
}

std::string CPatchManager::GetPatchName(int32_t n) const {
    if (n == -1) n = current_patch_;
    if (auto it = names_.find(n); it != names_.end()) return it->second;
    char name[32];
    std::snprintf(name, sizeof name, "Patch %3d", static_cast<int>(n) + 1);
    return name;
}

void CPatchManager::SetPatchName(std::string name, int32_t n) {
    if (n == -1) n = current_patch_;
    if (IsPatch(n)) names_[n] = std::move(name);
}

void CPatchManager::CopyPatchRange(int32_t source, int32_t first, int32_t last) {
    for (auto& [handle, p] : parameters_) p->CopyPatchRange(source, first, last);
}

PatchParameter_base* CPatchManager::AddParameter(std::unique_ptr<PatchParameter_base> p) {
    if (!p) return nullptr;
    int32_t handle = p->handle();
    if (handle < 0 || parameters_.contains(handle)) {
        handle = 0;
        for (const auto& [used, parameter] : parameters_) {
            if (used < handle) continue;
            if (used > handle) break;
            ++handle;
        }
    }
    p->set_handle(handle);
    p->manager_ = this;
    PatchParameter_base* raw = p.get();
    parameters_.emplace(handle, std::move(p));
    raw->Bind();
    return raw;
}

PatchParameter_base* CPatchManager::FindParameter(int32_t handle) const {
    auto it = parameters_.find(handle);
    return it == parameters_.end() ? nullptr : it->second.get();
}

PatchParameter_base* CPatchManager::FindParameter(const CPlug2& plug) const {
    for (const auto& [handle, p] : parameters_) {
        if (p->plug == &plug) return p.get();
    }
    return nullptr;
}

PatchParameter_base& CPatchManager::FindOrCreateParameter(CPlug2& plug) {
    if (PatchParameter_base* p = FindParameter(plug)) return *p;
    std::unique_ptr<PatchParameter_base> p = PatchParameter_base::CreateFor(plug.GetDataType());
    p->plug = &plug;
    p->name = plug.GetName();
    FillFromText(*p, plug.value());
    return *AddParameter(std::move(p));
}

void CPatchManager::BindPatchStoredPlugs(CUG& module) {
    for (const auto& owned : module.plugs()) {
        CPlug2& plug = *owned;
        if ((plug.Flags() & plug_flag::kPatchStored) == 0) continue;
        PatchParameter_base& p = FindOrCreateParameter(plug);
        // A GUI-side module may have bound the plug to a value of its own, shared with the
        // parameter; that binding stays.
        if (plug.feature() != nullptr) continue;
        generic_feature& value = p.control_side();
        plug.BindFeature(&value);
        // The graph is built from the stored text: it must be the current patch's.
        plug.set_value(value.ValueText());
    }
}

void CPatchManager::RemoveParametersOf(const CUG& module) {
    const auto belongs = [&module](const CPlug2* plug) {
        if (plug == nullptr) return false;
        for (const CDocOb* o = plug->owner(); o != nullptr; o = o->parent()) {
            if (o == &module) return true;
        }
        return false;
    };
    std::erase_if(parameters_, [&](const auto& entry) { return belongs(entry.second->plug); });
}

void CPatchManager::CompleteLoad() {
    for (auto& [handle, p] : parameters_) p->Bind();
}

void CPatchManager::StartDspSide(MdAudioMaster& engine, ug_container& scope) {
    scope.Keep(std::make_unique<dsp_patch_manager>(engine, handle(), &scope));
    for (const auto& [h, p] : parameters_) {
        {
            my_msg_que_output_stream out(engine.gui_queue(), handle(), patch_msg::kInit);
            p->WriteInit(out);
        }
        // One at a time: the engine doesn't run yet, so each is read at once and the queue
        // never has to hold more than one.
        engine.gui_queue().Send();
    }
}

void CPatchManager::SendProgramChange(int n) const {
    MdAudioMaster* engine = Engine();
    if (engine == nullptr || engine->stopping.load(std::memory_order_acquire)) return;
    // The container's unit takes it.
    if (engine->FindTarget(container_->handle()) == nullptr) return;
    {
        my_msg_que_output_stream out(engine->gui_queue(), container_->handle(),
                                     kProgramChangeMessage);
        out.write_int(n);
    }
    engine->gui_queue().Send();
}

MdAudioMaster* CPatchManager::Engine() const {
    if (container_ == nullptr) return nullptr;
    const ug_base* unit = container_->dsp_object();
    return unit != nullptr ? dynamic_cast<MdAudioMaster*>(unit->engine) : nullptr;
}

void CPatchManager::Serialize(Archive& ar) {
    const int32_t v = ar.v();
    ar.Int32(current_patch_);
    // An out-of-range current patch would index past the patch memory.
    if (ar.IsLoading() && !IsPatch(current_patch_)) current_patch_ = 0;

    int32_t name_count = static_cast<int32_t>(names_.size());
    ar.Int32(name_count);
    if (ar.IsStoring()) {
        for (auto& [patch, name] : names_) {
            int32_t n = patch;
            ar.Int32(n);
            ar.Text(name);
        }
    } else {
        // An entry takes at least its patch number and its text's length byte.
        if (name_count < 0 || static_cast<uint64_t>(name_count) * 5 > ar.remaining()) {
            throw ArchiveError("patch name count out of range");
        }
        names_.clear();
        for (int32_t i = 0; i < name_count; ++i) {
            int32_t patch = 0;
            std::string name;
            ar.Int32(patch);
            ar.Text(name);
            // Names of patches that don't exist are dropped.
            if (IsPatch(patch)) names_[patch] = std::move(name);
        }
    }

    if (v < 95311) return;
    const bool counted = v < 95321;
    int32_t count = static_cast<int32_t>(parameters_.size());
    if (counted) ar.Int32(count);
    if (ar.IsStoring()) {
        for (auto& [handle, p] : parameters_) {
            int32_t type_id = p->TypeId();
            ar.Int32(type_id);
            p->Serialize(ar);
        }
        if (!counted) {
            int32_t end = kEndOfParameters;
            ar.Int32(end);
        }
        return;
    }
    // Each parameter takes at least its type id.
    if (counted && (count < 0 || static_cast<uint64_t>(count) * 4 > ar.remaining())) {
        throw ArchiveError("patch parameter count out of range");
    }
    parameters_.clear();
    for (int32_t i = 0; !counted || i < count; ++i) {
        int32_t type_id = 0;
        ar.Int32(type_id);
        if (type_id < 0) break;
        std::unique_ptr<PatchParameter_base> p = PatchParameter_base::Create(type_id);
        if (!p) throw ArchiveError("unknown patch parameter type " + std::to_string(type_id));
        p->Serialize(ar);
        // Its plug may not belong to its module yet (modules are read after the patch
        // memory): CompleteLoad binds it again once they do.
        AddParameter(std::move(p));
    }
}

}  // namespace md
