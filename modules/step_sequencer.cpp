/*
 * Runs the sequencer unit. GuiLink republishes the document's patterns after each edit; at each
 * clock the audio thread acquires the newest copy, and NextBar builds the coming bar into one of
 * two MidiBar buffers. Every clock passes through ClockTick, which sends due events from two
 * cursors (the new bar, and a previous bar whose note-off is still pending), drives the beat lamp
 * and moves on to the next bar. ClockTick is fed by one of three sources: InternalTick, which
 * reschedules itself with RunAt and a fractional carry; HandleEvent, for MIDI clock; and
 * ProcessHost, which maps the host's quarter-note position onto sample offsets. SendEvent applies
 * the channel and transposition and records each key's shift, so note-offs and ReleaseSounding end
 * the key that was actually sent.
 */
#include "modules/step_sequencer.h"

#include <algorithm>
#include <cmath>

#include "document/midi_lists.h"
#include "engine/host_services.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "parameters/notifier.h"

namespace md {

namespace {

constexpr uint32_t kTimingClock = 0xF8;
constexpr uint32_t kStart = 0xFA;
constexpr uint32_t kContinue = 0xFB;
constexpr uint32_t kStop = 0xFC;
constexpr int kClocksPerQuarter = 24;
constexpr int kBeatClocks = 48;    // the lamp lights every half note
constexpr int kBeatLitClocks = 12;
constexpr int kReleaseVelocity = 64;
constexpr int kMiddleC = 60;
// Host positions are extrapolated from the sub-block's start; a clock this close to a sample
// boundary counts on that sample.
constexpr double kSampleTolerance = 1e-6;

}  // namespace

// Publishes the document's patterns after every edit, on the user-interface thread.
class ug_step_sequencer::GuiLink : public Notifiable {
public:
    GuiLink(CPattSeq& doc, std::shared_ptr<SequencerLink> link)
        : doc_(&doc), link_(std::move(link)) {
        doc_->AddListener(this);
    }
    ~GuiLink() override {
        if (doc_) doc_->RemoveListener(this);
    }
    GuiLink(const GuiLink&) = delete;
    GuiLink& operator=(const GuiLink&) = delete;

    void OnNotify(Notifier&, int code, int) override {
        if (code == param_notify::kDestroyed) {
            doc_ = nullptr;
        } else if (code == seq_notify::kEdited && doc_) {
            // Publishing happens on the GUI thread; the unit picks the copy up at its next clock
            // through TakeNewestPatterns.
            link_->patterns.Publish(doc_->MakePatterns());
        }
    }

private:
    CPattSeq* doc_;  // null once it is gone
    std::shared_ptr<SequencerLink> link_;
};

ug_step_sequencer::ug_step_sequencer() {
    // kNotSounding marks keys with no note out; the zero default would otherwise read as a
    // sounding note with shift 0.
    sounding_.fill(kNotSounding);
}

ug_step_sequencer::~ug_step_sequencer() {
    gui_link_.reset();
    Published<SequencerPatterns>::Release(held_);
}

std::unique_ptr<ug_base> ug_step_sequencer::CreateInstance() const {
    return std::make_unique<ug_step_sequencer>();
}

void ug_step_sequencer::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&channel_, DR_IN,  PT_ENUM, "Channel",  "-1", std::string(kMidiChannelList), kAudioDefault | kOption, "MIDI Channel"));
    list.push_back(InterfaceObject::Make(nullptr,   DR_IN,  PT_MIDI, "MIDI In",  "0", "", 0, "Used to Sync tempo to an external MIDI clock source."));
    list.push_back(IgnoreProgramChangeDescriptor());
    list.push_back(InterfaceObject::Make(nullptr,   DR_OUT, PT_MIDI, "MIDI Out", "", "", 0, "Connect this to a Synth.  Also outputs MIDI time sync info."));
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_ENUM, "Clock Sync", "0", "Internal,MIDI In,Host", 0, "Synchronise Timing to MIDI Input, or Self-Generate Timing", &clock_sync_));
    // clang-format on
}

