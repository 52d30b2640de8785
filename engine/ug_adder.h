// The adders the engine inserts where several connections meet one input: "Float Adder"
// (ug_adder) sums audio, "MIDI Adder2" (ug_adder_midi) merges MIDI. Their "In" plug takes
// any number of sources.
//
// Connection (AddInput / RemoveInput) is setup only; the rest runs on the audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

// The sources of a multi-input audio plug, with what the adder knows of each.
class InputArray_Float {
public:
    struct Input {
        UPlug* source = nullptr;
        const float* samples = nullptr;  // the source's buffer, known once the adder opens
        bool running = false;            // the source's last state was ST_RUN
    };

    // Setup only. A source connected twice counts twice, as two wires would.
    void AddInput(UPlug* source);
    // Setup only: forgets one entry of `source` (no-op when it has none).
    void RemoveInput(UPlug* source);

    std::vector<Input>& inputs() { return inputs_; }
    const std::vector<Input>& inputs() const { return inputs_; }
    size_t size() const { return inputs_.size(); }

private:
    std::vector<Input> inputs_;
};

class ug_adder : public ug_base {
public:
    enum { pn_out, pn_in };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // The "In" plug's data is the source list.
    void AllocateBuffers() override;
    void Open() override;
    // Re-reads every source: with none running the constant sum is written for one
    // sub-block and ST_STATIC sent; otherwise the running sources are summed every sample
    // (plus the constant sum when it is not 0) and ST_RUN sent.
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // Setup, once the graph's connections are final and before any unit opens: a plain
    // adder with a single source, neither of them a voice's (which could pause), takes that
    // source's buffer as its output. The sum is then never copied; the adder only passes the
    // source's states on, and sleeps in between. True when it does.
    bool BecomeWire();

    InputArray_Float& sources() { return sources_; }
    // The sum of the sources that are not running, as last computed.
    float constant_sum() const { return constant_sum_; }
    // Running sources in the current sum.
    int running_count() const { return running_count_; }

protected:
    void Recompute(uint32_t time);

private:
    void ProcessConstant(int offset, int count);
    template <bool kWithConstant>
    void ProcessOne(int offset, int count);
    template <bool kWithConstant>
    void ProcessTwo(int offset, int count);
    template <bool kWithConstant>
    void ProcessMany(int offset, int count);

    UPlug* out_plug_ = nullptr;
    float* out_ = nullptr;
    InputArray_Float sources_;
    // The buffers of the running sources, sized once at Open so that state changes on the
    // audio thread never allocate.
    std::vector<const float*> running_;
    int running_count_ = 0;
    float constant_sum_ = 0.0f;
    bool wire_ = false;  // output is the single source's buffer
};

class ug_adder_midi : public ug_base {
public:
    enum { pn_out, pn_in };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Only reacts to MIDI: sleeps between messages.
    void Open() override;
    // Every message arriving on "In" leaves "Out" at its own time.
    void HandleEvent(UEvent* e) override;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kAdderDescriptions[] = {
    {"Float Adder", ModuleCategory::kLevelAndMixing, ModuleSide::kAudio,
     "Sums any number of audio or control signals: each connection to \"In\" adds one more. The "
     "runtime also puts one wherever several wires meet one input."},
    {"MIDI Adder2", ModuleCategory::kMidi, ModuleSide::kAudio,
     "Merges any number of MIDI streams into one. The runtime also puts one wherever several MIDI "
     "wires meet one input."},
};

}  // namespace md
