/*
 * Keeps a sub-patch's children as owned objects and runs the steps that act on the whole tree:
 * deleting with cleanup of connections and patch parameters, finding or making the IO module,
 * completing a loaded tree, selecting and naming programs, and reading or writing the archive.
 * Program state lives in a CPatchManager that a container either owns or borrows from an enclosing
 * container. SelectProgram and SetProgramName hand the call to the memory's owning container when
 * that is another one, so the change spreads down from there. Serialize only reads objects in;
 * CompleteLoad must then run on the root, and each of its passes covers the whole tree before the
 * next starts.
 */
#include "document/container.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "document/control.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "gui/skin_records.h"
#include "parameters/parameter_cug_xtra.h"
#include "parameters/patch_manager.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CContainer, 95, true, CUG_with_patches);

// Makes the parameters of kinds 0, 1 and 2 in the order of kParameterNames. The parameter list
// owns them, while own_parameters_ keeps raw pointers indexed by kind, which
// NotifyProgramParameters relies on.
CContainer::CContainer() {
    for (int kind = 0; kind < 3; ++kind) {
        auto p = std::make_unique<parameter_cug_xtra>(*this, kind);
        own_parameters_[kind] = p.get();
        AddParameter(std::move(p));
    }
}
CContainer::~CContainer() = default;

// The parent is set and the child stored before notifying, so observers of kChildAdded already
// find it in place. A null child is ignored and null is returned.
CDocOb* CContainer::AddChild(std::unique_ptr<CDocOb> child) {
    if (!child) return nullptr;
    child->set_parent(this);
    CDocOb* raw = child.get();
    children_.push_back(std::move(child));
    Notify(doc_notify::kChildAdded);
    return raw;
}

// A pointer that is not among the children is ignored, so the nested deletes of connections below
// cannot act twice. The child is moved into a local owner before erasing, which keeps it alive
// until the end of this call while its plugs are still read.
void CContainer::DeleteChild(CDocOb* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const auto& c) { return c.get() == child; });
    if (it == children_.end()) return;
    std::unique_ptr<CDocOb> owned = std::move(*it);
    children_.erase(it);
    // The connection leaves its plugs before it is destroyed, so no plug keeps a pointer to it.
    if (auto* line = dynamic_cast<CLine2*>(owned.get())) {
        line->DetachFromPlugs();
        Notify(doc_notify::kConnectionRemoved);
    } else if (auto* module = dynamic_cast<CUG*>(owned.get())) {
        // Patch parameters must not keep pointing at the module's plugs.
        for (CContainer* c = this; c != nullptr; c = c->parent()) {
            // Every container up to the root is asked, so whichever memory keeps the module's
            // values drops them.
            if (c->patch_manager_) c->patch_manager_->RemoveParametersOf(*module);
        }
        // Connections ending on the module go first, wherever they lie.
        std::vector<CLine2*> lines;
        // The lists are copied first, because deleting a line detaches it and changes the plug
        // lists being walked. A line between two plugs of the same module appears twice; sorting
        // and unique leave one entry, so it is deleted once.
        for (const auto& p : module->plugs()) {
            lines.insert(lines.end(), p->connections().begin(), p->connections().end());
        }
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        for (CLine2* line : lines) {
            // Each line is deleted by the container that holds it, which may be this one, an outer
            // or an inner one, and that call detaches it and notifies there.
            if (CContainer* c = line->parent()) c->DeleteChild(line);
        }
    }
}

// Keeps child order and skips connections and every other child that is not a CUG.
std::vector<CUG*> CContainer::Modules() const {
    std::vector<CUG*> out;
    for (const auto& c : children_) {
        if (auto* m = dynamic_cast<CUG*>(c.get())) out.push_back(m);
    }
    return out;
}

// Returns the first child with the tested flag bit; otherwise it builds one from the registry. If
// the registry object is not a module it is destroyed and null is returned.
CUG* CContainer::FindIoModule() {
    for (const auto& c : children_) {
        if (auto* m = dynamic_cast<CUG*>(c.get()); m != nullptr && (m->type_flags() & 0x0004)) {
            return m;
        }
    }
    std::unique_ptr<CDocOb> created = Registry().CreateDocObject("IO Mod");
    auto* io = dynamic_cast<CUG*>(created.get());
    if (io == nullptr) return nullptr;
    // The new module keeps its size and moves 20 units on both axes; for example a rect of
    // 0,0,100,50 becomes 20,20,120,70.
    Rect r = io->structure_rect();
    r.left += 20;
    r.right += 20;
    r.top += 20;
    r.bottom += 20;
    io->set_structure_rect(r);
    // Added before pairing; io stays valid because the object only changes owner.
    AddChild(std::move(created));
    PairIoPlugs(*io);
    return io;
}

