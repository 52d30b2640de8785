// The editor base a host reaches through the effect's editor opcodes: get the size, open in a
// window of the host, close, idle, keys and knob mode, with the answers of an editor that
// doesn't handle a call.
//
// Threads: every call comes on the host's user-interface thread.
#pragma once

#include <cstdint>

#include "platform/vst2_abi.h"

namespace md {

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect_(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Hands out the address of the editor's rectangle.
    virtual bool GetRect(vst::ERect** rect) = 0;
    // `parent` is the host's native window; true when the editor is showing.
    virtual bool Open(void* parent) {
        system_window_ = parent;
        return true;
    }
    virtual void Close() { system_window_ = nullptr; }
    virtual void Idle() {}
    // Keys not handled: the host passes them on.
    virtual int32_t OnKeyDown(const vst::VstKeyCode& /*key*/) { return -1; }
    virtual int32_t OnKeyUp(const vst::VstKeyCode& /*key*/) { return -1; }
    virtual int32_t SetKnobMode(int32_t /*mode*/) { return 0; }
    virtual bool OnWheel(float /*distance*/) { return false; }

    AudioEffect* effect() const { return effect_; }
    void* system_window() const { return system_window_; }

protected:
    AudioEffect* effect_;
    void* system_window_ = nullptr;
};

}  // namespace md
