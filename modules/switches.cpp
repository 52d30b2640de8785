/*
 * Implements the two routing switches. Open collects the audio plugs that have sample blocks, from
 * the first spare position on, and clamps Choice to that list. Choose then picks a streaming or
 * counting process function and forwards the chosen plug's state. In the 1->Many switch,
 * zero_left_ and left_behind_ track outputs that were deselected. Process writes zeros into each
 * of them for block() samples, and the unit sleeps only once both the static count and every
 * zeroing have run out.
 */
#include "modules/switches.h"

#include <algorithm>

namespace md {

namespace {

using namespace plug_flag;

constexpr const char* kChoiceHint =
    "Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";
// The input flag set also carries kNoAudioDefault.
constexpr int32_t kSpareOutputFlags = kRenamable | kSpare | kSparePlugin;  // 0x4c
constexpr int32_t kSpareInputFlags = kSpareOutputFlags | kNoAudioDefault;  // 0x24c

// With count 3, choice 5 gives 2 and choice -1 gives 0. With count 0 it gives 0, so callers still
// check for an empty list before indexing.
int Clamp(int16_t choice, size_t count) {
    if (count == 0) return 0;
    return std::clamp<int>(choice, 0, static_cast<int>(count) - 1);
}

float* Samples(const UPlug* p) {
    // A null plug, or one without a block, yields nullptr.
    return p && p->Block() ? p->Block()->data() : nullptr;
}

}  // namespace

// ---- Switch (1->Many) -------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_switch::CreateInstance() const {
    return std::make_unique<ug_switch>();
}

void ug_switch::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&choice_, DR_IN,  PT_ENUM,  "Choice",       "0", "{AUTO}", 0, kChoiceHint));
    list.push_back(InterfaceObject::Make(&input_,  DR_IN,  PT_AUDIO, "Input",        "0", "",       kNoAudioDefault));
    list.push_back(InterfaceObject::Make(nullptr,  DR_OUT, PT_AUDIO, "Spare Output", "",  "",       kSpareOutputFlags));
    // clang-format on
}

void ug_switch::Open() {
    ug_base::Open();
    outputs_.clear();
    for (int k = pn_first_output; k < plug_count(); ++k) {
        // Plugs without a block are skipped, so an index into outputs_ need not equal a plug
        // number.
        if (plug(k)->IsOutput() && plug(k)->IsAudio() && plug(k)->Block()) outputs_.push_back(plug(k));
    }
    chosen_ = Clamp(choice_, outputs_.size());
    // Both tracking vectors are rebuilt to one entry per collected output, all cleared.
    zero_left_.assign(outputs_.size(), 0);
    left_behind_.assign(outputs_.size(), 0);
    Choose(position);
}

void ug_switch::Resume() {
    ug_base::Resume();
    for (size_t k = 0; k < outputs_.size(); ++k) {
        // Any output left behind at some point, other than the chosen one, gets another block()
        // samples of zeros after a Resume; the chosen one is never zeroed.
        const bool zero = left_behind_[k] != 0 && static_cast<int>(k) != chosen_;
        zero_left_[k] = zero ? block() : 0;
    }
}

void ug_switch::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    if (connection && connection->to == plug(pn_choice)) {
        const int next = Clamp(choice_, outputs_.size());
        // With chosen_ 0 and Choice moved to 2, output 0 is given block() zeros and a static
        // state, and output 2 becomes the copy target.
        if (next != chosen_ && !outputs_.empty()) {
            const auto left = static_cast<size_t>(chosen_);
            zero_left_[left] = block();
            left_behind_[left] = 1;
            outputs_[left]->TransmitState(time, ST_STATIC);
            chosen_ = next;
            // Chosen again before its zeros ran out: it copies the input from now on.
            zero_left_[static_cast<size_t>(chosen_)] = 0;
        }
    }
    // Choose runs on every state change, including one on "Input" or with a null connection, so
    // the chosen output always follows the input's state.
    Choose(time);
}