void CContainer::PairIoPlugs(CUG& io) {
    // The outer plugs without partner meet the IO module's plugs without partner, in order.
    auto unpaired = [](const CUG& m) {
        std::vector<CPlugIO2*> out;
        for (const auto& p : m.plugs()) {
            auto* x = dynamic_cast<CPlugIO2*>(p.get());
            if (x != nullptr && x->partner() == nullptr) out.push_back(x);
        }
        return out;
    };
    const std::vector<CPlugIO2*> outer = unpaired(*this);
    const std::vector<CPlugIO2*> inner = unpaired(io);
    // Pairs by position up to the shorter list. With three free outer plugs and two free inner
    // ones, the first two pairs link both ways and the third outer plug stays unpaired.
    for (size_t i = 0; i < outer.size() && i < inner.size(); ++i) {
        outer[i]->set_partner(inner[i]);
        inner[i]->set_partner(outer[i]);
    }
}

CUG* CContainer::FirstNoteSource() const {
    for (CUG* m : Modules()) {
        if (m->type_flags() & 0x0020) return m;
    }
    return nullptr;
}

// Also true for a container that has no modules.
bool CContainer::NoEnabledPolyController() const {
    for (CUG* m : Modules()) {
        if ((m->type_flags() & 0x0040) && !m->IsDisabled()) return false;
    }
    return true;
}

// The memory is made on demand and told its owner, which SelectProgram and SetProgramName use to
// pass calls on.
CPatchManager& CContainer::EnsurePatchManager() {
    if (!patch_manager_) {
        patch_manager_ = std::make_unique<CPatchManager>();
        patch_manager_->set_container(this);
    }
    return *patch_manager_;
}

// The last container visited is remembered, so when no memory is found up to the root, the root
// receives a new one. Example: B inside A, neither with memory: the walk ends with A, and A gets
// the memory.
CPatchManager& CContainer::PatchMemory() {
    CContainer* outermost = this;
    for (CContainer* c = this; c != nullptr; c = c->parent()) {
        if (c->patch_manager_) return *c->patch_manager_;
        outermost = c;
    }
    return outermost->EnsurePatchManager();
}

CPatchManager* CContainer::FindPatchMemory() const {
    for (const CContainer* c = this; c != nullptr; c = c->parent()) {
        if (c->patch_manager_) return c->patch_manager_.get();
    }
    return nullptr;
}

void CContainer::SetSpareHidden(bool hidden) {
    if (hidden == spare_hidden_) return;
    spare_hidden_ = hidden;
    for (const auto& p : plugs()) {
        if (p->Descriptor().name == "Spare") p->set_hidden(hidden);
    }
    Notify(doc_notify::kSpareVisibilityChanged);
}

// Only the root's document is used, so the walk climbs there first; null when the root has no
// document.
const std::vector<std::unique_ptr<SkinInfo>>* CContainer::SkinList() const {
    const CContainer* root = this;
    while (root->parent() != nullptr) root = root->parent();
    return root->document_ != nullptr ? &root->document_->app().skins : nullptr;
}

int CContainer::SkinCount() const {
    const auto* skins = SkinList();
    return skins != nullptr ? static_cast<int>(skins->size()) : 0;
}

std::vector<std::string> CContainer::SkinNames() const {
    std::vector<std::string> names;
    if (const auto* skins = SkinList()) {
        for (const auto& skin : *skins) names.push_back(skin->name());
    }
    return names;
}

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// A case-insensitive match wins at once; otherwise the last entry named exactly "default", else 0.
// Example: names Default, Mine, default with skin name mine give 1; skin name other gives 2; skin
// name default gives 0 through the case-insensitive match.
int CContainer::SkinIndex() const {
    const std::vector<std::string> names = SkinNames();
    if (names.empty()) return -1;
    int fallback = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (EqualIgnoringCase(names[i], skin_name_)) return static_cast<int>(i);
        if (names[i] == "default") fallback = static_cast<int>(i);
    }
    return fallback;
}

// An out-of-range index keeps the name and sends no notification.
void CContainer::SelectSkin(int index) {
    const std::vector<std::string> names = SkinNames();
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return;
    skin_name_ = names[static_cast<size_t>(index)];
    Notify(doc_notify::kSkinChanged);
}

int CContainer::CurrentProgram() const {
    const CPatchManager* pm = FindPatchMemory();
    return pm ? pm->current_patch() : 0;
}

std::string CContainer::ProgramName(int n) const {
    const CPatchManager* pm = FindPatchMemory();
    return pm ? pm->GetPatchName(n) : std::string();
}

