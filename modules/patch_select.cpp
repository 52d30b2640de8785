/*
 * Forwards each MIDI program change arriving through the device base to "MIDI Out" and posts each
 * new program to the document object through the DSP-to-GUI queue. Open looks up that queue and
 * the document handle; without either, OnMidiData still forwards but reports nothing.
 */
#include "modules/patch_select.h"

#include "document/module.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"

namespace md {

std::unique_ptr<ug_base> ug_patch_sel::CreateInstance() const {
    return std::make_unique<ug_patch_sel>();
}

void ug_patch_sel::ListInterface(InterfaceList& list) {
    ug_midi_device::ListInterface(list);
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out", "", "", 0,
                                         "Transmits MIDI Program change messages"));
}

void ug_patch_sel::Open() {
    ug_midi_device::Open();
    auto* master = dynamic_cast<MdAudioMaster*>(engine);
    MdApplication* app = master != nullptr ? master->application() : nullptr;
    gui_queue_ = app != nullptr ? &app->dsp_queue() : nullptr;
    document_handle_ = document_module != nullptr ? document_module->handle() : 0;
}

void ug_patch_sel::OnMidiData(uint32_t time, uint32_t message) {
    // Program changes on any of the 16 channels pass; other messages are neither forwarded nor
    // reported.
    if ((message & 0xF0) != 0xC0) return;
    plug(pn_midi_out)->SendMidi(time, message);
    // The first data byte sits in bits 8..14: 0x2AC3 is program 42 with channel nibble 3.
    const auto program = static_cast<int32_t>((message >> 8) & 0x7F);
    // A repeated program is still forwarded above but is not reported again.
    if (program == last_program_) return;
    last_program_ = program;
    if (gui_queue_ == nullptr || document_handle_ == 0) return;
    my_msg_que_output_stream out(*gui_queue_, document_handle_, kProgramChangeMessage);
    out.write_int(program);
    // A full queue drops the message: forget the program, so that it can be sent again.
    if (!out.finish()) last_program_ = -1;
}

}  // namespace md
