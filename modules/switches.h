// The routing switches, whose "Choice" list takes its entries from a connected "List Entry".
//
// "Switch (1->Many)" (ug_switch; also the retired "Z-Filter obsolete"): the chosen output
// (Choice limited to the outputs there are) copies "Input" and carries its stream state. An
// output left behind is sent a static value and written with zeros for one sub-block (and
// again for one after a Resume), then left alone — each output on its own, so that two
// changes within one sub-block leave no stale samples in the first one left.
// "Switch (Many->1)" (ug_switch2): "Output" copies the chosen input, with its state (at least
// static), updated when the choice or that input's state changes.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_switch : public ug_base {
public:
    enum { pn_choice, pn_input, pn_first_output };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void Resume() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    void Choose(uint32_t time);
    template <bool kStatic>
    void Process(int offset, int count);

    int16_t choice_ = 0;
    float* input_ = nullptr;
    std::vector<UPlug*> outputs_;
    int chosen_ = 0;
    // Per output: samples still to be zeroed, and whether it was ever left behind (those are
    // zeroed again after a Resume). Sized at Open.
    std::vector<int> zero_left_;
    std::vector<uint8_t> left_behind_;
};

class ug_switch2 : public ug_base {
public:
    enum { pn_choice, pn_output, pn_first_input };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

private:
    void Choose(uint32_t time);
    void ProcessStream(int offset, int count);
    void ProcessConstant(int offset, int count);

    int16_t choice_ = 0;
    float* output_ = nullptr;
    std::vector<UPlug*> inputs_;
    int chosen_ = 0;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kSwitchDescriptions[] = {
    {"Switch (1->Many)", ModuleCategory::kRouting, ModuleSide::kAudio,
     "Sends its \"Input\" to one of its outputs, chosen by \"Choice\", and silences the others; "
     "connecting an output adds another. Connect a \"List Entry\" to \"Choice\" to choose on the "
     "panel, the outputs named after what they drive."},
    {"Switch (Many->1)", ModuleCategory::kRouting, ModuleSide::kAudio,
     "Passes one of its inputs to \"Output\", chosen by \"Choice\"; connecting an input adds "
     "another. Connect a \"List Entry\" to \"Choice\" to switch sources from the panel."},
    {"Z-Filter obsolete", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept so that old patches naming it load: it is built as a \"Switch (1->Many)\"."},
};

}  // namespace md
