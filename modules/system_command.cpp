/*
 * Turns rising edges on "Trigger in" into run-command requests sent over the application's DSP
 * queue. Open finds the queue and handle through the engine's application, or leaves them unset so
 * Trigger does nothing. OnPlugStateChange samples the trigger at each state change and chooses a
 * process function by the new state. ProcessStream scans each block for logic transitions and
 * sends a request on every rising one.
 */
#include "modules/system_command.h"

#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "modules/logic_base.h"

namespace md {

std::unique_ptr<ug_base> ug_system_command::CreateInstance() const {
    return std::make_unique<ug_system_command>();
}

void ug_system_command::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&trigger_, DR_IN, PT_AUDIO, "Trigger in", "0", "", plug_flag::kAudioDefault, "Whenever this input exceeds 3.33 Volts, the DOS command is executed."));
    list.push_back(InterfaceObject::Make(&command_, DR_IN, PT_TEXT,  "Command",    "",  "", 0, "The DOS command to execute."));
    // clang-format on
}

void ug_system_command::Open() {
    // The level starts low, so a trigger already high at its first state change counts as a rising
    // edge.
    high_ = false;
    ug_base::Open();
    auto* master = dynamic_cast<MdAudioMaster*>(engine);
    MdApplication* app = master != nullptr ? master->application() : nullptr;
    queue_ = app != nullptr ? &app->dsp_queue() : nullptr;
    handle_ = app != nullptr ? app->command_handle() : 0;
    ResetStaticCount();
    SetProcess(&ug_system_command::ProcessStatic);
}

void ug_system_command::OnPlugStateChange(uint32_t, UConnection* connection, StreamState state) {
    if (!connection || connection->to != plug(pn_trigger)) return;
    // Passing the previous level lets the threshold depend on it, giving the hysteresis between
    // the two voltages.
    const bool bit = LogicBit(trigger_[BufferOffset()], high_);
    if (bit && !high_) Trigger();
    high_ = bit;
    if (state == ST_RUN) {
        SetProcess(&ug_system_command::ProcessStream);
    } else {
        ResetStaticCount();
        SetProcess(&ug_system_command::ProcessStatic);
    }
}

void ug_system_command::Trigger() {
    // An empty or unbound command sends nothing and is not counted.
    if (queue_ == nullptr || command_ == nullptr || command_->empty()) return;
    my_msg_que_output_stream out(*queue_, handle_, MdApplication::kRunCommand);
    out.write_text(*command_);
    // Only a request that finish() accepts is counted.
    if (out.finish()) ++requests_;
}

void ug_system_command::ProcessStream(int offset, int count) {
    const float* in = trigger_ + offset;
    int i = 0;
    while (true) {
        // Each index below count that comes back is taken as a level change: high_ flips there, a
        // rising one sends a request, and the scan resumes from that index.
        i = NextLogicChange(in, i, count, high_);
        if (i >= count) return;
        high_ = !high_;
        if (high_) Trigger();
    }
}

void ug_system_command::ProcessStatic(int, int count) {
    CountStaticSamples(count);
}

}  // namespace md
