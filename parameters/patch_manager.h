// CPatchManager: the patch memory of a container (128 patches: names and patch parameters).
//
// Document side; user-interface thread only, except where a function says otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "document/archive.h"
#include "document/ui_msg_target.h"

namespace md {

class CContainer;
class CPlug2;
class CUG;
class MdAudioMaster;
class PatchParameter_base;
class ug_container;

class CPatchManager : public ArchObject, public ui_msg_target {
    MD_SERIAL_CLASS()

public:
    static constexpr int kPatchCount = 128;

    CPatchManager();
    ~CPatchManager() override;

    CContainer* container() const { return container_; }
    void set_container(CContainer* c) { container_ = c; }

    int32_t current_patch() const { return current_patch_; }
    // Selects patch n (0..127); when it differs from the current one every parameter loads
    // it (its control side shows it and its DSP side gets it). The same patch again changes
    // nothing and sends nothing.
    void SetCurrentPatch(int32_t n);
    // n = -1: the current patch. Unnamed patches are "Patch %3d" with n + 1.
    std::string GetPatchName(int32_t n) const;
    void SetPatchName(std::string name, int32_t n);
    const std::map<int32_t, std::string>& patch_names() const { return names_; }
    // Every parameter copies its value of patch `source` into patches first..last.
    void CopyPatchRange(int32_t source, int32_t first, int32_t last);

    // Parameters by handle.
    const std::map<int32_t, std::unique_ptr<PatchParameter_base>>& parameters() const {
        return parameters_;
    }
    // Keeps a non-negative handle not in use, else gives the smallest free one. The parameter
    // joins this manager and shows the current patch. Returns it.
    PatchParameter_base* AddParameter(std::unique_ptr<PatchParameter_base> p);
    // The parameter with this handle; null when none.
    PatchParameter_base* FindParameter(int32_t handle) const;
    // The parameter of `plug`; null when it has none.
    PatchParameter_base* FindParameter(const CPlug2& plug) const;
    // The parameter of `plug`, made when it has none: its kind follows the plug's data type,
    // its name is the plug's, and every patch starts with the plug's value. A parameter made
    // while a graph exists gets its DSP side when the next graph is built.
    PatchParameter_base& FindOrCreateParameter(CPlug2& plug);
    // Gives every plug of `module` stored per patch (flag 0x8000) its parameter (made when it
    // has none). A plug that carries no value of another object then carries the parameter's:
    // it shows the current patch's value, and a value set on it is an edit of that patch,
    // which reaches the DSP side. Used after loading.
    void BindPatchStoredPlugs(CUG& module);
    // Removes the parameters of the plugs of `module` and, for a container, of every module
    // inside it.
    void RemoveParametersOf(const CUG& module);

    // After the patch is loaded (plugs now belong to their modules): every parameter takes
    // its meta data from its plug and shows the current patch.
    void CompleteLoad();

    // Setup (graph building, engine not running): creates the DSP side for the container
    // unit `scope`, which owns it, and sends one "init" per parameter. The engine drains
    // each at once on this thread (it doesn't run yet), so the DSP side is complete, and all
    // its allocation done, before the audio thread sees it.
    void StartDspSide(MdAudioMaster& engine, ug_container& scope);
    // Tells the container's unit that program n is now current (kProgramChangeMessage), after
    // the values of the change were sent; nothing without a graph.
    void SendProgramChange(int n) const;
    // The engine of the graph built from the container, while there is one; null otherwise.
    MdAudioMaster* Engine() const;

    void Serialize(Archive& ar) override;

private:
    CContainer* container_ = nullptr;
    int32_t current_patch_ = 0;
    std::map<int32_t, std::string> names_;
    std::map<int32_t, std::unique_ptr<PatchParameter_base>> parameters_;
};

}  // namespace md
