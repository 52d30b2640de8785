/*
 * Runs the segment engine that ug_adsr and ug_8_stage share. StartSegment picks a per-sample loop
 * for the current segment from what streams (level, rate, Overall Level) and from whether the
 * segment holds. Each moving loop returns how many samples it wrote before reaching its target and
 * calls EndSegment at that sample. The two module classes list their plugs and, in Open, fill the
 * rate and level plug tables and the sustain and end segments before calling the base Open.
 */
#include "modules/envelope.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace md {

namespace {

constexpr const char* kGateHint = "Triggers the Attack phase when greater then 0 V ";
constexpr const char* kOverallHint =
    "Controls the overall output level.  Handy for adding Velocity sensitivity";

InterfaceObject AudioIn(float** buffer, const char* name, const char* default_value,
                        const char* hint) {
    return InterfaceObject::Make(buffer, DR_IN, PT_AUDIO, name, default_value, "",
                                 plug_flag::kAudioDefault, hint);
}

InterfaceObject AudioOut(float** buffer, const char* name) {
    return InterfaceObject::Make(buffer, DR_OUT, PT_AUDIO, name, "0");
}

}  // namespace

// --- ug_envelope ---------------------------------------------------------------------------

ug_envelope::ug_envelope(int gate_plug, int overall_plug, int out_plug)
    : ug_envelope_base(gate_plug, overall_plug, out_plug) {}

void ug_envelope::StartSegment(int index) {
    ChooseModuleProcess();
    // current_ is clamped only for indexing. at_end compares the raw value, so any segment at or
    // past end_ heads for 0.
    const int s = std::clamp<int>(current_, 0, kMaxSegments - 1);
    const bool at_end = current_ >= end_;
    const int level_plug = at_end ? -1 : level_plug_[s];
    const bool target_streams = Streams(level_plug);
    if (at_end) {
        target_ = 0.0f;
    } else if (level_plug >= 0) {
        target_ = level_in_[s][index];
    } else {
        target_ = fixed_level_[s];
    }
    ForgetNonFinite();
    const bool overall_streams = OverallStreams();

    // A step_ of 0 marks a holding segment. A streaming level is followed sample by sample. At the
    // sustain segment with a streaming Overall Level, HoldStream runs. Otherwise the level jumps
    // to the target and the output goes static.
    if (step_ == 0.0f) {  // holding
        if (target_streams) {
            SetSegment(&ug_envelope::Follow);
            SendOutState(index, ST_RUN);
        } else if (overall_streams && current_ == sustain_) {
            SetSegment(&ug_envelope::HoldStream);
            SendOutState(index, ST_RUN);
        } else {
            level_ = target_;
            StartHold(index, ST_STATIC);
        }
        return;
    }

    if (forced_release_ && at_end) {
        // A killed voice fades out linearly over 15 samples rather than at the release rate:
        // the point of the kill is to free the voice now.
        StartLinear(index, std::fabs(level_) * kKillFade, overall_streams);
    } else if (target_streams) {
        // Toward a streaming target: speed_ is fixed from the rate at this sample, unless the rate
        // streams too, in which case Chase recomputes it every sample.
        speed_ = EnvelopeRateToStep(rate_[s][index], sample_rate());
        if (Streams(rate_plug_[s])) {
            SetSegment(&ug_envelope::Chase<true>);
        } else {
            SetSegment(&ug_envelope::Chase<false>);
        }
    } else if (Streams(rate_plug_[s])) {
        SetSegment(&ug_envelope::Curve);
    } else {
        StartLinear(index, EnvelopeRateToStep(rate_[s][index], sample_rate()), overall_streams);
    }
    SendOutState(index, ST_RUN);
}

void ug_envelope::OnInputChange(int plug_index, int index) {
    // Idle, holding past the end segment: there is nothing to restart.
    if (step_ == 0.0f && current_ >= end_) return;  // idle
    const int s = std::clamp<int>(current_, 0, kMaxSegments - 1);
    // Only the plugs the current segment reads restart it, from the sample where the change
    // happened. Other segments read their plugs when they start.
    if (plug_index == overall_plug() || plug_index == rate_plug_[s] ||
        plug_index == level_plug_[s]) {
        StartSegment(index);
    }
}

