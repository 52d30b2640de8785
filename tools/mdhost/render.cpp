// mdhost render: an offline render through a plug-in, with audio from a WAV file, MIDI from
// a standard MIDI file delivered sample-accurately, host time that follows the file's tempo
// map, and parameter automation played back block by block.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/vst2_abi.h"
#include "tools/mdhost/args.h"
#include "tools/mdhost/automation.h"
#include "tools/mdhost/commands.h"
#include "tools/mdhost/error.h"
#include "tools/mdhost/event_block.h"
#include "tools/mdhost/file_bytes.h"
#include "tools/mdhost/plugin.h"
#include "tools/mdhost/smf.h"
#include "tools/mdhost/wav.h"

namespace mdhost {
namespace {

namespace vst = md::vst;

// --param and --automate are read below through Values; every other option goes through Value,
// Integer or Number.
constexpr OptionSpec kOptions[] = {
    {"-o"},      {"--in"},          {"--midi"},    {"--midi-out"}, {"--seconds"},        {"--rate"},
    {"--block"}, {"--param", true}, {"--program"}, {"--chunk"},    {"--automate", true},
    {"--tempo"}, {"--start-beat"},
};

struct ParamSetting {
    int32_t index;
    float value;
};

// Splits at the first '=': "3=0.5" gives {3, 0.5f}, while "3", "3=1.5" or "-1=0" throw. The
// INT32_MAX bound keeps the cast below in range. Whether the index exists is checked only after
// the plug-in is loaded.
ParamSetting ParseParam(const std::string& text) {
    const size_t eq = text.find('=');
    const auto index = eq == std::string::npos ? std::nullopt : ParseInteger(text.substr(0, eq));
    const auto value = eq == std::string::npos ? std::nullopt : ParseNumber(text.substr(eq + 1));
    if (!index || !value || *index < 0 || *index > INT32_MAX || *value < 0 || *value > 1) {
        throw HostError("--param wants INDEX=VALUE with a value from 0 to 1, not '" + text + "'");
    }
    return {static_cast<int32_t>(*index), static_cast<float>(*value)};
}

// The file's channel messages at sample positions under its own tempo map.
std::vector<TimedMidi> ScheduleMidi(const Smf& smf, const TempoMap& map, double rate) {
    std::vector<TimedMidi> events;
    events.reserve(smf.events.size());
    for (const SmfEvent& e : smf.events) {
        // Seconds under the tempo map times the rate, rounded to the nearest frame. At 480 ticks
        // per quarter and 120 bpm, tick 960 is 1 s, which is frame 48000 at 48000 Hz. Events keep
        // the file's tick order.
        events.push_back({std::llround(map.SecondsAtTick(e.tick) * rate), e.size, e.bytes});
    }
    return events;
}

// Plays automation back as a host does: before each process call, every automated parameter
// gets its value at the call's first sample, unless that is the value last sent to it.
class AutomationPlayer {
public:
    // sent_ starts as one empty optional per automation. An empty optional never equals a float,
    // so the first Apply sends every parameter.
    explicit AutomationPlayer(std::span<const Automation> automations)
        : automations_(automations), sent_(automations.size()) {}

    // Values are compared after the cast to float, so a curve that changes by less than float
    // precision between blocks sends nothing new. For example, frame 22050 at 44100 Hz samples
    // each curve at 0.5 s.
    void Apply(vst::AEffect& effect, int64_t frame, double rate) {
        const double seconds = static_cast<double>(frame) / rate;
        for (size_t i = 0; i < automations_.size(); ++i) {
            const auto value = static_cast<float>(AutomationValue(automations_[i].points, seconds));
            if (sent_[i] == value) continue;
            effect.setParameter(&effect, automations_[i].index, value);
            sent_[i] = value;
            ++values_sent_;
        }
    }

