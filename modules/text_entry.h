// "Text Entry" (ug_text_entry): a panel control whose text is its output. A text has no
// scale, so neither the host nor MIDI controllers move it; it follows the panel and program
// changes.
//
// Plugs: "Text Out", then the control plug set.
#pragma once

#include <memory>
#include <string>

#include "document/module_info.h"
#include "modules/control.h"

namespace md {

class ug_text_entry : public ug_control {
public:
    enum { pn_text_out };
    // The longest text the engine keeps (in bytes); longer texts are cut. The room is made
    // at setup, so a text arriving while the engine runs allocates nothing.
    static constexpr size_t kTextRoom = 1024;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

    const std::string& value() const { return value_; }

protected:
    bool ReadValue(my_input_stream& in) override;
    void WriteValue(my_output_stream& out) const override;
    void TakeDocumentValue(const CControl& doc) override;
    void OutputValue(uint32_t time) override;

private:
    std::string value_;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kTextEntryDescriptions[] = {
    {"Text Entry", ModuleCategory::kPanelControls, ModuleSide::kAudio,
     "A text field on the panel whose text is its output: file names and other texts for the "
     "modules that take them."},
};

}  // namespace md
