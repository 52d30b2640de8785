// dsp_patch_manager: the DSP side of a container's patch memory. It creates its parameters
// from "init" messages, knows which parameters follow which MIDI controller, and holds the
// parameter waiting to learn one.
//
// It exists while the graph exists: the GUI-side manager creates it when the graph is built
// and the container unit of its program scope owns it. "init" is read wherever the GUI-to-DSP
// queue is drained while the graph is set up: the engine is not running then, so the queue is
// drained at once on the setup (GUI) thread, and all creation and allocation happens there.
// Everything else runs on the audio thread and allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/automation.h"
#include "engine/dsp_msg_target.h"

namespace md {

class MdAudioMaster;
class dsp_patch_parameter_base;
class ug_container;
class my_input_stream;

class dsp_patch_manager : public dsp_msg_target, public controller_receiver {
public:
    // Setup: registers with `engine` under `handle` (the GUI-side manager's message handle).
    // `scope` is the container unit of the programs it serves (it takes controller values
    // for the manager); null in tests without a graph.
    dsp_patch_manager(MdAudioMaster& engine, int32_t handle, ug_container* scope = nullptr);
    // Setup, with the engine alive: leaves the engine's map, and so do the parameters.
    ~dsp_patch_manager() override;
    dsp_patch_manager(const dsp_patch_manager&) = delete;
    dsp_patch_manager& operator=(const dsp_patch_manager&) = delete;

    int32_t handle() const { return handle_; }

    // "init": creates the parameter of the kind named, ties it to its plug and registers it
    // under its handle and its controller id. Setup (see above).
    void OnDspMessage(int32_t id, my_input_stream* stream) override;

    // ---- audio thread ----
    // A controller value arrived (MIDI automation): a parameter waiting to learn takes `id`
    // first; then every parameter registered under `id` takes the value.
    void OnController(int32_t id, uint32_t time, float normalised) override;
    // The automation output of the scope; null without one.
    automation_output* automation_out() const;
    // Registers `p` under controller `id` instead of its former one; a negative id only
    // removes the registration.
    void Register(dsp_patch_parameter_base& p, int32_t id);
    // `p` learns the next controller that arrives (replacing any parameter waiting before).
    void StartLearn(dsp_patch_parameter_base& p) { learning_ = &p; }
    dsp_patch_parameter_base* learning() const { return learning_; }

    std::span<const std::unique_ptr<dsp_patch_parameter_base>> parameters() const {
        return parameters_;
    }
    // Number of parameters registered under controller `id`.
    size_t RegisteredCount(int32_t id) const;

private:
    MdAudioMaster& engine_;
    int32_t handle_;
    ug_container* scope_;
    std::vector<std::unique_ptr<dsp_patch_parameter_base>> parameters_;
    // Controller id to parameter, sorted by id (equal ids in registration order). Room for
    // one entry per parameter is reserved at "init", so registering never allocates.
    std::vector<std::pair<int32_t, dsp_patch_parameter_base*>> by_controller_;
    dsp_patch_parameter_base* learning_ = nullptr;
};

}  // namespace md
