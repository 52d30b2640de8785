/*
 * The Monitor probe's audio path and its reports. Choose picks one of two pass-through routines
 * from the input's stream state: PassStreaming copies samples and counts denormals, while PassHeld
 * also watches for values that change while the input claims to be held. OnPlugStateChange picks
 * the routine again and records the new state. RefreshCheck and PrintTick are timed calls
 * scheduled with RunAt on a grid counted from Open; each is guarded by a flag so at most one of
 * each is pending, and each stops rescheduling itself once it has nothing to show. Text leaves
 * through tty_, and the input state reaches the display through ShowState.
 */
#include "modules/monitor.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string_view>

#include "document/control.h"
#include "document/module.h"

namespace md {

namespace {

// Longer controller names are cut to this many characters in a "Control" line.
constexpr int kShownNameLength = 20;  // characters of a controller name in a line
// The order matches DispMode: index 2, the default, is "In Voltage", and only indexes 2 and 3 make
// PrintTick write.
constexpr const char* kDispModes = "Func List, Func Changes, In Voltage, Denormal Count";

// A denormal has every exponent bit 0 and a nonzero mantissa: bits 0x00000001 count, while +0
// (0x00000000) and -0 (0x80000000) do not.
bool IsDenormal(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    return (bits & 0x7F800000u) == 0 && (bits & 0x7FFFFFFFu) != 0;
}

// Held values compare by their bits: a held NaN is no change.
bool SameValue(float a, float b) {
    // Comparing bits also tells +0 from -0, so a switch between them counts as a change.
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Any state other than stop and static is printed as ST_RUN.
const char* StateName(StreamState state) {
    switch (state) {
        case ST_STOP:
            return "ST_STOP";
        case ST_STATIC:
            return "ST_STATIC";
        default:
            return "ST_RUN";
    }
}

// The length snprintf reports, limited to what fitted.
size_t Fitted(int n, size_t room) {
    // snprintf returns the length it wanted: with n = 120 and room 96, 95 characters were written
    // before the terminator. A negative error result gives 0.
    if (n < 0 || room == 0) return 0;
    return std::min(static_cast<size_t>(n), room - 1);
}

}  // namespace

std::unique_ptr<ug_base> ug_monitor::CreateInstance() const {
    return std::make_unique<ug_monitor>();
}

void ug_monitor::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(MidiInPlug("MIDI Input Plug"));
    list.push_back(ChannelPlug("MIDI Channel"));
    list.push_back(InterfaceObject::Make(&input_,  DR_IN,  PT_AUDIO, "Signal in", "0", "", kNoAudioDefault, "Signal to Monitor, passed direct through to Output"));
    list.push_back(InterfaceObject::Make(&output_, DR_OUT, PT_AUDIO, "Signal Out"));
    list.push_back(InterfaceObject::Make(nullptr,  DR_PARAMETER, PT_DOUBLE, "Print Time", "0", "", 0, "Time in seconds between debug window printouts. (0 for none", &print_time_));
    list.push_back(InterfaceObject::Make(nullptr,  DR_PARAMETER, PT_BOOL, "Print Input Stat Changes", "1", "", 0, "Print changes in input status to debug window", &print_stat_changes_));
    list.push_back(InterfaceObject::Make(nullptr,  DR_PARAMETER, PT_BOOL, "Print 'tick' processing", "0", "", 0, "Prints debug info for every processed sample (passthru routine)", &print_tick_));
    list.push_back(InterfaceObject::Make(&disp_mode_, DR_IN, PT_ENUM, "Disp Mode", "2", kDispModes));
    list.push_back(InterfaceObject::Make(nullptr,  DR_PARAMETER, PT_BOOL, "Use Trace Window", "0", "", 0, "Prints debug info to C++ trace window", &use_trace_window_));
    list.push_back(InterfaceObject::Make(nullptr,  DR_PARAMETER, PT_BOOL, "Engine Overload test", "0", "", 0, "Overloads audio engine briefly when pressed", &overload_test_));
    // clang-format on
}

void ug_monitor::Open() {
    ug_midi_device::Open();
    link_.Open(*this);
    // A document module that is not a Ctl_tty leaves display_ null, and ShowState then only asks
    // for a refresh.
    display_ = dynamic_cast<Ctl_tty*>(document_module);
    tty_.Open(*this);

    // At least 1, so the divisions in NextTime and FormatTimeStamp never divide by 0. At 44100 Hz
    // the refresh check runs every 4410 samples, a tenth of a second.
    rate_ = std::max(1, static_cast<int>(sample_rate()));
    refresh_interval_ = std::max(1, rate_ / 10);
    const double seconds = print_time_ != nullptr ? *print_time_ : 0.0;
    const double interval = seconds * static_cast<double>(sample_rate());
    // No print routine for 0, a negative or a non-number time, nor for one beyond the clock.
    print_interval_ = interval >= 1.0 && interval < 2e9 ? static_cast<int>(interval) : 0;
    // The schedule grid for both timed calls is counted from this position.
    open_time_ = position;
    state_ = kJustChanged;
    shown_state_ = -1;
    denormals_ = printed_denormals_ = 0;
    last_value_ = printed_value_ = 0.0f;
    refresh_scheduled_ = print_scheduled_ = false;

    // The routine is set before the first tick, because PrintTick reads the process function to
    // decide whether to keep ticking.
    Choose();
    ScheduleRefreshCheck();
    SchedulePrint();
    tty_.Show("Open\n");
}

void ug_monitor::Choose() {
    if (plug(pn_signal_in)->state == ST_RUN) {
        SetProcess(&ug_monitor::PassStreaming);
    } else {
        // The held path starts its static count afresh; PassHeld feeds that count through
        // CountStaticSamples.
        ResetStaticCount();
        SetProcess(&ug_monitor::PassHeld);
    }
}

void ug_monitor::PassStreaming(int offset, int count) {
    const float* in = input_ + offset;
    float* out = output_ + offset;
    int denormals = 0;
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        out[i] = x;
        denormals += IsDenormal(x) ? 1 : 0;
    }
    denormals_ += denormals;
    // With count 0 the last value stays as it was; PrintTick and the held path compare against it.
    if (count > 0) last_value_ = in[count - 1];
}

