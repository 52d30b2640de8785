#include "engine/module_plug_check.h"

#include <cstdio>
#include <vector>

#include "document/module.h"
#include "document/module_info.h"
#include "document/plug.h"
#include "engine/ug_base.h"

namespace md {

namespace {

// A descriptor the unit may have any number of plugs of (none included), placed anywhere:
// spares, plug-in plugs, container pins.
bool IsSpareKind(const InterfaceObject& d) {
    return (d.flags & (plug_flag::kSpare | plug_flag::kSparePlugin)) != 0 ||
           d.direction == DR_CONTAINER_IO;
}

// A GUI-side plug: the document keeps it; the unit has no plug for it.
bool IsGuiSide(const InterfaceObject& d) {
    return (d.flags & plug_flag::kGuiPlug) != 0;
}

std::string Say(const char* format, const std::string& a, const std::string& b = {}) {
    char text[256];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

}  // namespace

InterfaceList UnitDescriptors(ug_base& unit, const Module_Info& type) {
    if (!(type.flags() & module_flag::kBuiltIn)) return type.plugs();
    InterfaceList own;
    unit.ListInterface(own);
    return own;
}

std::string TypeNameForReport(const CUG& module) {
    // A type standing in for one that isn't registered keeps the stored id, which says more.
    const Module_Info* type = module.type();
    if (type != nullptr && !module.type_id().empty() && type->GetId() != module.type_id()) {
        return module.type_id();
    }
    const std::string shown = type ? type->GetDisplayName() : std::string();
    return shown.empty() ? module.type_id() : shown;
}

std::string PlugMismatch(const CUG& module, const InterfaceList& descriptors) {
    const size_t n = descriptors.size();
    std::vector<int> seen(n, 0);
    // The descriptors that give the unit a plug, in order: a GUI-side one never does.
    std::vector<size_t> slots;
    for (size_t k = 0; k < n; ++k) {
        if (!IsGuiSide(descriptors[k])) slots.push_back(k);
    }
    size_t position = 0;  // the plug's index in the unit
    // Positions matter up to the first spare descriptor: the unit's code reaches those plugs
    // by index. After it, plugs are bound by descriptor only.
    bool by_position = true;
    for (const auto& owned : module.plugs()) {
        const CPlug2& plug = *owned;
        if (plug.IsGuiSide() || plug.IsSpareCopy()) continue;
        const bool fixed_here =
            by_position && position < slots.size() && !IsSpareKind(descriptors[slots[position]]);
        if (!fixed_here) by_position = false;
        const size_t slot = fixed_here ? slots[position] : 0;
        const std::string expected = fixed_here ? descriptors[slot].name : std::string();
        ++position;
        if (dynamic_cast<const CPlugIO2*>(&plug)) {
            if (fixed_here) return Say("a container pin stands where \"%s\" belongs", expected);
            continue;
        }
        const int index = plug.descriptor_index();
        if (index < 0 || static_cast<size_t>(index) >= n) {
            return "plug " + std::to_string(position) + " belongs to nothing of its type";
        }
        const InterfaceObject& d = descriptors[static_cast<size_t>(index)];
        if (fixed_here && static_cast<size_t>(index) != slot) {
            return Say("\"%s\" stands where \"%s\" belongs", d.name, expected);
        }
        if (plug.GetDirection() != d.direction || plug.GetDataType() != d.data_type) {
            return Say("\"%s\" has another direction or data type than its type's", d.name);
        }
        if (!IsSpareKind(d) && ++seen[static_cast<size_t>(index)] > 1) {
            return Say("\"%s\" is there twice", d.name);
        }
    }
    for (size_t k = 0; k < n; ++k) {
        if (!IsSpareKind(descriptors[k]) && !IsGuiSide(descriptors[k]) && seen[k] == 0) {
            return Say("\"%s\" is missing", descriptors[k].name);
        }
    }
    return {};
}

}  // namespace md
