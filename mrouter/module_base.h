// The module base of a module library: turns the C interface of external modules into a
// class with virtual operations. A module derives from ModuleBase, answers GetPinProperties
// for its pins and overrides the operations it needs; makeModule creates it with
// ModuleBase::Make.
//
// The library links against nothing but the C runtime: objects live in malloc'ed memory,
// there are no exceptions, no run-time type information and no static objects with
// constructors. Objects are trivially destructible; Destroy releases what they hold and
// MOD_CLOSE then frees their memory.
//
// Threads: the host calls the dispatcher, the process and the event function on its engine
// thread (opening at engine start on its setup thread); a module has no thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "extmodule/module_interface.h"

namespace mrouter {

class ModuleBase;

// Stream states and data types as the interface numbers them.
enum StreamState : int32_t { kStop = 0, kStatic = 1, kRun = 2 };
enum PinType : int32_t {
    kPinEnum = 0,
    kPinText = 1,
    kPinMidi = 2,
    kPinDouble = 3,
    kPinBool = 4,
    kPinAudio = 5,
    kPinFloat = 6,
};
// Event types the module base handles.
enum EventType : int32_t { kEventStateChange = 0, kEventMidi = 2, kEventCallback = 21 };
// Pin flag: the last pin repeats for every further plug of the unit.
inline constexpr int32_t kPinRepeats = 8;

// A callback scheduled with ModuleBase::ScheduleCallback, run on the module at its time.
using ModuleCallback = void (*)(ModuleBase& module);

// One plug of the unit, as the module sees it.
struct ModulePin {
    ModuleBase* module = nullptr;
    int32_t index = 0;
    int32_t data_type = kPinFloat;
    void* variable = nullptr;  // the module's variable, or the local storage below
    int32_t state = kStop;
    // Serves as variable when the module gave none.
    union {
        int16_t enum_value;
        uint8_t bool_value;
        int32_t word;
        float* buffer;
    } local{};
};

class ModuleBase {
public:
    // Creates a module of class T in malloc'ed memory (null when there is none); its record
    // is what makeModule returns.
    template <class T>
    static ModuleInstance* Make(HostCallback callback, void* host_handle) {
        void* memory = std::malloc(sizeof(T));
        if (memory == nullptr) return nullptr;
        T* module = new (memory) T(callback, host_handle);
        return module->instance();
    }

    ModuleInstance* instance() { return &instance_; }

    // ---- operations, in slot order ----
    // Releases what the module holds (the pin table).
    virtual void Destroy();
    virtual void OnPinStatus(ModulePin& pin);
    // State changes set the pin's state (a static one returns to stop afterwards) and call
    // OnPinStatus; MIDI goes to OnMidiData; type 21 runs the callback the event carries.
    virtual void OnEvent(const ModuleEvent& event);
    virtual intptr_t Dispatch(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
    // Builds the pin table.
    virtual void OnOpen();
    virtual void OnClose();
    virtual void SetSampleRate(float rate);
    virtual void SetBlockSize(int32_t size);
    virtual float GetSampleRate();
    virtual int32_t GetBlockSize();
    // Fills `properties` for pin `index`; false when there is no such pin.
    virtual bool GetPinProperties(int32_t index, PinProperties& properties);
    virtual void OnResume();
    virtual void OnMidiData(int32_t time, int32_t message, int16_t midi_input);
    virtual void OnGuiData(int32_t byte_count, const void* bytes);

protected:
    ModuleBase(HostCallback callback, void* host_handle);
    // Objects are never destroyed through a base pointer (see Destroy).
    ~ModuleBase() = default;

    // A call of the host with this module's record; 0 without a host.
    intptr_t CallHost(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    // Makes `process` the current process function and tells the host when it changed.
    void SetProcess(ModuleProcess process);
    // Schedules `callback` to run on this module at sample time `time`.
    void ScheduleCallback(int32_t time, ModuleCallback callback);

    ModulePin* pin(int32_t index) {
        return index >= 0 && index < pin_count_ ? &pins_[index] : nullptr;
    }
    int32_t pin_count() const { return pin_count_; }

    // A sample time as the pointer argument of a host call.
    static void* TimeArgument(int32_t time) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(time)));
    }

private:
    void SetUpPin(int32_t index, int32_t data_type, void* variable);

    HostCallback callback_;
    ModuleInstance instance_{};
    float sample_rate_ = 44100.0f;
    int32_t block_size_ = 1024;
    ModulePin* pins_ = nullptr;
    int32_t pin_count_ = 0;
    ModuleProcess process_ = nullptr;
};

}  // namespace mrouter
