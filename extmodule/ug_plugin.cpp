#include "extmodule/ug_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "document/module.h"
#include "document/patch_document.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "extmodule/module_info_plugin.h"
#include "platform/message_box.h"

namespace md {

namespace {

// Flags word bits the engine keeps for itself; a type's unit flags never set them.
constexpr uint32_t kEngineStateFlags = ug_flag::kSuspended | ug_flag::kOpen | ug_flag::kVoiceCopy |
                                       ug_flag::kPolyCloned | ug_flag::kOutputHalf;

// The unit main() is making: its calls come with a record whose handle is not written yet.
thread_local ug_plugin* g_unit_being_made = nullptr;

// The plug of a connection that belongs to `unit`, and the one at the far end.
UPlug* OwnEnd(const UConnection* c, const ug_base* unit) {
    return c->to->owner == unit ? c->to : c->from;
}
UPlug* FarEnd(const UConnection* c, const ug_base* unit) {
    return c->to->owner == unit ? c->from : c->to;
}

// Events the module scheduled (HOST_ADD_EVENT) travel under a type of the host's own, with the
// module's record in the extra block, so a module type never meets an engine type.
constexpr int32_t kModuleEventType = 0x4D4F4445;
static_assert(sizeof(ModuleEvent) <= kEventExtraSize);

// A bounded loop for the first generation: a module that keeps scheduling events inside the
// slice it is in hands the rest to the next slice instead of holding the audio thread.
constexpr int kMaxEventsPerSlice = 4096;

}  // namespace

// ---- creation ----------------------------------------------------------------------------------

namespace {

// Whether an instance record passed its check; a failure with a reason refuses the library.
bool Accepted(Module_Info_Plugin& type, const std::optional<std::string>& why) {
    if (!why) return true;
    if (!why->empty()) type.Refuse(*why);
    return false;
}

// The checked pins of an accepted instance; when they fail the checks the library is refused
// and the instance closed again.
std::optional<std::vector<ModulePin>> PinsOf(Module_Info_Plugin& type, ModuleDispatcher dispatcher,
                                             void* record) {
    std::vector<ModulePin> pins;
    if (auto why = QueryPins(dispatcher, record, pins)) {
        dispatcher(record, MOD_CLOSE, 0, 0, nullptr, 0.0f);
        type.Refuse(*why);
        return std::nullopt;
    }
    return pins;
}

}  // namespace

std::unique_ptr<ug_plugin> ug_plugin::Create(Module_Info_Plugin& type) {
    if (type.refused() || !type.EnsureLibraryLoaded()) return nullptr;
    const platform::SharedLibrary& library = type.library();
    std::unique_ptr<ug_plugin> unit;
    if (const auto make = library.Function<MakeModuleFn>(MD_EXPORT_MAKE_MODULE)) {
        unit = CreateSecondGeneration(type, make);
    } else if (const auto legacy_main = library.Function<LegacyMainFn>(MD_EXPORT_LEGACY_MAIN)) {
        unit = CreateFirstGeneration(type, legacy_main);
    } else {
        platform::ShowMessage(
            "Can't load MD Plugin. (dosn't export 'main()' function). (" + type.full_path() + ").",
            platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    }
    if (unit) unit->flags = static_cast<uint32_t>(type.unit_flags()) & ~kEngineStateFlags;
    return unit;
}

std::unique_ptr<ug_plugin> ug_plugin::CreateSecondGeneration(Module_Info_Plugin& type,
                                                             MakeModuleFn make) {
    auto made = std::make_unique<ug_plugin2>();
    auto* record = static_cast<ModuleInstance*>(
        make(type.index(), MD_PROFILE_DSP, &ModuleHostCallback, made.get()));
    if (const auto why = CheckModuleInstance(record)) {
        // A record the module can still be reached through goes back to it to be freed.
        if (!why->empty() && record->dispatcher != nullptr && record->host_handle == made.get()) {
            record->dispatcher(record, MOD_CLOSE, 0, 0, nullptr, 0.0f);
        }
        Accepted(type, why);
        return nullptr;
    }
    // The host finds its unit through the handle: a record without it can't be served (nor
    // closed: the module's calls would reach nobody the host knows), so it stays the module's.
    if (record->host_handle != made.get()) {
        type.Refuse("its instance record doesn't hold the host handle it was given");
        return nullptr;
    }
    auto pins = PinsOf(type, record->dispatcher, record);
    if (!pins) return nullptr;
    made->Adopt(type, record, std::move(*pins));
    return made;
}

std::unique_ptr<ug_plugin> ug_plugin::CreateFirstGeneration(Module_Info_Plugin& type,
                                                            LegacyMainFn legacy_main) {
    auto made = std::make_unique<ug_plugin>();
    g_unit_being_made = made.get();
    LegacyModuleInstance* record = legacy_main(&LegacyHostCallback);
    g_unit_being_made = nullptr;
    if (!Accepted(type, CheckLegacyInstance(record))) return nullptr;
    record->host_handle = made.get();
    auto pins = PinsOf(type, record->dispatcher, record);
    if (!pins) return nullptr;
    made->AdoptLegacy(type, record, std::move(*pins));
    return made;
}

void ug_plugin::AdoptCommon(Module_Info_Plugin& type, void* record, ModuleDispatcher dispatcher,
                            std::vector<ModulePin> pins) {
    type_ = &type;
    instance_ = record;
    dispatcher_ = dispatcher;
    pins_ = std::move(pins);
}

void ug_plugin::AdoptLegacy(Module_Info_Plugin& type, LegacyModuleInstance* record,
                            std::vector<ModulePin> pins) {
    AdoptCommon(type, record, record->dispatcher, std::move(pins));
    legacy_process_ = record->process;
    if (legacy_process_ != nullptr) SetProcess(&ug_plugin::RunLegacyProcess);
}

void ug_plugin2::Adopt(Module_Info_Plugin& type, ModuleInstance* record,
                       std::vector<ModulePin> pins) {
    AdoptCommon(type, record, record->dispatcher, std::move(pins));
    module_object_ = record->module_object;
    module_event_ = record->event;
    TakeProcessFunction();
}

ug_plugin::~ug_plugin() {
    ReleaseInstance();
}

void ug_plugin::ReleaseInstance() {
    if (instance_ == nullptr) return;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (plugs[i]->data_type == PT_TEXT && slots_[i].variable != nullptr) {
            *static_cast<char**>(slots_[i].variable) = nullptr;
        }
    }
    Dispatch(MOD_CLOSE);
    // The module has freed the record and everything it pointed at.
    instance_ = nullptr;
    dispatcher_ = nullptr;
    legacy_process_ = nullptr;
    SetProcess(&ug_base::ProcessNothing);
}

std::unique_ptr<ug_base> ug_plugin::CreateInstance() const {
    std::unique_ptr<ug_plugin> unit = type_ != nullptr ? Create(*type_) : nullptr;
    if (!unit) return std::make_unique<ug_plugin>();
    return unit;
}

std::unique_ptr<ug_base> ug_plugin::Clone() {
    std::unique_ptr<ug_base> copy = ug_base::Clone();
    static_cast<ug_plugin&>(*copy).first_clone_ = first_clone_;
    return copy;
}

std::unique_ptr<ug_base> ug_plugin2::Clone() {
    std::unique_ptr<ug_base> copy = ug_plugin::Clone();
    if (auto* twin = dynamic_cast<ug_plugin2*>(copy.get()); twin && twin->has_instance()) {
        twin->module_process_ = module_process_;
        twin->module_event_ = module_event_;
        twin->SetProcess(GetProcess());
    }
    return copy;
}

// ---- plugs -------------------------------------------------------------------------------------

void ug_plugin::ListInterface(InterfaceList& list) {
    if (instance_ == nullptr) {
        for (int i = 0; i < kPlaceholderPlugs; ++i) {
            list.push_back(InterfaceObject::Make(nullptr, DR_CONTAINER_IO, PT_AUDIO, "", "0", "",
                                                 plug_flag::kRenamable | plug_flag::kSparePlugin));
        }
        return;
    }
    for (const ModulePin& pin : pins_) {
        int32_t flags = pin.flags;
        if (pin.data_type == PT_AUDIO && !(flags & plug_flag::kNoAudioDefault)) {
            flags |= plug_flag::kAudioDefault;
        }
        list.push_back(InterfaceObject::Make(nullptr, pin.direction, pin.data_type, pin.name,
                                             pin.default_value, pin.meta, flags));
    }
}

void ug_plugin::AllocateBuffers() {
    ug_base::AllocateBuffers();
    slots_.clear();
    slots_.resize(plugs.size());
    int midi_inputs = 0;
    for (size_t i = 0; i < plugs.size(); ++i) {
        const UPlug& p = *plugs[i];
        PinSlot& slot = slots_[i];
        // The module's pin i is plug i; a plug the module didn't describe so (a repeated last
        // pin, a plug added later) has no variable.
        if (i < pins_.size() && pins_[i].direction == p.direction &&
            pins_[i].data_type == p.data_type) {
            slot.variable = pins_[i].variable;
        }
        if (p.data_type == PT_MIDI && p.IsInput()) slot.midi_input = midi_inputs++;
        if (p.data_type == PT_TEXT) {
            for (auto& copy : slot.text) {
                copy = std::make_unique<char[]>(UPlug::kTextRoom + 1);
                copy[0] = '\0';
            }
        }
    }
}

namespace {

// The bytes of a module's variable of a pin of this type, as the plug holds the value too;
// 0 for types whose variable is no value (texts, audio buffers) or that have none (MIDI).
size_t VariableSize(DataType type) {
    switch (type) {
        case PT_ENUM:
            return sizeof(int16_t);
        case PT_BOOL:
            return sizeof(uint8_t);
        case PT_FLOAT:
            return sizeof(float);
        case PT_DOUBLE:
            return sizeof(double);
        default:
            return 0;
    }
}

}  // namespace

void ug_plugin::WriteVariable(int index) {
    const UPlug& p = *plugs[static_cast<size_t>(index)];
    if (p.data_type == PT_TEXT) {
        RenewTextCopy(index);
        return;
    }
    void* variable = slots_[static_cast<size_t>(index)].variable;
    const size_t size = VariableSize(p.data_type);
    if (variable != nullptr && p.data != nullptr && size > 0) std::memcpy(variable, p.data, size);
}

void ug_plugin::ReadVariable(int index) {
    UPlug& p = *plugs[static_cast<size_t>(index)];
    const void* variable = slots_[static_cast<size_t>(index)].variable;
    const size_t size = VariableSize(p.data_type);
    if (variable == nullptr || p.data == nullptr || size == 0) return;
    std::memcpy(p.data, variable, size);
    if (p.data_type == PT_BOOL) p.BoolValue() = p.BoolValue() != 0 ? 1 : 0;  // any byte, as 0 or 1
}

void ug_plugin::RenewTextCopy(int index) {
    const std::string& text = plugs[static_cast<size_t>(index)]->TextValue();
    PinSlot& slot = slots_[static_cast<size_t>(index)];
    slot.text_current ^= 1;
    char* copy = slot.text[static_cast<size_t>(slot.text_current)].get();
    const size_t n = std::min(text.size(), UPlug::kTextRoom);
    std::memcpy(copy, text.data(), n);
    copy[n] = '\0';
    if (slot.variable != nullptr) *static_cast<char**>(slot.variable) = copy;
}

UPlug* ug_plugin::PinPlug(intptr_t index, DataType type, int direction) const {
    if (index < 0 || index >= plug_count()) return nullptr;
    UPlug* p = plugs[static_cast<size_t>(index)].get();
    if (p->data_type != type) return nullptr;
    if (direction >= 0 && p->direction != direction) return nullptr;
    return p;
}

// ---- lifecycle ---------------------------------------------------------------------------------

void ug_plugin::Open() {
    ug_base::Open();
    if (instance_ == nullptr) {
        SetProcess(&ug_base::SleepProcess);  // a placeholder has nothing to do
        return;
    }
    auto* master = dynamic_cast<MdAudioMaster*>(engine);
    application_ = master != nullptr ? master->application() : nullptr;
    host_ = application_ != nullptr ? application_->host_services() : nullptr;
    document_handle_ = document_module != nullptr ? document_module->handle() : 0;
    const PatchDocument* doc = patch_document();
    data_folder_ = doc != nullptr ? doc->data_folder() : std::string();
    gui_data_.resize(ui_to_dsp_que::kCapacity);

    for (int i = 0; i < plug_count(); ++i) {
        UPlug& p = *plugs[static_cast<size_t>(i)];
        void* variable = slots_[static_cast<size_t>(i)].variable;
        if (p.IsAudio()) {
            USampBlock* buffer = p.Block();
            if (variable != nullptr && buffer != nullptr) {
                *static_cast<float**>(variable) = buffer->data();
            }
        } else if (p.data_type != PT_MIDI) {
            WriteVariable(i);
        }
    }
    Dispatch(MOD_SAMPLE_RATE, 0, 0, nullptr, sample_rate());
    Dispatch(MOD_BLOCK_SIZE, 0, block());
    Dispatch(MOD_OPEN, 0, 1);
}

void ug_plugin::Close() {
    ReleaseInstance();
    ug_base::Close();
}

intptr_t ug_plugin::Dispatch(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
    if (dispatcher_ == nullptr) return 0;
    return dispatcher_(instance_, opcode, index, value, ptr, opt);
}

void ug_plugin::Wake() {
    const bool was_asleep = asleep;
    ug_base::Wake();
    if (was_asleep && instance_ != nullptr) Dispatch(MOD_RESUME);
}

void ug_plugin::Resume() {
    if (!IsSuspended()) return;
    // Woken on the way (events pending), the unit has had MOD_RESUME from Wake already.
    const bool was_asleep = asleep;
    ug_base::Resume();
    if (!was_asleep && instance_ != nullptr) Dispatch(MOD_RESUME);
}

bool ug_plugin::CanSleep() {
    return instance_ == nullptr || Dispatch(MOD_QUERY_SLEEP) == 1;
}

void ug_plugin::OnGuiMessage(int32_t id, my_input_stream* stream) {
    if (id != MD_MODULE_DATA_TAG || instance_ == nullptr || gui_data_.empty()) return;
    // The payload is the bytes; what doesn't arrive of a full buffer tells their count.
    const int room = static_cast<int>(gui_data_.size());
    const int count = room - stream->read(gui_data_.data(), room);
    Dispatch(MOD_GUI_DATA, count, 0, gui_data_.data());
}

// ---- processing and events -----------------------------------------------------------------

void ug_plugin::RunLegacyProcess(int offset, int count) {
    legacy_process_(static_cast<LegacyModuleInstance*>(instance_), offset, count);
}

void ug_plugin::ProcessSlice(int n) {
    if (instance_ == nullptr) {
        ug_base::ProcessSlice(n);
        return;
    }
    // The first generation reads event times itself: every event before the slice end is
    // delivered first, then the whole slice is one process call.
    const uint32_t end = position + static_cast<uint32_t>(n);
    const int offset = static_cast<int>(engine->now - engine->sub_block_start);
    for (int handled = 0;
         !events.empty() && Ahead(events.front().time, end) < 0 && handled < kMaxEventsPerSlice;
         ++handled) {
        EventList one(events.get_allocator());
        one.splice(one.begin(), events, events.begin());
        UEvent& e = one.front();
        if (e.type == UET_STAT_CHANGE) {
            const auto* c = static_cast<const UConnection*>(e.b);
            OwnEnd(c, this)->SetFromEventValue(e.value, FarEnd(c, this));
        }
        HandleEvent(&e);
    }
    RunProcess(offset, n);
    position = end;
}

void ug_plugin2::ProcessSlice(int n) {
    // Most slices have no event due: straight into the module, one call from the engine's
    // loop to the module's code.
    if (events.empty() || Ahead(events.front().time, position) >= n) {
        const uint32_t end = position + static_cast<uint32_t>(n);
        module_process_(module_object_, static_cast<int32_t>(engine->now - engine->sub_block_start),
                        n);
        position = end;
        return;
    }
    // Otherwise the engine's slice loop is the second generation's: process runs up to each
    // event, the events due then are handed over, and the rest of the slice follows.
    ug_base::ProcessSlice(n);
}

namespace {

// The process function of a module that names none.
void MD_CDECL ProcessNothingInModule(void*, int32_t, int32_t) {}

}  // namespace

void ug_plugin2::TakeProcessFunction() {
    module_process_ = static_cast<const ModuleInstance*>(instance_)->process;
    if (module_process_ == nullptr) module_process_ = &ProcessNothingInModule;
    SetProcess(&ug_plugin2::RunModuleProcess);
}

void ug_plugin2::Close() {
    ug_plugin::Close();
    module_process_ = &ProcessNothingInModule;  // the module's code is nobody's to run now
    module_event_ = nullptr;
}

void ug_plugin2::RunModuleProcess(int offset, int count) {
    module_process_(module_object_, offset, count);
}

void ug_plugin::WriteDueVariables() {
    // Every value arriving now is in the module's variables before it hears of any.
    for (const UEvent& e : events) {
        if (Ahead(e.time, position) > 0) break;
        if (e.type != UET_STAT_CHANGE) continue;
        const UPlug* own = OwnEnd(static_cast<const UConnection*>(e.b), this);
        if (own->data_type != PT_AUDIO) WriteVariable(own->Index());
    }
}

void ug_plugin::HandleEvent(UEvent* e) {
    if (instance_ == nullptr) {
        ug_base::HandleEvent(e);
        return;
    }
    switch (e->type) {
        case UET_STAT_CHANGE: {
            UPlug* own = OwnEnd(static_cast<const UConnection*>(e->b), this);
            const int index = own->Index();
            const StreamState state = std::max(static_cast<StreamState>(e->a), ST_STATIC);
            own->state = state;
            if (own->data_type != PT_AUDIO) WriteVariable(index);
            WriteDueVariables();
            ModuleEvent event{static_cast<int32_t>(e->time),
                              UET_STAT_CHANGE,
                              state,
                              0,
                              reinterpret_cast<void*>(static_cast<intptr_t>(index)),
                              0};
            Deliver(event);
            if (state == ST_STATIC) own->state = ST_STOP;
            break;
        }
        case UET_MIDI: {
            WriteDueVariables();
            auto* plug = static_cast<UPlug*>(e->b);
            const int index = plug != nullptr ? plug->Index() : -1;
            const int number = index >= 0 ? slots_[static_cast<size_t>(index)].midi_input : 0;
            ModuleEvent event{static_cast<int32_t>(e->time), UET_MIDI, e->value, number, e->b, 0};
            Deliver(event);
            break;
        }
        case kModuleEventType: {
            WriteDueVariables();
            ModuleEvent event{};
            std::memcpy(&event, e->extra.get(), sizeof event);
            Deliver(event);
            break;
        }
        default:
            ug_base::HandleEvent(e);
            break;
    }
}

void ug_plugin::Deliver(ModuleEvent& event) {
    Dispatch(MOD_EVENT, 0, 0, &event);
}

void ug_plugin2::Deliver(ModuleEvent& event) {
    if (module_event_ != nullptr) module_event_(module_object_, &event);
}

intptr_t ug_plugin::AddModuleEvent(const void* ptr) {
    if (ptr == nullptr) return 0;
    ModuleEvent event{};
    // The host reads offsets 0 to 16 (time, type, both values, pointer).
    std::memcpy(&event, ptr, offsetof(ModuleEvent, zero));
    UEvent e(static_cast<uint32_t>(event.time), kModuleEventType);
    e.extra = MakeEventExtra(EventPoolOf(this));
    std::memcpy(e.extra.get(), &event, sizeof event);
    AddEvent(std::move(e), true);
    return 0;
}

// ---- reports -----------------------------------------------------------------------------------

void ug_plugin::ReportMisuse(const char* what) {
    if (misuse_reported_) return;
    misuse_reported_ = true;
    char text[MdApplication::kMessageLength];
    std::snprintf(text, sizeof text, "The module library %s called the host wrongly: %s.",
                  type_ != nullptr ? type_->full_path().c_str() : "", what);
    if (auto* master = dynamic_cast<MdAudioMaster*>(engine)) {
        master->QueueMessageForGui(text);
    } else {
        platform::ShowMessage(text, platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    }
}

// ---- the callbacks the libraries get ---------------------------------------------------------

intptr_t MD_CDECL ModuleHostCallback(void* record, int32_t opcode, intptr_t index, intptr_t value,
                                     void* ptr, float opt) {
    if (record == nullptr) return 0;
    auto* unit = static_cast<ug_plugin*>(static_cast<ModuleInstance*>(record)->host_handle);
    // While makeModule runs the unit holds no record yet; afterwards only its own record
    // reaches it.
    if (unit == nullptr || (unit->has_instance() && unit->instance_record() != record)) return 0;
    return unit->OnHostCall(opcode, index, value, ptr, opt);
}

intptr_t MD_CDECL LegacyHostCallback(void* record, int32_t opcode, intptr_t index, intptr_t value,
                                     void* ptr, float opt) {
    ug_plugin* unit = nullptr;
    if (record != nullptr) {
        unit = static_cast<ug_plugin*>(static_cast<LegacyModuleInstance*>(record)->host_handle);
    }
    if (unit == nullptr) unit = g_unit_being_made;
    if (unit == nullptr || (unit->has_instance() && unit->instance_record() != record)) return 0;
    return unit->OnHostCall(opcode, index, value, ptr, opt);
}

}  // namespace md
