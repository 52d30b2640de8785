/*
 * Plays a loaded Standard MIDI File as a chain of scheduled callbacks rather than per-sample work.
 * Open reads the file through Load, takes the starting tempo from "Tempo" and schedules OnStart,
 * which sends Start and runs the first OnTick. Each OnTick sends a clock when one is due, lets the
 * sequence send the events due at the current tick through Output, then schedules itself at the
 * nearer of the next clock and the next event. Set Tempo events and "Tempo" changes both go
 * through SetTempo. At the end of the file it rewinds in loop mode, or sends Stop and schedules
 * OnFinish, which ends the chain.
 */
#include "modules/midi_player.h"

#include <algorithm>
#include <cmath>

#include "document/patch_document.h"
#include "modules/unit_report.h"

namespace md {

namespace {

constexpr uint32_t kClock = 0xF8;
constexpr uint32_t kStart = 0xFA;
constexpr uint32_t kStop = 0xFC;

constexpr const char* kCannotLoad =
    "Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: ";
constexpr const char* kNotSmf = "This is NOT a Standard MIDI File";
constexpr const char* kUnknownChunk = "We've hit (and skipped over) an UNKNOWN CHUNK\n";
constexpr const char* kFileNameChange =
    "Filename change will take effect next time you push 'Play'";

}  // namespace

std::unique_ptr<ug_base> ug_midi_player::CreateInstance() const {
    return std::make_unique<ug_midi_player>();
}

void ug_midi_player::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&file_name_, DR_IN,  PT_TEXT,  "File Name", "popcorn", "mid", kFileName, "A MIDI filename(*.mid)"));
    list.push_back(InterfaceObject::Make(&tempo_,     DR_IN,  PT_AUDIO, "Tempo",     "12", "16,5,16,5", kNoAudioDefault, "10V = 100 bpm"));
    list.push_back(InterfaceObject::Make(nullptr,     DR_OUT, PT_MIDI,  "MIDI Out"));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_BOOL, "Ignore MIDI tempo Changes", "0", "", 0, "Tempo is usually set by the MIDI file, this setting overrides it.", &ignore_tempo_changes_));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_BOOL, "Loop Mode", "0", "", 0, "Entire sequence loops from end, back to beginning", &loop_mode_));
    // clang-format on
}

double ug_midi_player::BpmOf(float tempo_sample) {
    // To a thousandth of a bpm, finer than a float holds it: 12 V is 120 bpm, not the
    // 120.0000048 of the float nearest 1.2, so whole tempos give whole ticks.
    const double bpm = std::round(static_cast<double>(tempo_sample) * 100000.0) / 1000.0;
    if (!(bpm > kMinBpm)) return kMinBpm;  // NaN too
    return std::min(bpm, kMaxBpm);
}

void ug_midi_player::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);  // the player works from its callbacks alone
    // OnPlugStateChange measures its start-up window from this time.
    open_time_ = position;
    stopped_ = false;
    finished_ = false;
    current_tick_ = 0;
    next_clock_tick_ = 0;
    pass_start_tick_ = 0;
    carry_ = 0.0;
    // Without a loadable file nothing is scheduled, so not even Start is sent.
    if (!Load()) return;
    // A Set Tempo event at the file's first tick replaces this starting tempo during the first
    // OnTick, unless such events are ignored.
    SetTempo(BpmOf(plug(pn_tempo)->CurrentSample()));
    RunAt(position, &ug_midi_player::OnStart);
}

bool ug_midi_player::Load() {
    // A missing name plug gives an empty name, and a missing patch document gives no file; both
    // end in the cannot-load report.
    const std::string name = file_name_ != nullptr ? *file_name_ : std::string();
    const PatchDocument* document = patch_document();
    std::optional<DataFile> file;
    if (document != nullptr) file = document->OpenDataFile(name, "mid");
    std::optional<std::vector<uint8_t>> bytes;
    if (file) bytes = file->ReadAll();
    if (!bytes) {
        ReportToUser(*this, kCannotLoad, name);
        return false;
    }
    if (!sequence_.Load(std::move(*bytes))) {
        // The engine goes on; this player stays silent.
        ReportToUser(*this, kNotSmf);
        return false;
    }
    for (int i = 0; i < sequence_.skipped_chunks(); ++i) ReportToUser(*this, kUnknownChunk);
    return true;
}

