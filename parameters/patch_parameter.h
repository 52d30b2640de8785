// Patch parameters: values a container's patch memory keeps for every patch (128 of them),
// each tied to a plug. Three kinds: list (16-bit choice), text and 32-bit float.
//
// They are stored inside the patch manager's record with a type id before each record, not as
// tagged objects. A record holds the values of all patches; a record with fewer values leaves
// the other patches at the kind's zero value (0, empty text, 0.0), and values past the 128th
// are read and dropped.
//
// Each parameter has a control side (a variable, which panel controls and host parameters
// watch) showing the value of the current patch, and a mirror on the DSP side that it keeps
// informed through the GUI-to-DSP queue ("ppc"); values the DSP side changes come back the
// other way (patch_messages.h).
//
// Document side; user-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "document/archive.h"
#include "document/plug_types.h"
#include "document/ui_msg_target.h"
#include "parameters/features.h"
#include "parameters/patch_kinds.h"

namespace md {

class CPatchManager;
class CPlug2;
class MdAudioMaster;
class my_input_stream;
class my_output_stream;

class PatchParameter_base : public ui_msg_target, public has_features {
public:
    static constexpr int kPatchCount = 128;

    PatchParameter_base() = default;
    ~PatchParameter_base() override;

    // A new parameter of the kind that `type_id` names in the archive; null for other ids.
    static std::unique_ptr<PatchParameter_base> Create(int32_t type_id);
    // A new parameter of the kind that serves plugs of `type`: list for PT_ENUM and PT_BOOL,
    // text for PT_TEXT, float for every other type.
    static std::unique_ptr<PatchParameter_base> CreateFor(DataType type);

    // The id written before the record.
    virtual int32_t TypeId() const = 0;
    // The id of the DSP-side kind ("init").
    virtual int32_t DspTypeId() const = 0;
    // The data type of the plugs this kind serves, written in the record.
    virtual DataType PlugDataType() const = 0;

    // Unique within its patch manager, which gives it on adding; -1 before. (The handle in
    // queue messages is another number: message_handle().)
    int32_t handle() const { return handle_; }
    void set_handle(int32_t handle) { handle_ = handle; }
    // The handle that addresses this parameter in queue messages, and its DSP side.
    int32_t message_handle() const { return ui_msg_target::handle(); }

    CPatchManager* manager() const { return manager_; }

    CPlug2* plug = nullptr;
    std::string name;
    bool ignore_program_change = false;
    int32_t midi_controller = -1;  // -1: none

    // ---- patches ----
    // The slot that holds patch n's value: 0 for every patch while ignoring program changes.
    int SlotFor(int patch) const { return ignore_program_change ? 0 : patch; }
    // The current patch of the manager (0 without one).
    int CurrentPatch() const;
    // The value of patch n (slot 0 when ignoring program changes) goes to the control side,
    // and to the DSP side as "ppc" with the patch-change flag.
    void LoadPatch(int n);
    // Copies the value of patch `source` into patches first..last (limited to 0..127).
    virtual void CopyPatchRange(int source, int first, int last) = 0;
    // The variable panel controls and host parameters watch; it holds the value of the
    // current patch (or slot 0). Setting it is an edit: a value that differs from the stored
    // one is stored and sent to the DSP side ("ppc", edit flag).
    virtual generic_feature& control_side() = 0;
    // True while a value from the DSP side is being applied (it must not be reported or sent
    // back).
    bool reporting() const { return reporting_; }

    // ---- MIDI automation ----
    // Takes the controller id and tells the DSP side ("CCID"); a negative id removes it.
    void SetMidiController(int32_t id);
    // Asks the DSP side to learn the next controller that arrives ("CCID" -2); the learned
    // id comes back as "lern".
    void StartMidiLearn();

    // ---- DSP side ----
    // Takes its meta data from the plug (choice list, file extension, range) and shows the
    // current patch's value on the control side, without telling the DSP side. Used after
    // loading and when the parameter joins a manager.
    virtual void Bind() = 0;
    // Index of the plug among its module's DSP plugs (the plugs the unit is built with:
    // GUI-side plugs and spare copies have none); -1 without one.
    int32_t PlugIndex() const;
    // Message handle of the plug's module; 0 (no target) without one.
    int32_t ModuleHandle() const;
    // The payload of "init" after the message id.
    void WriteInit(my_output_stream& out) const;
    // Messages from the DSP side: "ppc" (a value the engine changed) and "lern".
    void OnUiMessage(int32_t id, my_input_stream* stream) override;

