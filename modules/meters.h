// The meters that feed panel displays: "LED Indicator" (ug_led), "Peak Meter" (ug_peak_meter)
// and "Volt Meter" (ug_volt_meter).
//
// Each measures its "Signal in" on the audio thread and, at the end of each period scheduled
// with RunAt, hands a display value to its document module (MeterLink) when it changed. The
// panel draws it when the refresh is served. Periods stop once the input has stopped
// streaming and the value has settled, so a meter on a steady input sleeps; a state change
// starts them again. Their "MIDI In" and "MIDI Out" plugs take no part in the measurement.
//
//   LED Indicator  100 once a sample of the window (sample_rate / 6) exceeded "Threshold",
//                  else 0.
//   Peak Meter     the largest (signed) sample of the window; Linear 100 x peak, Decibel
//                  22.5 x log10(2 x peak) + 90 (at least -100); rises at once, falls by at
//                  most 20 per window.
//   Volt Meter     per processed block of n samples v = (S + (1000 - n) v) / 1000, S the sum
//                  of the samples (DC) or of their squares (AC RMS); reported every
//                  sample_rate / "Update Rate" samples. The panel shows volts (the root in AC
//                  RMS mode).
//
// Threads: construction, ListInterface and Open at setup; the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class MdApplication;
class MeterDisplay;
class Refreshable;

// A unit's way to its panel display: the reading goes into the document module, and a refresh
// is asked for while a panel shows the module (a closed editor costs no requests).
class MeterLink {
public:
    // Setup: finds the document module's display and the application; without either the
    // readings go nowhere.
    void Open(ug_base& unit);
    // Audio thread: publishes the reading and asks for a refresh when watched.
    void Report(float reading);
    // Setup: a unit (re)opened starts from `reading`, whatever an earlier engine left.
    void Start(float reading) { Report(reading); }
    // Audio thread: asks for a refresh whoever watches (a reading was dropped).
    void RequestRefresh();
    bool watched() const;
    MeterDisplay* display() const { return display_; }
    // The refresh asked for has not been served yet.
    bool refresh_pending() const;

private:
    MeterDisplay* display_ = nullptr;
    Refreshable* document_ = nullptr;
    MdApplication* app_ = nullptr;
};

// "LED Indicator", and the window mechanism the peak meter shares.
class ug_led : public ug_base {
public:
    enum { pn_signal_in, pn_threshold, pn_appearance, pn_midi_in, pn_midi_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // The display value last reported.
    float reported() const { return reported_; }
    // Samples per window.
    int window() const { return window_; }

protected:
    // A window ended: reports what it saw and starts the next; true once nothing more can
    // change while the inputs stay as they are.
    virtual bool EndWindow();
    // The inputs changed state: picks the process function.
    virtual void Choose();
    // Whether any input streams now.
    virtual bool InputsStream() const;
    void Report(float value);

    float* input_ = nullptr;
    float reported_ = 0.0f;
    MeterLink link_;

private:
    void WindowTick();
    void ScheduleWindow();
    void ProcessStreaming(int offset, int count);
    void ProcessStatic(int offset, int count);

    float* threshold_ = nullptr;
    int16_t appearance_ = 0;
    int window_ = 7350;
    bool scheduled_ = false;
    bool streamed_ = false;  // an input streamed during the current window
    bool lit_ = false;
    bool static_lit_ = false;  // the comparison of static inputs
};

class ug_peak_meter : public ug_led {
public:
    enum { pn_signal_in, pn_response, pn_midi_in, pn_midi_out };
    enum Response : int16_t { kDecibel, kLinear };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    // The display value of a window's peak.
    static float DisplayOf(float peak, int response);
    // The bottom of the scale: where silence ends up.
    static float FloorOf(int response) { return response == kLinear ? 0.0f : -100.0f; }

protected:
    bool EndWindow() override;
    void Choose() override;
    bool InputsStream() const override;

private:
    void ProcessStreaming(int offset, int count);
    void ProcessStatic(int offset, int count);

    int16_t response_ = kDecibel;
    float peak_ = 0.0f;
    bool seen_ = false;  // peak_ holds a sample of this window
    float static_value_ = 0.0f;
    bool static_input_ = false;
    float displayed_ = -100.0f;
};

class ug_volt_meter : public ug_base {
public:
    enum { pn_signal_in, pn_mode, pn_update_rate, pn_midi_in, pn_midi_out };
    enum Mode : int16_t { kDc, kAcRms };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // The running mean (DC) or mean square (AC RMS), sample units.
    double value() const { return v_; }
    // Samples between reports.
    int period() const { return period_; }

private:
    template <bool kSquares>
    void ProcessStreaming(int offset, int count);
    template <bool kSquares>
    void ProcessStatic(int offset, int count);
    // Settled on a held input: sleeps.
    void Settled(int offset, int count);
    void Choose();
    void ReportTick();
    void Average(double sum, int n);

    float* input_ = nullptr;
    int16_t mode_ = kDc;
    int16_t update_rate_ = 0;
    MeterLink link_;
    double v_ = 0.0;
    double reported_ = 0.0;
    double last_tick_ = 0.0;  // v at the previous report time
    int period_ = 22050;
    bool scheduled_ = false;
    bool streamed_ = false;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kMeterDescriptions[] = {
    {"LED Indicator", ModuleCategory::kMeters, ModuleSide::kAudio,
     "A lamp on the panel that lights while \"Signal in\" goes above \"Threshold\": a gate, beat "
     "or clip light."},
    {"Peak Meter", ModuleCategory::kMeters, ModuleSide::kAudio,
     "A bar on the panel showing the peaks of a signal, on a decibel or a linear scale."},
    {"Volt Meter", ModuleCategory::kMeters, ModuleSide::kAudio,
     "Shows the voltage of its input on the panel, as an average (DC) or an RMS level (AC), a few "
     "times a second."},
};

}  // namespace md
