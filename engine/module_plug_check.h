// Whether a document module's plugs can be tied to its unit's members.
//
// A unit binds its members to its plugs by descriptor, and its process code reaches plugs by
// position, so a module read from a damaged or foreign file can leave a member unbound (a
// missing plug) or bound to a plug of another type (plugs out of order). The graph builder
// refuses such a module instead of running it; the patch linter lists it.
//
// Setup only; no engine needed.
#pragma once

#include <string>

#include "document/interface_object.h"

namespace md {

class CUG;
class Module_Info;
class ug_base;

// The descriptors `unit` binds its members by: its own list for a built-in type (with the
// members' addresses), the type's list for a module of an external library.
InterfaceList UnitDescriptors(ug_base& unit, const Module_Info& type);

// The type of `module` as reports name it: its display name, else the id it was stored under
// (also when its type only stands in for an unregistered one).
std::string TypeNameForReport(const CUG& module);

// Why `module`'s plugs don't fit `descriptors` (its unit's list), or empty when they do.
// The plugs the unit gets (those not GUI-side and not spare copies) must hold, in order, one
// plug per fixed descriptor that isn't GUI-side, each with its descriptor's direction and data type; spare copies
// and container pins may follow, or stand where the list has spare descriptors.
std::string PlugMismatch(const CUG& module, const InterfaceList& descriptors);

}  // namespace md