void ug_step_sequencer::Open() {
    ug_control::Open();
    auto* master = dynamic_cast<MdAudioMaster*>(engine);
    app_ = master != nullptr ? master->application() : nullptr;
    host_ = app_ != nullptr ? app_->host_services() : nullptr;

    link_ = std::make_shared<SequencerLink>();
    if (auto* doc = dynamic_cast<CPattSeq*>(document_module)) {
        doc->OnEngineStart();
        shown_ = doc->shown();
        link_->patterns.Publish(doc->MakePatterns());
        gui_link_ = std::make_unique<GuiLink>(*doc, link_);
    } else {
        // Without a CPattSeq document an empty SequencerPatterns is published, so patterns_ is
        // never null when NextBar reads it.
        link_->patterns.Publish(std::make_shared<SequencerPatterns>());
    }

    sounding_.fill(kNotSounding);
    transposition_ = 0;
    // Pattern -2 marks both buffers as holding no bar, so neither can match a real pattern number.
    bars_[0].Clear(-2);
    bars_[1].Clear(-2);
    cursors_ = {};
    clock_count_ = 0;
    song_counter_ = -1;
    song_ended_ = false;
    carry_ = 0.0;
    running_ = false;
    host_playing_ = false;
    beat_ = 0;
    // The patterns must be taken before NextBar, which dereferences patterns_; rebuild_ forces the
    // first bar to be built.
    TakeNewestPatterns();
    rebuild_ = true;
    NextBar();

    // Internal sync schedules StartInternal at the current position; MIDI In sleeps until
    // HandleEvent sees clocks; Host runs ProcessHost every block.
    switch (clock_sync_) {
        case kMidiIn:
            SetProcess(&ug_base::SleepProcess);
            break;
        case kHost:
            SetProcess(&ug_step_sequencer::ProcessHost);
            break;
        default:
            SetProcess(&ug_base::SleepProcess);
            RunAt(position, &ug_step_sequencer::StartInternal);
            break;
    }
}

void ug_step_sequencer::Close() {
    gui_link_.reset();
    Published<SequencerPatterns>::Release(held_);
    held_ = nullptr;
    patterns_ = nullptr;
    ug_control::Close();
}

void ug_step_sequencer::TakeNewestPatterns() {
    const auto* newest = link_->patterns.Acquire();
    // Acquire takes a reference, so a copy that is not kept (the one already held, or an empty
    // one) is released at once to keep the counts balanced.
    if (newest == held_ || newest == nullptr || newest->get() == nullptr) {
        Published<SequencerPatterns>::Release(newest);
        return;
    }
    Published<SequencerPatterns>::Release(held_);
    held_ = newest;
    patterns_ = newest->get();
    // Tempo follows at once because samples_per_clock_ is recomputed here; the notes change only
    // when NextBar sees rebuild_.
    samples_per_clock_ = patterns_->SamplesPerClock(sample_rate());
    rebuild_ = true;
}

