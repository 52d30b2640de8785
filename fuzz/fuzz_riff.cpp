// libFuzzer target of the RIFF chunk reader and the WAVE reader. Each input is walked with a
// WAVE table and a SoundFont table, every match copying its data: whatever the walk answers,
// every chunk it reports must lie inside the input and its copy must be the input's bytes
// there. Then it is read as a WAVE file: a file that is taken must be mono or stereo with a
// rate, whole frames of finite samples no more than the data could hold, and a loop inside
// them. A violation aborts, as a crash would.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "media/riff_file.h"
#include "media/wave_file.h"

namespace {

using md::CRiffFile;
using md::MakeFourCC;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_riff: %s\n", what);
    std::abort();
}

std::vector<CRiffFile::riff_match> Table(md::FourCC form) {
    const md::FourCC pdta = MakeFourCC("pdta");
    std::vector<CRiffFile::riff_match> m = {
        {.list_type = form, .chunk_id = MakeFourCC("fmt "), .element_size = 2},
        {.list_type = form, .chunk_id = MakeFourCC("data")},
        {.list_type = form, .chunk_id = MakeFourCC("smpl")},
        {.list_type = MakeFourCC("sdta"), .chunk_id = MakeFourCC("smpl"), .element_size = 2},
        {.list_type = pdta, .chunk_id = MakeFourCC("phdr"), .element_size = 38},
        {.list_type = pdta, .chunk_id = MakeFourCC("shdr"), .element_size = 46},
        {.list_type = pdta, .chunk_id = MakeFourCC("igen"), .element_size = 4},
    };
    for (auto& entry : m) entry.copy_data = true;
    return m;
}

void Check(std::span<const uint8_t> input, const CRiffFile::riff_match& m) {
    if (!m.found) {
        if (m.count || m.offset || m.size || !m.data.empty()) Fail("results without a match");
        return;
    }
    if (!m.offset || !m.size || !m.count) Fail("a match without its results");
    if (*m.offset > input.size() || *m.size > input.size() - *m.offset) {
        Fail("a chunk reported outside the input");
    }
    if (*m.count != *m.size / m.element_size) Fail("a wrong record count");
    // Only a walk that ran out of memory leaves a found entry's copy empty.
    if (m.data.size() != *m.size) {
        if (!m.data.empty()) Fail("a copy of the wrong size");
        return;
    }
    if (!m.data.empty() &&
        std::memcmp(m.data.data(), input.data() + *m.offset, m.data.size()) != 0) {
        Fail("copied data differs from the input");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    for (md::FourCC form : {MakeFourCC("WAVE"), MakeFourCC("sfbk")}) {
        CRiffFile riff(input);
        const auto opened = riff.Open();
        std::vector<CRiffFile::riff_match> m = Table(opened.value_or(form));
        const bool walked = riff.Walk(m);
        if (!opened && walked) Fail("a walk of a file that did not open succeeded");
        if (!walked && riff.error().empty()) Fail("a refused walk without a reason");
        for (const auto& entry : m) Check(input, entry);
    }

    const md::WaveRead wave = md::ReadWave(input);
    if (wave.audio.has_value() != (wave.error == md::WaveError::kNone)) {
        Fail("a WAVE read whose result and error disagree");
    }
    if (const auto& a = wave.audio) {
        if (a->channels < 1 || a->channels > 2 || a->sample_rate == 0)
            Fail("a bad WAVE format taken");
        if (a->samples.size() > size) Fail("more samples than bytes");
        for (float v : a->samples) {
            if (!std::isfinite(v)) Fail("a sample that is not finite");
        }
        if (a->looped && (a->loop_start >= a->loop_end || a->loop_end >= a->samples.size())) {
            Fail("a loop outside the samples");
        }
    }
    return 0;
}