void ug_switch::Choose(uint32_t time) {
    // Each choice restarts the static countdown that Process<true> runs down.
    ResetStaticCount();
    if (outputs_.empty()) {
        SetProcess(&ug_base::SleepProcess);
        return;
    }
    // Process<false> never sleeps; Process<true> may sleep once the static count and all zeroing
    // are done.
    const bool streams = plug(pn_input)->state == ST_RUN;
    if (streams) {
        SetProcess(&ug_switch::Process<false>);
    } else {
        SetProcess(&ug_switch::Process<true>);
    }
    outputs_[static_cast<size_t>(chosen_)]->TransmitState(time, streams ? ST_RUN : ST_STATIC);
}

template <bool kStatic>
void ug_switch::Process(int offset, int count) {
    // Only the chosen output receives the input; outputs with no zeros left are not written at
    // all.
    std::copy_n(input_ + offset, count, Samples(outputs_[static_cast<size_t>(chosen_)]) + offset);
    bool zeroing = false;
    for (size_t k = 0; k < outputs_.size(); ++k) {
        int& left = zero_left_[k];
        if (left <= 0) continue;
        const int n = std::min(count, left);
        std::fill_n(Samples(outputs_[k]) + offset, n, 0.0f);
        left -= n;
        // With 100 zeros left and count 64, 36 remain and zeroing stays true; with 40 left, all
        // are written and that output stops counting.
        zeroing |= left > 0;
    }
    if constexpr (kStatic) {
        static_count -= count;
        // Sleeping is held off while any output still has zeros to write, even after the static
        // count reaches zero.
        if (static_count <= 0 && !zeroing) SetProcess(&ug_base::SleepProcess);
    }
}

// ---- Switch (Many->1) -------------------------------------------------------------------------

std::unique_ptr<ug_base> ug_switch2::CreateInstance() const {
    return std::make_unique<ug_switch2>();
}

void ug_switch2::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&choice_, DR_IN,  PT_ENUM,  "Choice",      "0", "{AUTO}", 0, kChoiceHint));
    list.push_back(InterfaceObject::Make(&output_, DR_OUT, PT_AUDIO, "Output"));
    list.push_back(InterfaceObject::Make(nullptr,  DR_IN,  PT_AUDIO, "Spare Input", "",  "",       kSpareInputFlags));
    // clang-format on
}

void ug_switch2::Open() {
    ug_base::Open();
    inputs_.clear();
    for (int k = pn_first_input; k < plug_count(); ++k) {
        if (plug(k)->IsInput() && plug(k)->IsAudio() && plug(k)->Block()) inputs_.push_back(plug(k));
    }
    Choose(position);
}

void ug_switch2::OnPlugStateChange(uint32_t time, UConnection* connection, StreamState) {
    if (!connection) return;
    // The emptiness check keeps chosen_ from indexing an empty list.
    const bool chosen_input = !inputs_.empty() && connection->to == inputs_[static_cast<size_t>(chosen_)];
    if (connection->to == plug(pn_choice) || chosen_input) Choose(time);
}

void ug_switch2::Choose(uint32_t time) {
    // Unlike ug_switch, chosen_ is recomputed from Choice on each call.
    chosen_ = Clamp(choice_, inputs_.size());
    const bool streams = !inputs_.empty() && inputs_[static_cast<size_t>(chosen_)]->state == ST_RUN;
    if (streams) {
        SetProcess(&ug_switch2::ProcessStream);
    } else {
        // Only the constant path restarts the static countdown.
        ResetStaticCount();
        SetProcess(&ug_switch2::ProcessConstant);
    }
    plug(pn_output)->TransmitState(time, streams ? ST_RUN : ST_STATIC);
}

void ug_switch2::ProcessStream(int offset, int count) {
    std::copy_n(Samples(inputs_[static_cast<size_t>(chosen_)]) + offset, count, output_ + offset);
}

void ug_switch2::ProcessConstant(int offset, int count) {
    if (inputs_.empty()) {
        // With no inputs at all the output is held at zero.
        std::fill_n(output_ + offset, count, 0.0f);
    } else {
        ProcessStream(offset, count);
    }
    CountStaticSamples(count);
}

}  // namespace md
