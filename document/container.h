// CContainer: a sub-patch holding modules, connections and panel objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/connection.h"
#include "document/module.h"

namespace md {

class CPatchManager;
class PatchDocument;
class SkinInfo;

class CContainer : public CUG_with_patches {
    MD_SERIAL_CLASS()

public:
    CContainer();
    ~CContainer() override;

    // ---- children ----
    const std::vector<std::unique_ptr<CDocOb>>& children() const { return children_; }
    CDocOb* AddChild(std::unique_ptr<CDocOb> child);
    // Removes and destroys a child; a connection is detached from its plugs first.
    void DeleteChild(CDocOb* child);
    // The modules among the children.
    std::vector<CUG*> Modules() const;
    // The first child whose type is an IO module; one is created when there is none.
    CUG* FindIoModule();
    // The first child whose type has module flag kNoteSource; null when none.
    CUG* FirstNoteSource() const;
    // True when no child is an enabled module with module flag kPolyController.
    bool NoEnabledPolyController() const;

    // ---- settings ----
    // The container's own patch memory; null when it has none.
    CPatchManager* patch_manager() const { return patch_manager_.get(); }
    CPatchManager& EnsurePatchManager();
    // The patch memory that keeps the per-patch values of this container's modules: its own,
    // else that of the nearest enclosing container with one, else the outermost container's
    // (made then).
    CPatchManager& PatchMemory();
    // The same without making one: null when neither this container nor one around it has
    // patch memory. Its programs are this container's programs.
    CPatchManager* FindPatchMemory() const;
    const std::string& skin_name() const { return skin_name_; }
    void set_skin_name(std::string name) { skin_name_ = std::move(name); }
    bool spare_hidden() const { return spare_hidden_; }
    void SetSpareHidden(bool hidden);
    int32_t container_flags() const { return flags_; }
    void set_container_flags(int32_t flags) { flags_ = flags; }
    Rect panel_rect;
    Rect panel_view_rect{30, 30, 530, 330};
    Rect structure_view_rect{0, 0, 500, 400};
    Point panel_scroll;
    Point structure_scroll;
    // Names of the container's own parameters.
    static constexpr const char* kParameterNames[3] = {"Skin", "Program", "Program Name"};

    // ---- skin and programs (the "Skin", "Program" and "Program Name" parameters) ----
    // The skin list is the one of the root's document; empty without a document.
    int SkinCount() const;
    std::vector<std::string> SkinNames() const;
    // Index of the container's skin in the skin list: the skin of its name (ignoring case),
    // else the last one named "default", else the first; -1 for an empty list.
    int SkinIndex() const;
    // Takes the name of the skin at `index` and notifies kSkinChanged; other indices are
    // ignored.
    void SelectSkin(int index);
    // Programs are those of FindPatchMemory(): a container without patch memory of its own
    // shares the programs of the one that keeps its values.
    // The current program (0 without patch memory) and the name of program n (-1: the
    // current one; empty without patch memory).
    int CurrentProgram() const;
    std::string ProgramName(int n) const;
    // Selects program n (0..127) when it isn't the current one: the patch memory loads it, the
    // "Program" and "Program Name" parameters notify (also those of the containers inside
    // that share the programs), then child containers with patch memory select it and every
    // control shows its value of it. Without patch memory of its own the container has the
    // one that keeps its values do this (PatchMemory(), made when there is none).
    void SelectProgram(int n);
    // Renames program n (-1: the current one) of the same patch memory; the program
    // parameters notify when it is the current program.
    void SetProgramName(std::string_view name, int n);

    // The document of the root container; null elsewhere.
    PatchDocument* document() const { return document_; }
    void set_document(PatchDocument* doc) { document_ = doc; }

    bool IsDisabled() const override;

    // Completes a loaded tree (called on the root): patch managers, plug fix-ups and spare
    // visibility for every container, then every connection attaches to its plugs, then the
    // container IO plugs learn their direction and data type where the archive lacked them,
    // then the patch parameters are bound to their plugs.
    void CompleteLoad();

    void Serialize(Archive& ar) override;

private:
    // Adds a child just read, converting an old connection.
    void AddLoadedChild(Archive& ar, std::unique_ptr<ArchObject> o);
    void FixUpAfterLoad();
    void PairIoPlugs(CUG& io);
    void AttachAllConnections();
    void DeriveIoPlugs();
    void BindPatchParameters();
    bool HoldsPatchSelect() const;
    // Tells the children that program n was selected (a child without patch memory passes it
    // on to its own children).
    void PassProgramToChildren(int n);
    // The "Program" and "Program Name" parameters of this container and of the containers
    // inside that share its programs.
    void NotifyProgramParameters();
    const std::vector<std::unique_ptr<SkinInfo>>* SkinList() const;

    std::vector<std::unique_ptr<CDocOb>> children_;
    std::unique_ptr<CPatchManager> patch_manager_;
    int32_t flags_ = 0;
    std::string skin_name_ = "default";
    bool spare_hidden_ = false;
    PatchDocument* document_ = nullptr;
    // The "Skin", "Program" and "Program Name" parameters (owned by the parameter list).
    generic_parameter* own_parameters_[3] = {};
};

}  // namespace md
