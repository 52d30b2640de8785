// The DSP part's calls to the host (HostCallback opcodes), one function per call. Each checks
// what the module hands over (pin numbers, pin types, null pointers, texts) and answers 0 to
// a call it can't serve.
#include <algorithm>
#include <cstring>
#include <string>

#include "document/data_file.h"
#include "engine/host_services.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "extmodule/ug_plugin.h"
#include "modules/lookup_table.h"
#include "platform/files.h"

namespace md {

namespace {

// The time-info request always asks for the musical position and the bars.
constexpr int32_t kTimeInfoAlways = 0xA00;
// A module's shared table holds at most this many entries.
constexpr intptr_t kMaxSharedTableEntries = intptr_t{1} << 24;
// Module tables live apart from the built-in ones, which a module could otherwise overwrite.
constexpr std::string_view kModuleTablePrefix = "module:";

uint32_t TimeOf(const void* ptr) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
}

// Copies `text` into a buffer of `size` bytes, cut to fit, always terminated.
void CopyTruncated(std::string_view text, char* out, intptr_t size) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

intptr_t ug_plugin::OnHostCall(int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                               float opt) {
    switch (opcode) {
        case HOST_PUT_PIN_STATE:
            return PutPinState(index, value, ptr);
        case HOST_IS_PIN_CONNECTED:
            return IsPinConnected(index);
        case HOST_PUT_PIN_TEXT:
            return PutPinText(index, reinterpret_cast<const char*>(value), false);
        case HOST_GET_SAMPLE_CLOCK:
            return static_cast<intptr_t>(position);
        case HOST_MIDI_OUT:
            return MidiOut(index, value, ptr);
        case HOST_GET_AUDIO_INPUT_COUNT:
            return AudioPinCount(DR_IN);
        case HOST_GET_AUDIO_OUTPUT_COUNT:
            return AudioPinCount(DR_OUT);
        case HOST_GET_PIN_BUFFER:
            return PinBuffer(index);
        case HOST_GET_BLOCK_START_CLOCK:
            // Buffer offset 0 of the buffers the module is handed: they are a sub-block long.
            return engine != nullptr ? static_cast<intptr_t>(engine->sub_block_start) : 0;
        case HOST_GET_TIME_INFO:
            if (host_ == nullptr) return 0;
            return reinterpret_cast<intptr_t>(
                host_->GetHostTime(static_cast<int32_t>(value) | kTimeInfoAlways));
        case HOST_SLEEP:
            return Sleep();
        case HOST_GET_FIRST_CLONE:
        case HOST_GET_NEXT_CLONE:
            return Clones(opcode, ptr);
        case HOST_GET_PIN_COUNT:
            return plug_count();
        case HOST_CALL_VST_HOST:
            return CallVstHost(ptr);
        case HOST_RESOLVE_PIN_FILENAME:
            return ResolvePinFileName(index, value, ptr);
        case HOST_TO_GUI:
            return ToGui(index, ptr);
        case HOST_GET_HANDLE:
            return document_handle_;
        case HOST_ADD_EVENT:
            return AddModuleEvent(ptr);
        case HOST_GET_SHARED_TABLE:
            return SharedTable(index, value, ptr, opt);
        case HOST_PUT_PIN_TEXT_NOTIFY:
            return PutPinText(index, static_cast<const char*>(ptr), true);
        case HOST_PROCESS_FUNCTION_CHANGED:
            TakeProcessFunction();
            return 0;
        case HOST_RESOLVE_FILENAME_W:
            return ResolveFileNameW(index, value, ptr);
        default:
            return 0;
    }
}

intptr_t ug_plugin::PutPinState(intptr_t index, intptr_t value, void* ptr) {
    UPlug* p =
        index >= 0 && index < plug_count() ? plugs[static_cast<size_t>(index)].get() : nullptr;
    if (p == nullptr || !p->IsOutput()) {
        ReportMisuse("a state for a pin that is no output");
        return 0;
    }
    if (value < ST_STOP || value > ST_RUN) {
        ReportMisuse("an unknown stream state");
        return 0;
    }
    const uint32_t time = TimeOf(ptr);
    if (Ahead(time, position) < 0) return 0;  // the past can't change any more
    ReadVariable(static_cast<int>(index));
    p->TransmitState(time, static_cast<StreamState>(value));
    return 0;
}

intptr_t ug_plugin::IsPinConnected(intptr_t index) const {
    if (index < 0 || index >= plug_count()) return 0;
    const UPlug& p = *plugs[static_cast<size_t>(index)];
    if (p.connections.empty()) return 0;
    if (!p.IsInput()) return 1;
    // An input fed only by a container's constant source carries a set value, no signal.
    const ug_base* source = p.connections.front()->from->owner;
    return source != nullptr && (source->flags & ug_flag::kIoMod) ? 0 : 1;
}

intptr_t ug_plugin::PutPinText(intptr_t index, const char* text, bool notify) {
    UPlug* p = PinPlug(index, PT_TEXT, notify ? DR_OUT : -1);
    if (p == nullptr || text == nullptr) {
        ReportMisuse("a text for a pin that takes none, or a null text");
        return 0;
    }
    // A text longer than the plug's room is cut anyway; one without terminator in reach is
    // refused rather than read on.
    const void* end = std::memchr(text, '\0', kMaxModuleText + 1);
    if (end == nullptr) {
        ReportMisuse("a text without end");
        return 0;
    }
    AssignTextInPlace(p->TextValue(), std::string_view(text, static_cast<const char*>(end)));
    RenewTextCopy(static_cast<int>(index));
    if (notify) p->TransmitState(position, ST_STATIC);
    return 0;
}

intptr_t ug_plugin::MidiOut(intptr_t index, intptr_t value, void* ptr) {
    const UPlug* p = PinPlug(index, PT_MIDI, DR_OUT);
    if (p == nullptr) {
        ReportMisuse("MIDI for a pin that is no MIDI output");
        return 0;
    }
    p->SendMidi(TimeOf(ptr), static_cast<uint32_t>(value));
    return 0;
}

intptr_t ug_plugin::AudioPinCount(Direction direction) const {
    return std::count_if(plugs.begin(), plugs.end(), [direction](const auto& p) {
        return p->IsAudio() && p->direction == direction;
    });
}

intptr_t ug_plugin::PinBuffer(intptr_t index) const {
    const UPlug* p = PinPlug(index, PT_AUDIO);
    const USampBlock* buffer = p != nullptr ? p->Block() : nullptr;
    return buffer != nullptr ? reinterpret_cast<intptr_t>(buffer->data()) : 0;
}

intptr_t ug_plugin::Sleep() {
    // Any new event wakes the unit again (AddEvent), with MOD_RESUME.
    if (!asleep && events.empty() && engine != nullptr) {
        engine->Remove(this);
        asleep = true;
    }
    return 1;
}

intptr_t ug_plugin::Clones(int32_t opcode, void* ptr) const {
    if (ptr == nullptr) return 0;
    const ug_base* unit = opcode == HOST_GET_FIRST_CLONE ? first_clone_ : next_clone;
    const auto* plugin = static_cast<const ug_plugin*>(unit);
    *static_cast<void**>(ptr) = plugin != nullptr ? plugin->instance_ : nullptr;
    return 1;
}

intptr_t ug_plugin::CallVstHost(void* ptr) {
    if (ptr == nullptr || host_ == nullptr) return 0;
    const auto& call = *static_cast<const VstHostCall*>(ptr);
    return host_->CallHost(call.opcode, call.index, call.value, call.ptr, call.opt);
}

intptr_t ug_plugin::ResolvePinFileName(intptr_t index, intptr_t size, void* ptr) const {
    const UPlug* p = PinPlug(index, PT_TEXT);
    if (p == nullptr || ptr == nullptr || size <= 0) return 0;
    // The pin's meta text names its file type: the extension a bare name gets.
    const size_t pin = static_cast<size_t>(index);
    const std::string extension = pin < pins_.size() ? pins_[pin].meta : std::string();
    CopyTruncated(DataFileCreatePath(p->TextValue(), extension, data_folder_),
                  static_cast<char*>(ptr), size);
    return 0;
}

intptr_t ug_plugin::ResolveFileNameW(intptr_t name, intptr_t size, void* ptr) const {
    const auto* text = reinterpret_cast<const char*>(name);
    if (text == nullptr || ptr == nullptr || size <= 0) return 0;
    const std::optional<std::string> checked = ModuleText(text);
    if (!checked) return 0;
    const std::string path = DataFileCreatePath(*checked, "", data_folder_);
    Utf8ToUtf16(path, std::span<char16_t>(static_cast<char16_t*>(ptr), static_cast<size_t>(size)));
    return 0;
}

intptr_t ug_plugin::ToGui(intptr_t count, const void* bytes) const {
    if (application_ == nullptr || count < 0 || (count > 0 && bytes == nullptr)) return 0;
    if (count > MdApplication::kDspQueueCapacity) return 0;
    my_msg_que_output_stream out(application_->dsp_queue(), document_handle_, MD_MODULE_DATA_TAG);
    out.write(bytes, static_cast<int>(count));
    return 0;
}

intptr_t ug_plugin::SharedTable(intptr_t index, intptr_t value, const void* ptr, float opt) const {
    auto* out = reinterpret_cast<float**>(index);
    if (out == nullptr || ptr == nullptr || value <= 0 || value > kMaxSharedTableEntries) return 0;
    const std::optional<std::string> name = ModuleText(static_cast<const char*>(ptr));
    if (!name) return 0;
    auto* table = dynamic_cast<ULookup*>(CreateSharedLookupTable(
        std::string(kModuleTablePrefix) + *name, static_cast<int32_t>(opt), kLookupFloat));
    if (table == nullptr) return 0;
    if (!table->filled.load(std::memory_order_acquire)) {
        table->Resize(static_cast<int>(value));
        table->filled.store(true, std::memory_order_release);
    } else if (table->size != value) {
        // Filled already, and maybe read by another engine: never resized under it.
        *out = nullptr;
        return 0;
    }
    *out = table->data();
    return 1;
}

}  // namespace md
