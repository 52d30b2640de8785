/*
 * Keeps the process-wide shelf of module descriptions and builds module type descriptors. The
 * shelf starts with the panel-box and connection tables; InstallModuleDescriptions adds whole
 * tables under a lock, all or nothing. Each Module_Info looks up its id's description once, when
 * constructed, so types built before a table is installed keep null. Unit-based constructors take
 * the DSP factory and plug list from a UnitClass; the fields constructor stores what it is given.
 */
#include "document/module_info.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "document/connection.h"
#include "document/panel_objects.h"
#include "document/string_table.h"
// Only for the complete unit type an empty std::unique_ptr<ug_base> needs; units are made and
// list their plugs through their catalogue entries.
#include "engine/ug_base.h"

namespace md {

namespace {

// A null factory falls back to the catalogue's factory registered as "CUG".
DocFactory OrPlainCug(DocFactory factory) {
    return factory != nullptr ? factory : FindDocFactory("CUG");
}

// The installed descriptions; document/'s own types (panel boxes, connections) from the start.
struct DescriptionShelf {
    // Built on the first call to Descriptions(), as a function-local static.
    DescriptionShelf() {
        for (const ModuleDescription& d : kPanelBoxDescriptions) entries.push_back(&d);
        for (const ModuleDescription& d : kConnectionDescriptions) entries.push_back(&d);
    }

    std::mutex mutex;
    // Pointers into the installed tables, not copies: the tables must outlive every lookup.
    std::vector<const ModuleDescription*> entries;  // into the installed static tables

    // Linear search returning the first entry with the id; callers hold the mutex.
    const ModuleDescription* Find(std::string_view id) const {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [id](const ModuleDescription* d) { return d->id == id; });
        return it == entries.end() ? nullptr : *it;
    }
};

DescriptionShelf& Descriptions() {
    static DescriptionShelf shelf;
    return shelf;
}

}  // namespace

std::string_view ModuleCategoryName(ModuleCategory category) {
    // In the order of ModuleCategory.
    constexpr std::string_view kNames[] = {
        "Oscillators and sound sources",
        "Filters",
        "Envelopes",
        "Level, mixing and panning",
        "Arithmetic and shaping",
        "Delays, hold and followers",
        "Switches, routing and constants",
        "Logic and counters",
        "MIDI",
        "Sequencers and drums",
        "Wave, SoundFont and MIDI files",
        "Meters, analysers and monitors",
        "Panel controls",
        "Panel objects",
        "Panel-side converters",
        "Patch memory",
        "Containers and structure",
        "Plug-ins and module libraries",
        "Tools, diagnostics and tests",
        "Kept for old patches",
    };
    // Ties the name table to the enum's count; a value outside the enum reads as "Other".
    static_assert(std::size(kNames) == kModuleCategoryCount);
    const auto index = static_cast<size_t>(category);
    return index < std::size(kNames) ? kNames[index] : std::string_view("Other");
}

void InstallModuleDescriptions(std::span<const ModuleDescription> table) {
    DescriptionShelf& shelf = Descriptions();
    const std::lock_guard lock(shelf.mutex);
    // Remembered so a refused table can be removed again.
    const size_t before = shelf.entries.size();
    for (const ModuleDescription& d : table) {
        // Find also sees entries added earlier from this same table, so an id repeated within one
        // table with the same text, category and side is skipped, and with any difference refused.
        const ModuleDescription* present = shelf.Find(d.id);
        const bool same = present != nullptr && present->text == d.text &&
                          present->category == d.category && present->side == d.side;
        if (d.id.empty() || d.text.empty() || (present != nullptr && !same)) {
            // If the third entry of a table is refused, the first two, already added, are dropped
            // before the throw.
            shelf.entries.resize(before);  // nothing of a refused table stays
            throw std::logic_error("module description refused: \"" + std::string(d.id) +
                                   (d.text.empty() ? "\" has no text" : "\" is described twice"));
        }
        if (present == nullptr) shelf.entries.push_back(&d);
    }
}

const ModuleDescription* FindModuleDescription(std::string_view id) {
    DescriptionShelf& shelf = Descriptions();
    const std::lock_guard lock(shelf.mutex);
    // The lock covers only the search; the pointer stays valid because it points into a static
    // table.
    return shelf.Find(id);
}