void ug_midi_player::SetTempo(double bpm) {
    bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
    // At 44100 Hz, 120 bpm and 96 ticks per quarter this is 44100 / 192 = 229.6875 samples per
    // tick.
    samples_per_tick_ =
        static_cast<double>(sample_rate()) / (bpm * sequence_.ticks_per_quarter() / 60.0);
}

void ug_midi_player::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    // The unsigned difference stays right across a wrap of the sample clock. Changes in the first
    // 10 samples are skipped because Open has already taken the starting tempo.
    if (connection == nullptr || time - open_time_ < kStartSamples) return;
    if (connection->to == plug(pn_tempo)) {
        // Reads the sample at the current block offset, so the tempo takes the value the plug has
        // where the change arrives.
        SetTempo(BpmOf(tempo_[BufferOffset()]));
    } else if (connection->to == plug(pn_file_name)) {
        // The file is read only in Open, so nothing is reloaded here.
        ReportToUser(*this, kFileNameChange);
    }
}

void ug_midi_player::Output::OnMessage(uint32_t message) {
    // OnTick sets time just before PlayDue, so every message of a tick goes out at that tick's
    // sample.
    player_.plug(pn_midi_out)->SendMidi(time, message);
}

void ug_midi_player::Output::OnTempo(uint32_t us_per_quarter) {
    // 500000 µs a quarter gives 120 bpm (integer division). The new rate first applies to the
    // interval OnTick computes after PlayDue returns.
    if (!player_.ignore_tempo_changes_) player_.SetTempo(60000000 / us_per_quarter);
}

void ug_midi_player::OnStart() {
    // Start before the first clock: a follower counts the clocks after Start.
    plug(pn_midi_out)->SendMidi(position, kStart);
    OnTick();
}

void ug_midi_player::OnTick() {
    // Returning without RunAt ends the chain of callbacks for good.
    if (finished_) return;
    const uint32_t now = position;
    // A tick that carries only events sends no clock.
    if (current_tick_ == next_clock_tick_) {
        plug(pn_midi_out)->SendMidi(now, kClock);
        next_clock_tick_ += sequence_.ticks_per_clock();
    }
    output_.time = now;
    sequence_.PlayDue(current_tick_, output_);
    if (sequence_.next_event_tick() == SmfSequence::kNoTick && !stopped_) {
        // A pass of no length would loop without time passing: it ends instead.
        if (loop_mode_ && current_tick_ > pass_start_tick_) {
            // The clock runs on undisturbed; the file starts again at this tick.
            pass_start_tick_ = current_tick_;
            sequence_.Rewind(current_tick_);
        } else {
            plug(pn_midi_out)->SendMidi(now, kStop);
            stopped_ = true;
            // After Stop, OnTick keeps running and sending clocks for half a second, until
            // OnFinish sets finished_.
            RunAt(now + static_cast<uint32_t>(sample_rate() * 0.5f), &ug_midi_player::OnFinish);
        }
    }
    const uint64_t next_tick = std::min(next_clock_tick_, sequence_.next_event_tick());
    // With 229.6875 samples per tick and a clock every 4 ticks, f = 918.75 gives 918 samples and
    // carries 0.75. The next interval then gives 919.5, so 919 samples with 0.5 carried.
    const double f = carry_ + samples_per_tick_ * static_cast<double>(next_tick - current_tick_);
    const double whole = std::floor(f);
    carry_ = f - whole;
    current_tick_ = next_tick;
    RunAt(now + static_cast<uint32_t>(whole), &ug_midi_player::OnTick);
}

void ug_midi_player::OnFinish() {
    finished_ = true;
}

}  // namespace md
