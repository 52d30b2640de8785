// The small fixed patch that the chunk fuzzer reads chunks into and its seed generator writes
// chunks from: three panel controls (two with the same name, so that matching has to choose)
// and a patch parameter of each kind.
#pragma once

#include <memory>
#include <string>

#include "document/container.h"
#include "document/control.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_parameter.h"

namespace md::fuzz {

struct ChunkFuzzPatch {
    CContainer* root = nullptr;
    Ctl_Slider* slider = nullptr;
    Ctl_Combo* list = nullptr;
    Ctl_Text* text = nullptr;
    PatchParameter_list* choice = nullptr;
    PatchParameter_float* level = nullptr;
    PatchParameter_text* name = nullptr;
};

namespace detail {

template <class T>
T* AddChunkControl(CContainer& root, const char* type, const char* title) {
    std::unique_ptr<CDocOb> o = Registry().CreateDocObject(type);
    auto* typed = dynamic_cast<T*>(o.get());
    if (typed == nullptr) return nullptr;
    typed->set_title(title);
    root.AddChild(std::move(o));
    return typed;
}

template <class T>
T* AddChunkParameter(CPatchManager& pm, int32_t handle, const char* name) {
    auto p = std::make_unique<T>();
    p->set_handle(handle);
    p->name = name;
    return dynamic_cast<T*>(pm.AddParameter(std::move(p)));
}

}  // namespace detail

// Builds the patch as `doc`'s root; current patch 3. Members are null when a type is missing.
inline ChunkFuzzPatch BuildChunkFuzzPatch(PatchDocument& doc) {
    ChunkFuzzPatch p;
    std::unique_ptr<CDocOb> r = Registry().CreateDocObject("Container");
    if (dynamic_cast<CContainer*>(r.get()) == nullptr) return p;
    doc.set_root(std::unique_ptr<CContainer>(static_cast<CContainer*>(r.release())));
    p.root = doc.root();
    CPatchManager& pm = p.root->EnsurePatchManager();
    p.slider = detail::AddChunkControl<Ctl_Slider>(*p.root, "Slider", "Knob");
    p.list = detail::AddChunkControl<Ctl_Combo>(*p.root, "List Entry", "Knob");
    p.text = detail::AddChunkControl<Ctl_Text>(*p.root, "Text Entry", "Label");
    p.choice = detail::AddChunkParameter<PatchParameter_list>(pm, 0, "Choice");
    p.level = detail::AddChunkParameter<PatchParameter_float>(pm, 1, "Level");
    p.name = detail::AddChunkParameter<PatchParameter_text>(pm, 4, "Name");
    pm.SetCurrentPatch(3);
    return p;
}

}  // namespace md::fuzz
