// libFuzzer target of the MIDI file reader: each input is loaded as the "MIDI Player" loads a
// file and played to its end, then once more from a later tick as a loop does. Every message
// played must be a whole channel message, every tempo non-zero, and each play must leave no
// event due at or before the tick it played. A violation aborts, as a crash would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/smf_sequence.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_smf: %s\n", what);
    std::abort();
}

class Checker : public md::SmfSequence::Listener {
public:
    void OnMessage(uint32_t message) override {
        const uint32_t status = message & 0xFF;
        if (status < 0x80 || status >= 0xF0) Fail("not a channel message");
        if ((message >> 8) & 0x80 || (message >> 16) & 0x80) Fail("a data byte above 127");
        if (message >> 24) Fail("more than three bytes");
        ++messages;
    }
    void OnTempo(uint32_t us) override {
        if (us == 0 || us > 0xFFFFFF) Fail("tempo out of range");
    }
    size_t messages = 0;
};

void PlayToTheEnd(md::SmfSequence& sequence, Checker& checker, size_t size) {
    // Each event takes at least one byte, so a play takes at most one step per byte.
    for (size_t steps = 0; steps <= size + 1; ++steps) {
        const uint64_t tick = sequence.next_event_tick();
        if (tick == md::SmfSequence::kNoTick) return;
        sequence.PlayDue(tick, checker);
        if (sequence.next_event_tick() <= tick) Fail("an event left due");
    }
    Fail("the play did not end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    md::SmfSequence sequence;
    if (!sequence.Load(std::vector<uint8_t>(data, data + size))) return 0;
    if (sequence.ticks_per_clock() < 1 || !(sequence.ticks_per_quarter() >= 1.0)) {
        Fail("clock or division below one tick");
    }
    Checker checker;
    PlayToTheEnd(sequence, checker, size);
    const size_t first = checker.messages;
    sequence.Rewind(1000);
    if (sequence.next_event_tick() != md::SmfSequence::kNoTick &&
        sequence.next_event_tick() < 1000) {
        Fail("a loop starts before its base");
    }
    PlayToTheEnd(sequence, checker, size);
    if (checker.messages != 2 * first) Fail("a second pass played differently");
    return 0;
}
