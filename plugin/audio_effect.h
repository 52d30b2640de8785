// The effect base classes: the AEffect record a host holds, the dispatcher that maps the
// host's opcodes onto virtual functions with the interface's default answers, and the calls
// a plug-in makes back to its host.
//
// Threads: the host decides; process calls come on its audio thread, most other opcodes on
// its main thread. Nothing thrown below the trampolines reaches the host: an exception
// there answers 0 (or leaves the buffers as they are).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/vst2_abi.h"

namespace md {

class AEffEditor;

// The texts the host reads and sets are UTF-8; the plug-in's virtual functions below read and
// write document texts (8-bit, document/text_encoding.h), and the dispatcher converts between
// the two in the host's buffer. Each buffer is taken to hold what the interface names for it;
// parameter texts have the room hosts give in practice.
class AudioEffect {
public:
    // The bytes, with the terminating zero, a parameter's name, label and display text may use.
    static constexpr size_t kParamTextRoom = 32;

    AudioEffect(vst::audioMasterCallback host, int32_t program_count, int32_t parameter_count);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record handed to the host; its `object` points back here.
    vst::AEffect* GetAeffect() { return &effect_; }

    // The host's opcodes, one virtual function each; the defaults answer what a plug-in that
    // does not implement the opcode answers.
    virtual intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // --- processing (audio thread) --------------------------------------------------------
    virtual void Process(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
    virtual void ProcessReplacing(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
    virtual int32_t ProcessEvents(vst::VstEvents* /*events*/) { return 0; }

    // --- parameters ----------------------------------------------------------------------
    virtual void SetParameter(int32_t /*index*/, float /*value*/) {}
    virtual float GetParameter(int32_t /*index*/) { return 0.0f; }
    virtual void GetParameterLabel(int32_t /*index*/, char* text) { text[0] = '\0'; }
    virtual void GetParameterDisplay(int32_t /*index*/, char* text) { text[0] = '\0'; }
    virtual void GetParameterName(int32_t /*index*/, char* text) { text[0] = '\0'; }
    virtual bool CanParameterBeAutomated(int32_t /*index*/) { return true; }

    // --- programs and chunks ---------------------------------------------------------------
    // Programs outside 0..numPrograms-1 are refused.
    virtual void SetProgram(int32_t program) {
        if (program >= 0 && program < effect_.numPrograms) current_program_ = program;
    }
    virtual int32_t GetProgram() { return current_program_; }
    virtual void SetProgramName(const char* /*name*/) {}
    virtual void GetProgramName(char* name) { name[0] = '\0'; }
    virtual bool GetProgramNameIndexed(int32_t /*category*/, int32_t /*index*/, char* /*text*/) {
        return false;
    }
    virtual bool CopyProgram(int32_t /*destination*/) { return false; }
    // Answers the size; *data stays valid until the next call.
    virtual int32_t GetChunk(void** /*data*/, bool /*is_preset*/) { return 0; }
    virtual int32_t SetChunk(const void* /*data*/, int32_t /*size*/, bool /*is_preset*/) {
        return 0;
    }

    // --- state -----------------------------------------------------------------------------
    virtual void Open() {}
    virtual void Close() {}
    virtual void SetSampleRate(float rate) { sample_rate_ = rate; }
    virtual void SetBlockSize(int32_t size) { block_size_ = size; }
    virtual void Suspend() {}
    virtual void Resume() {}

    // --- identity and capabilities -----------------------------------------------------------
    virtual bool GetEffectName(char* /*name*/) { return false; }
    virtual bool GetVendorString(char* /*text*/) { return false; }
    virtual bool GetProductString(char* /*text*/) { return false; }
    virtual int32_t GetVendorVersion() { return 0; }
    virtual int32_t CanDo(const char* /*query*/) { return 0; }
    // 2300: the interface version this plug-in was written against.
    virtual int32_t GetVstVersion() { return 2300; }
    virtual bool GetInputProperties(int32_t /*index*/, vst::VstPinProperties* /*p*/) {
        return false;
    }
    virtual bool GetOutputProperties(int32_t /*index*/, vst::VstPinProperties* /*p*/) {
        return false;
    }
    virtual int32_t GetPlugCategory();
    virtual int32_t Idle() { return 0; }

    // --- settings of the record --------------------------------------------------------------
    void SetUniqueId(int32_t id) { effect_.uniqueID = id; }
    void SetNumInputs(int32_t n) { effect_.numInputs = n; }
    void SetNumOutputs(int32_t n) { effect_.numOutputs = n; }
    void SetNumPrograms(int32_t n) { effect_.numPrograms = n; }
    void SetNumParams(int32_t n) { effect_.numParams = n; }
    void SetFlag(int32_t flag, bool on);
    // The editor the editor opcodes reach (not owned; null: none). Sets effFlagsHasEditor.
    void SetEditor(AEffEditor* editor);
    AEffEditor* editor() const { return editor_; }
    bool HasFlag(int32_t flag) const { return (effect_.flags & flag) != 0; }
    float sample_rate() const { return sample_rate_; }
    int32_t block_size() const { return block_size_; }
    // The patch's name, given to the messages shown during each call from the host. Set once
    // while the effect is built, before the host gets it: host threads read it unguarded.
    void SetMessagePatchName(std::string name) { message_patch_name_ = std::move(name); }
    const std::string& message_patch_name() const { return message_patch_name_; }

    // --- calls to the host ---------------------------------------------------------------------
    // Null-safe: answers 0 without a host.
    intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    intptr_t GetMasterVersion() { return CallHost(vst::audioMasterVersion); }
    void WantEvents() { CallHost(vst::audioMasterWantMidi, 0, 1); }
    void NeedIdle() { CallHost(vst::audioMasterNeedIdle); }
    void UpdateDisplay() { CallHost(vst::audioMasterUpdateDisplay); }
    void ReportAutomation(int32_t index, float value) {
        CallHost(vst::audioMasterAutomate, index, 0, nullptr, value);
    }
    // Null when the host gives no time info.
    vst::VstTimeInfo* GetTimeInfo(int32_t filter) {
        return reinterpret_cast<vst::VstTimeInfo*>(CallHost(vst::audioMasterGetTime, 0, filter));
    }
    bool SendVstEventsToHost(vst::VstEvents* events) {
        return CallHost(vst::audioMasterProcessEvents, 0, 0, events) == 1;
    }

protected:
    vst::audioMasterCallback host_;
    int32_t current_program_ = 0;
    float sample_rate_ = 44100.0f;
    int32_t block_size_ = 1024;

private:
    vst::AEffect effect_{};
    AEffEditor* editor_ = nullptr;
    std::string message_patch_name_;
};

// The extended effect of interface version 2: in this code base its additions live in
// AudioEffect itself, so the class only names the level the effect object derives from.
class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;
};

}  // namespace md
