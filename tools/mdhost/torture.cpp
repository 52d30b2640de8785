// mdhost torture: random but seeded host behaviour against one plug-in, run in a child
// process under a watchdog. It does what careless or unusual hosts do: process before resume,
// zero and odd sample counts, sample-rate and block-size changes, suspend/resume storms, wild
// and concurrent parameter values, damaged chunks, MIDI floods with odd offsets and program
// changes out of range. A crash, a hang or an output sample that is not finite or beyond
// +-1000 fails the run.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <string.h>  // strsignal

#include "platform/vst2_abi.h"
#include "tools/mdhost/args.h"
#include "tools/mdhost/commands.h"
#include "tools/mdhost/error.h"
#include "tools/mdhost/event_block.h"
#include "tools/mdhost/plugin.h"
#include "tools/mdhost/watchdog.h"

namespace mdhost {
namespace {

namespace vst = md::vst;
using Clock = std::chrono::steady_clock;

// Every channel buffer holds this many samples plus the guard. Frames never exceed it, because
// RandomFrames and the storm stay within block_, and block_ comes only from kBlockSizes or its
// default of 512.
constexpr int32_t kMaxBlock = 8192;
constexpr size_t kGuard = 64;  // samples after the call's end that a plug-in must not write
// Written just past each call's frames and compared exactly afterwards; any change counts as a
// write past the end.
constexpr float kGuardValue = -7.25e7f;
// An output sample whose magnitude is above this fails the run.
constexpr double kLimit = 1e3;
constexpr double kRates[] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
constexpr int32_t kBlockSizes[] = {1,   16,   64,   100,  128,  441,
                                   512, 1000, 1024, 2048, 4096, kMaxBlock};

// `--valid-only` turns off the wild behaviour in RunTorture.
constexpr OptionSpec kOptions[] = {
    {"--seconds"}, {"--seed"}, {"--watchdog"}, {"--valid-only", false, false}};

// What the torture found; ends the child with status 1.
class Finding : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Formats with %g: 44100 gives "44100", 0.5 gives "0.5", and NaN and infinities print as printf
// spells them.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Holds the seeded generator, the channel buffers, the current rate, block size and position, and
// the step record. Run picks weighted random steps until its deadline; each step ends in at least
// one checked Process call, apart from early returns.
class Torture {
public:
    // `wild`: also behaviour the interface forbids (values out of range, events outside the
    // call, processing before resume, damaged chunks), which a robust plug-in survives.
    Torture(Plugin& plugin, Host& host, uint64_t seed, bool wild, Heartbeat& heartbeat)
        : plugin_(plugin),
          host_(host),
          effect_(plugin.effect()),
          rng_(seed),
          wild_(wild),
          beat_(heartbeat) {
        // One buffer per channel. A negative channel count is treated as zero.
        const auto buffers = [](int32_t count) {
            return std::vector<std::vector<float>>(static_cast<size_t>(std::max(count, 0)),
                                                   std::vector<float>(kMaxBlock + kGuard));
        };
        in_ = buffers(effect_.numInputs);
        out_ = buffers(effect_.numOutputs);
        // The extra slot keeps the pointer arrays non-empty, so data() passed to Process points at
        // storage even when a plug-in has no inputs or outputs.
        in_pointers_.resize(in_.size() + 1);
        out_pointers_.resize(out_.size() + 1);
    }

