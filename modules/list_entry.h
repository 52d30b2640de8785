// "List Entry" (ug_combobox): a panel control that chooses one entry of a list; its output is
// the chosen entry's value, and the list is the one of the input it drives (the document
// gives it at setup). Automation maps 0..1 onto the entries in list order, in equal shares.
//
// Plugs: "Choice", "Appearance", then the control plug set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/module_info.h"
#include "modules/control.h"

namespace md {

class ug_combobox : public ug_control {
public:
    enum { pn_choice, pn_appearance };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    int16_t value() const { return value_; }

protected:
    float Normalised() const override;
    bool TakeNormalised(float x) override;
    bool ReadValue(my_input_stream& in) override;
    void WriteValue(my_output_stream& out) const override;
    void TakeDocumentValue(const CControl& doc) override;
    void OutputValue(uint32_t time) override;

private:
    int16_t value_ = 0;
    int16_t choice_ = 0;  // the output plug's value
    int16_t appearance_ = 0;
    std::vector<int16_t> entries_;  // the values of the list, in list order (setup)
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kListEntryDescriptions[] = {
    {"List Entry", ModuleCategory::kPanelControls, ModuleSide::kAudio,
     "A list on the panel: it offers the choices of the list plug it drives (a waveform, a filter "
     "mode, a switch position) and sends the one picked. The host sees it as a parameter."},
};

}  // namespace md