int ug_envelope::Curve(int offset, int count) {
    const float* rate = rate_[std::clamp<int>(current_, 0, kMaxSegments - 1)] + offset;
    const float* overall = overall_ + offset;
    float* out = out_ + offset;
    const float target = target_;
    const float sample_rate = this->sample_rate();
    float v = level_;
    for (int i = 0; i < count; ++i) {
        const float speed = EnvelopeRateToStep(rate[i], sample_rate);
        // The direction is chosen each sample by which side of the target v is on, and the segment
        // ends when a step reaches or crosses it. Example: v 0.5, target 1, speed 0.25 writes 0.75
        // at i = 0 and reaches 1.0 at i = 1, returning 1.
        const bool reached = v < target ? (v += speed) >= target : (v -= speed) <= target;
        if (reached) {
            level_ = target;  // this sample belongs to the next segment
            EndSegment(offset + i);
            // Returns the number of samples written; sample i is left unwritten.
            return i;
        }
        out[i] = v * overall[i];
    }
    level_ = v;
    return count;
}

template <bool kRateStreams>
int ug_envelope::Chase(int offset, int count) {
    const int s = std::clamp<int>(current_, 0, kMaxSegments - 1);
    const float* rate = rate_[s] + offset;
    const float* target = level_in_[s] + offset;
    const float* overall = overall_ + offset;
    float* out = out_ + offset;
    const float sample_rate = this->sample_rate();
    float v = level_;
    for (int i = 0; i < count; ++i) {
        float speed;
        // With a static rate, the step StartSegment computed is reused instead of converting the
        // rate every sample.
        if constexpr (kRateStreams) {
            speed = EnvelopeRateToStep(rate[i], sample_rate);
        } else {
            speed = speed_;
        }
        const float t = target[i];
        // The same crossing test as Curve, but against the Level input's sample, which may move
        // while the segment runs.
        const bool reached = v < t ? (v += speed) >= t : (v -= speed) <= t;
        if (reached) {
            level_ = t;
            EndSegment(offset + i);
            return i;
        }
        out[i] = v * overall[i];
    }
    level_ = v;
    return count;
}

int ug_envelope::Follow(int offset, int count) {
    const float* target = level_in_[std::clamp<int>(current_, 0, kMaxSegments - 1)] + offset;
    const float* overall = overall_ + offset;
    float* out = out_ + offset;
    // The output tracks the level input exactly, scaled by Overall Level. level_ keeps the
    // unscaled last sample, so the next segment starts from it.
    for (int i = 0; i < count; ++i) out[i] = target[i] * overall[i];
    level_ = target[count - 1];
    return count;
}

// --- ug_adsr -------------------------------------------------------------------------------

ug_adsr::ug_adsr() : ug_envelope(pn_gate, pn_overall_level, pn_signal_out) {}

std::unique_ptr<ug_base> ug_adsr::CreateInstance() const {
    return std::make_unique<ug_adsr>();
}

// Attack, Decay and Release feed rate slots 0..2, and Sustain feeds the level of slot 1. The
// attack and release levels are fixed in Open.
void ug_adsr::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(AudioIn(&gate_,        "Gate",          "1",  kGateHint));
    list.push_back(AudioIn(&rate_[0],     "Attack",        "0",  "Controls the rate of the attack, 0 V is quickest, 10 V slowest"));
    list.push_back(AudioIn(&rate_[1],     "Decay",         "5",  "The Decay rate"));
    list.push_back(AudioIn(&level_in_[1], "Sustain",       "7",  "The 'hold' level, while the gate is high (key is down)"));
    list.push_back(AudioIn(&rate_[2],     "Release",       "4",  "The Release rate"));
    list.push_back(AudioIn(&overall_,     "Overall Level", "10", kOverallHint));
    list.push_back(AudioOut(&out_,        "Signal Out"));
    // clang-format on
}