void ug_step_sequencer::NextBar() {
    clock_count_ = 0;
    int pattern = patterns_->current_pattern;
    if (patterns_->song_mode && !song_ended_) {
        // The song starts at its first entry.
        ++song_counter_;
        // Once the counter passes the song's end or meets a negative entry, song_ended_ stays set,
        // and every later bar plays current_pattern.
        if (song_counter_ >= kSongLength) {
            song_ended_ = true;
        } else {
            pattern = patterns_->song[static_cast<size_t>(song_counter_)];
            if (pattern < 0) song_ended_ = true;
        }
    }

    // The new bar goes into cursor slot 1 only when slot 0 still has events pending, leaving slot
    // 0 to finish them.
    cursor_index_ = cursors_[0].HasEvents() ? 1 : 0;
    MidiBar* bar = &bars_[static_cast<size_t>(bar_index_)];
    // The current buffer is reused when it holds the pattern; otherwise the other buffer is tried,
    // which may hold it from two bars back. For a song A, B, A: A is built in one buffer, B in the
    // other, and the second A is found without a build. Switching also leaves intact the bar a
    // held cursor still reads.
    if (bar->pattern != pattern || rebuild_) {
        bar_index_ ^= 1;
        bar = &bars_[static_cast<size_t>(bar_index_)];
        if (bar->pattern != pattern || rebuild_) {
            patterns_->BuildBar(pattern, *bar);
            // The bar left behind may be older than the patterns: never reuse it.
            if (rebuild_) bars_[static_cast<size_t>(bar_index_ ^ 1)].pattern = -2;
            rebuild_ = false;
        }
    }
    cursors_[static_cast<size_t>(cursor_index_)] = Cursor{bar, 0, 0};
    if (shown_) {
        // Relaxed stores suffice: the GUI reads these values after the refresh request that
        // follows.
        shown_->song_bar.store(patterns_->song_mode ? song_counter_ : -1,
                               std::memory_order_relaxed);
        shown_->playing_pattern.store(pattern, std::memory_order_relaxed);
    }
    RequestShow();
}

void ug_step_sequencer::ClockTick(uint32_t t) {
    TakeNewestPatterns();
    plug(pn_midi_out)->SendMidi(t, kTimingClock);
    // The cursor of a bar that ended with a note still held comes second: its note-off goes
    // after the new bar's first note (a slide into the next bar).
    for (int c = 1; c >= 0; --c) {
        Cursor& k = cursors_[static_cast<size_t>(c)];
        if (k.bar == nullptr) continue;
        // Each event's delay counts clocks since the previous event, and count restarts at each
        // one. For delays 0, 0, 6: two events go out on the bar's first clock and the third six
        // clocks later.
        while (k.HasEvents() && k.bar->events[static_cast<size_t>(k.next)].delay == k.count) {
            SendEvent(t, k.bar->events[static_cast<size_t>(k.next)].message);
            ++k.next;
            k.count = 0;
        }
        ++k.count;
    }
    // The lamp lights at clock 0 of every 48 (a half note at 24 per quarter) and goes dark 12
    // clocks later.
    if (clock_count_ % kBeatClocks == 0) {
        SetBeat(100);
    } else if (clock_count_ % kBeatClocks == kBeatLitClocks) {
        SetBeat(0);
    }
    ++clock_count_;
    // A bar's length is counted in clocks; NextBar resets clock_count_ to 0.
    if (clock_count_ >= bars_[static_cast<size_t>(bar_index_)].length) NextBar();
}

// Walks the cursors the same way ClockTick does, but sends nothing and leaves the lamp alone.
void ug_step_sequencer::SkipClocks(int clocks) {
    for (int i = 0; i < clocks; ++i) {
        for (Cursor& k : cursors_) {
            if (k.bar == nullptr) continue;
            while (k.HasEvents() && k.bar->events[static_cast<size_t>(k.next)].delay == k.count) {
                ++k.next;
                k.count = 0;
            }
            ++k.count;
        }
        ++clock_count_;
        if (clock_count_ >= bars_[static_cast<size_t>(bar_index_)].length) NextBar();
    }
}

void ug_step_sequencer::StartInternal() {
    plug(pn_midi_out)->SendMidi(position, kStart);
    InternalTick();
}

void ug_step_sequencer::InternalTick() {
    const uint32_t t = position;
    ClockTick(t);
    // The carry spreads the fractional part across ticks: at 918.75 samples per clock, the gaps
    // run 918, 919, 919, 919, which is 3675 samples over four clocks.
    const double f = samples_per_clock_ + carry_;
    const double whole = std::floor(f);
    carry_ = f - whole;
    // At least one sample ahead, so a tick is never scheduled again at its own time.
    RunAt(t + static_cast<uint32_t>(std::max(whole, 1.0)), &ug_step_sequencer::InternalTick);
}

