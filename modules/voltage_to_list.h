// "Voltage To List" (ug_voltage_to_enum): a voltage picks an entry of the list "List Out"
// drives. With N entries the index is floor((N - 1) x input + 0.5), limited to the list; the
// output is that entry's value, sent as a static value when it changes. An index holds
// until the input leaves [(i - 1/3) / N, (i + 4/3) / N] (open below the first entry and
// above the last), so a signal near a boundary doesn't chatter.
//
// Threads: ListInterface at setup; Open at engine start (reads the list from the document);
// the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class ug_voltage_to_enum : public ug_base {
public:
    enum { pn_signal_in, pn_list_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    int index() const { return index_; }

private:
    void ReadList();
    // Picks the entry for x unless x is inside the present window; `announce` sends the value
    // even when it is unchanged.
    void Evaluate(uint32_t time, float x, bool announce);
    void ProcessStream(int offset, int count);

    float* input_ = nullptr;
    int16_t list_out_ = 0;
    std::vector<int16_t> values_;
    int index_ = -1;
    float lo_ = 0.0f;  // the window that keeps index_
    float hi_ = 0.0f;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kVoltageToListDescriptions[] = {
    {"Voltage To List", ModuleCategory::kRouting, ModuleSide::kAudio,
     "Turns a voltage into a choice of a list: 0 V to 10 V is shared among the entries of the list "
     "plug \"List Out\" drives (a waveform, a switch position), with a little stickiness at the "
     "borders so a wobbly voltage does not chatter."},
};

}  // namespace md