void ug_monitor::PassHeld(int offset, int count) {
    const float* in = input_ + offset;
    float* out = output_ + offset;
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        out[i] = x;
        if (IsDenormal(x)) ++denormals_;
        // SameValue compares bits, so a held NaN does not print a line on every sample.
        if (!SameValue(x, last_value_)) {
            // A held input may take one new value after its state change; any further change
            // is a module that changes its output without saying so.
            if (state_ == kJustChanged) {
                state_ = kChanging;
            } else {
                char text[kLineLength];
                // Values are printed times 10, as volts: 0.25 followed by 0.3 prints "2.50 V ->
                // 3.00 V".
                std::snprintf(text, sizeof text, "Inp Status ERR. Input %.2f V ->  %.2f V\n",
                              static_cast<double>(last_value_) * 10.0,
                              static_cast<double>(x) * 10.0);
                // The stamp is the time of the very sample that changed, not the start of the
                // slice.
                PrintStamped(TimeAtOffset(offset + i), text);
            }
        }
        last_value_ = x;
    }
    CountStaticSamples(count);
}

void ug_monitor::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) {
    Choose();
    // A change on any other plug, such as "Disp Mode", only restarts printing, which may now have
    // something to print.
    if (connection == nullptr || connection->to != plug(pn_signal_in)) {
        SchedulePrint();  // "Disp Mode" may have changed
        return;
    }
    state_ = state == ST_RUN ? kStreaming : kJustChanged;
    // The held comparison starts from the input's present value, so the first sample after the
    // change is not taken as a jump.
    last_value_ = input_[BufferOffset()];
    if (print_stat_changes_ != 0) {
        char text[kLineLength];
        std::snprintf(text, sizeof text, "Inp Status %s.   %.3g V\n", StateName(state),
                      static_cast<double>(last_value_) * 10.0);
        PrintStamped(time, text);
        ShowState();
    }
    // The output is a copy of the input, so it carries the input's state downstream.
    plug(pn_signal_out)->TransmitState(time, state);
    ScheduleRefreshCheck();
    SchedulePrint();
}

uint32_t ug_monitor::NextTime(int interval) const {
    const auto step = static_cast<uint32_t>(interval);
    // Rounds down to the last grid point and steps one ahead, so the result always lies after now.
    // With open 1000, position 5500 and step 4410: 1000 + (4500 / 4410 + 1) × 4410 = 9820;
    // position 5410, exactly on the grid, also gives 9820. Unsigned subtraction keeps the
    // difference right when position wraps.
    return open_time_ + ((position - open_time_) / step + 1) * step;
}

void ug_monitor::ScheduleRefreshCheck() {
    // The flag keeps at most one check pending, however often the state changes.
    if (refresh_scheduled_) return;
    RunAt(NextTime(refresh_interval_), &ug_monitor::RefreshCheck);
    refresh_scheduled_ = true;
}

void ug_monitor::SchedulePrint() {
    if (print_scheduled_ || print_interval_ == 0) return;
    // Func List and Func Changes have nothing printed by this unit.
    if (disp_mode_ != kInVoltage && disp_mode_ != kDenormalCount) return;  // nothing to print
    RunAt(NextTime(print_interval_), &ug_monitor::PrintTick);
    print_scheduled_ = true;
}

void ug_monitor::RefreshCheck() {
    // Cleared first so the reschedule below can go ahead.
    refresh_scheduled_ = false;
    if (state_ != shown_state_) ShowState();
    // Just Changed is shown for one check only: this check shows it, the next one shows Changing,
    // and the one after finds nothing new and stops.
    if (state_ == kJustChanged) state_ = kChanging;
    // Checks with nothing to show do nothing: the next state change starts them again.
    if (state_ != shown_state_) ScheduleRefreshCheck();
}

