/*
 * Keeps each patch parameter's 128 per-patch values, shows the current one on a control-side
 * variable, and keeps the DSP-side mirror in step through GUI-queue messages. The base class does
 * the patch logic and the messaging, and calls virtual hooks that the PatchParameter template
 * implements for the list, text and float kinds. An edit flows from the variable through
 * OnFeatureChanged into TakeControlValue and SendValue. A patch change flows through LoadPatch
 * into Show and SendValue, and values from the DSP side arrive in OnUiMessage. The showing_ and
 * reporting_ flags, held by FlagScope, keep the parameter's own writes to the variable from being
 * taken for edits.
 */
#include "parameters/patch_parameter.h"

#include <algorithm>

#include "document/module.h"
#include "document/plug.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_messages.h"
#include "parameters/persistance_register.h"

namespace md {

namespace {

// Sets a flag for as long as it lives.
class FlagScope {
public:
    // Sets the flag on construction and clears it on destruction, so the flag also drops when the
    // guarded call throws.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

PatchParameter_base::~PatchParameter_base() = default;

// Delegates to the register's table, so an id no GUI kind has gives null.
std::unique_ptr<PatchParameter_base> PatchParameter_base::Create(int32_t type_id) {
    return PersistanceRegister::CreatePatchParameter(type_id);
}

std::unique_ptr<PatchParameter_base> PatchParameter_base::CreateFor(DataType type) {
    switch (type) {
        case PT_ENUM:
        case PT_BOOL:
            return std::make_unique<PatchParameter_list>();
        case PT_TEXT:
            return std::make_unique<PatchParameter_text>();
        default:
            return std::make_unique<PatchParameter_float>();
    }
}

int PatchParameter_base::CurrentPatch() const {
    return manager_ != nullptr ? manager_->current_patch() : 0;
}

void PatchParameter_base::LoadPatch(int n) {
    // The control side is updated first, under showing_, so the variable change is not sent back
    // as an edit; the DSP side then gets the same slot with the patch-change flag.
    const int slot = SlotFor(n);
    Show(slot);
    SendValue(patch_msg::kPatchChange, slot);
}

void PatchParameter_base::OnFeatureChanged(generic_feature& /*which*/) {
    // Writes the parameter makes itself through Show, or applies from the DSP side, are not edits;
    // without this guard a value from the engine would be echoed back to it.
    if (showing_ || reporting_) return;
    // With ignore_program_change every edit lands in slot 0, whatever patch is current.
    const int slot = SlotFor(CurrentPatch());
    if (TakeControlValue(slot)) SendValue(patch_msg::kEdit, slot);
}

void PatchParameter_base::SetMidiController(int32_t id) {
    // Any negative id becomes -1, e.g. -5 gives -1; the id is stored even when no DSP side exists,
    // so a later WriteInit still carries it.
    midi_controller = id < 0 ? -1 : id;
    MdAudioMaster* engine = DspEngine();
    if (engine == nullptr) return;
    {
        // The stream lives in its own block so it is destroyed before Send runs on the queue.
        my_msg_que_output_stream out(engine->gui_queue(), message_handle(), patch_msg::kCcid);
        out.write_int(midi_controller);
    }
    engine->gui_queue().Send();
}

void PatchParameter_base::StartMidiLearn() {
    MdAudioMaster* engine = DspEngine();
    if (engine == nullptr) return;
    {
        my_msg_que_output_stream out(engine->gui_queue(), message_handle(), patch_msg::kCcid);
        // The learn request travels in the same CCID message, in place of a controller id.
        out.write_int(patch_msg::kLearnRequest);
    }
    engine->gui_queue().Send();
}

int32_t PatchParameter_base::PlugIndex() const {
    if (plug == nullptr || plug->owner() == nullptr) return -1;
    const CPlug2* target = plug->owner()->DspPlugOf(*plug);
    // The unit is built with one plug per document plug that is neither GUI-side nor a spare
    // copy, in document order.
    int32_t index = 0;
    // Counts only plugs the unit is built with, so with plugs [a GUI-side, b, c spare, d] and
    // target d the index is 1.
    for (const auto& p : plug->owner()->plugs()) {
        if (p->IsGuiSide() || p->IsSpareCopy()) continue;
        if (p.get() == target) return index;
        ++index;
    }
    return -1;
}

int32_t PatchParameter_base::ModuleHandle() const {
    return plug != nullptr && plug->owner() != nullptr ? plug->owner()->handle() : 0;
}

void PatchParameter_base::WriteInit(my_output_stream& out) const {
    // The fields go out in a fixed order (kind, message handle, module, plug index, controller,
    // current value, meta data), and a reader must take them in the same order.
    out.write_int(DspTypeId());
    out.write_int(message_handle());
    out.write_int(ModuleHandle());
    out.write_int(PlugIndex());
    out.write_int(midi_controller);
    WriteValueOf(SlotFor(CurrentPatch()), out);
    WriteMetaData(out);
}

void PatchParameter_base::OnUiMessage(int32_t id, my_input_stream* stream) {
    if (stream == nullptr) return;
    if (id == patch_msg::kPpc) {
        // The value goes into the current patch's slot, not into one named by the message.
        stream->read_byte();  // edit or patch change: stored the same way
        const int slot = SlotFor(CurrentPatch());
        // reporting_ stays set through ReadValueInto and Show, so the variable change is not sent
        // back, and watchers can see reporting() as true meanwhile.
        const FlagScope reporting(reporting_);
        ReadValueInto(slot, *stream);
        Show(slot);
    } else if (id == patch_msg::kLearn) {
        // A learned controller is only stored here; nothing is sent back.
        midi_controller = stream->read_int();
    }
}

void PatchParameter_base::Show(int slot) {
    const FlagScope scope(showing_);
    ShowSlot(slot);
}

MdAudioMaster* PatchParameter_base::DspEngine() const {
    MdAudioMaster* engine = manager_ != nullptr ? manager_->Engine() : nullptr;
    // While the engine is stopping this returns null, so every sender drops its message instead of
    // queueing it.
    if (engine == nullptr || engine->stopping.load(std::memory_order_acquire)) return nullptr;
    // A message to a handle without a target would make the engine drop the whole queue.
    return engine->FindTarget(message_handle()) != nullptr ? engine : nullptr;
}

void PatchParameter_base::SendValue(uint8_t flag, int slot) const {
    MdAudioMaster* engine = DspEngine();
    if (engine == nullptr) return;
    {
        my_msg_que_output_stream out(engine->gui_queue(), message_handle(), patch_msg::kPpc);
        // The flag is patch_msg::kEdit for edits and patch_msg::kPatchChange for patch loads.
        out.write_byte(flag);
        WriteValueOf(slot, out);
    }
    engine->gui_queue().Send();
}

void PatchParameter_base::SendMetaData() const {
    MdAudioMaster* engine = DspEngine();
    if (engine == nullptr) return;
    {
        my_msg_que_output_stream out(engine->gui_queue(), message_handle(), patch_msg::kMeta);
        WriteMetaData(out);
    }
    engine->gui_queue().Send();
}

void PatchParameter_base::Serialize(Archive& ar) {
    const int32_t v = ar.v();
    ar.Int32(handle_);
    // Each field is read or written only for archive versions past its threshold, so older
    // archives load with the defaults.
    if (v > 95310) ar.Ref(plug);
    if (v > 95390) ar.Text(name);
    if (v > 95400) {
        ar.Bool8(ignore_program_change);
        ar.Int32(midi_controller);
    }
    int32_t data_type = PlugDataType();  // the kind decides; the stored one is not used
    ar.Int32(data_type);
    // Storing writes 128; loading replaces n with the stored count.
    int32_t n = kPatchCount;
    ar.Int32(n);
    // Rejects a negative count, or one that cannot fit in the bytes left when each value takes at
    // least MinValueBytes; the product is formed in 64 bits so a huge count cannot wrap. If a
    // kind's minimum were 4 bytes, a count of 1000 would need 4000 bytes left.
    if (ar.IsLoading() && (n < 0 || static_cast<uint64_t>(n) * MinValueBytes() > ar.remaining())) {
        throw ArchiveError("patch parameter value count out of range");
    }
    SerializeValues(ar, n);
}

// ---- the kinds ------------------------------------------------------------------------------

namespace {

// These comparisons decide whether SetMetaData sends a meta message; for floats only the range
// counts.
bool SameMeta(const MetaData_enum& a, const MetaData_enum& b) {
    return a.list == b.list;
}
bool SameMeta(const MetaData_filename& a, const MetaData_filename& b) {
    return a.extension == b.extension;
}
bool SameMeta(const MetaData_float& a, const MetaData_float& b) {
    return a.lo == b.lo && a.hi == b.hi;
}

// The plug's choices, file extension or (kept) range.
void MetaFromPlug(const CPlug2& plug, MetaData_enum& meta) {
    // An output shows the choices of what it drives; unconnected, those of its own type.
    meta.list = plug.GetMetaText();
    // An empty choice list falls back to the meta text of the plug's descriptor.
    if (meta.list.empty()) meta.list = plug.Descriptor().meta;
}
void MetaFromPlug(const CPlug2& plug, MetaData_filename& meta) {
    meta.extension = plug.GetFileExtension();
}
void MetaFromPlug(const CPlug2& /*plug*/, MetaData_float& /*meta*/) {
    // Plugs carry no range of their own: the range stays what it was (0..10 volts unless a
    // module set another).
}

}  // namespace

template <class T, class M>
void PatchParameter<T, M>::SetMetaData(M meta) {
    // Compared before meta is moved into the variable.
    const bool changed = !SameMeta(meta, variable_.meta_data());
    variable_.set_meta_data(std::move(meta));
    if (changed) SendMetaData();
}

template <class T, class M>
void PatchParameter<T, M>::CopyPatchRange(int source, int first, int last) {
    // A source outside 0..127 copies nothing; the range is clamped, so (5, -3, 200) copies patch 5
    // into patches 0..127.
    if (!InRange(source)) return;
    first = std::max(first, 0);
    last = std::min(last, kPatchCount - 1);
    // The value is copied out first because the range may include the source.
    const T copied = values_[static_cast<size_t>(source)];
    for (int p = first; p <= last; ++p) values_[static_cast<size_t>(p)] = copied;
    // The control side must not go on showing a value that was overwritten.
    const int shown = SlotFor(CurrentPatch());
    // Reloads only when the shown slot got a different value; with ignore_program_change the shown
    // slot is 0.
    if (shown >= first && shown <= last && shown != source) LoadPatch(CurrentPatch());
}

template <class T, class M>
void PatchParameter<T, M>::Bind() {
    if (plug != nullptr) {
        // The meta data is set directly, not through SetMetaData, so no meta message goes to the
        // DSP side.
        M meta = variable_.meta_data();
        MetaFromPlug(*plug, meta);
        variable_.set_meta_data(std::move(meta));
    }
    Show(SlotFor(CurrentPatch()));
}

template <class T, class M>
bool PatchParameter<T, M>::TakeControlValue(int slot) {
    // An unchanged or out-of-range slot reports false, so OnFeatureChanged sends nothing.
    if (!InRange(slot) || variable_.get() == values_[static_cast<size_t>(slot)]) return false;
    values_[static_cast<size_t>(slot)] = variable_.get();
    return true;
}

template <class T, class M>
void PatchParameter<T, M>::WriteValueOf(int slot, my_output_stream& out) const {
    patch_msg::WriteValue(out, value(slot));
}

template <class T, class M>
void PatchParameter<T, M>::WriteMetaData(my_output_stream& out) const {
    patch_msg::WriteMeta(out, variable_.meta_data());
}

template <class T, class M>
void PatchParameter<T, M>::ReadValueInto(int slot, my_input_stream& in) {
    // The value is always read, even for an out-of-range slot that set_value then drops, so the
    // stream stays aligned.
    T v{};
    patch_msg::ReadValue(in, v);
    set_value(slot, std::move(v));
}

template <class T, class M>
void PatchParameter<T, M>::SerializeValues(Archive& ar, int32_t n) {
    if (ar.IsStoring()) {
        // Every slot is written, matching the count of 128 that Serialize has already written.
        for (T& x : values_) SerializePatchValue(ar, x);
        return;
    }
    // Patches past a short record keep the zero value, and values past the 128th are still read,
    // so the archive position stays right for what follows.
    values_.fill(T{});
    for (int32_t i = 0; i < n; ++i) {
        T x{};
        SerializePatchValue(ar, x);
        if (i < kPatchCount) values_[static_cast<size_t>(i)] = std::move(x);
    }
}

// Explicit instantiations of the three kinds the header declares extern.
template class PatchParameter<int16_t, MetaData_enum>;
template class PatchParameter<std::string, MetaData_filename>;
template class PatchParameter<float, MetaData_float>;

void SerializePatchValue(Archive& ar, int16_t& value) {
    ar.Int16(value);
}
void SerializePatchValue(Archive& ar, std::string& value) {
    ar.Text(value);
}
void SerializePatchValue(Archive& ar, float& value) {
    ar.Float(value);
}

}  // namespace md
