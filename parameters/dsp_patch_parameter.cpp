#include "parameters/dsp_patch_parameter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <type_traits>

#include "document/it_enum_list.h"
#include "engine/automation.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/ug_base.h"
#include "parameters/dsp_patch_manager.h"
#include "parameters/patch_messages.h"

namespace md {

namespace {

// Room reserved at "init" for texts and choice lists that arrive later on the audio thread:
// enough for a file path, and for the longest choice list of the built-in types (the MIDI
// controller list).
constexpr size_t kTextRoom = 1024;
constexpr size_t kListRoom = 4096;

// ---- choice lists, read in place (the audio thread must not copy or split them) ----------

constexpr std::string_view kRange = "range";

bool IsRange(std::string_view list) {
    return list.substr(0, kRange.size()) == kRange;
}

struct RangeBounds {
    int64_t lo;
    int64_t hi;
};

RangeBounds ReadRange(std::string_view list) {
    const std::string_view rest = list.substr(kRange.size());
    const size_t comma = rest.find(',');
    return {ReadDecimalPrefix(rest),
            comma == std::string_view::npos ? 0 : ReadDecimalPrefix(rest.substr(comma + 1))};
}

// Number of entries: |hi - lo| + 1 for a range, one more than the commas after the first
// character for a choice list; 0 for an empty or automatic list.
int32_t ListSize(std::string_view list) {
    if (list.empty() || list == "{AUTO}") return 0;
    if (IsRange(list)) {
        const RangeBounds r = ReadRange(list);
        return static_cast<int32_t>(std::min<int64_t>(std::llabs(r.hi - r.lo) + 1, INT32_MAX));
    }
    return 1 + static_cast<int32_t>(std::count(list.begin() + 1, list.end(), ','));
}

// Walks the entries of a choice list (not a range) in order, calling stop(index, value) until
// it answers true: an entry's "=n" gives its value, an entry without one follows the previous
// value (the first one is 0). Answers the value stop was last called with.
template <class Stop>
int32_t WalkChoices(std::string_view list, Stop stop) {
    int32_t value = -1;
    size_t start = 0;
    for (int32_t i = 0;; ++i) {
        size_t end = list.find(',', start == 0 ? 1 : start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view entry = list.substr(start, end - start);
        const size_t equals = entry.find('=');
        value = equals == std::string_view::npos ? value + 1
                                                 : ReadDecimalPrefix(entry.substr(equals + 1));
        if (stop(i, value) || end == list.size()) return value;
        start = end + 1;
    }
}

// The value of the entry at `index` (0 <= index < ListSize).
int32_t ListValueAt(std::string_view list, int32_t index) {
    if (IsRange(list)) {
        const RangeBounds r = ReadRange(list);
        const int64_t step = r.hi >= r.lo ? 1 : -1;
        return static_cast<int32_t>(r.lo + step * index);
    }
    return WalkChoices(list, [index](int32_t i, int32_t) { return i == index; });
}

// The index of the first entry with `value`; -1 when none has it. One pass over the text.
int32_t ListIndexOf(std::string_view list, int32_t value) {
    const int32_t n = ListSize(list);
    if (n == 0) return -1;
    if (IsRange(list)) {
        const RangeBounds r = ReadRange(list);
        const int64_t index = r.hi >= r.lo ? value - r.lo : r.lo - value;
        return index >= 0 && index < n ? static_cast<int32_t>(index) : -1;
    }
    int32_t found = -1;
    WalkChoices(list, [&](int32_t i, int32_t v) {
        if (v == value) found = i;
        return found >= 0;
    });
    return found;
}

// A number for an integer plug, without the undefined conversions of NaN and huge values.
int32_t ToInt(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Numbers go to plugs of every numeric type; audio plugs take volts (1.0 = 10 V).
bool PrepareNumber(UPlug& plug, double v, int32_t& bits) {
    switch (plug.data_type) {
        case PT_ENUM:
        case PT_BOOL:
        case PT_INT:
            bits = ToInt(v);
            return true;
        case PT_FLOAT:
            bits = std::bit_cast<int32_t>(static_cast<float>(v));
            return true;
        case PT_DOUBLE:
            if (plug.data != nullptr) plug.DoubleValue() = v;
            return true;
        case PT_AUDIO:
            if (USampBlock* b = plug.Block()) b->Fill(static_cast<float>(v * 0.1));
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- base ------------------------------------------------------------------------------------

dsp_patch_parameter_base::~dsp_patch_parameter_base() {
    if (engine_ != nullptr && engine_->FindTarget(handle_) == this) {
        engine_->UnregisterTarget(handle_);
    }
}

UPlug* dsp_patch_parameter_base::driven_plug() const {
    if (target_unit_ == nullptr) return nullptr;
    return target_unit_->plug(target_index_);
}

void dsp_patch_parameter_base::Init(dsp_patch_manager& manager, MdAudioMaster& engine,
                                    my_input_stream& in) {
    manager_ = &manager;
    engine_ = &engine;
    handle_ = in.read_int();
    module_handle_ = in.read_int();
    plug_index_ = in.read_int();
    midi_controller_ = in.read_int();
    Reserve();
    ReadValue(in);
    ReadMeta(in);
    engine.RegisterTarget(handle_, this);
    FindDrivenPlug();
    if (UPlug* plug = driven_plug()) {
        // Written at once as well, so that voice copies made after this take the value.
        int32_t bits = 0;
        if (Prepare(*plug, bits)) plug->SetFromEventValue(bits, nullptr);
    }
    PostValue(engine.now);
}

void dsp_patch_parameter_base::FindDrivenPlug() {
    auto* unit = dynamic_cast<ug_base*>(engine_->FindTarget(module_handle_));
    if (unit == nullptr || plug_index_ < 0 || plug_index_ >= unit->plug_count()) return;
    UPlug* plug = unit->plug(plug_index_);
    if (plug->IsOutput()) {
        target_unit_ = unit;
        target_index_ = plug_index_;
        return;
    }
    if (!plug->IsInput() || plug->connections.size() != 1) return;
    UPlug* source = plug->connections.front()->from;
    if (source == plug || source->owner == nullptr) return;
    if ((source->owner->flags & ug_flag::kIoMod) == 0) return;  // a real connection feeds it
    target_unit_ = source->owner;
    target_index_ = source->Index();
}

void dsp_patch_parameter_base::PostValue(uint32_t time) {
    for (ug_base* unit = target_unit_; unit != nullptr; unit = unit->next_clone) {
        if (target_index_ >= unit->plug_count()) continue;
        UPlug& plug = *unit->plug(target_index_);
        int32_t bits = 0;
        if (!Prepare(plug, bits)) continue;
        unit->AddEvent(UEvent(time, UET_SET_OUTPUT_VALUE, 0, &plug, bits), true);
    }
}

bool dsp_patch_parameter_base::SetNormalised(float x, uint32_t time) {
    if (!StoreNormalised(x)) return false;
    PostValue(time);
    SendValueToGui();
    return true;
}

bool dsp_patch_parameter_base::SetNormalisedFromHost(float x, uint32_t time) {
    if (!StoreNormalised(x)) return false;
    PostValue(time);
    return true;
}

void dsp_patch_parameter_base::SendValueToGui() const {
    MdApplication* app = engine_ != nullptr ? engine_->application() : nullptr;
    if (app == nullptr) return;
    my_msg_que_output_stream out(app->dsp_queue(), handle_, patch_msg::kPpc);
    out.write_byte(patch_msg::kEdit);
    WriteValue(out);
}

void dsp_patch_parameter_base::SendController(uint32_t time) const {
    automation_output* out = manager_ != nullptr ? manager_->automation_out() : nullptr;
    if (out == nullptr || midi_controller_ < 0) return;
    const int32_t number = midi_controller_ & 0xFFFF;
    switch (static_cast<uint32_t>(midi_controller_) >> 24) {
        case 0x02:
            out->SendController(number, 0, Normalised(), time);
            return;
        case 0x03:
            out->SendController(midi_cc::kRpnMsb, number, Normalised(), time);
            return;
        case 0x04:
            out->SendController(midi_cc::kNrpnMsb, number, Normalised(), time);
            return;
        default:
            return;  // no id of another form is made
    }
}

void dsp_patch_parameter_base::ReportLearned(int32_t id) {
    midi_controller_ = id;
    MdApplication* app = engine_ != nullptr ? engine_->application() : nullptr;
    if (app == nullptr) return;
    my_msg_que_output_stream out(app->dsp_queue(), handle_, patch_msg::kLearn);
    out.write_int(id);
}

void dsp_patch_parameter_base::OnDspMessage(int32_t id, my_input_stream* stream) {
    if (stream == nullptr || engine_ == nullptr) return;
    if (id == patch_msg::kPpc) {
        // The plug takes the value either way; MIDI goes out for an edit, and for a patch
        // change only when the automator sends all on patch changes.
        const uint8_t flag = stream->read_byte();
        ReadValue(*stream);
        PostValue(engine_->now);
        const automation_output* out = manager_->automation_out();
        if (flag == patch_msg::kEdit || (out != nullptr && out->SendsOnPatchChange())) {
            SendController(engine_->now);
        }
    } else if (id == patch_msg::kCcid) {
        const int32_t controller = stream->read_int();
        if (controller == patch_msg::kLearnRequest) {
            manager_->StartLearn(*this);
        } else {
            midi_controller_ = controller < 0 ? -1 : controller;
            manager_->Register(*this, midi_controller_);
        }
    } else if (id == patch_msg::kMeta) {
        ReadMeta(*stream);
    }
}

// ---- kinds -----------------------------------------------------------------------------------

// Texts arrive on the audio thread: they are read into the room reserved at "init" and cut
// where it ends, never reallocated there.
template <class T, class M>
void dsp_patch_parameter<T, M>::ReadValue(my_input_stream& in) {
    if constexpr (std::is_same_v<T, std::string>) {
        in.read_text_in_place(value_);
    } else {
        patch_msg::ReadValue(in, value_);
    }
}

template <class T, class M>
void dsp_patch_parameter<T, M>::ReadMeta(my_input_stream& in) {
    if constexpr (std::is_same_v<M, MetaData_enum>) {
        in.read_text_in_place(meta_.list);
    } else if constexpr (std::is_same_v<M, MetaData_filename>) {
        in.read_text_in_place(meta_.extension);
    } else {
        patch_msg::ReadMeta(in, meta_);
    }
}

template <class T, class M>
void dsp_patch_parameter<T, M>::WriteValue(my_output_stream& out) const {
    patch_msg::WriteValue(out, value_);
}

template <class T, class M>
void dsp_patch_parameter<T, M>::Reserve() {
    if constexpr (std::is_same_v<T, std::string>) {
        value_.reserve(kTextRoom);
        meta_.extension.reserve(kTextRoom);
    } else if constexpr (std::is_same_v<M, MetaData_enum>) {
        meta_.list.reserve(kListRoom);
    }
}

template <class T, class M>
bool dsp_patch_parameter<T, M>::Prepare(UPlug& plug, int32_t& bits) const {
    if constexpr (std::is_same_v<T, std::string>) {
        if (plug.data_type != PT_TEXT || plug.data == nullptr) return false;
        // An event can't carry a text: the plug holds it already.
        AssignTextInPlace(plug.TextValue(), value_);
        return true;
    } else {
        return PrepareNumber(plug, value_, bits);
    }
}

template <class T, class M>
bool dsp_patch_parameter<T, M>::StoreNormalised(float x) {
    if constexpr (std::is_same_v<T, std::string>) {
        return false;  // a text has no scale
    } else {
        if (std::isnan(x)) return false;
        if constexpr (std::is_same_v<M, MetaData_enum>) {
            const int32_t n = ListSize(meta_.list);
            if (n == 0) return false;
            const auto index = static_cast<int32_t>(
                std::clamp(std::floor((static_cast<double>(n) - 0.00001) * x), 0.0, n - 1.0));
            const auto v = static_cast<int16_t>(ListValueAt(meta_.list, index));
            if (v == value_) return false;
            value_ = v;
        } else {
            const auto lo = static_cast<float>(meta_.lo);
            const auto hi = static_cast<float>(meta_.hi);
            value_ = lo + (hi - lo) * std::clamp(x, 0.0f, 1.0f);
        }
        return true;
    }
}

template <class T, class M>
float dsp_patch_parameter<T, M>::Normalised() const {
    if constexpr (std::is_same_v<T, std::string>) {
        return 0.0f;
    } else if constexpr (std::is_same_v<M, MetaData_enum>) {
        const int32_t n = ListSize(meta_.list);
        const int32_t index = ListIndexOf(meta_.list, value_);
        if (n < 2 || index < 0) return 0.0f;
        return static_cast<float>(index) / static_cast<float>(n - 1);
    } else {
        const auto lo = static_cast<float>(meta_.lo);
        const auto hi = static_cast<float>(meta_.hi);
        if (hi == lo) return 0.0f;
        const float x = (value_ - lo) / (hi - lo);
        return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    }
}

template class dsp_patch_parameter<std::string, MetaData_filename>;
template class dsp_patch_parameter<int16_t, MetaData_enum>;
template class dsp_patch_parameter<float, MetaData_float>;

}  // namespace md
