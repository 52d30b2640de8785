/*
 * Splits a container's units into per-voice and shared ones and builds the voices.
 * AnalysePolyphony floods kPolyDownstream outward from the note source and kPolyNeeded backward
 * from units whose voice-sensitive inputs that flood reached, then flags units carrying both marks
 * kPolyCloned. It then puts a combining adder between each per-voice output and a shared
 * single-source input, and links per-voice audio outputs that reach shared units into one voice
 * monitor. CreateVoices, run later, clones voice 0's kPolyCloned units into every further voice
 * and rewires each copy like its original, so the flags set by the first pass are what the second
 * reads.
 */
#include "engine/polyphony.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/module_registry.h"
#include "engine/ug_adder.h"
#include "engine/ug_container.h"
#include "engine/ug_notesource.h"
#include "engine/ug_voice_monitor.h"

namespace md {

namespace {

// Upper bound on the voices CreateVoices builds; container.polyphony is clamped to
// 1..kMaxPolyphony.
constexpr int kMaxPolyphony = 200;

// Needs both the per-voice flag and direct membership, so a flagged unit of a nested container
// does not count for this one.
bool IsPerVoiceOf(const ug_base& unit, const ug_container& container) {
    return (unit.flags & ug_flag::kPolyCloned) && unit.parent == &container;
}

// The source list of an audio adder's "In"; null for any other plug.
InputArray_Float* SourceListOf(UPlug& plug) {
    // Only an audio plug that owns an object can be an adder's source list; the pointer comparison
    // then rejects an adder's other owner-object plugs.
    if (!(plug.flags & uplug_flag::kOwnerObject) || plug.data_type != PT_AUDIO) return nullptr;
    auto* adder = dynamic_cast<ug_adder*>(plug.owner);
    return adder && plug.data == &adder->sources() ? &adder->sources() : nullptr;
}

// Multi-source is judged by the owner-object flag alone; callers link such an input to another
// source instead of taking over its one source.
bool TakesManySources(const UPlug& plug) {
    return (plug.flags & uplug_flag::kOwnerObject) != 0;
}

// Connects an output to an input that is free (or takes many sources), binding the input
// to its source as the graph builder does.
void Link(UPlug* from, UPlug* to) {
    // The connection is made first, then the input is bound to it: an adder appends the source,
    // another audio input picks up its buffer, and a control input takes the source's current
    // value; MIDI inputs need no binding.
    ConnectPlugs(from, to);
    if (InputArray_Float* sources = SourceListOf(*to)) {
        sources->AddInput(from);
    } else if (to->IsAudio()) {
        to->ResolveInputBuffer();
    } else if (to->data_type != PT_MIDI) {
        to->CopyValueFrom(*from);
    }
    // An output that now feeds a non-MIDI, non-parameter input is raised to at least ST_STATIC;
    // std::max keeps any higher state it already has.
    if (to->data_type != PT_MIDI && to->direction != DR_PARAMETER) {
        from->state = std::max(from->state, ST_STATIC);
    }
}

// Connections leaving an output, copied (callers change the list).
std::vector<UConnection*> Leaving(const UPlug& out) {
    std::vector<UConnection*> list;
    for (UConnection* c : out.connections) {
        // A plug's connection list holds both directions; only those whose source is this plug are
        // kept.
        if (c->from == &out) list.push_back(c);
    }
    return list;
}

// Gives a unit made outside the document builder its plugs from its own interface list, ties it to
// `home` and takes the program scope of `near`; buffers come last, once the plugs exist. Callers
// add the unit to a voice themselves.
template <class Unit>
Unit& SetUpEngineUnit(std::unique_ptr<Unit>& unit, ug_container& home, const ug_base& near) {
    InterfaceList list;
    unit->ListInterface(list);
    unit->BuildPlugs(list);
    unit->engine = home.engine;
    unit->parent = &home;
    unit->program_scope = near.program_scope;
    unit->AllocateBuffers();
    return *unit;
}

// --- marking ---------------------------------------------------------------------------------

void MarkDownstream(ug_container& container, ug_base& source) {
    // Depth-first flood along output connections. Every input reached is marked kPolyFed even when
    // its unit is then skipped, so inputs of kPolyStop units and of units outside the container
    // still record that the voices feed them.
    source.flags |= ug_flag::kPolyDownstream;
    std::vector<ug_base*> stack{&source};
    while (!stack.empty()) {
        ug_base& m = *stack.back();
        stack.pop_back();
        // The halves of a split unit carry one signal: what reaches one reaches both.
        if (ug_base* half = m.partner; half && !(half->flags & ug_flag::kPolyDownstream)) {
            half->flags |= ug_flag::kPolyDownstream;
            stack.push_back(half);
        }
        for (const auto& p : m.plugs) {
            if (!p->IsOutput()) continue;
            for (UConnection* c : p->connections) {
                if (c->from != p.get()) continue;
                c->to->flags |= uplug_flag::kPolyFed;
                ug_base& d = *c->to->owner;
                // Only the container's own units can have copies in its voices.
                if (d.parent != &container) continue;
                // kPolyStop units end the flood, and a unit already marked is not pushed again,
                // which also ends any cycle.
                if (d.flags & (ug_flag::kPolyStop | ug_flag::kPolyDownstream)) continue;
                d.flags |= ug_flag::kPolyDownstream;
                stack.push_back(&d);
            }
        }
    }
}

// True only when one input is both voice-sensitive and reached by the flood; an input with just
// one of the two flags does not qualify.
bool HasVoiceSensitiveInputFromVoices(const ug_base& unit) {
    constexpr uint8_t kBoth = uplug_flag::kVoiceSensitive | uplug_flag::kPolyFed;
    for (const auto& p : unit.plugs) {
        if (p->IsInput() && (p->flags & kBoth) == kBoth) return true;
    }
    return false;
}

// Marks `unit` as needed per voice, and every downstream-marked unit feeding it.
void MarkNeeded(ug_base& unit) {
    // The walk runs backward along input connections and stops at units the flood never reached,
    // so it marks only the chain between the note source and `unit`.
    unit.flags |= ug_flag::kPolyNeeded;
    std::vector<ug_base*> stack{&unit};
    while (!stack.empty()) {
        ug_base& m = *stack.back();
        stack.pop_back();
        // A split unit is copied whole or not at all.
        if (ug_base* half = m.partner; half && (half->flags & ug_flag::kPolyDownstream) &&
                                       !(half->flags & ug_flag::kPolyNeeded)) {
            half->flags |= ug_flag::kPolyNeeded;
            stack.push_back(half);
        }
        for (const auto& p : m.plugs) {
            if (!p->IsInput()) continue;
            for (UConnection* c : p->connections) {
                if (c->to != p.get()) continue;
                ug_base& s = *c->from->owner;
                // Shared-side sources are skipped, and already-marked ones too, which also ends
                // cycles.
                if (!(s.flags & ug_flag::kPolyDownstream) || (s.flags & ug_flag::kPolyNeeded)) {
                    continue;
                }
                s.flags |= ug_flag::kPolyNeeded;
                stack.push_back(&s);
            }
        }
    }
}

std::vector<ug_base*> PerVoiceUnits(ug_container& container) {
    std::vector<ug_base*> out;
    // Order follows voice 0's module list; CreateVoices indexes copies by this same order.
    for (const auto& u : container.voice(0).modules()) {
        if (IsPerVoiceOf(*u, container)) out.push_back(u.get());
    }
    return out;
}

// --- joining the voices to the shared part ------------------------------------------------------

void InsertCombiningAdder(ug_container& container, UConnection* c) {
    // Replaces connection c by out to adder In and adder Out to the old input. The adder comes
    // from the registry by name, falling back to the built-in class when that module is not found
    // or makes no object.
    UPlug* out = c->from;
    UPlug* to = c->to;
    const bool audio = to->IsAudio();
    std::unique_ptr<ug_base> adder;
    if (Module_Info* type = Registry().FindModule(audio ? "Float Adder" : "MIDI Adder2")) {
        adder = type->CreateDspObject();
    }
    if (!adder) {
        adder = audio ? std::unique_ptr<ug_base>(std::make_unique<ug_adder>())
                      : std::unique_ptr<ug_base>(std::make_unique<ug_adder_midi>());
    }
    // The adder lives with the shared input's unit, or in `container` when that unit has no
    // parent, and goes into that container's last voice.
    ug_container& home = to->owner->parent ? *to->owner->parent : container;
    SetUpEngineUnit(adder, home, *to->owner);
    // MarkDownstream's flood stops at kPolyStop units, so the adder never becomes per voice.
    adder->flags |= ug_flag::kPolyStop;
    // Plug pointers are taken before the move, since `adder` is empty after it.
    UPlug* adder_out = adder->plug(ug_adder::pn_out);
    UPlug* adder_in = adder->plug(ug_adder::pn_in);
    home.last_voice().Add(std::move(adder));

    // The old link goes first, so `to` is free again for Link's single-source binding.
    DisconnectPlugs(c);
    Link(out, adder_in);
    Link(adder_out, to);
    to->adder_redirect = adder_in;
}

void InsertCombiningAdders(ug_container& container) {
    for (ug_base* m : PerVoiceUnits(container)) {
        for (const auto& p : m->plugs) {
            if (!p->IsOutput() || (p->data_type != PT_AUDIO && p->data_type != PT_MIDI)) continue;
            // Leaving returns a copy because InsertCombiningAdder disconnects c from this list
            // during the loop. Inputs of other per-voice units and multi-source inputs keep their
            // direct link; CreateVoices later links every voice to them.
            for (UConnection* c : Leaving(*p)) {
                if (IsPerVoiceOf(*c->to->owner, container) || TakesManySources(*c->to)) continue;
                InsertCombiningAdder(container, c);
            }
        }
    }
}

void ConnectVoiceMonitor(ug_container& container) {
    // Made on the first per-voice audio output that reaches a shared unit and then shared by all
    // such outputs; flagged kPolyCloned in voice 0 so CreateVoices clones it into every voice.
    ug_voice_monitor* monitor = nullptr;
    for (ug_base* m : PerVoiceUnits(container)) {
        for (const auto& p : m->plugs) {
            if (!p->IsOutput() || !p->IsAudio()) continue;
            const auto leaving = Leaving(*p);
            const bool reaches_shared = std::any_of(
                leaving.begin(), leaving.end(),
                [&](const UConnection* c) { return !IsPerVoiceOf(*c->to->owner, container); });
            if (!reaches_shared) continue;
            if (!monitor) {
                auto unit = std::make_unique<ug_voice_monitor>();
                SetUpEngineUnit(unit, container, container);
                unit->flags |= ug_flag::kPolyCloned;
                unit->set_voice(&container.voice(0));
                monitor = static_cast<ug_voice_monitor*>(container.voice(0).Add(std::move(unit)));
            }
            // The monitor is addressed through the adder's plug numbers.
            Link(p.get(), monitor->plug(ug_adder::pn_in));
        }
    }
}

// The units each output group of a note source feeds move to a voice of the group's own.
void NumberGroupVoices(ug_container& container, ug_notesource& source) {
    // Groups that feed nothing in this container get voice -1; the rest are numbered from 1 in
    // group order, e.g. groups 0, 1, 2 with group 1 unused get voices 1, -1 and 2. Voices are
    // added until the number exists, each with `source` as its note source.
    int next = 1;
    for (int group = 0; group < source.OutputGroupCount(); ++group) {
        std::vector<ug_base*> fed;
        for (int i = 0; i < source.plug_count(); ++i) {
            UPlug* p = source.plug(i);
            if (!p->IsOutput() || source.OutputGroupOf(i) != group) continue;
            // Only units fed directly by the group's outputs move; units further down stay in
            // voice 0.
            for (const UConnection* c : Leaving(*p)) {
                ug_base* d = c->to->owner;
                if (d->parent != &container || d == &source) continue;
                if (std::find(fed.begin(), fed.end(), d) == fed.end()) fed.push_back(d);
            }
        }
        if (fed.empty()) {
            source.SetGroupVoice(group, -1);
            continue;
        }
        const int number = next++;
        source.SetGroupVoice(group, number);
        while (container.voice_count() <= number) container.AddVoice().set_note_source(&source);
        for (ug_base* d : fed) {
            // A unit fed by two groups stays with the first.
            if (d->flags & ug_flag::kPolyCloned) continue;
            std::unique_ptr<ug_base> unit = container.voice(0).Take(d);
            // Take yields null when voice 0 does not hold d; the unit is then left where it is.
            if (!unit) continue;
            unit->flags |= ug_flag::kPolyCloned;
            container.voice(number).Add(std::move(unit));
        }
    }
}

ug_notesource* NoteSourceOf(ug_container& container) {
    // Null when voice 0 has no note source or it is not a ug_notesource.
    return dynamic_cast<ug_notesource*>(container.voice(0).note_source());
}

}  // namespace

void AnalysePolyphony(ug_container& container) {
    ug_notesource* source = NoteSourceOf(container);
    if (!source) return;
    MarkDownstream(container, *source);
    // A note source whose voices are not copies of one another gives each of its output
    // groups a voice.
    if (!source->IsPolyphonic()) {
        NumberGroupVoices(container, *source);
        return;
    }

    // Marking runs over the whole list before any unit is flagged, so the flagging pass sees the
    // marks of every MarkNeeded call.
    for (const auto& u : container.voice(0).modules()) {
        if ((u->flags & ug_flag::kPolyDownstream) && HasVoiceSensitiveInputFromVoices(*u)) {
            MarkNeeded(*u);
        }
    }
    for (const auto& u : container.voice(0).modules()) {
        constexpr uint32_t kBoth = ug_flag::kPolyDownstream | ug_flag::kPolyNeeded;
        if ((u->flags & kBoth) == kBoth) u->flags |= ug_flag::kPolyCloned;
    }
    InsertCombiningAdders(container);
    ConnectVoiceMonitor(container);
}

void CreateVoices(ug_container& container) {
    ug_notesource* source = NoteSourceOf(container);
    // Runs once: a container that already has extra voices, from an earlier call or from
    // NumberGroupVoices, is left alone.
    if (!source || !source->IsPolyphonic() || container.voice_count() > 1) return;
    // A polyphony of 0 or below still gives one voice, so the loop adds none; above 200 it is cut
    // to 200.
    const int count = std::clamp<int>(container.polyphony, 1, kMaxPolyphony);
    const std::vector<ug_base*> originals = PerVoiceUnits(container);
    // Maps each original to its position, so the copy in the same voice of any per-voice unit can
    // be found.
    std::unordered_map<const ug_base*, size_t> index;
    for (size_t i = 0; i < originals.size(); ++i) index[originals[i]] = i;

    for (int v = 1; v < count; ++v) {
        Voice& voice = container.AddVoice();
        std::vector<ug_base*> copies(originals.size());
        for (size_t i = 0; i < originals.size(); ++i) {
            std::unique_ptr<ug_base> copy = originals[i]->Clone();
            copy->flags |= ug_flag::kPolyCloned;
            if (originals[i] == source) {
                // One below voice 0's copy: the copies then always follow it in a slice, so
                // the notes it hands them in that slice are still ahead of them.
                copy->sort_order = source->sort_order - 1;
                voice.set_note_source(copy.get());
            }
            // A cloned voice monitor reports the voice it now sits in, not voice 0.
            if (auto* monitor = dynamic_cast<ug_voice_monitor*>(copy.get())) {
                monitor->set_voice(&voice);
            }
            copies[i] = voice.Add(std::move(copy));
        }
        // Each copy of a split unit pairs with the copy of its other half.
        for (size_t i = 0; i < originals.size(); ++i) {
            const ug_base* half = originals[i]->partner;
            if (!half) continue;
            // A half that is not per voice has no copy here, and the copy's partner is not
            // changed.
            if (auto it = index.find(half); it != index.end()) copies[i]->partner = copies[it->second];
        }
        for (size_t i = 0; i < originals.size(); ++i) {
            ug_base& original = *originals[i];
            ug_base& copy = *copies[i];
            for (int j = 0; j < original.plug_count(); ++j) {
                UPlug* own = original.plug(j);
                UPlug* copy_plug = copy.plug(j);
                if (own->IsOutput()) {
                    for (UConnection* c : Leaving(*own)) {
                        UPlug* to = c->to;
                        // The target plug is found by index, relying on a copy having its
                        // original's plugs in the same order.
                        if (auto it = index.find(to->owner); it != index.end()) {
                            Link(copy_plug, copies[it->second]->plug(to->Index()));
                        } else if (TakesManySources(*to)) {
                            Link(copy_plug, to);
                        }
                        // A shared input that takes one source keeps voice 0's.
                    }
                    continue;
                }
                // Inputs from shared units; per-voice sources were linked from their side.
                // A note source copy ignores MIDI, so it is not fed any.
                if (&original == source && own->data_type == PT_MIDI) continue;
                // Only connections from shared units are linked here; a per-voice link is made
                // once, from its source's output side, whichever of the two comes first in the
                // list.
                for (UConnection* c : own->connections) {
                    if (c->to != own || index.count(c->from->owner)) continue;
                    Link(c->from, copy_plug);
                }
            }
        }
    }
}

}  // namespace md
