// dsp_patch_parameter: the DSP-side mirror of a patch parameter. It holds the current value
// and the meta data (range or choice list, for MIDI controller scaling) and drives one plug
// of its module's unit: every new value goes there as an output-value event (type 20) at the
// engine's current time, which writes the plug and tells what it feeds.
//
// The plug is the unit's plug at the parameter's plug index when that is an output. An input
// cannot be driven directly (its value comes through its connection), so for an input fed by
// the container's constant source the parameter drives that constant output instead, the way
// a document value reaches such an input. Any other input, or a module without a unit, is
// driven not at all.
//
// Created through "init" while the graph is built (that allocates); everything else runs on
// the audio thread and allocates nothing but event records (and a text or a choice list that
// outgrows the room reserved at "init").
#pragma once

#include <cstdint>
#include <string>

#include "engine/dsp_msg_target.h"
#include "parameters/features.h"
#include "parameters/patch_kinds.h"

namespace md {

class MdAudioMaster;
class UPlug;
class dsp_patch_manager;
class my_input_stream;
class my_output_stream;
class ug_base;

class dsp_patch_parameter_base : public dsp_msg_target {
public:
    dsp_patch_parameter_base() = default;
    // Leaves the engine's map of targets. Setup thread, with the engine alive.
    ~dsp_patch_parameter_base() override;
    dsp_patch_parameter_base(const dsp_patch_parameter_base&) = delete;
    dsp_patch_parameter_base& operator=(const dsp_patch_parameter_base&) = delete;

    // The DSP-side type id ("init").
    virtual int32_t TypeId() const = 0;

    // The GUI-side parameter's message handle, which addresses this object too.
    int32_t handle() const { return handle_; }
    int32_t module_handle() const { return module_handle_; }
    int32_t plug_index() const { return plug_index_; }
    int32_t midi_controller() const { return midi_controller_; }
    // The plug the value goes to (on the module's unit, or the constant output feeding it);
    // null when the parameter drives none.
    UPlug* driven_plug() const;

    // Setup: reads the rest of an "init" (everything after the DSP type id), registers with
    // the engine under its handle, finds the plug it drives, writes the value into it and
    // posts it there.
    void Init(dsp_patch_manager& manager, MdAudioMaster& engine, my_input_stream& in);

    // Audio thread: "ppc" (a value from the GUI), "CCID" (controller id or learn request),
    // "meta" (new meta data).
    void OnDspMessage(int32_t id, my_input_stream* stream) override;

    // Audio thread: a value from MIDI automation as a normalised 0..1, mapped onto the range
    // (float) or the choice list (list): stored, posted to the plug at `time` and sent to the
    // GUI side ("ppc", edit flag). False, with nothing done, when the kind can't map it (text)
    // or a list value would not change.
    bool SetNormalised(float x, uint32_t time);
    // The same for a value the host set: not sent back to the GUI side, which takes the
    // host's value from the host parameter itself. Echoed, it could arrive after a newer host
    // value (or after a program change) and overwrite it there.
    bool SetNormalisedFromHost(float x, uint32_t time);
    // The value as a normalised 0..1 (the inverse of SetNormalised; 0 for a text).
    virtual float Normalised() const = 0;

    // Audio thread: sends the value as controller messages through the automation output of
    // the manager's scope, when the parameter has a controller id that names a controller,
    // an RPN or an NRPN.
    void SendController(uint32_t time) const;

    // Audio thread: the parameter learned controller `id`: it keeps it and tells the GUI
    // side ("lern"). The manager re-registers it.
    void ReportLearned(int32_t id);

protected:
    // Stores a normalised 0..1 as the value (see SetNormalised); true when it was stored.
    virtual bool StoreNormalised(float x) = 0;
    virtual void ReadValue(my_input_stream& in) = 0;
    virtual void ReadMeta(my_input_stream& in) = 0;
    virtual void WriteValue(my_output_stream& out) const = 0;
    // Makes the value ready for `plug`: writes what an event can't carry (texts, doubles,
    // audio buffers) and gives the event value in `bits`. False when the plug's type takes no
    // value of this kind.
    virtual bool Prepare(UPlug& plug, int32_t& bits) const = 0;
    // Setup: room for values and meta data, so that later ones arrive without allocating.
    virtual void Reserve() {}

    // Posts the value to the driven plug of the unit and of each of its voice copies.
    void PostValue(uint32_t time);
    // "ppc" (edit flag) with the value, to the GUI side.
    void SendValueToGui() const;

private:
    void FindDrivenPlug();

    dsp_patch_manager* manager_ = nullptr;
    MdAudioMaster* engine_ = nullptr;
    int32_t handle_ = 0;
    int32_t module_handle_ = 0;
    int32_t plug_index_ = -1;
    int32_t midi_controller_ = -1;
    ug_base* target_unit_ = nullptr;  // owner of the driven plug (voice 0)
    int target_index_ = -1;           // the driven plug's index on it
};

template <class T, class M>
class dsp_patch_parameter : public dsp_patch_parameter_base {
public:
    using Kind = PatchKind<T, M>;

    int32_t TypeId() const override { return Kind::kDspTypeId; }
    const T& value() const { return value_; }
    const M& meta() const { return meta_; }

    float Normalised() const override;

protected:
    bool StoreNormalised(float x) override;
    void ReadValue(my_input_stream& in) override;
    void ReadMeta(my_input_stream& in) override;
    void WriteValue(my_output_stream& out) const override;
    bool Prepare(UPlug& plug, int32_t& bits) const override;
    void Reserve() override;

private:
    T value_{};
    M meta_{};
};

extern template class dsp_patch_parameter<std::string, MetaData_filename>;
extern template class dsp_patch_parameter<int16_t, MetaData_enum>;
extern template class dsp_patch_parameter<float, MetaData_float>;

using dsp_patch_parameter_text = dsp_patch_parameter<std::string, MetaData_filename>;
using dsp_patch_parameter_list = dsp_patch_parameter<int16_t, MetaData_enum>;
using dsp_patch_parameter_float = dsp_patch_parameter<float, MetaData_float>;

}  // namespace md
