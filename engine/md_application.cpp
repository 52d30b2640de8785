#include "engine/md_application.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "document/connect.h"
#include "document/container.h"
#include "document/library_consent.h"
#include "document/ui_msg_target.h"
#include "engine/command_permission.h"
#include "engine/graph_builder.h"
#include "engine/md_audio_master.h"
#include "engine/message_dispatch.h"
#include "engine/scope_exit.h"
#include "engine/ug_adder.h"
#include "engine/ug_container.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/process.h"
#include "platform/threads.h"

namespace md {

namespace {

// The engine's writer of this queue is the audio thread, which must never sleep, and
// the GUI reader has no reason to wait since messages arrive whole.
fifo_waits DspQueueWaits() {
    fifo_waits w;
    w.write_tries = 0;
    w.read_tries = 0;
    return w;
}

constexpr int kRestartAttempts = 300;  // idle steps of 10 ms while a restart waits

// Every unit of `container`'s voices, depth first, containers included.
template <class Fn>
void ForEachUnit(const ug_container& container, const Fn& fn) {
    for (const auto& voice : container.voices()) {
        for (const auto& unit : voice->modules()) {
            fn(*unit);
            if (const auto* sub = dynamic_cast<const ug_container*>(unit.get())) {
                ForEachUnit(*sub, fn);
            }
        }
    }
}

}  // namespace

class MdApplication::MessageRefresher : public Refreshable {
public:
    explicit MessageRefresher(MdApplication& app) : app_(app) {}
    void OnRefresh() override { app_.ShowQueuedMessages(); }

private:
    MdApplication& app_;
};

class MdApplication::CommandRunner : public ui_msg_target {
public:
    explicit CommandRunner(MdApplication& app) : app_(app) {}
    void OnUiMessage(int32_t id, my_input_stream* stream) override {
        if (id != kRunCommand || stream == nullptr) return;
        PatchRequest request;
        if (!stream->read_text(request.command) || request.command.empty()) return;
        request.patch = app_.patch_name();
        request.folder = app_.command_folder();
        request.offline = app_.RendersOffline();
        app_.pending_requests()->Submit(app_.command_permission(), std::move(request));
    }

private:
    MdApplication& app_;
};

namespace {

CommandPermission& SessionCommandPermission() {
    static CommandPermission permission;
    return permission;
}

}  // namespace

int32_t MdApplication::command_handle() const {
    return command_runner_->handle();
}

void MdApplication::set_command_permission(CommandPermission* permission) {
    command_permission_ = permission;
}

CommandPermission& MdApplication::command_permission() const {
    return command_permission_ ? *command_permission_ : SessionCommandPermission();
}

std::string MdApplication::patch_name() const {
    if (!patch_name_.empty()) return patch_name_;
    return root_ ? root_->title() : std::string();
}

std::string MdApplication::command_folder() const {
    if (!command_folder_.empty()) return command_folder_;
    return platform::FolderOf(platform::OwnModulePath());
}

MdApplication::MdApplication()
    : dsp_queue_(kDspQueueCapacity, DspQueueWaits()),
      message_refresher_(std::make_unique<MessageRefresher>(*this)),
      command_runner_(std::make_unique<CommandRunner>(*this)),
      pending_requests_(std::make_shared<PendingRequests>()) {
    refresh_list_.reserve(kRefreshCapacity);
    refresh_taken_.reserve(kRefreshCapacity);
}

MdApplication::~MdApplication() {
    StopEngine();
}

// --- engine lifecycle ---------------------------------------------------------------------

bool MdApplication::StartEngine(CContainer& root, int host_block_size, float sample_rate) {
    if (engine_) StopEngine();
    root_ = &root;
    host_block_size_ = host_block_size;
    sample_rate_ = sample_rate;
    engine_ = std::make_unique<MdAudioMaster>(
        this, MdAudioMaster::SubBlockLength(std::max(host_block_size, 1)), sample_rate);

    std::string error;
    std::string left_out;
    graph_ = BuildGraph(root, *engine_, &error, &left_out);
    // Told once, not at every resume the host makes; a different list is told again.
    if (left_out != left_out_told_) {
        if (!left_out.empty()) ShowUserMessage(left_out, true);
        left_out_told_ = left_out;
    }
    if (!graph_) {
        engine_.reset();
        if (!error.empty()) ShowUserMessage(error, false);
        ShowQueuedMessages();
        return false;
    }
    // What the engine sizes by the graph, and the adders that can pass a buffer on, in one
    // walk before any unit opens.
    size_t units = 1;
    int largest_order = graph_->sort_order;
    ForEachUnit(*graph_, [&](ug_base& unit) {
        ++units;
        largest_order = std::max(largest_order, unit.sort_order);
        if (auto* adder = dynamic_cast<ug_adder*>(&unit)) adder->BecomeWire();
    });
    engine_->ReserveEvents(units);
    engine_->ReserveSortOrders(largest_order);
    engine_->ResetClock();
    graph_->Open();
    // The host drives processing, so there is no thread of the engine's own to wait for.
    engine_->thread_started.store(true, std::memory_order_relaxed);
    engine_->running.store(true, std::memory_order_release);
    gate_.store(kOpenGate, std::memory_order_release);
    return true;
}

bool MdApplication::CloseGate(int attempts) {
    for (int i = 0; attempts < 0 || i < attempts; ++i) {
        int open = kOpenGate;
        if (gate_.compare_exchange_strong(open, kClosed, std::memory_order_acq_rel) ||
            open == kClosed) {
            return true;
        }
        // A process call is in progress: give it time to end.
        if (attempts < 0) {
            platform::Sleep(1);
        } else {
            Idle();
            platform::Sleep(10);
        }
    }
    return false;
}

void MdApplication::StopEngine() {
    if (!engine_) return;
    engine_->stopping.store(true, std::memory_order_release);
    engine_->stop_request.store(true, std::memory_order_release);
    CloseGate(-1);
    DestroyEngine();
}

void MdApplication::DestroyEngine() {
    engine_->running.store(false, std::memory_order_release);
    if (graph_) graph_->Close();
    graph_.reset();  // units first: they point into the engine
    engine_.reset();
    dsp_queue_.Reset();
    {
        std::lock_guard lock(refresh_mutex_);
        for (Refreshable* r : refresh_list_) r->refresh_pending.store(false);
        refresh_list_.clear();
    }
    ShowQueuedMessages();
}

bool MdApplication::RestartEngine() {
    if (engine_) {
        engine_->stop_request.store(true, std::memory_order_release);
        engine_->stopping.store(true, std::memory_order_release);
        engine_->pending.store(true, std::memory_order_release);
        if (!CloseGate(kRestartAttempts)) {
            ShowUserMessage(connect_message::kEngineNotResponding, true);
            return false;
        }
        DestroyEngine();
    }
    if (!root_) return false;
    return StartEngine(*root_, host_block_size_, sample_rate_);
}

// --- audio thread -------------------------------------------------------------------------

bool MdApplication::Process(int n, bool parameters_pending) {
    int open = kOpenGate;
    if (!gate_.compare_exchange_strong(open, kProcessing, std::memory_order_acquire)) {
        return false;
    }
    // Open again however Run ends: a stop waits for the gate.
    const ScopeExit reopen([this] { gate_.store(kOpenGate, std::memory_order_release); });
    if (parameters_pending) {
        engine_->parameters_pending.store(true, std::memory_order_relaxed);
        engine_->pending.store(true, std::memory_order_relaxed);
    }
    engine_->Run(n);
    return engine_->running.load(std::memory_order_relaxed);
}

void MdApplication::RequestRefresh(Refreshable* object) {
    if (!object || object->refresh_pending.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard lock(refresh_mutex_);
    if (refresh_list_.size() < refresh_list_.capacity()) {
        refresh_list_.push_back(object);
    } else {
        object->refresh_pending.store(false, std::memory_order_release);
    }
}

// --- messages for the user ------------------------------------------------------------------

void MdApplication::QueueMessageForGui(std::string_view text) {
    {
        std::lock_guard lock(refresh_mutex_);
        if (message_count_ == kMessageSlots) {
            ++messages_dropped_;
            return;
        }
        auto& slot = messages_[static_cast<size_t>(message_count_++)];
        const size_t n = std::min(text.size(), slot.size() - 1);
        std::memcpy(slot.data(), text.data(), n);
        slot[n] = '\0';
    }
    RequestRefresh(message_refresher_.get());
}

void MdApplication::ShowQueuedMessages() {
    // Copied out under the lock into fixed slots (the audio thread may be waiting for it, so
    // nothing allocates there), shown outside it.
    int count = 0;
    int dropped = 0;
    {
        std::lock_guard lock(refresh_mutex_);
        count = message_count_;
        std::copy_n(messages_.begin(), count, messages_taken_.begin());
        message_count_ = 0;
        dropped = std::exchange(messages_dropped_, 0);
    }
    for (int i = 0; i < count; ++i) {
        ShowUserMessage(messages_taken_[static_cast<size_t>(i)].data(), false);
    }
    if (dropped > 0) ShowUserMessage(DroppedMessagesText(dropped), true);
}

std::string MdApplication::DroppedMessagesText(int count) {
    return std::to_string(count) + (count == 1 ? " more message" : " more messages") +
           " from the sound engine came faster than they could be shown, and " +
           (count == 1 ? "was" : "were") + " left out.";
}

void MdApplication::ShowUserMessage(std::string_view text, bool warning) {
    platform::ShowMessage(text,
                          warning ? platform::MessageIcon::Warning : platform::MessageIcon::None,
                          platform::MessageButtons::Ok);
}

// --- GUI thread ---------------------------------------------------------------------------

void MdApplication::Idle() {
    const std::string patch = patch_name();
    const platform::PatchScope scope(patch);
    // Requests the user has answered since the last step.
    pending_requests_->Poll();
    // Take the requests under the lock, refresh outside it, so the audio thread never
    // waits for a redraw.
    {
        std::lock_guard lock(refresh_mutex_);
        refresh_taken_.swap(refresh_list_);
    }
    for (Refreshable* r : refresh_taken_) {
        r->refresh_pending.store(false, std::memory_order_release);
        r->OnRefresh();
    }
    refresh_taken_.clear();

    DrainDspQueue();
    // The user's answers about libraries a patch carries.
    Consent().TakeAnswers();

    for (size_t i = 0; i < idle_clients_.size();) {
        if (idle_clients_[i]->OnIdle()) {
            ++i;
        } else {
            idle_clients_.erase(idle_clients_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void MdApplication::DrainDspQueue() {
    // A message's receiver may reach here again (a program change it causes settles the
    // messages before it): the drain under way goes on from where it is, in order.
    if (draining_) return;
    draining_ = true;
    const ScopeExit done([this] { draining_ = false; });
    DispatchMessages(dsp_queue_, [](int32_t handle, int32_t id, my_input_stream& in) {
        if (ui_msg_target* target = ui_msg_target::FromHandle(handle)) {
            target->OnUiMessage(id, &in);
        }
    });
}

void MdApplication::AddIdleClient(IdleClient* client) {
    if (std::find(idle_clients_.begin(), idle_clients_.end(), client) == idle_clients_.end()) {
        idle_clients_.push_back(client);
    }
}

void MdApplication::RemoveIdleClient(IdleClient* client) {
    std::erase(idle_clients_, client);
}

}  // namespace md