// Numbers outside 0..kPatchCount-1 are ignored before any patch memory is made.
void CContainer::SelectProgram(int n) {
    if (n < 0 || n >= CPatchManager::kPatchCount) return;
    CPatchManager& pm = PatchMemory();
    // The memory's own container selects, so that every container and control sharing the
    // memory follows, not only those inside this one.
    if (CContainer* owner = pm.container(); owner != nullptr && owner != this) {
        owner->SelectProgram(n);
        return;
    }
    // When the program is already current nothing is repeated. The memory switches first, so
    // parameters and controls read the new current patch when notified; then the children follow
    // and the program change is sent last.
    if (pm.current_patch() == n) return;
    pm.SetCurrentPatch(n);
    NotifyProgramParameters();
    PassProgramToChildren(n);
    pm.SendProgramChange(n);
}

// A sub-container with its own memory runs a full selection; one without only relays, and its
// controls read the shared memory's current patch.
void CContainer::PassProgramToChildren(int n) {
    for (const auto& c : children_) {
        if (auto* sub = dynamic_cast<CContainer*>(c.get())) {
            if (sub->patch_manager() != nullptr) {
                sub->SelectProgram(n);
            } else {
                sub->PassProgramToChildren(n);
            }
        } else if (auto* control = dynamic_cast<CControl*>(c.get())) {
            control->SelectPatch(n);
        }
    }
}

// The rename is handed to the memory's owner in the same way as SelectProgram.
void CContainer::SetProgramName(std::string_view name, int n) {
    CPatchManager& pm = PatchMemory();
    if (CContainer* owner = pm.container(); owner != nullptr && owner != this) {
        owner->SetProgramName(name, n);
        return;
    }
    pm.SetPatchName(std::string(name), n);
    // Renaming a program that is not current changes nothing shown, so nothing is notified then.
    if (n == -1 || n == pm.current_patch()) NotifyProgramParameters();
}

void CContainer::NotifyProgramParameters() {
    // own_parameters_ is indexed by parameter kind, so these two kinds pick the Program and
    // Program Name parameters made in the constructor.
    for (int kind : {parameter_cug_xtra::kProgram, parameter_cug_xtra::kProgramName}) {
        own_parameters_[kind]->Notify(param_notify::kValueChanged, param_notify::kByUser);
    }
    for (const auto& c : children_) {
        auto* sub = dynamic_cast<CContainer*>(c.get());
        // Sub-containers with their own memory keep separate programs and are skipped.
        if (sub != nullptr && sub->patch_manager() == nullptr) sub->NotifyProgramParameters();
    }
}

bool CContainer::IsDisabled() const {
    return CUG_with_patches::IsDisabled();
}

bool CContainer::HoldsPatchSelect() const {
    // Children without a type are skipped.
    return std::any_of(children_.begin(), children_.end(), [](const auto& c) {
        return c->type() != nullptr && c->type()->GetId() == "Patch Select";
    });
}

// Each pass runs over the whole tree before the next begins, so connections attach to fixed-up
// plugs and IO derivation sees every attached connection.
void CContainer::CompleteLoad() {
    FixUpAfterLoad();
    AttachAllConnections();
    DeriveIoPlugs();
    BindPatchParameters();
}

void CContainer::BindPatchParameters() {
    // Last: an output plug offers the choices of what it is connected to.
    if (patch_manager_) patch_manager_->CompleteLoad();
    for (const auto& c : children_) {
        if (auto* sub = dynamic_cast<CContainer*>(c.get())) sub->BindPatchParameters();
    }
}

void CContainer::FixUpAfterLoad() {
    // Only the root and containers holding a Patch Select module get memory of their own; the
    // others borrow through PatchMemory.
    if (!patch_manager_ && (parent() == nullptr || HoldsPatchSelect())) EnsurePatchManager();
    for (CUG* m : Modules()) {
        m->FinishLoadedPlugs();
        // After the module's own step: a module that binds a per-patch plug itself has done
        // so, and the rest get their parameter here.
        PatchMemory().BindPatchStoredPlugs(*m);
    }
    // The stored spare visibility is applied directly, since SetSpareHidden returns early when the
    // flag already holds the loaded value.
    FinishLoadedPlugs();
    for (const auto& p : plugs()) {
        if (p->Descriptor().name == "Spare") p->set_hidden(spare_hidden_);
    }
    // Sub-containers are fixed up after this container has made its memory where needed, in
    // reverse child order.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (auto* c = dynamic_cast<CContainer*>(it->get())) c->FixUpAfterLoad();
    }
}

void CContainer::AttachAllConnections() {
    // Attaching may add spare plugs but never children, so the list stays put.
    for (const auto& c : children_) {
        if (auto* line = dynamic_cast<CLine2*>(c.get())) line->AttachToPlugs();
    }
    for (const auto& c : children_) {
        if (auto* sub = dynamic_cast<CContainer*>(c.get())) sub->AttachAllConnections();
    }
}

