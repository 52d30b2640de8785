// Turns a patch document into a graph of units: module setup, document values, connections
// with automatic adders, flattening of containers, processing order and the checks for
// feedback and misplaced note sources.
//
// Setup only (the thread that starts the engine, with processing stopped).
#pragma once

#include <memory>
#include <span>
#include <string>

namespace md {

class CContainer;
class MdAudioMaster;
class ug_base;
class ug_container;

// A build error: kind 1 feedback (a: the unit being ordered, b: its source), kind 2 more
// than one note source in nested containers.
struct MdException {
    enum Kind { kFeedback = 1, kNoteSources = 2 };
    int kind = kFeedback;
    ug_base* a = nullptr;
    ug_base* b = nullptr;
};

// Builds the graph of `root` for `engine` (engine start steps 2 to 5): every unit is
// created, registered under its document module's handle, connected, flattened and sorted,
// and each container's voice 0 module list is ordered by sort_order. Returns the root's
// container unit, which owns everything else.
//
// An MdException raised on the way is caught here: the connections concerned are
// highlighted (red) in the document, *error receives the text to show, the partial graph
// is destroyed and null is returned. Modules that can't run (their type has no unit yet, or
// their plugs don't fit their unit's) are left out of the graph and named in *left_out, which
// is empty when all could be built. Nothing is shown by this function.
//
// The document must outlive the graph: units clear their document modules' links to them
// when they go.
std::unique_ptr<ug_container> BuildGraph(CContainer& root, MdAudioMaster& engine,
                                         std::string* error, std::string* left_out = nullptr);

// Gives every unit of `units` its sort_order (sources above the units they feed), walking
// them in this order; `units` holds every unit of the graph, each container after its own
// units. Throws MdException kind 1 for a feedback path (a: the unit being ordered, b: the
// source that closes the loop). The output half of a unit in two halves is then placed
// above its input half (see ug_base::CreateOutputHalf).
void ComputeSortOrders(std::span<ug_base* const> units);

}  // namespace md