void ug_monitor::PrintTick() {
    print_scheduled_ = false;
    char text[kLineLength];
    bool printed = false;
    // At most one mode prints per tick, and only when its value differs from the one it printed
    // last.
    if (disp_mode_ == kInVoltage && !SameValue(last_value_, printed_value_)) {
        printed_value_ = last_value_;
        std::snprintf(text, sizeof text, "%f Volts\n", static_cast<double>(last_value_) * 10.0);
        tty_.Show(text);
        printed = true;
    } else if (disp_mode_ == kDenormalCount && denormals_ != printed_denormals_) {
        printed_denormals_ = denormals_;
        std::snprintf(text, sizeof text, "%d Denormals\n", denormals_);
        tty_.Show(text);
        printed = true;
    }
    // Ticks go on while anything can still change; once the input is held and the unit has
    // gone quiet, the next state change starts them again.
    const bool quiet = plug(pn_signal_in)->state != ST_RUN &&
                       GetProcess() == static_cast<ProcessFn>(&ug_base::SleepProcess);
    // A tick that printed schedules one more, so the last change is followed by a tick that
    // confirms the unit has gone quiet.
    if (printed || !quiet) SchedulePrint();
}

// MIDI lines carry no time stamp.
void ug_monitor::OnMidiData(uint32_t, uint32_t message) {
    char line[kLineLength];
    FormatMidiLine(names_, message, line);
    tty_.Show(line);
}

size_t ug_monitor::FormatTimeStamp(uint32_t position, int rate, std::span<char> out) {
    if (out.empty()) return 0;
    const auto r = static_cast<uint32_t>(std::max(rate, 1));
    const uint32_t within = position % r;
    // Position 66150 at 44100 Hz gives "  1.500 sec (22050 samps) ".
    const int n = std::snprintf(out.data(), out.size(), "%3u.%03u sec (%05u samps) ",
                                position / r, within * 1000u / r, within);
    return Fitted(n, out.size());
}

size_t ug_monitor::FormatMidiLine(const ControllerNames& names, uint32_t message,
                                  std::span<char> out) {
    if (out.empty()) return 0;
    const unsigned status = message & 0xFF;
    const unsigned kind = status & 0xF0;
    const unsigned d1 = (message >> 8) & 0xFF;
    const unsigned d2 = (message >> 16) & 0xFF;
    char* p = out.data();
    const size_t room = out.size();
    int n = 0;
    if (status == 0) {
        n = std::snprintf(p, room, "Zeros bytes!\n");
    } else if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
        n = std::snprintf(p, room, "Note Off (%3u,%3u)\n", d1, d2);
    } else if (kind == 0x90) {
        n = std::snprintf(p, room, "Note On  (%3u,%3u)\n", d1, d2);
    } else if (kind == 0xA0) {
        n = std::snprintf(p, room, "Patern (%u)\n", d1);
    } else if (kind == 0xB0) {
        // A data byte above 127 names no controller: its number stands in.
        char number[8];
        std::snprintf(number, sizeof number, "%3u", d1);
        const char* name = d1 < 128 ? names[static_cast<int>(d1)] : number;
        // %.*s prints at most kShownNameLength characters of the name.
        n = std::snprintf(p, room, "Control (%.*s 0x%02x )\n", kShownNameLength, name, d2);
    } else if (kind == 0xC0) {
        n = std::snprintf(p, room, "Prg change (%3u)\n", d1);
    } else if (kind == 0xD0) {
        n = std::snprintf(p, room, "Channel Pressure (%3u)\n", d1);
    } else if (kind == 0xE0) {
        n = std::snprintf(p, room, "Bender (%3u)\n", d1);
    } else {
        // System messages and statuses below 0x80 land here; only the high nibble of the status
        // byte is printed.
        n = std::snprintf(p, room, "Byte = %02x %02x %02x\n", kind, d1, d2);
    }
    return Fitted(n, room);
}

void ug_monitor::PrintStamped(uint32_t time, const char* text) {
    // Twice a line's length leaves room for the stamp in front of a full kLineLength text.
    char line[2 * kLineLength];
    const size_t stamp = FormatTimeStamp(time, rate_, line);
    // The text is written just after the stamp; whatever does not fit is cut.
    std::snprintf(line + stamp, sizeof line - stamp, "%s", text);
    tty_.Show(line);
}

void ug_monitor::ShowState() {
    shown_state_ = state_;
    // A relaxed store is enough here because the display only needs the latest value, with no
    // ordering against other data.
    if (display_ != nullptr) display_->monitored_state.store(state_, std::memory_order_relaxed);
    link_.RequestRefresh();
}


}  // namespace md