void CContainer::DeriveIoPlugs() {
    auto derive = [](CUG& m) {
        for (const auto& p : m.plugs()) {
            auto* io = dynamic_cast<CPlugIO2*>(p.get());
            // Plugs whose direction and data type were read from the archive are kept as read.
            if (io != nullptr && !io->io_from_archive()) io->DeriveIoFromWiring();
        }
    };
    // Both the container's own plugs and those of its IO modules are derived; other modules are
    // not touched.
    derive(*this);
    for (const auto& c : children_) {
        if (auto* sub = dynamic_cast<CContainer*>(c.get())) {
            sub->DeriveIoPlugs();
        } else if (auto* m = dynamic_cast<CUG*>(c.get());
                   m != nullptr && (m->type_flags() & 0x0004)) {
            derive(*m);
        }
    }
}

void CContainer::AddLoadedChild(Archive& ar, std::unique_ptr<ArchObject> o) {
    std::unique_ptr<CDocOb> child(static_cast<CDocOb*>(o.release()));
    // Files before version 45 store old connections; each becomes a CLine2 of the same plugs.
    // The old object stays with the archive, since later records may refer to it.
    if (ar.v() < 45) {
        if (auto* old = dynamic_cast<CLine*>(child.get())) {
            auto line = std::make_unique<CLine2>(old->from(), old->to());
            ar.Keep(std::move(child));
            child = std::move(line);
        }
    }
    AddChild(std::move(child));
}

void CContainer::Serialize(Archive& ar) {
    const Archive::ContainerLevel level(ar);
    CUG_with_patches::Serialize(ar);
    const int32_t v = ar.v();
    if (v < 10) {
        // Old drawing objects, counted: connections become CLine2, the rest are kept.
        uint32_t n = static_cast<uint32_t>(children_.size());
        ar.Count(n, 2);
        if (ar.IsLoading()) {
            for (uint32_t i = 0; i < n; ++i) {
                std::unique_ptr<ArchObject> o = ar.LoadOwned(CDocOb::kClass);
                if (o) AddLoadedChild(ar, std::move(o));
            }
        } else {
            for (const auto& c : children_) ar.StoreObject(c.get());
        }
    } else {
        // From version 95270 the patch memory is stored before the children. Its owner is set
        // again after reading, because PatchMemory users and SelectProgram rely on it.
        if (v > 95269) {
            ar.Owned(patch_manager_);
            if (patch_manager_) patch_manager_->set_container(this);
        }
        // From version 95321 the list ends with a null object instead of a count: loading reads
        // until a null arrives, storing writes that null after the children. In counted files a
        // null also stops reading early.
        const bool counted = v < 95321;
        int32_t count = static_cast<int32_t>(children_.size());
        if (counted) ar.Int32(count);
        if (ar.IsLoading()) {
            // A negative count is rejected rather than read as an empty or huge list.
            if (count < 0) throw ArchiveError("negative child count");
            for (int32_t i = 0; !counted || i < count; ++i) {
                std::unique_ptr<ArchObject> o = ar.LoadOwned(CDocOb::kClass);
                if (!o) break;
                AddLoadedChild(ar, std::move(o));
            }
        } else {
            for (const auto& c : children_) ar.StoreObject(c.get());
            if (!counted) ar.StoreObject(nullptr);
        }
    }
    if (v > 94950) ar.RectValue(panel_rect);
    ar.RectValue(panel_view_rect);
    ar.RectValue(structure_view_rect);
    if (v > 27) {
        ar.PointValue(panel_scroll);
        ar.PointValue(structure_scroll);
    }
    if (v > 8) ar.Int32(flags_);
    if (v > 47) ar.Text(skin_name_);
    // Versions 50 to 95269 keep program names and the current program here instead of in the
    // memory object. Storing without memory writes an empty list and program 0. Loading always
    // makes the memory, keeps at most kPatchCount names and ignores a current program out of
    // range.
    if (v > 49 && v < 95270) {
        std::vector<std::string> names;
        int32_t current = 0;
        if (ar.IsStoring() && patch_manager_) {
            for (int i = 0; i < CPatchManager::kPatchCount; ++i) {
                names.push_back(patch_manager_->GetPatchName(i));
            }
            current = patch_manager_->current_patch();
        }
        ar.TextArray(names);
        ar.Int32(current);
        if (ar.IsLoading()) {
            CPatchManager& pm = EnsurePatchManager();
            for (size_t i = 0; i < names.size() && i < CPatchManager::kPatchCount; ++i) {
                pm.SetPatchName(names[i], static_cast<int32_t>(i));
            }
            if (current >= 0 && current < CPatchManager::kPatchCount) pm.SetCurrentPatch(current);
        }
    }
    if (v > 94950) ar.Bool8(spare_hidden_);
    // Files before version 94811 get their type set here after reading.
    if (ar.IsLoading() && v < 94811) SetTypeFromId("Container");
}

}  // namespace md