    // Runs steps until `duration` has passed; prints the summary. Throws Finding.
    void Run(std::chrono::duration<double> duration) {
        // The deadline is only checked between steps, so a run can overrun by one step.
        const auto deadline = Clock::now() + duration;
        if (wild_) {
            // In wild mode this call comes before any sample rate, block size or resume has been
            // set.
            Step("process before resume");
            Process(RandomFrames());
        }
        plugin_.SetSampleRate(rate_);
        plugin_.SetBlockSize(block_);
        Step("resume");
        plugin_.Resume();

        struct Kind {
            void (Torture::*run)();
            int weight;
        };
        static constexpr Kind kKinds[] = {
            {&Torture::ProcessBlocks, 30},       {&Torture::MidiBurst, 12},
            {&Torture::ChangeSampleRate, 8},     {&Torture::ChangeBlockSize, 8},
            {&Torture::SuspendResumeStorm, 6},   {&Torture::SetParameters, 10},
            {&Torture::ConcurrentParameters, 8}, {&Torture::LoadChunks, 8},
            {&Torture::ProgramChanges, 10},
        };
        // The weights add up to 100, so pick runs from 0 to 99. Pick 35 loses 30 for ProcessBlocks
        // (leaving 5), then 12 for MidiBurst (leaving -7), so MidiBurst runs; picks 30 to 41 all
        // land there.
        int total_weight = 0;
        for (const Kind& k : kKinds) total_weight += k.weight;
        while (Clock::now() < deadline) {
            int pick = Uniform(0, total_weight - 1);
            for (const Kind& k : kKinds) {
                if ((pick -= k.weight) < 0) {
                    (this->*k.run)();
                    break;
                }
            }
        }
        // Matches the resume above, so the plug-in ends the run suspended.
        Step("suspend");
        plugin_.Suspend();
        PrintSummary();
    }

