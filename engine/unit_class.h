// Unit classes as catalogue entries: a default-constructed unit, and the plugs it lists.
#pragma once

#include <memory>
#include <string_view>

#include "document/class_catalogue.h"
#include "engine/ug_base.h"

namespace md {

// The usual factory: a default-constructed unit of class `Unit`.
template <class Unit>
std::unique_ptr<ug_base> MakeUnit(Module_Info* /*type*/) {
    return std::make_unique<Unit>();
}

// The plugs a unit of class `Unit` lists, as the registry keeps them for the document.
template <class Unit>
void ListUnitPlugs(Module_Info* type, InterfaceList& list) {
    MakeUnit<Unit>(type)->ListInterface(list);
}

template <class Unit>
constexpr UnitClass UnitClassOf(std::string_view name) {
    return UnitClass{name, &MakeUnit<Unit>, &ListUnitPlugs<Unit>};
}

}  // namespace md
