// "Monitor" (ug_monitor): a diagnostic probe. "Signal in" passes straight through to "Signal
// Out"; on the way the unit counts denormal samples, notes changes of the input's stream state
// and values that change while the input claims to be held, and writes lines about them (and
// about the MIDI reaching "MIDI In") to its document module's text display (Ctl_tty, the same
// display "MIDI Monitor" uses). "Print Time" above 0 adds a periodic line chosen by "Disp
// Mode": the input voltage when it changed, or the denormal count when it changed.
//
// Lines travel on the application's DSP-to-GUI queue, as "MIDI Monitor"'s do; a line that
// does not fit is dropped. The input state the display shows is refreshed through the
// refresh-request list.
//
// "Print 'tick' processing", "Use Trace Window" and "Engine Overload test" do nothing here:
// the last would stall the host's audio thread on purpose, which a plug-in must never do.
//
// Threads: construction, ListInterface and Open at setup; the rest on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "document/module_info.h"
#include "modules/meters.h"
#include "modules/midi_device.h"
#include "modules/midi_monitor.h"
#include "modules/tty_output.h"

namespace md {

class Ctl_tty;

class ug_monitor : public ug_midi_device {
public:
    enum {
        pn_midi_in_plug,
        pn_channel_plug,
        pn_signal_in,
        pn_signal_out,
        pn_print_time,
        pn_print_stat_changes,
        pn_print_tick,
        pn_disp_mode,
        pn_use_trace_window,
        pn_overload_test
    };
    enum DispMode : int16_t { kFuncList, kFuncChanges, kInVoltage, kDenormalCount };
    // The input state as the unit keeps it.
    enum InputState : int { kChanging = 0, kJustChanged = 1, kStreaming = 2 };
    static constexpr size_t kLineLength = 96;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Writes "Open", starts the refresh check and, with a "Print Time", the print routine.
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // The line for one MIDI message, "\n" included, into `out` (cut to fit); its length.
    static size_t FormatMidiLine(const ControllerNames& names, uint32_t message,
                                 std::span<char> out);
    // "%3d.%03d sec (%05d samps) " for a position at an integer sample rate.
    static size_t FormatTimeStamp(uint32_t position, int rate, std::span<char> out);

    int denormal_count() const { return denormals_; }
    int input_state() const { return state_; }

protected:
    void OnMidiData(uint32_t time, uint32_t message) override;

private:
    void Choose();
    void PassStreaming(int offset, int count);
    void PassHeld(int offset, int count);
    void RefreshCheck();
    void PrintTick();
    // The next multiple of `interval` samples after Open that lies after now.
    uint32_t NextTime(int interval) const;
    void ScheduleRefreshCheck();
    void SchedulePrint();
    // A line with the time stamp of `time` (the module's position then) in front.
    void PrintStamped(uint32_t time, const char* text);
    void ShowState();

    float* input_ = nullptr;
    float* output_ = nullptr;
    double* print_time_ = nullptr;  // bound at Open to the setting
    uint8_t print_stat_changes_ = 1;
    uint8_t print_tick_ = 0;
    int16_t disp_mode_ = kInVoltage;
    uint8_t use_trace_window_ = 0;
    uint8_t overload_test_ = 0;

    ControllerNames names_;
    MeterLink link_;
    Ctl_tty* display_ = nullptr;
    TtyOutput tty_;

    uint32_t open_time_ = 0;
    int rate_ = 44100;
    int refresh_interval_ = 4410;
    int print_interval_ = 0;
    bool refresh_scheduled_ = false;
    bool print_scheduled_ = false;

    float last_value_ = 0.0f;
    int state_ = kJustChanged;
    int shown_state_ = -1;
    int denormals_ = 0;
    int printed_denormals_ = 0;
    float printed_value_ = 0.0f;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kMonitorDescriptions[] = {
    {"Monitor", ModuleCategory::kMeters, ModuleSide::kAudio,
     "A probe for finding faults: the signal passes straight through, and the panel lists what "
     "happens to it (its voltage, when it starts or stops changing, denormal samples) and the MIDI "
     "reaching it."},
};

}  // namespace md
