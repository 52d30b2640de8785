// The units of external modules: ug_plugin runs a first-generation module (made by the
// library's `main`), ug_plugin2 a second-generation one (made by `makeModule`). A unit owns no
// module memory: the module allocates its instance and frees it on MOD_CLOSE.
//
// The unit keeps the module's pins as checked when the instance was made, and copies values
// between its plugs and the module's variables: input values into them when they arrive,
// output values out of them when the module reports a new state. The plugs hold their own
// values, so the engine never writes into module memory of a form it doesn't know.
//
// Threads: creation, ListInterface, plug set-up, Open and Close run on the setup thread with
// processing stopped; processing, events and the module's DSP-side host calls on the audio
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "extmodule/module_interface.h"
#include "extmodule/module_records.h"

namespace md {

class HostServices;
class MdApplication;
class Module_Info_Plugin;

class ug_plugin : public ug_base {
public:
    // A unit of the built-in "Plugin" type, or one whose instance could not be made: no
    // module, 20 placeholder plugs.
    ug_plugin() = default;
    // Sends MOD_CLOSE to an instance that was made but never closed (a unit destroyed without
    // opening), so the module frees it.
    ~ug_plugin() override;

    // Setup: makes a unit of `type` with a new instance of its module (makeModule for a
    // library that exports it, else main), checks the instance's record and pins and gives
    // the unit the type's unit flags. Null when the library gives no instance; a record or
    // pin list that fails the checks is refused with a message naming the library.
    static std::unique_ptr<ug_plugin> Create(Module_Info_Plugin& type);

    // A unit of the same type with its own instance (voice copies); a unit without module
    // when none can be made.
    std::unique_ptr<ug_base> CreateInstance() const override;
    // The copy also takes the current process and event functions (second generation) and
    // joins the clone chain the module walks with HOST_GET_FIRST_CLONE / NEXT_CLONE.
    std::unique_ptr<ug_base> Clone() override;
    // One descriptor per pin of the module (with an instance), else the placeholders. The
    // descriptors bind no variable: the unit copies values itself.
    void ListInterface(InterfaceList& list) override;
    // Plug set-up: the pin table (module variables by plug), the text slots, the MIDI-input
    // numbers and the audio counts.
    void AllocateBuffers() override;
    // Stores the buffers' addresses and the current values into the module's variables,
    // then MOD_SAMPLE_RATE, MOD_BLOCK_SIZE and MOD_OPEN.
    void Open() override;
    // Clears the text variables and sends MOD_CLOSE; the instance is gone afterwards.
    void Close() override;
    // First generation: every event before the slice end goes to the module first, then
    // one process call for the whole slice.
    void ProcessSlice(int n) override;
    // State changes, MIDI and the module's own events go to the module; the engine's own
    // event types are handled as by every unit.
    void HandleEvent(UEvent* e) override;
    // MOD_RESUME once the unit is woken by an event, and after Resume when it is not asleep.
    void Wake() override;
    void Resume() override;
    // The module decides (MOD_QUERY_SLEEP answering 1).
    bool CanSleep() override;
    // A data message from the module's GUI part, passed on with MOD_GUI_DATA.
    void OnGuiMessage(int32_t id, my_input_stream* stream) override;

    // The DSP host callback of both generations: one call of the module. Audio thread (setup
    // thread while the unit opens). Unknown opcodes and calls that fail their checks answer 0.
    intptr_t OnHostCall(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);