void ug_adsr::Open() {
    // Attack rises to full level, decay falls to Sustain and holds there, release falls to 0.
    rate_plug_[0] = pn_attack;
    rate_plug_[1] = pn_decay;
    level_plug_[1] = pn_sustain;
    rate_plug_[2] = pn_release;
    fixed_level_[0] = 1.0f;
    fixed_level_[2] = 0.0f;
    sustain_ = 1;
    end_ = 2;
    segment_count_ = 3;
    ug_envelope::Open();
}

// --- ug_8_stage ----------------------------------------------------------------------------

ug_8_stage::ug_8_stage() : ug_envelope(pn_gate, pn_overall_level, pn_signal_out) {}

std::unique_ptr<ug_base> ug_8_stage::CreateInstance() const {
    return std::make_unique<ug_8_stage>();
}

void ug_8_stage::ListInterface(InterfaceList& list) {
    static constexpr const char* kRateDefaults[kMaxSegments] = {"2", "5", "6", "3",
                                                                "6", "6", "6", "6"};
    static constexpr const char* kLevelDefaults[kMaxSegments] = {"10", "6", "8", "2",
                                                                 "0",  "0", "0", "0"};
    list.push_back(AudioIn(&gate_, "Gate", "1", kGateHint));
    for (int i = 0; i < kMaxSegments; ++i) {
        const std::string n = std::to_string(i);
        // Rate and Level are pushed as pairs, so Open finds segment i's plugs at pn_rate_0 + 2i
        // and pn_level_0 + 2i.
        list.push_back(AudioIn(&rate_[i], ("Rate " + n).c_str(), kRateDefaults[i],
                               "Segment rate ( 0 - fastest, 10 - slowest )"));
        list.push_back(AudioIn(&level_in_[i], ("Level " + n).c_str(), kLevelDefaults[i],
                               "End level    (0 - 10V)"));
    }
    // clang-format off
    list.push_back(AudioIn(&overall_, "Overall Level", "10", kOverallHint));
    list.push_back(AudioOut(&out_,    "Signal Out"));
    list.push_back(InterfaceObject::Make(&sus_seg_, DR_IN, PT_ENUM, "Sus Seg", "2", "None=10,0=0,1,2,3,4,5,6,7", 0, "Which segment to 'hold' at until key is released"));
    list.push_back(InterfaceObject::Make(&end_seg_, DR_IN, PT_ENUM, "End Seg", "4", "range 0,7",                 0, "Which segment to stop at, subsequent segments are ignored."));
    // clang-format on
}

void ug_8_stage::Open() {
    for (int i = 0; i < kMaxSegments; ++i) {
        // Matches the interleaved listing: for example, segment 3's rate is pn_rate_0 + 6.
        rate_plug_[i] = static_cast<int16_t>(pn_rate_0 + 2 * i);
        level_plug_[i] = static_cast<int16_t>(pn_level_0 + 2 * i);
    }
    segment_count_ = kMaxSegments;
    // The segment choices are read before the base Open, as ug_adsr fills its fixed tables first.
    ReadSegmentChoices();
    ug_envelope::Open();
}

void ug_8_stage::OnInputChange(int plug_index, int index) {
    // Changing Sus Seg or End Seg only updates sustain_ and end_; the running segment is not
    // restarted.
    if (plug_index == pn_sus_seg || plug_index == pn_end_seg) {
        ReadSegmentChoices();
        return;
    }
    ug_envelope::OnInputChange(plug_index, index);
}

void ug_8_stage::ReadSegmentChoices() {
    // The values index the segment arrays: keep them inside whatever a patch holds.
    end_ = std::clamp<int16_t>(end_seg_, 0, kMaxSegments - 1);
    sustain_ = std::clamp<int16_t>(sus_seg_, 0, 10);  // 8 and above: no hold
}

}  // namespace md
