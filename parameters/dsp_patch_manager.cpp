/*
 * Creates parameters from "init" messages and keeps the controller lookup: by_controller_ is a
 * vector sorted by id, searched with the two comparators below, so the audio thread finds every
 * parameter of an id by binary search without allocating. The constructor hooks the manager into
 * the engine's targets and its scope's controller slot, and the destructor undoes each hook only
 * while it still points here.
 */
#include "parameters/dsp_patch_manager.h"

#include <algorithm>

#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "engine/ug_container.h"
#include "parameters/dsp_patch_parameter.h"
#include "parameters/patch_messages.h"
#include "parameters/persistance_register.h"

namespace md {

namespace {

// Comparator for lower_bound (entry first, id second); the argument order must match that
// algorithm.
bool IdBelow(const std::pair<int32_t, dsp_patch_parameter_base*>& entry, int32_t id) {
    return entry.first < id;
}

// Comparator for upper_bound, which passes the id first.
bool IdAbove(int32_t id, const std::pair<int32_t, dsp_patch_parameter_base*>& entry) {
    return id < entry.first;
}

}  // namespace

dsp_patch_manager::dsp_patch_manager(MdAudioMaster& engine, int32_t handle, ug_container* scope)
    : engine_(engine), handle_(handle), scope_(scope) {
    engine_.RegisterTarget(handle_, this);
    if (scope_ != nullptr) scope_->patch_controllers = this;
}

automation_output* dsp_patch_manager::automation_out() const {
    return scope_ != nullptr ? scope_->automation_out : nullptr;
}

dsp_patch_manager::~dsp_patch_manager() {
    if (scope_ != nullptr && scope_->patch_controllers == this) scope_->patch_controllers = nullptr;
    parameters_.clear();  // each leaves the map itself
    // Checked first so that a handle another target has taken over is left registered.
    if (engine_.FindTarget(handle_) == this) engine_.UnregisterTarget(handle_);
}

void dsp_patch_manager::OnDspMessage(int32_t id, my_input_stream* stream) {
    if (id != patch_msg::kInit || stream == nullptr) return;
    std::unique_ptr<dsp_patch_parameter_base> p =
        PersistanceRegister::CreateDspParameter(stream->read_int());
    // An unknown kind's payload can't be read; the engine's drain gets back in step.
    if (!p) return;
    p->Init(*this, engine_, *stream);
    parameters_.push_back(std::move(p));
    // Register erases the parameter's old entry before adding one, so the vector never holds more
    // entries than parameters and this capacity is enough.
    by_controller_.reserve(parameters_.size());
    Register(*parameters_.back(), parameters_.back()->midi_controller());
}

void dsp_patch_manager::Register(dsp_patch_parameter_base& p, int32_t id) {
    std::erase_if(by_controller_, [&p](const auto& entry) { return entry.second == &p; });
    if (id < 0) return;
    // upper_bound places the entry after equal ids: with ids {3,7,7}, a new 7 goes in at position
    // 3.
    const auto at = std::upper_bound(by_controller_.begin(), by_controller_.end(), id, IdAbove);
    by_controller_.insert(at, {id, &p});
}

void dsp_patch_manager::OnController(int32_t id, uint32_t time, float normalised) {
    if (learning_ != nullptr) {
        dsp_patch_parameter_base& learner = *learning_;
        learning_ = nullptr;
        // Registered before the lookup below, so the learner also takes this very value.
        Register(learner, id);
        learner.ReportLearned(id);
    }
    const auto first = std::lower_bound(by_controller_.begin(), by_controller_.end(), id, IdBelow);
    for (auto it = first; it != by_controller_.end() && it->first == id; ++it) {
        it->second->SetNormalised(normalised, time);
    }
}

size_t dsp_patch_manager::RegisteredCount(int32_t id) const {
    const auto first = std::lower_bound(by_controller_.begin(), by_controller_.end(), id, IdBelow);
    // Starts at `first`, since nothing before it can be equal; the distance is the count.
    const auto last = std::upper_bound(first, by_controller_.end(), id, IdAbove);
    return static_cast<size_t>(last - first);
}

}  // namespace md
