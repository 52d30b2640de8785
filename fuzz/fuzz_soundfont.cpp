// libFuzzer target of the SoundFont bank reader. Each input is loaded as a bank; when it loads,
// every zone of every preset is set up for playing and its whole stretch of samples is read
// the way a voice reads it (8 taps around each position, the stereo partner too), every
// preset is selected through the slots, and the panel's lists are built. A position outside
// the sample data, or a zone whose points break their order, aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "media/soundfont.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_soundfont: %s\n", what);
    std::abort();
}

int ReadStretch(const int16_t* data, uint32_t from, uint32_t to) {
    int sum = 0;
    for (uint32_t p = from; p < to; ++p) {
        for (int j = -3; j <= 4; ++j) sum += data[static_cast<int64_t>(p) + j];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string error;
    const auto data = md::SoundFontData::Load(std::span<const uint8_t>(bytes, size), error);
    if (!data) {
        if (error.empty()) Fail("a refused bank without a reason");
        return 0;
    }
    const auto n = static_cast<uint32_t>(data->samples().size());
    const int16_t* samples = data->samples().data();
    volatile int sink = 0;
    for (const md::Jzone& zone : data->zones()) {
        const md::ZoneSample s = data->SampleOf(zone);
        if (s.status != md::ZoneSample::kPlayable) continue;
        if (!(s.start < s.end && s.end <= n)) Fail("start and end outside the data");
        if (!(s.start <= s.loop_start && s.loop_start <= s.loop_end && s.loop_end <= s.end)) {
            Fail("loop points out of order");
        }
        if (s.mode != 0 && s.loop_start == s.loop_end) Fail("an empty loop");
        if (s.sample_rate == 0) Fail("a playable zone without a rate");
        sink = sink + ReadStretch(samples, s.start, s.end);
        if (s.stereo) {
            const int64_t from = s.start + s.partner_offset;
            const int64_t to = s.end + s.partner_offset;
            if (from < 0 || to > n) Fail("the partner outside the data");
            sink = sink + ReadStretch(samples, static_cast<uint32_t>(from), static_cast<uint32_t>(to));
        }
    }
    md::SoundFontSlots slots;
    for (const md::SfPresetHeader& h : data->preset_headers()) {
        slots.SelectBank(data.get(), 0, h.bank);
        slots.SelectPatch(data.get(), 0, h.preset);
        for (int key = 0; key < 128; key += 13) {
            if (const md::Jzone* z = slots.FindZone(*data, 0, key, 100)) sink = sink + z->gen(53);
        }
    }
    sink = sink + static_cast<int>(md::SoundFontBankList(data.get()).size());
    sink = sink + static_cast<int>(md::SoundFontPatchList(data.get(), 0).size());
    (void)sink;
    return 0;
}