    // These are the setParameter calls made over the whole render, printed in the summary.
    int64_t values_sent() const { return values_sent_; }

private:
    std::span<const Automation> automations_;
    std::vector<std::optional<float>> sent_;  // nothing sent before the first block
    int64_t values_sent_ = 0;
};

// Progress on stderr: every second of wall time when stderr is a terminal, else every 10%
// of a render longer than ten seconds, else nothing.
class Progress {
public:
    // quiet_ is decided once: without a terminal, 441000 frames at 44100 Hz (exactly 10 s) print
    // nothing, while 441001 frames report.
    Progress(int64_t total, double rate)
        : total_(total),
          tty_(isatty(STDERR_FILENO) != 0),
          quiet_(!tty_ && static_cast<double>(total) / rate <= 10),
          last_(std::chrono::steady_clock::now()) {}

    void Update(int64_t done) {
        // A total_ of 0, as from --seconds 0, would divide by zero below.
        if (quiet_ || total_ == 0) return;
        const int percent = static_cast<int>(done * 100 / total_);
        if (tty_) {
            const auto now = std::chrono::steady_clock::now();
            // Prints at most one line a second, but the call with done == total_ always prints so
            // the final 100% shows.
            if (now - last_ < std::chrono::seconds(1) && done < total_) return;
            last_ = now;
            // The carriage return rewrites one terminal line; the newline comes only at the end.
            std::fprintf(stderr, "\rmdhost: rendering %3d%%%s", percent,
                         done == total_ ? "\n" : "");
        } else if (percent >= next_percent_) {
            std::fprintf(stderr, "mdhost: rendered %d%%\n", percent);
            // Rounds down to a multiple of ten, so a jump from 8% to 23% prints once and then
            // waits for 30%.
            next_percent_ = percent / 10 * 10 + 10;
        }
    }

private:
    int64_t total_;
    bool tty_;
    bool quiet_;
    int next_percent_ = 10;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

// Returns 0 on success; every failure leaves as a thrown HostError. Once the plug-in is loaded,
// its unique_ptr closes it on the way out.
int RunRender(CommandArgs args) {
    const Args a = Args::Parse(args, kOptions, 1, 1);
    const std::string& path = a.positional()[0];
    const auto out_path = a.Value("-o");
    if (!out_path) throw HostError("render needs -o OUT.wav");

    // Every file and argument is checked before the plug-in is loaded.
    std::optional<Audio> input;
    if (const auto in = a.Value("--in")) input = ReadAudioFile(*in);
    std::optional<Smf> smf;
    if (const auto midi = a.Value("--midi")) {
        const auto bytes = ReadFileBytes(*midi);
        try {
            smf = ReadSmf(bytes);
        } catch (const HostError& e) {
            // ReadSmf's message gains the file name here.
            throw HostError(*midi + ": " + e.what());
        }
    }
    std::optional<std::vector<uint8_t>> chunk;
    if (const auto file = a.Value("--chunk")) chunk = ReadFileBytes(*file);
    std::vector<ParamSetting> params;
    for (const std::string& p : a.Values("--param")) params.push_back(ParseParam(p));
    const std::vector<Automation> automations = ParseAutomations(a.Values("--automate"));
    const auto program = a.Integer("--program", 0, INT32_MAX);
    // The block is from 1 to 65536 frames, and 512 when not given.
    const auto block = static_cast<int32_t>(a.Integer("--block", 1, 1 << 16).value_or(512));

    // Without --in the rate defaults to 44100 Hz; with --in, --rate may only repeat the file's
    // rate.
    double rate = input ? input->sample_rate : 44100;
    if (const auto r = a.Number("--rate", 1000, 768000)) {
        if (input && *r != input->sample_rate) {
            throw HostError("the input is " + std::to_string(static_cast<int>(input->sample_rate)) +
                            " Hz but --rate asks for " + std::to_string(static_cast<int>(*r)) +
                            " Hz (mdhost does not resample)");
        }
        rate = *r;
    }
    const auto tempo = a.Number("--tempo", 1, 999);
    // A MIDI file without tempo changes still accepts --tempo, which then holds for the whole
    // file.
    if (tempo && smf && !smf->tempos.empty()) {
        throw HostError("--tempo: the MIDI file gives the tempo");
    }
    const double bpm = tempo.value_or(120);
    const double start_beat = a.Number("--start-beat", 0, 1e6).value_or(0);
    const TempoMap tempo_map = smf ? TempoMap(*smf, bpm) : TempoMap(bpm);
    int64_t total = 0;
    // The length comes from --seconds, else the input, else the MIDI file's end plus a 2-second
    // tail. A file ending at 2 s gives 4 s, which is 176400 frames at 44100 Hz.
    if (const auto seconds = a.Number("--seconds", 0, 24 * 3600)) {
        total = std::llround(*seconds * rate);
    } else if (input) {
        total = static_cast<int64_t>(input->frames());
    } else if (smf) {
        total = std::llround((tempo_map.SecondsAtTick(smf->end_tick) + 2) * rate);
    } else {
        throw HostError("nothing gives the render a length: use --seconds, --in or --midi");
    }

    // The host is configured before Load, because Load binds the plug-in to it and sends effOpen,
    // so the plug-in can call back from then on.
    Host host;
    host.set_sample_rate(rate);
    host.set_block_size(block);
    host.set_tempo_map(tempo_map);
    host.set_start_quarters(start_beat);
    host.set_process_level(vst::kVstProcessLevelOffline);
    const auto plugin = Plugin::Load(path, host);
    vst::AEffect& effect = plugin->effect();
    // outs becomes the WAV channel count, so at least one output is required.
    if (effect.numOutputs <= 0) throw HostError(path + ": the plug-in has no audio outputs");
    // Indices are checked here, after loading, because numParams and numPrograms come from the
    // plug-in's record.
    for (const ParamSetting& p : params) {
        if (p.index >= effect.numParams) {
            throw HostError("--param " + std::to_string(p.index) + ": the plug-in has " +
                            std::to_string(effect.numParams) + " parameters");
        }
    }
    for (const Automation& automation : automations) {
        if (automation.index >= effect.numParams) {
            throw HostError("--automate " + std::to_string(automation.index) +
                            ": the plug-in has " + std::to_string(effect.numParams) +
                            " parameters");
        }
    }
    if (program && *program >= effect.numPrograms) {
        throw HostError("--program " + std::to_string(*program) + ": the plug-in has " +
                        std::to_string(effect.numPrograms) + " programs");
    }

    // These calls are made while still suspended. Rate and block come first, then chunk, program
    // and single parameters, so a --param overrides what the chunk or program set. Resume comes
    // last.
    plugin->SetSampleRate(rate);
    plugin->SetBlockSize(block);
    if (chunk) plugin->SetChunk(*chunk, false);
    if (program) {
        // The program change is bracketed by effBeginSetProgram and effEndSetProgram.
        plugin->Dispatch(vst::effBeginSetProgram);
        plugin->Dispatch(vst::effSetProgram, 0, static_cast<intptr_t>(*program));
        plugin->Dispatch(vst::effEndSetProgram);
    }
    for (const ParamSetting& p : params) effect.setParameter(&effect, p.index, p.value);
    plugin->Resume();

    // A negative numInputs counts as none.
    const auto ins = static_cast<size_t>(std::max(effect.numInputs, 0));
    const auto outs = static_cast<size_t>(effect.numOutputs);
    std::vector<std::vector<float>> in_buffers(ins, std::vector<float>(block));
    std::vector<std::vector<float>> out_buffers(outs, std::vector<float>(block));
    // With zero inputs, the extra element still gives Process a non-null array.
    std::vector<float*> in_pointers(ins + 1), out_pointers(outs + 1);  // never empty
    // The schedule is built once from frame positions, and Next hands out the events that fall in
    // each block.
    MidiSchedule schedule(smf ? ScheduleMidi(*smf, tempo_map, rate) : std::vector<TimedMidi>{});
    WavWriter writer(*out_path, static_cast<int>(outs), rate);
    Progress progress(total, rate);
    AutomationPlayer automation(automations);
    double peak = 0;
    // These pointers into out_buffers stay valid because those vectors are never resized after
    // this.
    std::vector<const float*> written;
    for (const auto& b : out_buffers) written.push_back(b.data());

    for (int64_t pos = 0; pos < total;) {
        // Only the last block is shorter: a total of 1000 with block 512 gives 512, then 488.
        const auto frames = static_cast<int32_t>(std::min<int64_t>(block, total - pos));
        for (size_t c = 0; c < ins; ++c) {
            // Refilled every block: a plug-in may use its inputs as scratch space.
            float* buffer = in_buffers[c].data();
            std::fill(buffer, buffer + block, 0.0f);
            if (input && c < input->channels.size() &&
                pos < static_cast<int64_t>(input->frames())) {
                const auto& source = input->channels[c];
                // The pos check keeps source.size() - pos from wrapping. An input of 700 frames at
                // pos 512 with frames 488 copies 188 and leaves the rest zero.
                const auto n = std::min<size_t>(frames, source.size() - static_cast<size_t>(pos));
                std::copy_n(source.begin() + pos, n, buffer);
            }
            in_pointers[c] = buffer;
        }
        for (size_t c = 0; c < outs; ++c) out_pointers[c] = out_buffers[c].data();

        // Automation is applied before events and the process call, so a value sampled at pos is
        // in force for the whole block. BeginProcess and EndProcess bracket the call, and
        // misplaced_outgoing counts plug-in MIDI sent outside that bracket.
        automation.Apply(effect, pos, rate);
        host.BeginProcess(pos, frames);
        // A null result means no event falls in this block, so no effProcessEvents is sent.
        if (vst::VstEvents* events = schedule.Next(pos, frames)) {
            plugin->Dispatch(vst::effProcessEvents, 0, 0, events);
        }
        plugin->Process(in_pointers.data(), out_pointers.data(), frames);
        host.EndProcess();

        // The peak covers only the frames rendered, not the stale tail of a short last block.
        for (size_t c = 0; c < outs; ++c) {
            for (int32_t i = 0; i < frames; ++i) {
                peak = std::max(peak, static_cast<double>(std::fabs(out_buffers[c][i])));
            }
        }
        writer.Write(written, static_cast<size_t>(frames));
        pos += frames;
        progress.Update(pos);
    }
    // Suspend comes before the WAV is closed; the plug-in itself is closed when plugin goes out of
    // scope on return.
    plugin->Suspend();
    writer.Close();

    auto midi_out = host.TakeOutgoingMidi();
    // WriteSmf0 wants events sorted by frame, and the stable sort keeps the order of events at the
    // same frame.
    std::stable_sort(midi_out.begin(), midi_out.end(),
                     [](const TimedMidi& x, const TimedMidi& y) { return x.frame < y.frame; });
    if (const auto file = a.Value("--midi-out")) WriteFileBytes(*file, WriteSmf0(midi_out, rate));
    std::printf("rendered: %lld frames, %zu channels, %g Hz, block %d\n",
                static_cast<long long>(total), outs, rate, block);
    std::printf("peak: %g\n", peak);
    // Counts the file's channel messages, not how many reached the plug-in.
    std::printf("midi in: %zu events\n", smf ? smf->events.size() : 0);
    std::printf("midi out: %zu events\n", midi_out.size());
    if (!automations.empty()) {
        std::printf("automation: %lld values sent to %zu parameters\n",
                    static_cast<long long>(automation.values_sent()), automations.size());
    }
    if (host.misplaced_outgoing() > 0) {
        std::printf("midi out misplaced: %lld events outside their process call\n",
                    static_cast<long long>(host.misplaced_outgoing()));
    }
    return 0;
}

}  // namespace mdhost
