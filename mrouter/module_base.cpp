/*
 * Glue between a host's C-style calls and a C++ module object. The constructor fills the instance
 * record with entry points that cast back to the object; Dispatch turns host opcodes into virtual
 * calls, and OnEvent turns queued events into pin-state, MIDI and callback calls. On MOD_OPEN,
 * OnOpen asks the host for the pin count, allocates one ModulePin each and binds each pin to the
 * variable GetPinProperties names or to local storage. MOD_CLOSE frees the object itself, so
 * nothing may use it afterwards; every outgoing call goes through CallHost.
 */
#include "mrouter/module_base.h"

#include <cstring>

namespace mrouter {

namespace {

ModuleBase* ModuleOf(void* record) {
    // The record is the instance_ the constructor filled; its module_object points back to the
    // owning object.
    return static_cast<ModuleBase*>(static_cast<ModuleInstance*>(record)->module_object);
}

intptr_t MD_CDECL DispatchEntry(void* record, int32_t opcode, intptr_t index, intptr_t value,
                                void* ptr, float opt) {
    return ModuleOf(record)->Dispatch(opcode, index, value, ptr, opt);
}

void MD_CDECL EventEntry(void* module_object, ModuleEvent* event) {
    static_cast<ModuleBase*>(module_object)->OnEvent(*event);
}

// The process function before the module chooses one.
void MD_CDECL ProcessNothing(void*, int32_t, int32_t) {}

}  // namespace

ModuleBase::ModuleBase(HostCallback callback, void* host_handle) : callback_(callback) {
    instance_.magic = MD_MODULE_MAGIC;
    instance_.layout = 1;
    instance_.host_handle = host_handle;
    instance_.module_object = this;
    instance_.dispatcher = &DispatchEntry;
    instance_.process = &ProcessNothing;
    instance_.event = &EventEntry;
    // process_ mirrors instance_.process so SetProcess can skip a change that changes nothing.
    process_ = &ProcessNothing;
}

// Resetting the pointer and count lets a second call free nothing twice.
void ModuleBase::Destroy() {
    std::free(pins_);
    pins_ = nullptr;
    pin_count_ = 0;
}

void ModuleBase::OnPinStatus(ModulePin&) {}

void ModuleBase::OnEvent(const ModuleEvent& event) {
    switch (event.type) {
        case kEventStateChange: {
            // The pin index travels in the event's pointer field; an index with no pin ends the
            // handling.
            ModulePin* p = pin(static_cast<int32_t>(reinterpret_cast<intptr_t>(event.ptr)));
            if (p == nullptr) return;
            p->state = event.value1;
            OnPinStatus(*p);
            // A static state announces one change; the pin is still afterwards.
            if (event.value1 == kStatic) p->state = kStop;
            break;
        }
        case kEventMidi:
            // value2 carries the MIDI input number, narrowed to 16 bits.
            OnMidiData(event.time, event.value1, static_cast<int16_t>(event.value2));
            break;
        case kEventCallback: {
            // The pointer field holds the function ScheduleCallback stored there.
            const auto callback = reinterpret_cast<ModuleCallback>(event.ptr);
            if (callback != nullptr) callback(*this);
            break;
        }
        default:
            break;
    }
}

intptr_t ModuleBase::Dispatch(int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                              float opt) {
    switch (opcode) {
        case MOD_OPEN:
            OnOpen();
            return 0;
        case MOD_CLOSE: {
            OnClose();
            Destroy();
            // Trivially destructible: freeing the memory ends the object, record included.
            void* memory = this;
            // After this no member may be read; the return value is a constant.
            std::free(memory);
            return 1;
        }
        case MOD_SAMPLE_RATE:
            SetSampleRate(opt);
            return 0;
        case MOD_BLOCK_SIZE:
            SetBlockSize(static_cast<int32_t>(value));
            return 0;
        case MOD_GET_PIN_PROPERTIES:
            // A null properties buffer answers 0, as does an index the module refuses.
            if (ptr == nullptr) return 0;
            return GetPinProperties(static_cast<int32_t>(index), *static_cast<PinProperties*>(ptr))
                       ? 1
                       : 0;
        case MOD_RESUME:
            OnResume();
            return 0;
        case MOD_GUI_DATA:
            OnGuiData(static_cast<int32_t>(index), ptr);
            return 0;
        default:
            return 0;
    }
}

void ModuleBase::OnOpen() {
    ModuleBase::Destroy();  // a table of an earlier opening goes
    // A count of zero or less leaves no table and pin_count_ at 0, so the loop below does nothing
    // and the function returns at answered == 0.
    const intptr_t count = CallHost(HOST_GET_PIN_COUNT);
    if (count > 0) {
        pins_ = static_cast<ModulePin*>(std::calloc(static_cast<size_t>(count), sizeof(ModulePin)));
        // On allocation failure pin_count_ stays 0 and the module has no pins.
        if (pins_ == nullptr) return;
        pin_count_ = static_cast<int32_t>(count);
        // Each pin is constructed in place in the zeroed memory.
        for (int32_t i = 0; i < pin_count_; ++i) new (&pins_[i]) ModulePin();
    }
    int32_t answered = 0;
    // Pins are asked in index order and the first refusal stops the loop. Example: the router
    // answers 0 to 3, so with 4 host pins answered ends at 4.
    for (; answered < pin_count_; ++answered) {
        PinProperties properties{};
        if (!GetPinProperties(answered, properties)) break;
        SetUpPin(answered, properties.data_type, properties.variable);
    }
    if (answered == 0) return;
    // The last pin that answered may repeat for the plugs the host has beyond the list.
    PinProperties last{};
    // Queried again because the loop's properties are out of scope here.
    GetPinProperties(answered - 1, last);
    if (last.flags & kPinRepeats) {
        // Repeated pins get no variable, so SetUpPin gives them local storage by type.
        for (int32_t i = answered; i < pin_count_; ++i) SetUpPin(i, last.data_type, nullptr);
    }
}

void ModuleBase::SetUpPin(int32_t index, int32_t data_type, void* variable) {
    ModulePin& p = pins_[index];
    p.module = this;
    p.index = index;
    p.data_type = data_type;
    p.variable = variable;
    std::memset(&p.local, 0, sizeof p.local);
    // A pin bound to a module variable needs no local storage.
    if (variable != nullptr) return;
    switch (data_type) {
        case kPinEnum:
        case kPinBool:
        case kPinFloat:
            p.variable = &p.local;
            break;
        case kPinAudio:
            // The host's buffer pointer is kept locally, and variable points at that pointer so
            // reads go through it.
            p.local.buffer = reinterpret_cast<float*>(CallHost(HOST_GET_PIN_BUFFER, index));
            p.variable = &p.local.buffer;
            break;
        default:
            break;  // texts, MIDI and doubles have no local storage
    }
}

void ModuleBase::OnClose() {}

void ModuleBase::SetSampleRate(float rate) {
    sample_rate_ = rate;
}

void ModuleBase::SetBlockSize(int32_t size) {
    block_size_ = size;
}

float ModuleBase::GetSampleRate() {
    return sample_rate_;
}

int32_t ModuleBase::GetBlockSize() {
    return block_size_;
}

bool ModuleBase::GetPinProperties(int32_t, PinProperties&) {
    return false;
}

void ModuleBase::OnResume() {}

void ModuleBase::OnMidiData(int32_t, int32_t, int16_t) {}

void ModuleBase::OnGuiData(int32_t, const void*) {}

intptr_t ModuleBase::CallHost(int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                              float opt) {
    // With no callback every host query reads as 0, for instance a pin count of 0 and so no pins.
    if (callback_ == nullptr) return 0;
    return callback_(&instance_, opcode, index, value, ptr, opt);
}

void ModuleBase::SetProcess(ModuleProcess process) {
    // Re-setting the current function sends nothing to the host.
    if (process == process_) return;
    process_ = process;
    instance_.process = process;
    CallHost(HOST_PROCESS_FUNCTION_CHANGED);
}

void ModuleBase::ScheduleCallback(int32_t time, ModuleCallback callback) {
    ModuleEvent event{};
    event.time = time;
    event.type = kEventCallback;
    // OnEvent casts this pointer back and calls it when the event arrives as kEventCallback.
    event.ptr = reinterpret_cast<void*>(callback);
    CallHost(HOST_ADD_EVENT, 0, 0, &event);
}

}  // namespace mrouter
