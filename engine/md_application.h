// The application object's engine side: it owns the engine and its graph, the DSP-to-GUI
// queue, the refresh-request list, the user's message list and the idle list, and runs the
// idle step that serves them on the GUI thread.
//
// Threads: StartEngine, StopEngine, RestartEngine and Idle run on the GUI (setup) thread;
// Process, RequestRefresh and the DSP-to-GUI queue's writer side run on the audio thread.
// The refresh list's mutex is the only lock the audio thread ever takes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lock_free_fifo.h"
#include "engine/message_stream.h"

namespace md {

class CContainer;
class CommandPermission;
class HostServices;
class MdAudioMaster;
class PendingRequests;
class Refreshable;
class ug_container;

// An object that wants periodic idle calls on the GUI thread (hosted plug-in libraries).
class IdleClient {
public:
    virtual ~IdleClient() = default;
    // One idle step; false when no more are wanted.
    virtual bool OnIdle() = 0;
};

class MdApplication {
public:
    static constexpr int kDspQueueCapacity = 10000;
    // Messages kept for the user between idle steps, and their length limit; the list is
    // fixed so that queueing one never allocates.
    static constexpr int kMessageSlots = 16;
    static constexpr int kMessageLength = 512;
    // Refresh requests held between idle steps; beyond this many a request is dropped (and
    // may be made again).
    static constexpr int kRefreshCapacity = 4096;

    MdApplication();
    virtual ~MdApplication();
    MdApplication(const MdApplication&) = delete;
    MdApplication& operator=(const MdApplication&) = delete;

    // --- engine lifecycle (GUI / setup thread, audio stopped or gated) ------------------
    // Stops a running engine, makes a new one with the sub-block length for the host block
    // size and the sample rate, builds the graph of `root`, reserves the engine's event
    // records and opens the graph. False, with no engine left, when the build reported an
    // error (the message has been shown).
    bool StartEngine(CContainer& root, int host_block_size, float sample_rate = 44100.0f);
    // Closes and deletes graph and engine; waits for a process call in progress to end.
    void StopEngine();
    // The panel's restart: asks the engine to stop, waits up to 300 idle steps of 10 ms
    // for the audio side to let go, then builds and starts a new engine. False when the
    // engine did not let go ("Sound Engine not responding. Please Save and Exit" shown,
    // engine left in place) or the new build failed.
    bool RestartEngine();
    MdAudioMaster* engine() const { return engine_.get(); }
    ug_container* graph() const { return graph_.get(); }
    // The host's block size of the last start.
    int host_block_size() const { return host_block_size_; }

    // --- audio thread -----------------------------------------------------------------
    // Runs the engine for n samples; with `parameters_pending` the engine first asks for the
    // host parameter values waiting (its apply_parameters hook). False (nothing run) when there
    // is no engine or it is being stopped; the caller then outputs silence.
    bool Process(int n, bool parameters_pending = false);
    // Queues a refresh of `object` unless one is pending already.
    void RequestRefresh(Refreshable* object);
    // DSP-to-GUI messages: written by the audio thread. Its writer never waits, so a
    // message that does not fit is dropped whole.
    lock_free_fifo& dsp_queue() { return dsp_queue_; }

    // Any thread: a text for the user, shown by the next idle step (oldest first). Texts
    // longer than kMessageLength - 1 bytes are cut; when all slots are taken the newest is
    // dropped, and the idle step says how many were.
    void QueueMessageForGui(std::string_view text);
    // The message that tells the user `count` texts were dropped.
    static std::string DroppedMessagesText(int count);

    // The plug-in host's services for units; null without a host. Any thread.
    virtual HostServices* host_services() { return nullptr; }
    // Whether the host renders offline right now (no one at the screen to answer a
    // question); false without a host. GUI thread.
    virtual bool RendersOffline() { return false; }

