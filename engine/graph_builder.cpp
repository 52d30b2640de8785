#include "engine/graph_builder.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/connection.h"
#include "document/container.h"
#include "document/module.h"
#include "document/module_registry.h"
#include "document/plug.h"
#include "document/simple_modules.h"
#include "engine/md_audio_master.h"
#include "engine/module_plug_check.h"
#include "engine/polyphony.h"
#include "engine/ug_adder.h"
#include "engine/ug_container.h"
#include "parameters/patch_manager.h"

namespace md {

namespace {

constexpr const char* kFeedbackPlain = "This patch contains a FEEDBACK path, Please remove.";
constexpr const char* kFeedbackNamed =
    "This patch contains a FEEDBACK path%s, Please remove.\n %s.%s -> %s.%s";
constexpr const char* kFeedbackHighlighted = " (highlighed in red)";
constexpr const char* kNestedNoteSources =
    "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in same "
    "container (or in a sub-container).";
constexpr const char* kSeveralNoteSources =
    "You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. "
    "Put each in it's own container.";

// --- values ---------------------------------------------------------------------------------

long ParseInteger(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

double ParseDecimal(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    double v = 0.0;
    std::from_chars(p, end, v);
    return v;
}

std::string Format(const char* format, auto... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

// The value text as the document hands it over: whole numbers as "%d", decimals as "%.3f".
std::string ValueText(const std::string& value, DataType type) {
    switch (type) {
        case PT_ENUM:
        case PT_BOOL:
        case PT_INT:
            return Format("%d", static_cast<int>(ParseInteger(value)));
        case PT_FLOAT:
        case PT_DOUBLE:
        case PT_AUDIO:
            return Format("%.3f", ParseDecimal(value));
        default:
            return value;
    }
}

// Writes a value text into a plug that holds a value (an output, or a constant source).
void WriteValue(UPlug& plug, const std::string& text) {
    if (plug.data_type == PT_AUDIO) {
        if (USampBlock* b = plug.Block()) b->Fill(static_cast<float>(ParseDecimal(text) * 0.1));
        return;
    }
    if (!plug.data) return;
    switch (plug.data_type) {
        case PT_ENUM:
            plug.EnumValue() = static_cast<int16_t>(ParseInteger(text));
            break;
        case PT_BOOL:
            plug.BoolValue() = ParseInteger(text) != 0;
            break;
        case PT_INT:
            plug.IntValue() = static_cast<int32_t>(ParseInteger(text));
            break;
        case PT_FLOAT:
            plug.FloatValue() = static_cast<float>(ParseDecimal(text));
            break;
        case PT_DOUBLE:
            plug.DoubleValue() = ParseDecimal(text);
            break;
        case PT_TEXT:
            plug.TextValue() = text;
            break;
        default:
            break;
    }
}

// --- connections ------------------------------------------------------------------------------

UConnection* FirstInto(const UPlug& plug) {
    for (UConnection* c : plug.connections) {
        if (c->to == &plug) return c;
    }
    return nullptr;
}

// The source list of an adder input; null for any other plug.
InputArray_Float* MultiInputOf(UPlug& plug) {
    if (!(plug.flags & uplug_flag::kOwnerObject) || plug.data_type != PT_AUDIO) return nullptr;
    auto* adder = dynamic_cast<ug_adder*>(plug.owner);
    return adder && plug.data == &adder->sources() ? &adder->sources() : nullptr;
}

void Disconnect(UConnection* c) {
    if (InputArray_Float* sources = MultiInputOf(*c->to)) sources->RemoveInput(c->from);
    DisconnectPlugs(c);
}

// A connected input starts from its source's value.
void Bind(UPlug& from, UPlug& to) {
    if (!from.data || !to.data) return;
    switch (to.data_type) {
        case PT_AUDIO:
            to.ResolveInputBuffer();
            break;
        case PT_MIDI:
            break;  // an output delivers along its own connection list
        default:
            to.CopyValueFrom(from);
            break;
    }
}

ug_container* ContainerOf(ug_base* unit) {
    return unit->parent ? unit->parent : dynamic_cast<ug_container*>(unit);
}

UPlug* FirstPlugOf(ug_base& unit, bool output) {
    for (const auto& p : unit.plugs) {
        if (output ? p->IsOutput() : p->IsInput()) return p.get();
    }
    return nullptr;
}

// --- the document -----------------------------------------------------------------------------

bool HoldsPatchSelect(const CContainer& c) {
    for (const auto& child : c.children()) {
        if (child->type() && child->type()->GetId() == "Patch Select") return true;
    }
    return false;
}

bool IgnoresProgramChange(const CContainer& c) {
    const CPlug2* p = c.FindPlug("Ignore Program Change");
    return p && ParseInteger(p->value()) != 0;
}

// The side of a container boundary a pin is on: the IO module holds the inner side.
bool IsInnerSide(const CUG& module) {
    return (module.type_flags() & module_flag::kIoMod) != 0;
}

// The unit plug's direction for a container pin: the signal enters the container through
// an input pin on the container and leaves the IO module as its output, and the other way
// round for an output pin.
Direction PinDirection(const CPlugIO2& pin) {
    const bool inner = pin.owner() && IsInnerSide(*pin.owner());
    if (pin.io_direction() == DR_IN) return inner ? DR_OUT : DR_IN;
    return inner ? DR_IN : DR_OUT;
}

// --- sort order ---------------------------------------------------------------------------------

constexpr int kUnordered = -1;
constexpr int kVisiting = -2;

template <class F>
void ForEachDownstream(ug_base& unit, F&& f) {
    for (const auto& p : unit.plugs) {
        if (p->direction != DR_OUT) continue;
        for (UConnection* c : p->connections) {
            if (c->from == p.get()) f(*c->to->owner);
        }
    }
}

// Inputs from the last plug to the first, connections in list order.
template <class F>
void ForEachSource(ug_base& unit, F&& f) {
    for (auto it = unit.plugs.rbegin(); it != unit.plugs.rend(); ++it) {
        UPlug* p = it->get();
        if (p->direction == DR_OUT) continue;
        for (UConnection* c : p->connections) {
            if (c->to == p) f(*c->from->owner);
        }
    }
}

[[noreturn]] void RaiseFeedback(ug_base& a, ug_base& b) {
    throw MdException{MdException::kFeedback, &a, &b};
}

int EarlyBonus(const ug_base& unit) {
    return (unit.flags & ug_flag::kScheduleEarly) ? 200 : 0;
}

class Sorter {
public:
    void OrderFrom(ug_base& start) {
        ug_base& end = WalkDownstream(start);
        std::vector<ug_base*> marked;
        end.sort_order = 1 + LargestDownstream(end, marked) + EarlyBonus(end);
        for (ug_base* u : marked) {
            if (u != &end && u->sort_order == kVisiting) u->sort_order = kUnordered;
        }

        std::vector<ug_base*> queue;
        int smallest = INT_MAX;
        ForEachSource(end, [&](ug_base& s) {
            if (&s == &end) RaiseFeedback(end, end);
            if (s.sort_order == kUnordered) {
                s.sort_order = kVisiting;
                queue.push_back(&s);
            } else if (s.sort_order >= 0) {
                smallest = std::min(smallest, s.sort_order);
                if (smallest < end.sort_order) RaiseFeedback(end, s);
            }
        });
        OrderQueue(queue);
    }

private:
    // Follows output connections to modules not yet ordered; the module reached feeds no
    // unordered module.
    static ug_base& WalkDownstream(ug_base& start) {
        std::vector<ug_base*> path;
        ug_base* m = &start;
        for (;;) {
            ug_base* next = nullptr;
            ForEachDownstream(*m, [&](ug_base& n) {
                if (!next && n.sort_order == kUnordered) next = &n;
            });
            if (!next) break;
            m->sort_order = kVisiting;
            path.push_back(m);
            m = next;
        }
        for (ug_base* u : path) u->sort_order = kUnordered;
        return *m;
    }

    // The largest order found downstream of `unit`, recursing through unordered modules
    // (a module being visited counts -2; no downstream at all gives -1). Every module met
    // stays marked until the caller resets the marks, so each is visited once.
    static int LargestDownstream(ug_base& unit, std::vector<ug_base*>& marked) {
        unit.sort_order = kVisiting;
        marked.push_back(&unit);
        int largest = -1;
        bool any = false;
        ForEachDownstream(unit, [&](ug_base& n) {
            int v;
            if (n.sort_order >= 0) {
                v = n.sort_order;
            } else if (n.sort_order == kVisiting) {
                v = kVisiting;
            } else {
                v = 1 + LargestDownstream(n, marked);
            }
            largest = any ? std::max(largest, v) : v;
            any = true;
        });
        return largest;
    }

    // Sources queued while ordering: each is ordered once everything it feeds is.
    static void OrderQueue(std::vector<ug_base*>& queue) {
        for (size_t i = 0; i < queue.size(); ++i) {
            ug_base& q = *queue[i];
            if (q.sort_order >= 0) continue;
            bool blocked = false;
            int largest = -1;
            ForEachDownstream(q, [&](ug_base& n) {
                if (n.sort_order < 0) {
                    blocked = true;
                } else {
                    largest = std::max(largest, n.sort_order);
                }
            });
            if (blocked) {
                q.sort_order = kUnordered;  // found again by a later walk
                continue;
            }
            q.sort_order = largest + 4 + EarlyBonus(q);
            int smallest = INT_MAX;
            ug_base* last_ordered = nullptr;
            ForEachSource(q, [&](ug_base& s) {
                if (s.sort_order == kUnordered) {
                    s.sort_order = kVisiting;
                    queue.push_back(&s);
                } else if (s.sort_order >= 0) {
                    smallest = std::min(smallest, s.sort_order);
                    last_ordered = &s;
                }
            });
            if (last_ordered && smallest < q.sort_order) RaiseFeedback(q, *last_ordered);
        }
        for (ug_base* u : queue) {
            if (u->sort_order == kVisiting) u->sort_order = kUnordered;
        }
    }
};

// Every unit of a container's voices, each container after its own units.
void CollectUnits(ug_container& container, std::vector<ug_base*>& out) {
    for (const auto& v : container.voices()) {
        for (const auto& unit : v->modules()) {
            if (auto* sub = dynamic_cast<ug_container*>(unit.get())) {
                CollectUnits(*sub, out);
            } else {
                out.push_back(unit.get());
            }
        }
    }
    out.push_back(&container);
}

// --- the builder ----------------------------------------------------------------------------------

class GraphBuilder {
public:
    explicit GraphBuilder(MdAudioMaster& engine) : engine_(engine) {}

    // Builds, connects, flattens and sorts. Throws MdException; the partial graph then
    // stays in root_ until Discard.
    void Build(CContainer& root);
    std::unique_ptr<ug_container> TakeGraph() { return std::move(root_); }
    // Destroys the partial graph and forgets the targets registered for it.
    void Discard();
    // The text for a build error; highlights the connections of a feedback path.
    std::string Describe(const MdException& e) const;
    // Why modules were left out (no unit yet, plugs that don't fit), one line each under a
    // heading; empty when none was.
    std::string LeftOutText() const;

private:
    // Creates, sets up and adds the unit of `module` to `list_owner`'s last voice; null
    // when the module is disabled or its type has no unit.
    ug_base* AddUnit(CUG& module, ug_container& list_owner, ug_container* scope);
    // For a unit in two halves: makes its output half beside it, links the two and moves the
    // module's output plugs to it.
    void AddOutputHalf(ug_base& unit, const CUG& module, ug_container& list_owner);
    // Ties the unit to the module's plugs; false, with nothing registered, when they don't
    // fit the unit's descriptors (the module is then left out and reported).
    bool SetUp(ug_base& unit, CUG& module);
    void BuildContents(CContainer& c, ug_container& list_owner, ug_container* scope);
    void ConnectModulesOf(const CContainer& c);
    // A "MIDI Automator" gets its output unit next to it; its "MIDI Out" sends through the
    // output's, and the container (and the program scope, when it has none) links to both.
    void AddAutomationOutput(ug_base& automator, const CUG& module, ug_container& list_owner,
                             ug_container* scope);
    // The hidden routing of the controls of `list_owner` that follow a controller:
    // automator "Hidden Output" -> control "MIDI In", control "MIDI Out" -> output "Hidden
    // Input" (so the sort order runs them in that order), and the per-controller lists.
    void RouteAutomation(ug_container& list_owner);
    void LinkPins(const CUG& io_module);
    void ApplyValues(ug_base& unit, const CUG& module, ug_container& list_owner);
    bool CarriesValue(const CPlug2& doc, const UPlug& plug) const;
    UPlug* ConstantFor(ug_container& owner, const UPlug& input);
    void CheckNoteSources(const CContainer& c, const CContainer& sub, ug_base& unit) const;

    void Connect(UPlug* from, UPlug* to);
    ug_base* MakeAdder(UPlug& to);
    void Flatten(ug_container& container);

    // The pin on the other side of a container boundary has document connections.
    bool TwinConnected(const UPlug& plug) const;
    UPlug* DspPlug(const CPlug2* doc) const {
        auto it = dsp_plug_.find(doc);
        return it == dsp_plug_.end() ? nullptr : it->second;
    }

    MdAudioMaster& engine_;
    std::unique_ptr<ug_container> root_;
    std::unordered_map<const CPlug2*, UPlug*> dsp_plug_;
    std::unordered_map<const UPlug*, const CPlug2*> doc_plug_;
    std::vector<ug_container*> containers_;  // innermost first, the root last
    std::vector<int32_t> registered_;
    std::vector<std::string> left_out_;  // "container.title (type): reason" per module
};

// "Container.Title (Type)" for the report lines.
std::string NameForReport(const CUG& module) {
    const CContainer* c = module.parent();
    return (c ? c->title() + "." : std::string()) + module.title() + " (" +
           TypeNameForReport(module) + ")";
}

void GraphBuilder::Build(CContainer& root) {
    std::unique_ptr<ug_base> unit;
    if (!root.IsDisabled() && root.type()) unit = root.type()->CreateDspObject();
    if (dynamic_cast<ug_container*>(unit.get()) &&
        SetUp(static_cast<ug_container&>(*unit), root)) {
        root_.reset(static_cast<ug_container*>(unit.release()));
    } else {
        // A root of another type still needs a container to hold the graph.
        root_ = std::make_unique<ug_container>();
        InterfaceList list;
        root_->ListInterface(list);
        root_->BuildPlugs(list);
        root_->engine = &engine_;
        root_->AllocateBuffers();
    }
    root_->program_scope = root_.get();
    BuildContents(root, *root_, root_.get());
    if (root_->document_module) ApplyValues(*root_, root, *root_);
    containers_.push_back(root_.get());

    for (ug_container* c : containers_) Flatten(*c);
    for (ug_container* c : containers_) AnalysePolyphony(*c);

    std::vector<ug_base*> units;
    CollectUnits(*root_, units);
    ComputeSortOrders(units);

    for (ug_container* c : containers_) {
        for (const auto& v : c->voices()) v->SortByOrder();
        CreateVoices(*c);
    }
}

std::string GraphBuilder::LeftOutText() const {
    if (left_out_.empty()) return {};
    std::string text = "These modules can't run and were left out; the rest of the patch plays:";
    for (const std::string& line : left_out_) text += "\n " + line;
    return text;
}

void GraphBuilder::Discard() {
    for (int32_t h : registered_) engine_.UnregisterTarget(h);
    registered_.clear();
    root_.reset();
}

ug_base* GraphBuilder::AddUnit(CUG& module, ug_container& list_owner, ug_container* scope) {
    if (module.IsDisabled() || !module.type()) return nullptr;
    std::unique_ptr<ug_base> unit = module.type()->CreateDspObject();
    if (!unit) {
        // Panel-only types have no unit class; a type that names one not written yet would
        // play silently wrong without a word.
        if (!module.type()->dsp_class().empty()) {
            left_out_.push_back(NameForReport(module) + ": not supported by this version");
        }
        return nullptr;
    }
    unit->parent = &list_owner;
    unit->program_scope = scope;
    if (!SetUp(*unit, module)) return nullptr;
    ug_base* added = list_owner.last_voice().Add(std::move(unit));
    AddOutputHalf(*added, module, list_owner);
    return added;
}

void GraphBuilder::AddOutputHalf(ug_base& unit, const CUG& module, ug_container& list_owner) {
    std::unique_ptr<ug_base> half = unit.CreateOutputHalf();
    if (!half) return;
    InterfaceList list;
    half->ListInterface(list);
    half->BuildPlugs(list);
    half->engine = &engine_;
    half->parent = &list_owner;
    half->program_scope = unit.program_scope;
    half->document_module = unit.document_module;
    half->flags |= ug_flag::kOutputHalf;
    half->AllocateBuffers();
    ug_base& added = *list_owner.last_voice().Add(std::move(half));
    unit.partner = &added;
    added.partner = &unit;

    // The module's outputs are the output half's plugs of the same place in the table.
    for (const auto& doc : module.plugs()) {
        UPlug* own = DspPlug(doc.get());
        if (!own || !own->IsOutput()) continue;
        const int index = own->Index();
        if (index < added.plug_count() && added.plug(index)->IsOutput()) {
            UPlug* moved = added.plug(index);
            dsp_plug_[doc.get()] = moved;
            doc_plug_[moved] = doc.get();
        }
    }
}

bool GraphBuilder::SetUp(ug_base& unit, CUG& module) {
    const InterfaceList list = UnitDescriptors(unit, *module.type());
    if (std::string why = PlugMismatch(module, list); !why.empty()) {
        left_out_.push_back(NameForReport(module) + ": its plugs don't match its type (" + why +
                            "; the patch may be damaged)");
        return false;
    }
    unit.engine = &engine_;
    unit.document_module = &module;

    for (const auto& doc : module.plugs()) {
        if (doc->IsGuiSide() || doc->IsSpareCopy()) continue;
        const int32_t flags = doc->Flags();
        const uint8_t plug_flags = UPlugFlagsFromDescriptor(flags);
        const int index = doc->descriptor_index();
        UPlug* p = nullptr;
        if (const auto* pin = dynamic_cast<const CPlugIO2*>(doc.get())) {
            p = unit.AddPlug(PinDirection(*pin), pin->io_data_type(), plug_flags);
        } else if ((flags & (plug_flag::kSpare | plug_flag::kSparePlugin)) || index < 0 ||
                   static_cast<size_t>(index) >= list.size()) {
            // Added by duplication or at run time: no member of the unit is bound to it.
            p = unit.AddPlug(doc->GetDirection(), doc->GetDataType(), plug_flags);
        } else {
            const InterfaceObject& d = list[static_cast<size_t>(index)];
            void* bind = d.direction == DR_PARAMETER ? d.parameter_variable : d.variable;
            p = unit.AddPlug(d.direction, d.data_type, UPlugFlagsFromDescriptor(d.flags), bind);
            p->descriptor = static_cast<int16_t>(index);
            unit.OnPlugCreated(index, p);
        }
        dsp_plug_[doc.get()] = p;
        doc_plug_[p] = doc.get();
    }
    engine_.RegisterTarget(module.handle(), &unit);
    registered_.push_back(module.handle());
    module.set_dsp_object(&unit);
    unit.AllocateBuffers();
    return true;
}

void GraphBuilder::BuildContents(CContainer& c, ug_container& list_owner, ug_container* scope) {
    auto* own = dynamic_cast<ug_container*>(c.dsp_object());
    if (own && (!c.parent() || IgnoresProgramChange(c) || HoldsPatchSelect(c))) scope = own;

    for (const auto& child : c.children()) {
        auto* module = dynamic_cast<CUG*>(child.get());
        if (!module) continue;
        auto* sub = dynamic_cast<CContainer*>(module);
        if (sub && sub->NoEnabledPolyController()) {
            // Dissolved into this list: its units join ours and follow our scope.
            if (sub->IsDisabled()) continue;
            ug_base* unit = AddUnit(*module, list_owner, scope);
            BuildContents(*sub, list_owner, scope);
            if (!unit) continue;
            unit->program_scope = scope;
            ApplyValues(*unit, *module, list_owner);
            if (auto* sc = dynamic_cast<ug_container*>(unit)) containers_.push_back(sc);
            continue;
        }
        ug_base* unit = AddUnit(*module, list_owner, scope);
        if (!unit) continue;
        if (dynamic_cast<const CMidiAutomator*>(module)) {
            AddAutomationOutput(*unit, *module, list_owner, scope);
        }
        if (module->type_flags() & module_flag::kNoteSource) {
            Voice& voice = list_owner.last_voice();
            if (!voice.note_source()) {
                voice.set_note_source(unit);
            } else {
                engine_.QueueMessageForGui(kSeveralNoteSources);
                engine_.stopping.store(true, std::memory_order_release);
            }
        }
        if (sub) {
            // Keeps voices of its own: its units go into its own list, in its own scope.
            if (auto* sc = dynamic_cast<ug_container*>(unit)) {
                BuildContents(*sub, *sc, sc);
                containers_.push_back(sc);
            }
        }
        if (IsInnerSide(*module)) LinkPins(*module);
        ApplyValues(*unit, *module, list_owner);
        if (sub) CheckNoteSources(c, *sub, *unit);
    }

    ConnectModulesOf(c);
    // A dissolved container's units are routed with those of the container that holds them.
    if (own == &list_owner && list_owner.automation_out) RouteAutomation(list_owner);

    // The DSP side of the container's patch memory, now that the units it drives exist.
    if (CPatchManager* pm = c.patch_manager(); pm && scope) pm->StartDspSide(engine_, *scope);
}

void GraphBuilder::ConnectModulesOf(const CContainer& c) {
    for (const CUG* module : c.Modules()) {
        for (const auto& doc : module->plugs()) {
            UPlug* from = DspPlug(doc.get());
            if (!from || !from->IsOutput()) continue;
            if (from->spare && !TwinConnected(*from)) continue;  // a pin leading nowhere
            for (const CLine2* line : doc->connections()) {
                UPlug* to = DspPlug(doc->OtherEnd(*line));
                if (!to || !to->IsInput()) continue;
                if (to->spare && !TwinConnected(*to)) continue;
                Connect(from, to);
            }
        }
    }
}

namespace {

// The plug of `unit` bound to its descriptor named `name`; null without one.
UPlug* UnitPlugNamed(ug_base& unit, std::string_view name) {
    InterfaceList list;
    unit.ListInterface(list);
    for (const auto& p : unit.plugs) {
        if (p->descriptor >= 0 && static_cast<size_t>(p->descriptor) < list.size() &&
            list[static_cast<size_t>(p->descriptor)].name == name) {
            return p.get();
        }
    }
    return nullptr;
}

}  // namespace

void GraphBuilder::AddAutomationOutput(ug_base& automator, const CUG& module,
                                       ug_container& list_owner, ug_container* scope) {
    Module_Info* type = Registry().FindModule("MIDI Automator Output");
    std::unique_ptr<ug_base> unit = type ? type->CreateDspObject() : nullptr;
    auto* out = dynamic_cast<automation_output*>(unit.get());
    if (!out) return;
    InterfaceList list;
    unit->ListInterface(list);
    unit->BuildPlugs(list);
    unit->engine = &engine_;
    unit->parent = &list_owner;
    unit->program_scope = scope;
    unit->AllocateBuffers();
    ug_base& added = *list_owner.last_voice().Add(std::move(unit));

    // Connections from the automator's "MIDI Out" are made from the output's instead.
    if (const CPlug2* doc_out = module.FindPlug("MIDI Out")) {
        if (UPlug* sender = UnitPlugNamed(added, "MIDI Out")) dsp_plug_[doc_out] = sender;
    }
    if (!list_owner.automation_out) {
        list_owner.automation_input = &automator;
        list_owner.automation_out = out;
    }
    if (scope && !scope->automation_out) {
        scope->automation_input = &automator;
        scope->automation_out = out;
    }
}

void GraphBuilder::RouteAutomation(ug_container& list_owner) {
    ug_base* automator = list_owner.automation_input;
    auto* out_unit = dynamic_cast<ug_base*>(list_owner.automation_out);
    UPlug* hidden_out = automator ? UnitPlugNamed(*automator, "Hidden Output") : nullptr;
    UPlug* hidden_in = out_unit ? UnitPlugNamed(*out_unit, "Hidden Input") : nullptr;
    if (list_owner.voices().empty()) return;
    const auto& units = list_owner.voices().front()->modules();
    const auto learnable = static_cast<size_t>(std::count_if(
        units.begin(), units.end(), [](const auto& u) { return u->Automation().learnable; }));
    for (auto& list : list_owner.controller_lists) list.reserve(list.size() + learnable);
    for (const auto& unit : units) {
        const int controller = unit->Automation().controller;
        if (controller < 0 || controller >= static_cast<int>(list_owner.controller_lists.size())) {
            continue;
        }
        list_owner.controller_lists[static_cast<size_t>(midi_cc::ListOf(controller))].push_back(
            unit.get());
        UPlug* midi_in = UnitPlugNamed(*unit, "MIDI In");
        UPlug* midi_out = UnitPlugNamed(*unit, "MIDI Out");
        if (hidden_out && midi_in && midi_in->IsInput()) Connect(hidden_out, midi_in);
        if (hidden_in && midi_out && midi_out->IsOutput()) Connect(midi_out, hidden_in);
    }
}

bool GraphBuilder::TwinConnected(const UPlug& plug) const {
    if (!plug.spare) return false;
    auto it = doc_plug_.find(plug.spare);
    return it != doc_plug_.end() && it->second->HasConnections();
}

void GraphBuilder::LinkPins(const CUG& io_module) {
    for (const auto& doc : io_module.plugs()) {
        const auto* pin = dynamic_cast<const CPlugIO2*>(doc.get());
        if (!pin) continue;
        UPlug* inner = DspPlug(pin);
        UPlug* outer = DspPlug(pin->PairedWith());
        if (!inner || !outer) continue;
        inner->spare = outer;
        outer->spare = inner;
    }
}

bool GraphBuilder::CarriesValue(const CPlug2& doc, const UPlug& plug) const {
    if (plug.data_type == PT_MIDI) return false;
    // Pins only pass signals through; a free spare pin waits for a connection.
    if (plug.spare) return false;
    const int32_t flags = doc.Flags();
    if ((flags & plug_flag::kSpare) && !doc.PairConnected()) return false;
    if (plug.IsInput()) {
        return !doc.HasConnections() || (flags & (plug_flag::kPatchStored | plug_flag::kGuiPlug));
    }
    if (plug.IsOutput()) return (flags & plug_flag::kTakesConnectedValue) != 0;
    return false;
}

void GraphBuilder::ApplyValues(ug_base& unit, const CUG& module, ug_container& list_owner) {
    for (const auto& doc : module.plugs()) {
        UPlug* plug = DspPlug(doc.get());
        if (!plug || !CarriesValue(*doc, *plug)) continue;
        const std::string text = ValueText(doc->value(), plug->data_type);
        if (plug->IsOutput()) {
            WriteValue(*plug, text);
            plug->flags |= uplug_flag::kGuiChanged;
            unit.OnUiNotify(1, 0);
            continue;
        }
        if (UConnection* c = FirstInto(*plug)) {
            WriteValue(*c->from, text);
            c->from->flags |= uplug_flag::kGuiChanged;
            c->from->owner->OnUiNotify(1, 0);
        } else if (!doc->HasConnections()) {
            // A document-connected input gets its source later; only free inputs take a
            // constant.
            UPlug* constant = ConstantFor(list_owner, *plug);
            WriteValue(*constant, text);
            Connect(constant, plug);
        }
    }
}

UPlug* GraphBuilder::ConstantFor(ug_container& owner, const UPlug& input) {
    // Parameter-like inputs (flag 0x80) belong to the patch-parameter setter once it
    // exists; until then they take a plain constant like every other input.
    ug_io_mod* source = owner.constant_source();
    if (!source) {
        auto unit = std::make_unique<ug_io_mod>();
        InterfaceList list;
        unit->ListInterface(list);
        unit->BuildPlugs(list);
        unit->flags |= ug_flag::kIoMod | ug_flag::kPolyStop;
        unit->engine = &engine_;
        unit->parent = &owner;
        unit->program_scope = owner.program_scope;
        unit->AllocateBuffers();
        source = static_cast<ug_io_mod*>(owner.voice(0).Add(std::move(unit)));
    }
    return source->AddConstantOutput(input.data_type, 0);
}

void GraphBuilder::CheckNoteSources(const CContainer& c, const CContainer& sub,
                                    ug_base& unit) const {
    if (!sub.FirstNoteSource()) return;
    for (const CContainer* k = &c; k; k = k->parent()) {
        if (const CUG* outer = k->FirstNoteSource()) {
            throw MdException{MdException::kNoteSources, &unit, outer->dsp_object()};
        }
    }
}

void GraphBuilder::Connect(UPlug* from, UPlug* to) {
    while (to->adder_redirect) to = to->adder_redirect;
    while (from->adder_redirect) from = from->adder_redirect;

    UConnection* existing = FirstInto(*to);
    const bool multi = (to->flags & uplug_flag::kOwnerObject) != 0;
    if (!existing || multi) {
        ConnectPlugs(from, to);
        if (multi) {
            if (InputArray_Float* sources = MultiInputOf(*to)) sources->AddInput(from);
        } else {
            Bind(*from, *to);
        }
        if (to->data_type != PT_MIDI && to->direction != DR_PARAMETER) {
            from->state = std::max(from->state, ST_STATIC);
        }
        return;
    }
    // Only audio and MIDI have adders; another input keeps its first source.
    if (to->data_type != PT_AUDIO && to->data_type != PT_MIDI) return;
    UPlug* old_source = existing->from;
    Disconnect(existing);
    ug_base* adder = MakeAdder(*to);
    UPlug* adder_in = FirstPlugOf(*adder, false);
    UPlug* adder_out = FirstPlugOf(*adder, true);
    Connect(from, adder_in);
    Connect(old_source, adder_in);
    Connect(adder_out, to);
    to->adder_redirect = adder_in;
}

ug_base* GraphBuilder::MakeAdder(UPlug& to) {
    const bool audio = to.data_type == PT_AUDIO;
    std::unique_ptr<ug_base> adder;
    if (Module_Info* type = Registry().FindModule(audio ? "Float Adder" : "MIDI Adder2")) {
        adder = type->CreateDspObject();
    }
    if (!adder) {
        adder = audio ? std::unique_ptr<ug_base>(std::make_unique<ug_adder>())
                      : std::unique_ptr<ug_base>(std::make_unique<ug_adder_midi>());
    }
    InterfaceList list;
    adder->ListInterface(list);
    adder->BuildPlugs(list);
    ug_container* container = ContainerOf(to.owner);
    adder->engine = &engine_;
    adder->parent = container;
    adder->program_scope = to.owner->program_scope;
    adder->AllocateBuffers();
    return container->last_voice().Add(std::move(adder));
}

void GraphBuilder::Flatten(ug_container& container) {
    for (const auto& p : container.plugs) {
        UPlug* pin = p.get();
        UPlug* twin = pin->spare;
        if (!twin || twin->connections.empty()) continue;
        // The signal's real source, and the side whose connections are re-made from it.
        UPlug* far_side = nullptr;
        UConnection* feed = nullptr;
        if (pin->IsOutput()) {
            feed = FirstInto(*twin);
            far_side = pin;
        } else if (pin->IsInput()) {
            feed = FirstInto(*pin);
            far_side = twin;
        }
        if (!feed) continue;
        UPlug* source = feed->from;
        Disconnect(feed);
        const std::vector<UConnection*> leaving = far_side->connections;
        for (UConnection* c : leaving) {
            if (c->from != far_side) continue;
            UPlug* to = c->to;
            Disconnect(c);
            Connect(source, to);
        }
    }
}

// --- error texts ------------------------------------------------------------------------------------

// The document module a unit stands for: its own, or for a unit the engine made (adder,
// constant source) that of the module its last connected output feeds first.
const CUG* DocumentModuleOf(const ug_base* unit) {
    if (!unit) return nullptr;
    if (unit->document_module) return unit->document_module;
    for (auto it = unit->plugs.rbegin(); it != unit->plugs.rend(); ++it) {
        const UPlug& p = **it;
        if (!p.IsOutput() || p.connections.empty()) continue;
        for (const UConnection* c : p.connections) {
            if (c->from == &p) return c->to->owner->document_module;
        }
        return nullptr;
    }
    return nullptr;
}

std::string GraphBuilder::Describe(const MdException& e) const {
    if (e.kind == MdException::kNoteSources) return kNestedNoteSources;
    const CUG* a = DocumentModuleOf(e.a);
    const CUG* b = DocumentModuleOf(e.b);
    if (!a || !b) return kFeedbackPlain;
    bool highlighted = false;
    for (const auto& plug : b->plugs()) {
        for (CLine2* line : plug->connections()) {
            if (line->from() && line->to() && line->from()->owner() == b &&
                line->to()->owner() == a) {
                line->highlighted = true;
                highlighted = true;
            }
        }
    }
    auto container_name = [](const CUG* m) {
        return m->parent() ? m->parent()->title() : std::string();
    };
    return Format(kFeedbackNamed, highlighted ? kFeedbackHighlighted : "",
                  container_name(a).c_str(), a->title().c_str(), container_name(b).c_str(),
                  b->title().c_str());
}

}  // namespace

void ComputeSortOrders(std::span<ug_base* const> units) {
    for (ug_base* u : units) u->sort_order = kUnordered;
    Sorter sorter;
    for (ug_base* u : units) {
        // Each pass orders at least one module, so this ends.
        while (u->sort_order < 0) sorter.OrderFrom(*u);
    }
    // An output half runs before its input half, so what the input half hands over in a
    // sub-block is read in the next one. It has no inputs: raising it breaks no rule.
    for (ug_base* u : units) {
        if ((u->flags & ug_flag::kOutputHalf) && u->partner) {
            u->sort_order = std::max(u->sort_order, u->partner->sort_order + 1);
        }
    }
}

std::unique_ptr<ug_container> BuildGraph(CContainer& root, MdAudioMaster& engine,
                                         std::string* error, std::string* left_out) {
    GraphBuilder builder(engine);
    try {
        builder.Build(root);
        if (left_out) *left_out = builder.LeftOutText();
    } catch (const MdException& e) {
        std::string text = builder.Describe(e);
        builder.Discard();
        if (error) *error = std::move(text);
        return nullptr;
    } catch (...) {
        builder.Discard();
        throw;
    }
    return builder.TakeGraph();
}

}  // namespace md
