/*
 * Connects the host's C entry points in the AEffect record to this object. The constructor fills
 * the record with five trampolines and stores `this` in its object field. Each trampoline gets the
 * object back from that field, switches numbers to the C locale for the call and catches every
 * exception. Dispatch turns each opcode into a virtual call: it checks the host's pointers,
 * converts text between the document encoding and UTF-8 in both directions, and passes editor
 * opcodes to the editor given to SetEditor. After effClose the object is deleted, so the record
 * must not reach it again.
 */
#include "plugin/audio_effect.h"

#include <cstdint>
#include <cstring>

#include <string>
#include <string_view>

#include "document/text_encoding.h"
#include "platform/message_box.h"
#include "platform/numeric_locale.h"
#include "plugin/aeff_editor.h"

namespace md {

namespace {

// A document text the plug-in wrote into the host's buffer of `size` bytes, converted there to
// UTF-8 and cut after the last whole character that fits.
void TextToHost(char* text, size_t size) {
    // strnlen stops at size - 1, so a buffer with no terminator is still read only within bounds.
    // Capping the UTF-8 at size - 1 bytes leaves room for the terminator that memcpy copies with
    // `+ 1`. For example, a 64-byte buffer receives at most 63 bytes and a NUL.
    const std::string utf8 =
        TextToUtf8(std::string_view(text, ::strnlen(text, size - 1)), size - 1);
    std::memcpy(text, utf8.c_str(), utf8.size() + 1);
}

// A null record gives null, and each trampoline then answers as for an unhandled call.
AudioEffect* Self(vst::AEffect* e) {
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// The trampolines are the boundary to the host: nothing may be thrown across them, and the
// host's locale does not reach inside (numbers in text are read and written the C way).
// Messages shown during a dispatcher or parameter call name this effect's patch.
intptr_t MD_VST_CALL DispatchEntry(vst::AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                   void* ptr, float opt) {
    // This is built first, so the C number locale also covers PatchScope and the whole dispatch.
    const platform::NumbersInC numbers;
    AudioEffect* self = Self(e);
    if (!self) return 0;
    const platform::PatchScope patch(self->message_patch_name());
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
    const platform::NumbersInC numbers;
    try {
        if (AudioEffect* self = Self(e)) self->Process(in, out, frames);
    } catch (...) {
    }
}

void MD_VST_CALL ProcessReplacingEntry(vst::AEffect* e, float** in, float** out, int32_t frames) {
    const platform::NumbersInC numbers;
    try {
        if (AudioEffect* self = Self(e)) self->ProcessReplacing(in, out, frames);
    } catch (...) {
    }
}

void MD_VST_CALL SetParameterEntry(vst::AEffect* e, int32_t index, float value) {
    const platform::NumbersInC numbers;
    try {
        AudioEffect* self = Self(e);
        if (!self) return;
        const platform::PatchScope patch(self->message_patch_name());
        self->SetParameter(index, value);
    } catch (...) {
    }
}

// Both a null record and a thrown exception read as 0.0f.
float MD_VST_CALL GetParameterEntry(vst::AEffect* e, int32_t index) {
    const platform::NumbersInC numbers;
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
    // The trampolines recover this object from the record through this pointer.
    effect_.object = this;
    effect_.version = 1;
}

AudioEffect::~AudioEffect() = default;

// Setting and clearing work on every bit of `flag`, so a mask of several flags changes all of them
// together.
void AudioEffect::SetFlag(int32_t flag, bool on) {
    if (on) {
        effect_.flags |= flag;
    } else {
        effect_.flags &= ~flag;
    }
}

// The editor flag follows the pointer, so the host sees an editor only while one is set.
void AudioEffect::SetEditor(AEffEditor* editor) {
    editor_ = editor;
    SetFlag(vst::effFlagsHasEditor, editor != nullptr);
}

int32_t AudioEffect::GetPlugCategory() {
    return HasFlag(vst::effFlagsIsSynth) ? vst::kPlugCategSynth : vst::kPlugCategUnknown;
}

intptr_t AudioEffect::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) {
    // Without a host callback, every request to the host answers 0.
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
            // The host's UTF-8 is converted into document text. The c_str() pointer lives only
            // until the end of this statement, so SetProgramName must copy it to keep it.
            if (text) SetProgramName(Utf8ToText(text).c_str());
            return 0;
        case effGetProgramName:
            if (!text) return 0;
            // The plug-in writes document text into the host's buffer, and TextToHost then
            // rewrites it there as UTF-8.
            GetProgramName(text);
            TextToHost(text, kVstMaxProgNameLen);
            return 0;
        case effGetParamLabel:
            if (!text) return 0;
            GetParameterLabel(index, text);
            TextToHost(text, kParamTextRoom);
            return 0;
        case effGetParamDisplay:
            if (!text) return 0;
            GetParameterDisplay(index, text);
            TextToHost(text, kParamTextRoom);
            return 0;
        case effGetParamName:
            if (!text) return 0;
            GetParameterName(index, text);
            TextToHost(text, kParamTextRoom);
            return 0;
        case effSetSampleRate:
            SetSampleRate(opt);
            return 0;
        case effSetBlockSize:
            SetBlockSize(static_cast<int32_t>(value));
            return 0;
        case effMainsChanged:
            // Any nonzero value resumes processing; zero suspends it.
            if (value) {
                Resume();
            } else {
                Suspend();
            }
            return 0;
        case effGetChunk:
            // The chunk's address goes into *ptr and its size is the return value. index != 0
            // becomes the bool for a single program as opposed to the whole bank.
            return ptr ? GetChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk:
            return SetChunk(ptr, static_cast<int32_t>(value), index != 0);
        case effProcessEvents:
            return ProcessEvents(static_cast<VstEvents*>(ptr));
        case effCanBeAutomated:
            return CanParameterBeAutomated(index) ? 1 : 0;
        case effGetProgramNameIndexed:
            // The text is converted and 1 returned only when the effect found a name.
            if (!text || !GetProgramNameIndexed(static_cast<int32_t>(value), index, text)) return 0;
            TextToHost(text, kVstMaxProgNameLen);
            return 1;
        case effCopyProgram:
            return CopyProgram(index) ? 1 : 0;
        case effGetInputProperties:
        case effGetOutputProperties: {
            auto* pin = static_cast<VstPinProperties*>(ptr);
            if (!pin) return 0;
            // One path serves both directions. Each label is converted within its own array size.
            if (!(opcode == effGetInputProperties ? GetInputProperties(index, pin)
                                                  : GetOutputProperties(index, pin))) {
                return 0;
            }
            TextToHost(pin->label, sizeof pin->label);
            TextToHost(pin->shortLabel, sizeof pin->shortLabel);
            return 1;
        }
        case effGetPlugCategory:
            return GetPlugCategory();
        case effGetEffectName:
            if (!text || !GetEffectName(text)) return 0;
            TextToHost(text, kVstMaxEffectNameLen);
            return 1;
        case effGetVendorString:
            if (!text || !GetVendorString(text)) return 0;
            TextToHost(text, kVstMaxVendorStrLen);
            return 1;
        case effGetProductString:
            if (!text || !GetProductString(text)) return 0;
            TextToHost(text, kVstMaxProductStrLen);
            return 1;
        case effGetVendorVersion:
            return GetVendorVersion();
        case effCanDo:
            return text ? CanDo(text) : 0;
        case effIdle:
            return Idle();
        case effGetVstVersion:
            return GetVstVersion();
        case effEditGetRect:
            // The && chain checks the editor and the pointer before GetRect is called.
            return editor_ && ptr && editor_->GetRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen:
            return editor_ && editor_->Open(ptr) ? 1 : 0;
        case effEditClose:
            if (editor_) editor_->Close();
            return 0;
        case effEditIdle:
            if (editor_) editor_->Idle();
            return 0;
        case effEditKeyDown:
        case effEditKeyUp: {
            // -1 matches the base editor's answer for a key it does not handle.
            if (!editor_) return -1;
            // A float outside 0..255 must not be converted (undefined); it means no modifiers.
            const uint8_t modifiers = opt >= 0.0f && opt <= 255.0f ? static_cast<uint8_t>(opt) : 0;
            // The character comes from index and the virtual key from the low byte of value, so
            // value 0x1234 yields 0x34.
            VstKeyCode key{index, static_cast<uint8_t>(value & 0xFF), modifiers};
            return opcode == effEditKeyDown ? editor_->OnKeyDown(key) : editor_->OnKeyUp(key);
        }
        case effSetEditKnobMode:
            return editor_ ? editor_->SetKnobMode(static_cast<int32_t>(value)) : 0;
        // Unknown opcodes answer 0.
        default:
            return 0;
    }
}

}  // namespace md