void ug_step_sequencer::ProcessHost(int offset, int count) {
    constexpr int32_t kWanted = vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid;
    const vst::VstTimeInfo* info = host_ != nullptr ? host_->GetHostTime(kWanted) : nullptr;
    // Host sync needs a playing transport, valid and finite quarter-note position and tempo, and a
    // positive tempo; without these it holds.
    const bool playing = info != nullptr && (info->flags & vst::kVstTransportPlaying) &&
                         (info->flags & vst::kVstPpqPosValid) &&
                         (info->flags & vst::kVstTempoValid) && info->tempo > 0.0 &&
                         std::isfinite(info->ppqPos) && std::isfinite(info->tempo);
    if (!playing) {
        // The notes are released once, on the change from playing to stopped.
        if (host_playing_) ReleaseSounding(position);
        host_playing_ = false;
        return;
    }
    const uint32_t sub_block_start = position - static_cast<uint32_t>(offset);
    // For example, at 44100 Hz and 120 BPM there are 22050 samples per quarter, or 918.75 per
    // clock.
    const double samples_per_quarter = sample_rate() * 60.0 / info->tempo;
    // ppqPos is taken as the position at the sub-block's start, so this is the clock position at
    // `offset`.
    const double clocks_here =
        (info->ppqPos + offset / samples_per_quarter) * kClocksPerQuarter;
    // A transport that starts, or jumps (a loop, a relocation), starts again in the bar at
    // the host's place.
    if (!host_playing_ || clocks_here > next_host_clock_ + 1.0 ||
        clocks_here < next_host_clock_ - 2.0) {
        ReleaseSounding(position);
        // This gives the first whole clock at or after the position; with the tolerance,
        // 47.9999999 counts as clock 48.
        next_host_clock_ = std::ceil(clocks_here - kSampleTolerance);
        const double bar_start =
            (info->flags & vst::kVstBarsValid) && std::isfinite(info->barStartPos)
                ? info->barStartPos * kClocksPerQuarter
                : 0.0;
        const int length = std::max(bars_[static_cast<size_t>(bar_index_)].length, 1);
        const double into = std::max(0.0, next_host_clock_ - bar_start);
        auto& cursor = cursors_[static_cast<size_t>(cursor_index_)];
        cursor = Cursor{&bars_[static_cast<size_t>(bar_index_)], 0, 0};
        // Clearing the other cursor keeps the notes of a bar held from before the jump from
        // firing.
        cursors_[static_cast<size_t>(cursor_index_ ^ 1)] = Cursor{};
        clock_count_ = 0;
        // For example, with the bar starting at quarter 8 (clock 192), a next clock of 200 and a
        // bar of 96 clocks, 8 clocks are skipped; fmod wraps a host bar longer than the pattern.
        SkipClocks(static_cast<int>(std::fmod(into, static_cast<double>(length))));
        host_playing_ = true;
    }
    for (;;) {
        const double at =
            (next_host_clock_ / kClocksPerQuarter - info->ppqPos) * samples_per_quarter;
        // The sample within the block where the next clock falls; an overdue clock is clamped to
        // `offset`, and the loop stops at the first clock past this call's samples.
        const double i = std::max(std::ceil(at - kSampleTolerance), static_cast<double>(offset));
        if (i >= offset + count) break;
        ClockTick(sub_block_start + static_cast<uint32_t>(i));
        next_host_clock_ += 1.0;
    }
}

