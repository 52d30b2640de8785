/*
 * Converts MIDI into ramped control voltages. OnMidiData keeps one 14-bit value for each of the
 * four chosen controllers and turns it, or channel pressure or pitch bend, into a target for that
 * output's RampedOutput. MoveTo sets the target and wakes Process. Process advances all six ramps
 * each block and puts the unit back to sleep once none of them is busy.
 */
#include "modules/midi_controllers.h"

#include <cmath>

#include "document/midi_lists.h"

namespace md {

namespace {

constexpr const char* kTypeHint =
    "Choose which MIDI controller you want converted to a Voltage output";
// Pressure 127 gives 1.0.
constexpr float kPressureScale = 0.007874016f;  // 1 / 127
// The bend is centred at 8192, so the range is -1.0 to 8191/8192.
constexpr float kBendScale = 1.0f / 8192.0f;
// Sets the ramp length: at 44100 Hz, 44100 / 60 = 735 samples.
constexpr int kRampsPerSecond = 60;

}  // namespace

// All six outputs glide linearly and start at 0.
ug_midi_controllers::ug_midi_controllers()
    : ramps_{RampedOutput(RampedOutput::kLinear, 0), RampedOutput(RampedOutput::kLinear, 0),
             RampedOutput(RampedOutput::kLinear, 0), RampedOutput(RampedOutput::kLinear, 0),
             RampedOutput(RampedOutput::kLinear, 0), RampedOutput(RampedOutput::kLinear, 0)} {}

std::unique_ptr<ug_base> ug_midi_controllers::CreateInstance() const {
    return std::make_unique<ug_midi_controllers>();
}

void ug_midi_controllers::ListInterface(InterfaceList& list) {
    using plug_flag::kAudioDefault;
    // Every "Type" plug takes its choices from the shared controller list.
    const std::string controllers(kMidiControllerList);
    // These defaults match the initial values of types_.
    static constexpr const char* kTypeDefaults[kTypes] = {"1", "2", "3", "4"};
    // The plug order must follow the enum: here "MIDI In" comes before "Channel".
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "MIDI In", "0"));
    list.push_back(ChannelPlug("MIDI Channel"));
    for (size_t t = 0; t < kTypes; ++t) {
        list.push_back(InterfaceObject::Make(&types_[t], DR_IN, PT_ENUM, "Type", kTypeDefaults[t],
                                             controllers, kAudioDefault, kTypeHint));
    }
    list.push_back(InterfaceObject::Make(&outs_[0], DR_OUT, PT_AUDIO, "Aftertouch"));
    list.push_back(InterfaceObject::Make(&outs_[1], DR_OUT, PT_AUDIO, "Bender"));
    for (size_t t = 0; t < kTypes; ++t) {
        list.push_back(InterfaceObject::Make(&outs_[2 + t], DR_OUT, PT_AUDIO, "Controller"));
    }
}

void ug_midi_controllers::Open() {
    ug_midi_device::Open();
    // This overwrites the 735 default with the real rate's value.
    ramp_length_ = static_cast<int>(sample_rate()) / kRampsPerSecond;
    values_.fill(0);
    // Ramp i is bound to plug pn_aftertouch + i, so the order of ramps_ must match the plug order.
    for (size_t i = 0; i < ramps_.size(); ++i) {
        UPlug* out = plug(pn_aftertouch + static_cast<int>(i));
        ramps_[i].Bind(out);
        out->TransmitState(position, ST_STATIC);
    }
    // This replaces the sleep that the base Open set, so the ramps run at least once.
    SetProcess(&ug_midi_controllers::Process);
}

void ug_midi_controllers::MoveTo(uint32_t time, RampedOutput& out, float value) {
    out.SetTarget(time, value, ramp_length_);
    // Each new target wakes the unit, which may be sleeping.
    SetProcess(&ug_midi_controllers::Process);
}

void ug_midi_controllers::OnMidiData(uint32_t time, uint32_t message) {
    const uint32_t d1 = (message >> 8) & 0x7F;
    const uint32_t d2 = (message >> 16) & 0x7F;
    switch (message & 0xF0) {
        case 0xB0: {
            const int c = static_cast<int>(d1);
            for (size_t t = 0; t < kTypes; ++t) {
                const int type = types_[t];
                // "<none>" (-1) follows nothing: without the test controller 31 would reach
                // it as the LSB of controller -1.
                if (type < 0) continue;
                uint16_t& v = values_[t];
                // An MSB keeps the LSB bits. Example: CC1 = 64 with CC33 = 10 gives 64 * 128 + 10
                // = 8202, which is about 0.505.
                if (c == type) {
                    v = static_cast<uint16_t>((v & 0x7F) | d2 << 7);
                } else if (c == type + 32 && c < 64) {
                    v = static_cast<uint16_t>((v & ~0x7Fu) | d2);
                } else {
                    continue;
                }
                // Values above 16256 are not clamped: MSB 127 with LSB 127 gives about 1.008.
                MoveTo(time, ramps_[2 + t], static_cast<float>(v) * kControllerScale);
            }
            break;
        }
        case 0xD0:
            MoveTo(time, ramps_[0], static_cast<float>(d1) * kPressureScale);
            break;
        case 0xE0:
            // The first data byte is the LSB. Bytes 0/0 give -1.0, 0/64 gives 0, and 127/127 gives
            // 8191/8192.
            MoveTo(time, ramps_[1], static_cast<float>(static_cast<int>(d1 + 128 * d2) - 8192) *
                                        kBendScale);
            break;
        default:
            break;
    }
}

void ug_midi_controllers::Process(int offset, int count) {
    bool busy = false;
    // The compound `|=` evaluates every ramp's Process, so all outputs advance in each block.
    for (RampedOutput& r : ramps_) busy |= r.Process(position, offset, count);
    if (!busy) SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
