#include "plugin/audio_effect.h"

#include <cstdint>
#include <cstring>

namespace md {

namespace {

AudioEffect* Self(vst::AEffect* e) {
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// The trampolines are the boundary to the host: nothing may be thrown across them.
intptr_t MD_VST_CALL DispatchEntry(vst::AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                   void* ptr, float opt) {
    AudioEffect* self = Self(e);
    if (!self) return 0;
    try {
        if (opcode == vst::effClose) {
            // The effect ends with this call; the host forgets the record.
            self->Close();
            delete self;
            return 1;
        }
        return self->Dispatch(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void MD_VST_CALL ProcessEntry(vst::AEffect* e, float** in, float** out, int32_t frames) {
    try {
        if (AudioEffect* self = Self(e)) self->Process(in, out, frames);
    } catch (...) {
    }
}

void MD_VST_CALL ProcessReplacingEntry(vst::AEffect* e, float** in, float** out, int32_t frames) {
    try {
        if (AudioEffect* self = Self(e)) self->ProcessReplacing(in, out, frames);
    } catch (...) {
    }
}

void MD_VST_CALL SetParameterEntry(vst::AEffect* e, int32_t index, float value) {
    try {
        if (AudioEffect* self = Self(e)) self->SetParameter(index, value);
    } catch (...) {
    }
}

float MD_VST_CALL GetParameterEntry(vst::AEffect* e, int32_t index) {
    try {
        if (AudioEffect* self = Self(e)) return self->GetParameter(index);
    } catch (...) {
    }
    return 0.0f;
}

}  // namespace

AudioEffect::AudioEffect(vst::audioMasterCallback host, int32_t program_count,
                         int32_t parameter_count)
    : host_(host) {
    effect_.magic = vst::kEffectMagic;
    effect_.dispatcher = &DispatchEntry;
    effect_.process = &ProcessEntry;
    effect_.setParameter = &SetParameterEntry;
    effect_.getParameter = &GetParameterEntry;
    effect_.processReplacing = &ProcessReplacingEntry;
    effect_.numPrograms = program_count;
    effect_.numParams = parameter_count;
    effect_.numInputs = 1;
    effect_.numOutputs = 2;
    effect_.ioRatio = 1.0f;
    effect_.object = this;
    effect_.version = 1;
}

AudioEffect::~AudioEffect() = default;

void AudioEffect::SetFlag(int32_t flag, bool on) {
    if (on) {
        effect_.flags |= flag;
    } else {
        effect_.flags &= ~flag;
    }
}

int32_t AudioEffect::GetPlugCategory() {
    return HasFlag(vst::effFlagsIsSynth) ? vst::kPlugCategSynth : vst::kPlugCategUnknown;
}

intptr_t AudioEffect::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) {
    return host_ ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
}

intptr_t AudioEffect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) {
    using namespace vst;
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effOpen:
            Open();
            return 0;
        case effSetProgram:
            // A 64-bit value that doesn't fit a program number must not wrap into one.
            if (value >= 0 && value <= INT32_MAX) SetProgram(static_cast<int32_t>(value));
            return 0;
        case effGetProgram:
            return GetProgram();
        case effSetProgramName:
            if (text) SetProgramName(text);
            return 0;
        case effGetProgramName:
            if (text) GetProgramName(text);
            return 0;
        case effGetParamLabel:
            if (text) GetParameterLabel(index, text);
            return 0;
        case effGetParamDisplay:
            if (text) GetParameterDisplay(index, text);
            return 0;
        case effGetParamName:
            if (text) GetParameterName(index, text);
            return 0;
        case effSetSampleRate:
            SetSampleRate(opt);
            return 0;
        case effSetBlockSize:
            SetBlockSize(static_cast<int32_t>(value));
            return 0;
        case effMainsChanged:
            if (value) {
                Resume();
            } else {
                Suspend();
            }
            return 0;
        case effGetChunk:
            return ptr ? GetChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk:
            return SetChunk(ptr, static_cast<int32_t>(value), index != 0);
        case effProcessEvents:
            return ProcessEvents(static_cast<VstEvents*>(ptr));
        case effCanBeAutomated:
            return CanParameterBeAutomated(index) ? 1 : 0;
        case effGetProgramNameIndexed:
            return text && GetProgramNameIndexed(static_cast<int32_t>(value), index, text) ? 1 : 0;
        case effCopyProgram:
            return CopyProgram(index) ? 1 : 0;
        case effGetInputProperties:
            return ptr && GetInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetOutputProperties:
            return ptr && GetOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetPlugCategory:
            return GetPlugCategory();
        case effGetEffectName:
            return text && GetEffectName(text) ? 1 : 0;
        case effGetVendorString:
            return text && GetVendorString(text) ? 1 : 0;
        case effGetProductString:
            return text && GetProductString(text) ? 1 : 0;
        case effGetVendorVersion:
            return GetVendorVersion();
        case effCanDo:
            return text ? CanDo(text) : 0;
        case effIdle:
            return Idle();
        case effGetVstVersion:
            return GetVstVersion();
        default:
            return 0;
    }
}

}  // namespace md
