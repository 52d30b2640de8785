/*
 * Reads and writes the archive records of panel objects, and finds the panel rectangle of any
 * document object. Each Serialize calls its base first, then handles its own fields in one order
 * shared by storing and loading. Lists are written item by item and closed by a terminator: -1 for
 * control_ob, a null object for groups and tab boxes. Loading reads items until that terminator.
 * CTabBox keeps every stored pair and derives its members from them through AddEntry.
 */
#include "document/panel_objects.h"

#include <algorithm>

#include "document/container.h"
#include "document/control.h"
#include "document/drawing_modules.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(control_ob_base, 1, false, CUG);
MD_DEFINE_SERIAL_CLASS(control_ob, 1, false, control_ob_base);
MD_DEFINE_SERIAL_CLASS(control_group_ob, 1, false, control_ob_base);
MD_DEFINE_SERIAL_CLASS(CTabBox, 1, false, control_ob_base);
MD_DEFINE_SERIAL_CLASS(CPanelBox2, 1, false, CDocOb);
MD_DEFINE_SERIAL_CLASS(CPanelBox, 1, false, CPanelBox2);
MD_DEFINE_SERIAL_CLASS(CPortal, 1, false, CDocOb);
MD_DEFINE_SERIAL_CLASS(CGraphicObject, 1, false, CDocOb);

namespace {

constexpr int32_t kEndOfEntries = -1;

}  // namespace

void control_ob_base::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    ar.Ref(linked_object);
    ar.RectValue(panel_rect);
}

void control_ob::Serialize(Archive& ar) {
    control_ob_base::Serialize(ar);
    if (ar.IsStoring()) {
        for (auto& e : entries) {
            for (int32_t& x : e) ar.Int32(x);
        }
        int32_t end = kEndOfEntries;
        ar.Int32(end);
        return;
    }
    entries.clear();
    for (;;) {
        // Only the first number is read before the check, so the terminator takes a single int32
        // in the archive.
        std::array<int32_t, 3> e{};
        ar.Int32(e[0]);
        if (e[0] == kEndOfEntries) break;
        ar.Int32(e[1]);
        ar.Int32(e[2]);
        entries.push_back(e);
    }
}

bool control_group_ob::AddMember(control_ob_base* member) {
    if (member == nullptr || member == this) return false;
    if (std::find(members_.begin(), members_.end(), member) != members_.end()) return false;
    members_.push_back(member);
    return true;
}

void control_group_ob::Serialize(Archive& ar) {
    control_ob_base::Serialize(ar);
    if (ar.IsStoring()) {
        for (control_ob_base* m : members_) ar.StoreObject(m);
        ar.StoreObject(nullptr);
        return;
    }
    members_.clear();
    // Duplicates are dropped by AddMember, so a stored list with repeats loads shorter than it was
    // written.
    while (ArchObject* o = ar.LoadRef(control_ob_base::kClass)) {
        // A self-reference is treated as damage and throws, rather than being silently skipped by
        // AddMember.
        if (o == this) throw ArchiveError("panel group is a member of itself");
        AddMember(static_cast<control_ob_base*>(o));
    }
}

void CTabBox::AddEntry(ArchObject* object, int32_t page) {
    if (object == nullptr) return;
    // Every pair is kept, including repeats and objects that are not document objects. For
    // example, entries (A,1),(A,2) stay as two pairs for storing, but members_ gets only A on page
    // 1.
    entries_.push_back({object, page});
    auto* doc = dynamic_cast<CDocOb*>(object);
    if (doc == nullptr || doc == this) return;
    const bool known = std::any_of(members_.begin(), members_.end(),
                                   [doc](const Member& m) { return m.object == doc; });
    if (!known) members_.push_back({doc, page});
}

void CTabBox::Serialize(Archive& ar) {
    control_ob_base::Serialize(ar);
    ar.RectValue(page_rect);
    if (ar.IsStoring()) {
        for (PageEntry& e : entries_) {
            ar.StoreObject(e.object);
            ar.Int32(e.page);
        }
        ar.StoreObject(nullptr);
        return;
    }
    entries_.clear();
    // Both lists are cleared so that members_ is rebuilt only from the pairs just loaded.
    members_.clear();
    while (ArchObject* o = ar.LoadRef(ArchObject::kClass)) {
        int32_t page = 0;
        ar.Int32(page);
        AddEntry(o, page);
    }
}

void CPanelBox2::Serialize(Archive& ar) {
    // Archives of version 40 or below hold no document-object record. On load, the type is set by
    // name instead.
    if (ar.v() > 40) {
        CDocOb::Serialize(ar);
    } else if (ar.IsLoading()) {
        SetTypeFromId("Panel Group");
    }
    ar.Text(title);
    ar.RectValue(panel_rect);
}

void CPortal::Serialize(Archive& ar) {
    CDocOb::Serialize(ar);
    ar.Text(text);
    ar.RectValue(panel_rect);
    // The default of 3 stays for files older than version 68, which do not store the setting.
    if (ar.IsLoading()) setting = 3;
    if (ar.v() >= 68) ar.Int32(setting);
}

Rect* PanelRectOf(CDocOb& o) {
    if (auto* c = dynamic_cast<CContainer*>(&o)) return &c->panel_rect;
    if (auto* c = dynamic_cast<CControl*>(&o)) return &c->panel_rect;
    // The first match wins. control_ob_base is a CUG, so it must be tested before the CUG branch,
    // which asks the module for its rectangle.
    if (auto* c = dynamic_cast<control_ob_base*>(&o)) return &c->panel_rect;
    if (auto* c = dynamic_cast<CPanelBox2*>(&o)) return &c->panel_rect;
    if (auto* c = dynamic_cast<CPortal*>(&o)) return &c->panel_rect;
    // Modules drawing themselves (keyboards, wave shapers).
    if (auto* c = dynamic_cast<CUG2*>(&o)) return &c->panel_rect;
    if (auto* m = dynamic_cast<CUG*>(&o)) return m->PanelRect();  // external modules' areas
    return nullptr;
}

const Rect* PanelRectOf(const CDocOb& o) { return PanelRectOf(const_cast<CDocOb&>(o)); }

}  // namespace md