    void PrintHistory() const {
        std::printf("recent steps, oldest first:\n");
        for (const std::string& s : history_) std::printf("  %s\n", s.c_str());
    }

private:
    // Both bounds are inclusive; every draw comes from rng_, so a seed repeats the same sequence
    // of choices.
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double Real(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    bool Chance(double p) { return Real(0, 1) < p; }

    // Announces a step to the watchdog and keeps it for the report of a failure.
    void Step(std::string what) {
        beat_.Beat(what);
        // Counts by the text before the first colon: "process: 512 frames" counts as "process". A
        // step with no colon, such as "resume", counts under its whole text.
        ++counts_[what.substr(0, what.find(':'))];
        history_.push_back(std::move(what));
        // Only the last 16 steps are kept for the failure report.
        if (history_.size() > 16) history_.pop_front();
    }

    // 8% of draws give 0 frames and 8% give 1. 19% give an odd count up to 63, clamped to the
    // block: with block 16, a draw of 45 steps down by 2 to 15. 15% give a full block, and the
    // rest are uniform from 1 to block_.
    int32_t RandomFrames() {
        const int r = Uniform(0, 99);
        if (r < 8) return 0;
        if (r < 16) return 1;
        if (r < 35) {
            int32_t odd = Uniform(0, 31) * 2 + 1;
            while (odd > block_) odd -= 2;  // blocks are at least 1
            return odd;
        }
        if (r < 50) return block_;
        return Uniform(1, block_);
    }

    // In valid mode, 10% of values are exactly 0 or 1 and the rest are uniform in [0, 1). Wild
    // mode instead spreads its draws: 10% each go to large negatives, values above 1, NaN,
    // ±infinity and exact 0 or 1, and the remaining 50% stay in [0, 1).
    float WildValue() {
        if (!wild_)
            return Chance(0.1) ? static_cast<float>(Uniform(0, 1)) : static_cast<float>(Real(0, 1));
        switch (Uniform(0, 9)) {
            case 0:
                return -static_cast<float>(Real(0, 1e6));
            case 1:
                return 1 + static_cast<float>(Real(0, 1e6));
            case 2:
                return std::numeric_limits<float>::quiet_NaN();
            case 3:
                return Chance(0.5) ? std::numeric_limits<float>::infinity()
                                   : -std::numeric_limits<float>::infinity();
            case 4:
                return Chance(0.5) ? 0.0f : 1.0f;
            default:
                return static_cast<float>(Real(0, 1));
        }
    }

    std::array<uint8_t, 3> RandomMessage() {
        // The high nibble of the status byte comes from this list, so note-on has 3 chances in 9.
        // The low nibble is a random channel from 0 to 15.
        static constexpr uint8_t kKinds[] = {0x80, 0x90, 0x90, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
        const auto status = static_cast<uint8_t>(kKinds[Uniform(0, 8)] | Uniform(0, 15));
        // Both data bytes are drawn in 0..127 whatever the status.
        return {status, static_cast<uint8_t>(Uniform(0, 127)),
                static_cast<uint8_t>(Uniform(0, 127))};
    }

    // One process call with fresh input, checked output and untouched guard samples.
    void Process(int32_t frames) {
        for (size_t c = 0; c < in_.size(); ++c) {
            const bool silent = Chance(0.3);
            for (int32_t i = 0; i < frames; ++i)
                in_[c][i] = silent ? 0 : static_cast<float>(Real(-1, 1));
            in_pointers_[c] = in_[c].data();
        }
        for (size_t c = 0; c < out_.size(); ++c) {
            std::fill(out_[c].begin(), out_[c].begin() + frames, 0.0f);
            std::fill(out_[c].begin() + frames, out_[c].begin() + frames + kGuard, kGuardValue);
            out_pointers_[c] = out_[c].data();
        }
        // The host is given the call's start position and length around the process call.
        host_.BeginProcess(position_, frames);
        plugin_.Process(in_pointers_.data(), out_pointers_.data(), frames);
        host_.EndProcess();
        host_.TakeOutgoingMidi();  // only its placement is checked, by the host
        ++process_calls_;
        // position_ and frames_ grow together; a zero-frame call still counts as a process call.
        position_ += frames;
        frames_ += frames;

        for (size_t c = 0; c < out_.size(); ++c) {
            for (int32_t i = 0; i < frames; ++i) {
                const float v = out_[c][i];
                if (!std::isfinite(v) || std::fabs(v) > kLimit) {
                    throw Finding("output " + std::to_string(c) + " sample " + std::to_string(i) +
                                  " of a " + std::to_string(frames) + "-sample call is " +
                                  (std::isfinite(v) ? "beyond +-1000: " : "non-finite: ") +
                                  Number(v));
                }
                // The peak covers only samples that passed the check above.
                peak_ = std::max(peak_, static_cast<double>(std::fabs(v)));
            }
            for (size_t i = 0; i < kGuard; ++i) {
                if (out_[c][static_cast<size_t>(frames) + i] != kGuardValue) {
                    throw Finding("output " + std::to_string(c) + " written past the end of a " +
                                  std::to_string(frames) + "-sample call");
                }
            }
        }
    }

    void SendEvents(std::vector<vst::VstMidiEvent>& events) {
        // An empty list sends nothing.
        if (!events.empty()) plugin_.Dispatch(vst::effProcessEvents, 0, 0, events_.Fill(events));
    }

    // Makes 1 to 16 calls. With chance 0.3, a call that has frames gets 1 to 4 events, all inside
    // the call and sorted by offset.
    void ProcessBlocks() {
        for (int n = Uniform(1, 16); n > 0; --n) {
            const int32_t frames = RandomFrames();
            Step("process: " + std::to_string(frames) + " frames");
            std::vector<vst::VstMidiEvent> events;
            if (frames > 0 && Chance(0.3)) {
                for (int k = Uniform(1, 4); k > 0; --k) {
                    const auto m = RandomMessage();
                    events.push_back(MakeMidiEvent(Uniform(0, frames - 1), m));
                }
                std::sort(events.begin(), events.end(),
                          [](auto& a, auto& b) { return a.deltaFrames < b.deltaFrames; });
            }
            SendEvents(events);
            Process(frames);
        }
    }

    void MidiBurst() {
        const int32_t frames = RandomFrames();
        // Half of the bursts have 1 to 64 events, the other half 64 to 2048.
        const int count = Chance(0.5) ? Uniform(1, 64) : Uniform(64, 2048);
        std::vector<vst::VstMidiEvent> events;
        // In valid mode a zero-frame call gets no events, because no offset could lie inside it.
        for (int k = 0; k < count && (wild_ || frames > 0); ++k) {
            int32_t delta = frames > 0 ? Uniform(0, frames - 1) : 0;
            if (wild_ && Chance(0.1)) delta = -Uniform(1, 1000);
            // This draw comes after the negative one and can replace it, so an event may be placed
            // past the end instead.
            if (wild_ && Chance(0.1)) delta = frames + Uniform(0, 1000);
            events.push_back(MakeMidiEvent(delta, RandomMessage()));
        }
        // Valid mode sorts by offset and keeps the generation order for equal offsets; wild mode
        // leaves the events unsorted.
        if (!wild_) {
            std::stable_sort(events.begin(), events.end(),
                             [](auto& a, auto& b) { return a.deltaFrames < b.deltaFrames; });
        }
        Step("midi burst: " + std::to_string(events.size()) +
             (wild_ ? " events, unsorted, into " : " events into ") + std::to_string(frames) +
             " frames");
        SendEvents(events);
        Process(frames);
    }

    void ChangeSampleRate() {
        rate_ = kRates[Uniform(0, static_cast<int>(std::size(kRates)) - 1)];
        // Valid mode always suspends around the change; wild mode changes the rate while running
        // half of the time.
        const bool suspend = !wild_ || Chance(0.5);
        Step("sample rate: " + Number(rate_) + (suspend ? " Hz, suspended" : " Hz, while running"));
        if (suspend) plugin_.Suspend();
        plugin_.SetSampleRate(rate_);
        if (suspend) plugin_.Resume();
        // The blocks that follow run at the new rate.
        ProcessBlocks();
    }

    void ChangeBlockSize() {
        // block_ changes first, so the following RandomFrames calls are bounded by the new size.
        block_ = kBlockSizes[Uniform(0, static_cast<int>(std::size(kBlockSizes)) - 1)];
        Step("block size: " + std::to_string(block_));
        plugin_.Suspend();
        plugin_.SetBlockSize(block_);
        plugin_.Resume();
        ProcessBlocks();
    }

    void SuspendResumeStorm() {
        // Makes 5 to 60 cycles. With chance 0.3 a cycle also processes up to 64 frames, never more
        // than block_.
        const int cycles = Uniform(5, 60);
        Step("suspend/resume storm: " + std::to_string(cycles) + " cycles");
        for (int i = 0; i < cycles; ++i) {
            plugin_.Suspend();
            plugin_.Resume();
            if (Chance(0.3)) Process(std::min(block_, Uniform(1, 64)));
        }
    }

    void SetParameters() {
        if (effect_.numParams <= 0) return;
        for (int n = Uniform(1, 40); n > 0; --n) {
            const int32_t index = Uniform(0, effect_.numParams - 1);
            const float value = WildValue();
            Step("parameter: " + std::to_string(index) + " := " + Number(value));
            // Calls the plug-in's setter directly through its effect struct. The value read back
            // is discarded; only surviving the call counts.
            effect_.setParameter(&effect_, index, value);
            if (effect_.getParameter) effect_.getParameter(&effect_, index);
        }
        Process(RandomFrames());
    }

    void ConcurrentParameters() {
        if (effect_.numParams <= 0) return;
        const int blocks = Uniform(10, 50);
        Step("concurrent parameters: " + std::to_string(blocks) + " blocks");
        std::atomic<bool> stop{false};
        // The writer gets its own generator, seeded from rng_, so the main sequence of draws still
        // follows the seed. The timing between the two threads does not. The writer only sends
        // in-range values.
        std::thread writer([this, &stop, seed = rng_()] {
            std::mt19937_64 rng(seed);
            std::uniform_int_distribution<int32_t> index(0, effect_.numParams - 1);
            std::uniform_real_distribution<float> value(0, 1);
            while (!stop.load(std::memory_order_relaxed)) {
                const int32_t i = index(rng);
                effect_.setParameter(&effect_, i, value(rng));
                if (effect_.getParameter) effect_.getParameter(&effect_, i);
            }
        });
        try {
            for (int n = 0; n < blocks; ++n) Process(RandomFrames());
        } catch (...) {
            stop = true;
            writer.join();
            throw;
        }
        stop = true;
        writer.join();
    }

    void LoadChunks() {
        // Plug-ins without the chunk flag are skipped.
        if (!plugin_.HasFlag(vst::effFlagsProgramChunks)) return;
        void* data = nullptr;
        const bool one_program = Chance(0.3);
        Step(std::string("chunk: get ") + (one_program ? "program" : "bank"));
        const intptr_t size = plugin_.Dispatch(vst::effGetChunk, one_program, 0, &data);
        std::vector<uint8_t> good;
        if (size > 0 && data != nullptr) {
            // The chunk bytes are copied out here, and every later version of the chunk is built
            // from this copy.
            good.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        }
        std::vector<uint8_t> bad;
        std::string how;
        switch (wild_ ? Uniform(0, 3) : 3) {
            case 0:
                how = "truncated";
                // The truncated length is drawn from 0 to size - 1, so the result is always
                // shorter than the original. An empty original stays empty.
                bad.assign(good.begin(),
                           good.begin() +
                               (good.empty() ? 0 : Uniform(0, static_cast<int>(good.size()) - 1)));
                break;
            case 1:
                how = "random bytes";
                bad.resize(static_cast<size_t>(Uniform(1, 4096)));
                for (uint8_t& b : bad) b = static_cast<uint8_t>(Uniform(0, 255));
                break;
            case 2:
                how = "bits flipped";
                bad = good;
                // Flips 1 to 8 single bits, and may hit the same byte more than once.
                for (int n = Uniform(1, 8); n > 0 && !bad.empty(); --n) {
                    bad[static_cast<size_t>(Uniform(0, static_cast<int>(bad.size()) - 1))] ^=
                        static_cast<uint8_t>(1 << Uniform(0, 7));
                }
                break;
            // Valid mode always lands here and sets back the chunk it got.
            default:
                how = "original";
                bad = good;
                break;
        }
        const bool suspend = Chance(0.5);
        Step("chunk: set " + how + ", " + std::to_string(bad.size()) + " bytes" +
             (suspend ? ", suspended" : ", while running"));
        if (suspend) plugin_.Suspend();
        // With an empty chunk, a pointer to this byte is passed instead of a null data pointer.
        uint8_t empty = 0;
        plugin_.Dispatch(vst::effSetChunk, one_program, static_cast<intptr_t>(bad.size()),
                         bad.empty() ? &empty : bad.data());
        if (suspend) plugin_.Resume();
        Process(RandomFrames());
    }

    void ProgramChanges() {
        for (int n = Uniform(1, 10); n > 0; --n) {
            const int32_t count = std::max(effect_.numPrograms, 0);
            // In valid mode a plug-in with no programs returns here, before any step and without
            // processing.
            if (!wild_ && count == 0) return;
            // Wild mode adds two numbers below the range and two past its end; for example, with 4
            // programs it draws from -2 to 5.
            const int32_t program = wild_ ? Uniform(-2, count + 1) : Uniform(0, count - 1);
            Step("program: " + std::to_string(program) + " of " +
                 std::to_string(effect_.numPrograms));
            const bool bracketed = Chance(0.5);
            if (bracketed) plugin_.Dispatch(vst::effBeginSetProgram);
            plugin_.Dispatch(vst::effSetProgram, 0, program);
            if (bracketed) plugin_.Dispatch(vst::effEndSetProgram);
            char name[256] = {};
            plugin_.Dispatch(vst::effGetProgramName, 0, 0, name);
            // Valid mode only asks for the name of a program that exists; wild mode asks for any
            // drawn number.
            if (wild_ || program < count) {
                plugin_.Dispatch(vst::effGetProgramNameIndexed, program, -1, name);
            }
        }
        Process(RandomFrames());
    }

    void PrintSummary() const {
        std::printf("process calls: %lld\nframes: %lld\npeak: %g\n",
                    static_cast<long long>(process_calls_), static_cast<long long>(frames_), peak_);
        std::printf("misplaced midi out: %lld\n",
                    static_cast<long long>(host_.misplaced_outgoing()));
        for (const auto& [kind, count] : counts_) {
            std::printf("step %s: %lld\n", kind.c_str(), static_cast<long long>(count));
        }
    }

    Plugin& plugin_;
    Host& host_;
    vst::AEffect& effect_;
    std::mt19937_64 rng_;
    bool wild_;
    Heartbeat& beat_;
    // One buffer per channel, each kMaxBlock + kGuard samples long.
    std::vector<std::vector<float>> in_, out_;
    std::vector<float*> in_pointers_, out_pointers_;
    EventBlock events_;
    // Applied in Run before the first resume; the change steps replace them.
    double rate_ = 44100;
    int32_t block_ = 512;
    // The sample position passed to the host at the start of each call.
    int64_t position_ = 0;
    int64_t process_calls_ = 0;
    int64_t frames_ = 0;
    double peak_ = 0;
    std::deque<std::string> history_;
    std::map<std::string, int64_t> counts_;
};

}  // namespace

int RunTorture(CommandArgs args) {
    const Args a = Args::Parse(args, kOptions, 1, 1);
    const std::string path = a.positional()[0];
    // Both limits are in seconds: the run lasts 10 s unless given a value from 0.01 s to one day,
    // and the watchdog waits 5 s unless given a value from 0.1 s to one hour.
    const double seconds = a.Number("--seconds", 0.01, 24 * 3600).value_or(10);
    const double watchdog = a.Number("--watchdog", 0.1, 3600).value_or(5);
    // Wild mode is on unless --valid-only is given.
    const bool wild = !a.Has("--valid-only");
    const auto seed =
        static_cast<uint64_t>(a.Integer("--seed", 0, std::numeric_limits<int64_t>::max())
                                  .value_or(std::random_device()() & 0x7FFFFFFF));
    // The seed is printed first, so a failing run can be repeated with --seed.
    std::printf("seed: %llu\n", static_cast<unsigned long long>(seed));

    // Everything that touches the plug-in runs in the watched child. A Finding prints the child's
    // own history and returns 1; any other exception is printed by RunWatched and also ends with
    // 1.
    const ChildOutcome outcome = RunWatched(
        [&](Heartbeat& heartbeat) {
            heartbeat.Beat("load");
            Host host;
            const auto plugin = Plugin::Load(path, host);
            Torture torture(*plugin, host, seed, wild, heartbeat);
            try {
                torture.Run(std::chrono::duration<double>(seconds));
            } catch (const Finding& f) {
                torture.PrintHistory();
                std::fflush(stdout);
                std::fprintf(stderr, "mdhost: torture failed (seed %llu): %s\n",
                             static_cast<unsigned long long>(seed), f.what());
                return 1;
            }
            heartbeat.Beat("close");
            return 0;
        },
        std::chrono::milliseconds(std::llround(watchdog * 1000)));

    // A child that announced nothing is reported as failing at "start".
    const std::string last_step =
        outcome.recent_steps.empty() ? "start" : outcome.recent_steps.back();
    // After a crash or hang the child could not report, so the parent prints the steps it heard. A
    // child that exits has already reported.
    if (outcome.kind != ChildOutcome::Kind::kExited) {
        std::printf("recent steps, oldest first:\n");
        for (const std::string& s : outcome.recent_steps) std::printf("  %s\n", s.c_str());
    }
    switch (outcome.kind) {
        case ChildOutcome::Kind::kSignalled:
            throw HostError("torture failed (seed " + std::to_string(seed) +
                            "): the plug-in crashed with signal " + std::to_string(outcome.code) +
                            " (" + strsignal(outcome.code) + ") during: " + last_step);
        case ChildOutcome::Kind::kHung:
            throw HostError("torture failed (seed " + std::to_string(seed) +
                            "): the plug-in hung (no progress for " + Number(watchdog) +
                            " s) during: " + last_step);
        case ChildOutcome::Kind::kExited:
            break;
    }
    // Status 1 means the child has already printed its finding or error.
    if (outcome.code != 0) return 1;  // the child has reported why
    std::printf("torture: passed\n");
    return 0;
}

}  // namespace mdhost
