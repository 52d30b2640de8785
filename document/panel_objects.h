// Panel objects: the drawn parts of a front panel (bitmaps, lists, texts, groups, pages) and
// the panel boxes of older files.
//
// Document side; user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/doc_object.h"
#include "document/module.h"
#include "document/module_info.h"

namespace md {

// A panel object showing a document object (usually a module) in a panel rectangle.
class control_ob_base : public CUG {
    MD_SERIAL_CLASS()

public:
    CDocOb* linked_object = nullptr;  // may be null
    Rect panel_rect;

    void Serialize(Archive& ar) override;
};

// A panel object with a list of three-number entries.
class control_ob : public control_ob_base {
    MD_SERIAL_CLASS()

public:
    // The list ends with -1 in the archive, so no entry may start with -1.
    std::vector<std::array<int32_t, 3>> entries;

    void Serialize(Archive& ar) override;
};

// Its kinds ("Image", "List Entry2" ...) show GUI-side values on the panel; they live with
// the panel code.

// A group of panel objects, moved together. The group only refers to its members.
class control_group_ob : public control_ob_base {
    MD_SERIAL_CLASS()

public:
    const std::vector<control_ob_base*>& members() const { return members_; }
    // False (nothing added) for the group itself, null, or a member already present.
    bool AddMember(control_ob_base* member);

    void Serialize(Archive& ar) override;

private:
    std::vector<control_ob_base*> members_;
};

// "Paged Group": document objects shown on numbered pages.
class CTabBox : public control_ob_base {
    MD_SERIAL_CLASS()

public:
    struct PageEntry {
        ArchObject* object = nullptr;
        int32_t page = 0;
    };
    struct Member {
        CDocOb* object = nullptr;
        int32_t page = 0;
    };

    Rect page_rect;
    // "Page Names" (comma-separated) and "Page" (the page shown); not stored in the archive.
    std::string page_names = "Page 1,Page 2";
    int32_t page = 0;

    // Every pair as stored, written back unchanged.
    const std::vector<PageEntry>& entries() const { return entries_; }
    // The document objects among the entries, each once, with the page of its first entry.
    const std::vector<Member>& members() const { return members_; }
    void AddEntry(ArchObject* object, int32_t page);

    void Serialize(Archive& ar) override;

private:
    std::vector<PageEntry> entries_;
    std::vector<Member> members_;
};

// "Panel Group": a titled frame on the panel.
class CPanelBox2 : public CDocOb {
    MD_SERIAL_CLASS()

public:
    std::string title;
    Rect panel_rect;

    void Serialize(Archive& ar) override;
};

// The panel group of older files; same record.
class CPanelBox : public CPanelBox2 {
    MD_SERIAL_CLASS()
};

// "Sub Panel": shows the panel of a container inside another panel.
class CPortal : public CDocOb {
    MD_SERIAL_CLASS()

public:
    std::string text;
    Rect panel_rect;
    int32_t setting = 3;

    void Serialize(Archive& ar) override;
};

// A drawing object of older files; only its document-object record is stored.
class CGraphicObject : public CDocOb {
    MD_SERIAL_CLASS()
};

// The panel rectangle of an object shown on a panel (containers, controls, panel objects, panel
// groups, sub-panels, modules drawing on the panel); null for the others.
Rect* PanelRectOf(CDocOb& o);
const Rect* PanelRectOf(const CDocOb& o);

// What the module reference says of the types made here.
inline constexpr ModuleDescription kPanelBoxDescriptions[] = {
    {"Panel Group", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "A titled frame on the panel, to group controls."},
    {"Paged Group", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "Shows its controls on numbered pages, one page at a time, with tabs to switch between them: "
     "more controls than the panel has room for."},
    {"Sub Panel", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "Shows the panel of another container, or the editor of a \"VST Plugin\", inside this panel. "
     "Name what it shows with shows \"TITLE\" in patch text."},
    {"Control Group", ModuleCategory::kPanelObjects, ModuleSide::kPanel,
     "A group of panel objects that move together when the panel is arranged."},
    {"Group", ModuleCategory::kRetired, ModuleSide::kStructure,
     "A grouping of old patches' structure view, kept so that they load; it does nothing."},
};

}  // namespace md