// description_ is declared after id_, so it is initialised from the stored id; the parameter id
// has been moved from by then.
Module_Info::Module_Info(std::string id, std::string extra_text2, int32_t name_number,
                         int32_t group_number, DocFactory doc_factory, const UnitClass& unit,
                         int32_t flags, int32_t legacy_number, std::string doc_class,
                         std::string dsp_class)
    : doc_factory_(OrPlainCug(doc_factory)),
      dsp_factory_(unit.make),
      id_(std::move(id)),
      extra_text2_(std::move(extra_text2)),
      name_number_(name_number),
      group_number_(group_number),
      flags_(flags | module_flag::kBuiltIn),
      legacy_number_(legacy_number),
      doc_class_(doc_class.empty() ? std::string("CUG") : std::move(doc_class)),
      dsp_class_(std::move(dsp_class)),
      description_(FindModuleDescription(id_)) {
    // Built-in units list their own plugs; the registry keeps that list for the document. A
    // factory without a plug lister would leave the type without plugs.
    if (unit.make == nullptr) return;
    // Throwing here means the type is never built; a unit without a factory simply has no plugs
    // listed.
    if (unit.list_plugs == nullptr) {
        throw std::logic_error("unit class without plug lister: " + std::string(unit.name));
    }
    ListPlugsOf(unit);
}

// No kBuiltIn flag and no plug lister: flags and plugs are exactly those in fields.
Module_Info::Module_Info(ModuleInfoFields fields)
    : doc_factory_(OrPlainCug(fields.doc_factory)),
      dsp_factory_(fields.dsp_factory),
      id_(std::move(fields.id)),
      extra_text1_(std::move(fields.extra_text1)),
      extra_text2_(std::move(fields.extra_text2)),
      plugs_(std::move(fields.plugs)),
      name_number_(fields.name_number),
      group_number_(fields.group_number),
      flags_(fields.flags),
      legacy_number_(fields.legacy_number),
      doc_class_(std::move(fields.doc_class)),
      dsp_class_(std::move(fields.dsp_class)),
      description_(FindModuleDescription(id_)) {}

Module_Info::~Module_Info() = default;

std::string Module_Info::GetId() const {
    return id_;
}

std::unique_ptr<ug_base> Module_Info::CreateDspObject() {
    if (dsp_factory_ == nullptr) return nullptr;
    return dsp_factory_(this);
}

VisualObPtr Module_Info::CreateVisual() {
    return VisualObPtr(nullptr, nullptr);
}

std::string Module_Info::GetDisplayName() const {
    // A name number of 0 means the id is shown; a looked-up string of 150 characters is cut to 99.
    if (name_number_ == 0) return GetId();
    const std::string_view text = LookupString(static_cast<uint32_t>(name_number_));
    return std::string(text.substr(0, kDisplayNameBuffer - 1));
}

void Module_Info::ListPlugsOf(const UnitClass& unit) {
    // Only the descriptors this call appends are cleared: with 2 present and 3 appended, indices 2
    // to 4.
    const size_t first = plugs_.size();
    unit.list_plugs(this, plugs_);
    for (size_t i = first; i < plugs_.size(); ++i) {
        plugs_[i].variable = nullptr;
        plugs_[i].parameter_variable = nullptr;
    }
}

Module_Info2::Module_Info2(std::string id, std::string extra_text2, int32_t name_number,
                           int32_t group_number, DocFactory doc_factory, const UnitClass& unit,
                           VisualFactory visual_factory, int32_t flags, int32_t legacy_number,
                           std::string doc_class, std::string dsp_class)
    : Module_Info(std::move(id), std::move(extra_text2), name_number, group_number, doc_factory,
                  unit, flags, legacy_number, std::move(doc_class), std::move(dsp_class)),
      visual_factory_(visual_factory) {}

// A type without a visual factory gives a null pointer with a null deleter, as the base does.
VisualObPtr Module_Info2::CreateVisual() {
    if (visual_factory_ == nullptr) return VisualObPtr(nullptr, nullptr);
    return visual_factory_(this);
}

}  // namespace md
