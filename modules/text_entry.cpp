/*
 * Keeps the entered text in value_, filling it from streams or from the document. OutputValue
 * copies it to the text output and marks that output static.
 */
#include "modules/text_entry.h"

#include "document/control.h"

namespace md {

std::unique_ptr<ug_base> ug_text_entry::CreateInstance() const {
    return std::make_unique<ug_text_entry>();
}

void ug_text_entry::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_TEXT, "Text Out", "", "", 0,
                                         "The text entered on the panel"));
    ListControlPlugs(list);
}

void ug_text_entry::Open() {
    // Both strings get their room before the base Open, so the in-place copies that follow,
    // including the first output, need no allocation while running.
    value_.reserve(kTextRoom);
    plug(pn_text_out)->TextValue().reserve(kTextRoom);
    ug_control::Open();
    // The text travels by plug state alone, so there is no audio work and the unit sleeps.
    SetProcess(&ug_base::SleepProcess);
}

bool ug_text_entry::ReadValue(my_input_stream& in) {
    return in.read_text_in_place(value_);
}

void ug_text_entry::WriteValue(my_output_stream& out) const {
    out.write_text(value_);
}

void ug_text_entry::TakeDocumentValue(const CControl& doc) {
    // The document's text for its current value slot is copied into the kept string.
    AssignTextInPlace(value_, doc.TextValue(doc.ValueSlot()));
}

void ug_text_entry::OutputValue(uint32_t time) {
    AssignTextInPlace(plug(pn_text_out)->TextValue(), value_);
    plug(pn_text_out)->TransmitState(time, ST_STATIC);
}

}  // namespace md