    // A call of the module's dispatcher; 0 without an instance. Setup or audio thread, as the
    // opcode says.
    intptr_t Dispatch(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    bool has_instance() const { return instance_ != nullptr; }
    const std::vector<ModulePin>& pins() const { return pins_; }
    // The record the module passes to the host (ModuleInstance or LegacyModuleInstance).
    void* instance_record() const { return instance_; }
    Module_Info_Plugin* plugin_type() const { return type_; }

    // The number of placeholder plugs of a unit without module.
    static constexpr int kPlaceholderPlugs = 20;

protected:
    // Per plug: what the host copies between the plug and the module.
    struct PinSlot {
        void* variable = nullptr;  // the module's variable, null when it gave none
        int midi_input = -1;       // MIDI inputs: the number among the module's MIDI inputs
        // Text plugs: two host-owned copies used in turn, so the module's char* always points
        // at a whole copy and changes address with every new text.
        std::array<std::unique_ptr<char[]>, 2> text;
        int text_current = 0;
    };

    // Delivers one event to the module: the event function, or MOD_EVENT (first generation).
    virtual void Deliver(ModuleEvent& event);
    // Setup, for the creating code: adopts an instance and its checked pins.
    void AdoptLegacy(Module_Info_Plugin& type, LegacyModuleInstance* record,
                     std::vector<ModulePin> pins);
    void AdoptCommon(Module_Info_Plugin& type, void* record, ModuleDispatcher dispatcher,
                     std::vector<ModulePin> pins);
    static std::unique_ptr<ug_plugin> CreateSecondGeneration(Module_Info_Plugin& type,
                                                             MakeModuleFn make);
    static std::unique_ptr<ug_plugin> CreateFirstGeneration(Module_Info_Plugin& type,
                                                            LegacyMainFn legacy_main);

    // Second generation: takes the process function the record names now.
    virtual void TakeProcessFunction() {}
    // Copies plug `index`'s value into the module's variable (by the plug's data type).
    void WriteVariable(int index);
    // Copies the module's variable of output plug `index` into the plug.
    void ReadVariable(int index);
    // Points the module's variable of text plug `index` at a fresh copy of the plug's text.
    void RenewTextCopy(int index);
    // Writes the variables of every state change due now, so that the module, told of one,
    // already sees the others' values.
    void WriteDueVariables();
    // Clears the text variables and sends MOD_CLOSE; the record is the module's no more.
    void ReleaseInstance();
    // Reports a module's misuse once per unit (audio thread: the message is queued).
    void ReportMisuse(const char* what);
    // The plug `index` when it is in range and of that data type (any direction when
    // `direction` is negative); null otherwise.
    UPlug* PinPlug(intptr_t index, DataType type, int direction = -1) const;

    Module_Info_Plugin* type_ = nullptr;
    void* instance_ = nullptr;
    ModuleDispatcher dispatcher_ = nullptr;
    LegacyProcess legacy_process_ = nullptr;
    std::vector<ModulePin> pins_;
    std::vector<PinSlot> slots_;
    // The first unit of the clone chain (this unit unless it is a voice copy).
    ug_plugin* first_clone_ = this;
    // Found at open: the document object's handle and the application's services.
    int32_t document_handle_ = 0;
    std::string data_folder_;
    MdApplication* application_ = nullptr;
    HostServices* host_ = nullptr;
    // MOD_GUI_DATA's bytes, read from the queue into room made at open.
    std::vector<uint8_t> gui_data_;
    bool misuse_reported_ = false;

private:
    void RunLegacyProcess(int offset, int count);
    intptr_t PutPinState(intptr_t index, intptr_t value, void* ptr);
    intptr_t IsPinConnected(intptr_t index) const;
    intptr_t PutPinText(intptr_t index, const char* text, bool notify);
    intptr_t MidiOut(intptr_t index, intptr_t value, void* ptr);
    intptr_t AudioPinCount(Direction direction) const;
    intptr_t PinBuffer(intptr_t index) const;
    intptr_t Sleep();
    intptr_t Clones(int32_t opcode, void* ptr) const;
    intptr_t CallVstHost(void* ptr);
    intptr_t ResolvePinFileName(intptr_t index, intptr_t size, void* ptr) const;
    intptr_t ResolveFileNameW(intptr_t name, intptr_t size, void* ptr) const;
    intptr_t ToGui(intptr_t count, const void* bytes) const;
    intptr_t AddModuleEvent(const void* ptr);
    intptr_t SharedTable(intptr_t index, intptr_t value, const void* ptr, float opt) const;
};

class ug_plugin2 : public ug_plugin {
public:
    // Setup, for the creating code: adopts a second-generation instance and its checked pins.
    void Adopt(Module_Info_Plugin& type, ModuleInstance* record, std::vector<ModulePin> pins);

    std::unique_ptr<ug_base> Clone() override;
    // A slice without events due is one call of the module's process function.
    void ProcessSlice(int n) override;
    void Close() override;

protected:
    // HOST_PROCESS_FUNCTION_CHANGED: re-reads the process function from the record (a null one
    // processes nothing).
    void TakeProcessFunction() override;
    void Deliver(ModuleEvent& event) override;

private:
    void RunModuleProcess(int offset, int count);

    void* module_object_ = nullptr;
    ModuleProcess module_process_ = nullptr;
    ModuleEventHandler module_event_ = nullptr;
};

// The host callbacks handed to libraries: for makeModule's instances (the unit found through
// the record's host handle) and for main's (through the handle the host writes, or the unit
// being made while main runs).
intptr_t MD_CDECL ModuleHostCallback(void* record, int32_t opcode, intptr_t index, intptr_t value,
                                     void* ptr, float opt);
intptr_t MD_CDECL LegacyHostCallback(void* record, int32_t opcode, intptr_t index, intptr_t value,
                                     void* ptr, float opt);

// What the module reference says of the type made here.
inline constexpr ModuleDescription kExternalModuleDescriptions[] = {
    {"Plugin", ModuleCategory::kPlugins, ModuleSide::kAudio,
     "What a module of an external module library becomes when its library is missing: it keeps "
     "its connections and plays nothing, and the patch saves back unchanged."},
};

}  // namespace md