    void Serialize(Archive& ar);

protected:
    // has_features: the control side changed.
    void OnFeatureChanged(generic_feature& which) override;
    // Puts the value of `slot` on the control side.
    virtual void ShowSlot(int slot) = 0;
    // Stores the control side's value in `slot`; false when it equals the stored one.
    virtual bool TakeControlValue(int slot) = 0;
    virtual void WriteValueOf(int slot, my_output_stream& out) const = 0;
    virtual void WriteMetaData(my_output_stream& out) const = 0;
    // Reads a value and stores it in `slot`.
    virtual void ReadValueInto(int slot, my_input_stream& in) = 0;
    // Reads `n` values or writes all 128 (`n` is 128 then).
    virtual void SerializeValues(Archive& ar, int32_t n) = 0;
    // The fewest bytes one stored value takes.
    virtual size_t MinValueBytes() const = 0;

    // Puts the value of `slot` on the control side without taking it for an edit.
    void Show(int slot);
    // "ppc" with `flag` and the value of `slot`, when the DSP side exists.
    void SendValue(uint8_t flag, int slot) const;
    // "meta" with the current meta data, when the DSP side exists.
    void SendMetaData() const;

private:
    friend class CPatchManager;

    // The engine whose graph holds this parameter's DSP side; null when there is none (no
    // engine, the engine is stopping, or the parameter joined after the graph was built).
    MdAudioMaster* DspEngine() const;

    int32_t handle_ = -1;
    CPatchManager* manager_ = nullptr;
    bool reporting_ = false;
    bool showing_ = false;  // the parameter itself is setting its control side
};

// A parameter kind over its value type and meta data (see PatchKind).
template <class T, class M>
class PatchParameter : public PatchParameter_base {
public:
    using Kind = PatchKind<T, M>;

    PatchParameter() = default;

    int32_t TypeId() const override { return Kind::kTypeId; }
    int32_t DspTypeId() const override { return Kind::kDspTypeId; }
    DataType PlugDataType() const override { return Kind::kPlugDataType; }

    // Patches outside 0..127 read the zero value and ignore writes. Writing stores only; it
    // doesn't touch the control side or the DSP side.
    const T& value(int patch) const {
        static const T zero{};
        return InRange(patch) ? values_[static_cast<size_t>(patch)] : zero;
    }
    void set_value(int patch, T value) {
        if (InRange(patch)) values_[static_cast<size_t>(patch)] = std::move(value);
    }
    // Every patch gets `value` (a new parameter starts with its plug's value everywhere).
    void fill(const T& value) { values_.fill(value); }

    variable_addin<T, M>& variable() { return variable_; }
    const variable_addin<T, M>& variable() const { return variable_; }
    generic_feature& control_side() override { return variable_; }

    // Replaces the meta data and tells the DSP side ("meta") when it changed.
    void SetMetaData(M meta);

    void CopyPatchRange(int source, int first, int last) override;
    void Bind() override;

protected:
    void ShowSlot(int slot) override { variable_.set(value(slot)); }
    bool TakeControlValue(int slot) override;
    void WriteValueOf(int slot, my_output_stream& out) const override;
    void WriteMetaData(my_output_stream& out) const override;
    void ReadValueInto(int slot, my_input_stream& in) override;
    void SerializeValues(Archive& ar, int32_t n) override;
    size_t MinValueBytes() const override { return Kind::kMinValueBytes; }

private:
    static bool InRange(int patch) { return patch >= 0 && patch < kPatchCount; }

    std::array<T, kPatchCount> values_{};
    variable_addin<T, M> variable_{*this};
};

extern template class PatchParameter<int16_t, MetaData_enum>;
extern template class PatchParameter<std::string, MetaData_filename>;
extern template class PatchParameter<float, MetaData_float>;

using PatchParameter_list = PatchParameter<int16_t, MetaData_enum>;
using PatchParameter_text = PatchParameter<std::string, MetaData_filename>;
using PatchParameter_float = PatchParameter<float, MetaData_float>;

void SerializePatchValue(Archive& ar, int16_t& value);
void SerializePatchValue(Archive& ar, std::string& value);
void SerializePatchValue(Archive& ar, float& value);

}  // namespace md