    // --- commands a patch runs ("OS Command") -----------------------------------------
    // A unit asks for a command by writing kRunCommand (payload: the command as text) to
    // dsp_queue() addressed to command_handle(); the idle step then runs it on the GUI
    // thread through the permission gate and the patch's command folder (refused while the
    // host renders offline, see RendersOffline), or keeps it in pending_requests() until the
    // user has answered. Any thread.
    static constexpr int32_t kRunCommand = msg_id("cmd");
    int32_t command_handle() const;
    // GUI thread: the gate asked before a command runs; the process-wide one by default
    // (one answer per patch and command for the whole session).
    void set_command_permission(CommandPermission* permission);
    CommandPermission& command_permission() const;
    // GUI thread: the name that tells this patch apart in permission questions and messages
    // (the plug-in gives its patch container's title, else its file's name); the root
    // container's title while none is set.
    void set_patch_name(std::string name) { patch_name_ = std::move(name); }
    std::string patch_name() const;
    bool has_patch_name() const { return !patch_name_.empty(); }
    // Requests of this patch waiting for the user's answer, performed by the idle step after
    // it came. Shared with "System Command2"'s runner. Any thread.
    const std::shared_ptr<PendingRequests>& pending_requests() const { return pending_requests_; }
    // Where a patch's commands start: the folder of the library holding this code (the
    // plug-in) unless set.
    void set_command_folder(std::string folder) { command_folder_ = std::move(folder); }
    std::string command_folder() const;

    // --- GUI thread ---------------------------------------------------------------------
    // Performs the requests whose answer came, then serves refresh requests, DSP-to-GUI
    // messages and the idle list; messages shown meanwhile name patch_name().
    void Idle();
    // Only the DSP-to-GUI messages waiting now (before the document changes under them).
    // Called again from a message's receiver, it returns at once: the drain under way goes on.
    void DrainDspQueue();
    void AddIdleClient(IdleClient* client);
    void RemoveIdleClient(IdleClient* client);

protected:
    // Shows a text to the user: a message box with an OK button by default.
    virtual void ShowUserMessage(std::string_view text, bool warning);

private:
    // The application's own refresh: shows the queued messages.
    class MessageRefresher;
    // The receiver of units' command requests.
    class CommandRunner;

    void ShowQueuedMessages();
    // Gate between Process and the GUI thread's engine teardown: the audio thread moves it
    // from kOpenGate to kProcessing and back; the GUI thread closes it only from kOpenGate.
    enum GateState : int { kClosed, kOpenGate, kProcessing };
    bool CloseGate(int attempts);
    void DestroyEngine();

    std::unique_ptr<MdAudioMaster> engine_;
    std::unique_ptr<ug_container> graph_;
    CContainer* root_ = nullptr;
    int host_block_size_ = 0;
    float sample_rate_ = 44100.0f;
    bool draining_ = false;      // DrainDspQueue is under way (GUI thread)
    std::string left_out_told_;  // the last list of modules left out the user was shown
    std::atomic<int> gate_{kClosed};

    lock_free_fifo dsp_queue_;
    std::mutex refresh_mutex_;                 // guards refresh_list_ and the message slots
    std::vector<Refreshable*> refresh_list_;   // capacity reserved: appending never allocates
    std::vector<Refreshable*> refresh_taken_;  // the idle step's side of the swap
    std::array<std::array<char, kMessageLength>, kMessageSlots> messages_{};
    std::array<std::array<char, kMessageLength>, kMessageSlots> messages_taken_{};  // GUI side
    int message_count_ = 0;
    int messages_dropped_ = 0;
    std::unique_ptr<MessageRefresher> message_refresher_;
    std::unique_ptr<CommandRunner> command_runner_;
    std::shared_ptr<PendingRequests> pending_requests_;
    CommandPermission* command_permission_ = nullptr;
    std::string patch_name_;
    std::string command_folder_;
    std::vector<IdleClient*> idle_clients_;
};

}  // namespace md