void ug_step_sequencer::HandleEvent(UEvent* e) {
    if (e->type != UET_MIDI) {
        ug_control::HandleEvent(e);
        return;
    }
    const uint32_t t = e->time;
    const auto message = static_cast<uint32_t>(e->value);
    const uint32_t status = message & 0xFF;
    // A note-on with nonzero velocity, on any channel and under every sync mode, sets the
    // transposition relative to middle C: key 64 gives +4.
    if ((status & 0xF0) == 0x90 && (message >> 16 & 0x7F) != 0) {
        transposition_ = static_cast<int>(message >> 8 & 0x7F) - kMiddleC;
        return;
    }
    if (clock_sync_ != kMidiIn) return;
    switch (status) {
        case kTimingClock:
            if (running_) ClockTick(t);
            break;
        case kStart: {
            running_ = true;
            ReleaseSounding(t);
            // Start rewinds the current bar's cursor to its first event and its clock count.
            Cursor& c = cursors_[static_cast<size_t>(cursor_index_)];
            c.next = 0;
            c.count = 0;
            clock_count_ = 0;
            plug(pn_midi_out)->SendMidi(t, kStart);
            break;
        }
        case kContinue:
            running_ = true;
            plug(pn_midi_out)->SendMidi(t, kContinue);
            break;
        case kStop:
            running_ = false;
            plug(pn_midi_out)->SendMidi(t, kStop);
            ReleaseSounding(t);
            break;
        default:
            break;
    }
}

void ug_step_sequencer::SendEvent(uint32_t t, uint32_t message) {
    const uint32_t status = message & 0xF0;
    // Messages other than channel messages pass on unchanged.
    if (status < 0x80 || status >= 0xF0) {
        plug(pn_midi_out)->SendMidi(t, message);
        return;
    }
    // A channel below zero sends on the lowest channel nibble, 0.
    const uint32_t channel = static_cast<uint32_t>(std::max<int16_t>(channel_, 0) & 0x0F);
    const int key = static_cast<int>(message >> 8 & 0x7F);
    const uint32_t d2 = message & 0xFF0000;
    const bool note_on = status == 0x90 && d2 != 0;
    const bool note_off = status == 0x80 || (status == 0x90 && d2 == 0);
    if (note_on) {
        // The shift is stored at note-on, so the note-off ends the key that was sent: key 60 at +4
        // goes out as 64, and it is still released as 64 after the transposition returns to 0.
        sounding_[static_cast<size_t>(key)] = static_cast<int16_t>(transposition_);
        // The clamp holds the key in MIDI range: key 120 at +12 goes out as 127.
        const int sent = std::clamp(key + transposition_, 0, 127);
        message = 0x90 | static_cast<uint32_t>(sent) << 8 | d2;
    } else if (note_off) {
        const int16_t shift = sounding_[static_cast<size_t>(key)];
        // Released already (by a stop): a second note-off would end whatever else sounds
        // on the key it lands on.
        if (shift == kNotSounding) return;
        sounding_[static_cast<size_t>(key)] = kNotSounding;
        const int sent = std::clamp(key + shift, 0, 127);
        message = 0x80 | static_cast<uint32_t>(sent) << 8 | d2;
    }
    // The channel nibble of the pattern's message is replaced by the unit's channel.
    plug(pn_midi_out)->SendMidi(t, (message & ~0x0Fu) | channel);
}

void ug_step_sequencer::ReleaseSounding(uint32_t t) {
    const uint32_t channel = static_cast<uint32_t>(std::max<int16_t>(channel_, 0) & 0x0F);
    for (int key = 0; key < 128; ++key) {
        int16_t& shift = sounding_[static_cast<size_t>(key)];
        if (shift == kNotSounding) continue;
        const int sent = std::clamp(key + shift, 0, 127);
        shift = kNotSounding;
        // Every held key is ended with velocity 64 and marked free first, so a later note-off from
        // the pattern is dropped.
        plug(pn_midi_out)->SendMidi(
            t, 0x80 | channel | static_cast<uint32_t>(sent) << 8 | kReleaseVelocity << 16);
    }
}

void ug_step_sequencer::SetBeat(int beat) {
    // Repeated values are skipped, so a refresh is requested only on a change.
    if (beat == beat_) return;
    beat_ = beat;
    if (shown_) shown_->beat.store(beat, std::memory_order_relaxed);
    RequestShow();
}

void ug_step_sequencer::RequestShow() {
    if (app_ != nullptr && document_module != nullptr && shown_) {
        app_->RequestRefresh(document_module);
    }
}

}  // namespace md
