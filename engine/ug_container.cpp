/*
 * Runs the container and IO-module units. A container joins and leaves the engine together with
 * its voices' units: Open hands each unit the engine and its voice number and opens it, and Close
 * closes them all. Its destructor first clears document links, then destroys the voices, and only
 * then the container's own plugs. Program-change GUI messages go on to the automator, and objects
 * handed to Keep are destroyed with the container. The IO module only sleeps; constant outputs are
 * appended to it during setup.
 */
#include "engine/ug_container.h"

#include "document/module.h"
#include "engine/message_stream.h"

namespace md {

namespace {
// Renamable, duplicating spare, carried to the unit.
constexpr int32_t kSpareFlags = 0x4C;

// The document module keeps a link to its unit while the unit lives.
void ForgetDocumentLink(ug_base& unit) {
    // Clone copies document_module, so voice copies share their original's module; the link is
    // cleared only by the unit it actually points at.
    if (unit.document_module && unit.document_module->dsp_object() == &unit) {
        unit.document_module->set_dsp_object(nullptr);
    }
}
}  // namespace

ug_container::ug_container() = default;

ug_container::~ug_container() {
    // Links are cleared before DestroyVoices, so no document module keeps a pointer to a destroyed
    // unit.
    for (const auto& v : voices()) {
        for (const auto& unit : v->modules()) ForgetDocumentLink(*unit);
    }
    // Units in the voices may still reach their container while they go.
    DestroyVoices();
    ForgetDocumentLink(*this);
}

void ug_container::OnGuiMessage(int32_t id, my_input_stream* stream) {
    // Other ids and a null stream are ignored without reading anything.
    if (id != kProgramChangeMessage || stream == nullptr) return;
    const int32_t program = stream->read_int();
    // Without an automator the program that was read is dropped.
    if (automation_input != nullptr) automation_input->PostProgramChange(engine->now, program);
}

void ug_container::Keep(std::unique_ptr<dsp_msg_target> object) {
    if (object) kept_.push_back(std::move(object));
}

std::unique_ptr<ug_base> ug_container::CreateInstance() const {
    return std::make_unique<ug_container>();
}

void ug_container::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(&spare, DR_CONTAINER_IO, PT_AUDIO, "Spare", "0", "",
                                         kSpareFlags, "Connection to a module inside"));
    list.push_back(InterfaceObject::Make(
        nullptr, DR_PARAMETER, PT_ENUM, "Polyphony", "6", "range 1,200", 0,
        "Limits the number of notes you can play at once. (Changes take effect next time you "
        "re-start the sound)",
        &polyphony));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_BOOL, "MIDI Automation", "", "",
                                         256, "", &midi_automation));
    list.push_back(InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Show Controls", "0",
                                         "Off,On Panel,On Module", 256, "", &show_controls));
}

void ug_container::Open() {
    ug_base::Open();
    // ug_base::Open has just inserted the container; SleepProcess takes it off the active list at
    // the first slice with no pending events.
    SetProcess(&ug_base::SleepProcess);
    for (const auto& v : voices()) {
        for (const auto& unit : v->modules()) {
            // ug_base::Open needs engine (block(), Insert), so it is set before each unit opens.
            unit->engine = engine;
            unit->handle = v->number();
            unit->Open();
        }
        v->open = true;
    }
}

void ug_container::Close() {
    ug_base::Close();
    for (const auto& v : voices()) {
        for (const auto& unit : v->modules()) unit->Close();
        v->open = false;
    }
}

ug_io_mod* ug_container::constant_source() const {
    // Only voice 0 is searched, and the first unit flagged kIoMod wins.
    if (voice_count() == 0) return nullptr;
    for (const auto& unit : voice(0).modules()) {
        if (unit->flags & ug_flag::kIoMod) return static_cast<ug_io_mod*>(unit.get());
    }
    return nullptr;
}

std::unique_ptr<ug_base> ug_io_mod::CreateInstance() const {
    return std::make_unique<ug_io_mod>();
}

void ug_io_mod::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(&spare, DR_CONTAINER_IO, PT_AUDIO, "Spare", "0", "",
                                         kSpareFlags,
                                         "Connection to modules outside (at higher level of "
                                         "structure)"));
}

void ug_io_mod::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

UPlug* ug_io_mod::AddConstantOutput(DataType type, uint8_t plug_flags) {
    UPlug* p = AddPlug(DR_OUT, type, plug_flags);
    if (type == PT_AUDIO) {
        p->AllocateAudio();
        // The plug is added after AllocateBuffers counted, so the count is kept in step here;
        // other types get no buffer.
        ++audio_output_count;
    }
    return p;
}

}  // namespace md
