// "OS Command" (ug_system_command): each time "Trigger in" goes logically high (above
// 3.33 V after being below 1.67 V) the unit asks the application to run the "Command" text.
//
// The audio thread never starts a process and never touches the current directory: the
// request travels on the DSP-to-GUI queue to the application (MdApplication::kRunCommand),
// which runs the command in the plug-in's folder once the user has allowed it (see
// engine/command_permission.h). A request that finds the queue full is dropped.
//
// Threads: ListInterface at setup, Open at engine start, the rest on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class lock_free_fifo;

class ug_system_command : public ug_base {
public:
    enum { pn_trigger, pn_command };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // Requests sent so far (tests).
    int requests() const { return requests_; }

private:
    void ProcessStream(int offset, int count);
    void ProcessStatic(int offset, int count);
    void Trigger();

    float* trigger_ = nullptr;
    std::string* command_ = nullptr;
    bool high_ = false;
    lock_free_fifo* queue_ = nullptr;
    int32_t handle_ = 0;
    int requests_ = 0;
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kSystemCommandDescriptions[] = {
    {"OS Command", ModuleCategory::kSystem, ModuleSide::kAudio,
     "Runs the \"Command\" text as an operating-system command each time \"Trigger in\" goes high. "
     "The plug-in asks the user before it runs anything."},
};

}  // namespace md
