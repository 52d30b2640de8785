// Polyphony of a container whose voice 0 has a note source: which units are copied per
// voice, where the voices are summed back into the shared part of the patch, and the
// creation of the voices themselves.
//
// Setup only (engine start, processing stopped), on a container whose voice 0 holds all
// its units and whose connections are flattened.
#pragma once

namespace md {

class ug_container;

// Before sort orders are computed. Marks the units downstream of the note source (0x10),
// those that need a copy per voice (0x8: they have a voice-sensitive input fed from the
// note source's side, and so do the marked units feeding them) and the resulting per-voice
// units (0x4). For a polyphonic note source it then inserts a combining adder ("Float
// Adder" / "MIDI Adder2", flag 0x40) into every connection from a per-voice unit to a shared
// single-source input, and connects every per-voice audio output that reaches a shared unit
// to the voice's "VoiceMonitor". No-op for a container without a note source.
void AnalysePolyphony(ug_container& container);

// After voice 0's list is sorted. For a polyphonic note source, creates voices 1 to P-1
// (P: the container's polyphony, 1..200): each clones every per-voice unit of voice 0 and
// connects each copy like its original, to the copies of its voice where the original meets
// another per-voice unit and to the same shared unit otherwise (adder inputs collect every
// voice). All voices exist from here on, so no voice is created while processing.
void CreateVoices(ug_container& container);

}  // namespace md
