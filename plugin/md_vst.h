// MdVst: the effect object a host holds. It owns the application (and through it the patch
// document and the engine), presents the patch container to the host as channels,
// parameters and programs, turns suspend/resume into stopping and building the graph, and
// carries audio, MIDI and host time between the host and the engine's I/O modules.
//
// Threads. The document (and the queue from it to the engine, whose writer it is) is touched
// by one thread at a time: the host calls that read or change it hold the document lock while
// they run, and so does the GUI's work in the idle calls. The audio thread never takes it. Which
// host call may come from which thread:
// - Any thread, never waiting: process and processReplacing (one call at a time),
//   effProcessEvents, setParameter, getParameter, effGetProgram, effSetProgram,
//   effGetVstVersion, effGetVendorVersion, effGetPlugCategory, effEditGetRect.
//   - effSetProgram on the thread that loaded the plug-in selects the program before it
//     returns when the document is free. Otherwise, and on every other thread (the audio
//     thread, a worker), the program only waits in an atomic: a thread of the effect's own
//     selects it at once, and any call that takes the document selects it before its own
//     work. effGetProgram answers the waiting program.
//   - setParameter on the loading thread goes through the document when the document is
//     free. Otherwise, and on every other thread, the value waits in the parameter: the next
//     process call hands it to the engine, the next call that takes the document writes it
//     there.
// - Any thread, skipping instead of waiting: effIdle and effEditIdle do the GUI's work (the
//   engine's messages, refreshes, the panel's events) only when the document is free.
// - Any thread, waiting for the document: every other opcode, effMainsChanged, effSetChunk,
//   effGetChunk, effSetProgramName and effCopyProgram included. Each runs whole before another
//   starts, so the last of them wins whole. One made on the audio thread may wait for another
//   thread's call: hosts make them outside the time-critical path.
//   effGetChunk's bytes stay valid until the next effGetChunk, on whichever thread.
// - Construction and effClose: no other call is under way.
// Suspend and resume clear running, then wait for the process call in progress to leave
// before they touch the graph.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "parameters/param_watcher.h"
#include "plugin/audio_effect.h"
#include "plugin/vst_application.h"

namespace md {

class CContainer;
class CPlug2;
class generic_parameter;
class md_vst_editor;
class vst_parameter;

class MdVst : public AudioEffectX, public ParamWatcher {
public:
    // Outgoing MIDI handed to the host per process call; more wait for the next call.
    static constexpr int kMaxOutgoingEvents = 1024;

    // Builds the effect for the patch that `loader` loads. On failure (no patch, no
    // container module in it) *failed is set and the object must be destroyed unused.
    MdVst(vst::audioMasterCallback host, bool* failed,
          const PatchLoader& loader = LoadFromOwnLibrary());
    ~MdVst() override;

    // The host's opcodes, each under the document lock or not as listed above.
    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    // --- processing (audio thread) --------------------------------------------------------
    void Process(float** inputs, float** outputs, int32_t frames) override;
    void ProcessReplacing(float** inputs, float** outputs, int32_t frames) override;
    int32_t ProcessEvents(vst::VstEvents* events) override;

    // --- parameters --------------------------------------------------------------------------
    void SetParameter(int32_t index, float value) override;
    float GetParameter(int32_t index) override;
    void GetParameterLabel(int32_t index, char* text) override;
    void GetParameterDisplay(int32_t index, char* text) override;
    void GetParameterName(int32_t index, char* text) override;
    bool CanParameterBeAutomated(int32_t index) override;

    // --- programs and chunks ---------------------------------------------------------------
    // Any thread; never waits (see above for when the program changes).
    void SetProgram(int32_t program) override;
    int32_t GetProgram() override;
    void SetProgramName(const char* name) override;
    void GetProgramName(char* name) override;
    bool GetProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool CopyProgram(int32_t destination) override;
    int32_t GetChunk(void** data, bool is_preset) override;
    int32_t SetChunk(const void* data, int32_t size, bool is_preset) override;

    // --- state ---------------------------------------------------------------------------------
    void SetSampleRate(float rate) override;
    void Suspend() override;
    void Resume() override;
    int32_t Idle() override;

    // --- identity --------------------------------------------------------------------------
    bool GetEffectName(char* name) override;
    bool GetVendorString(char* text) override;
    bool GetProductString(char* text) override;
    int32_t GetVendorVersion() override { return 1; }
    int32_t CanDo(const char* query) override;
    bool GetOutputProperties(int32_t index, vst::VstPinProperties* p) override;

    // ParamWatcher: the patch container's "Program" parameter changed.
    void OnParamValueChanged() override;

    // --- for the engine and the parameters ---------------------------------------------------
    // Audio thread: the host's time for a unit working in the current sub-block (samplePos
    // and the musical position moved on to the sub-block's start); null when the host gives
    // none.
    const vst::VstTimeInfo* GetHostTime(int32_t filter);
    // Audio thread, from the engine's pending work: parameters set on the engine path reach
    // the engine.
    void ApplyPendingParameters();
    // Any thread: a parameter holds a value for the engine; the next process call passes it.
    void HostValuesWaiting() { host_values_waiting_.store(true, std::memory_order_release); }

    void SetInputModule(ug_vst_in* module) { input_module_ = module; }
    void SetOutputModule(ug_vst_out* module) { output_module_ = module; }
    bool replacing() const { return replacing_.load(std::memory_order_relaxed); }
    bool running() const { return running_.load(std::memory_order_acquire); }

    // Holds the document lock the host calls take (see above) for as long as it lives. The
    // lock is recursive: a host may call in again from inside a callback the plug-in makes.
    // The outermost hold first selects a program the host chose without the document. Any
    // thread but the audio thread.
    class DocumentLock {
    public:
        enum Mode { kWait, kTry };
        DocumentLock(MdVst& effect, Mode mode);
        ~DocumentLock();
        DocumentLock(const DocumentLock&) = delete;
        DocumentLock& operator=(const DocumentLock&) = delete;
        // False when kTry found another thread holding the lock.
        bool owns() const { return owns_; }

    private:
        MdVst& effect_;
        bool owns_;
    };

    CModaraAppVST& application() { return application_; }
    CContainer* patch_container() const { return patch_container_; }
    int parameter_count() const { return static_cast<int>(parameters_.size()); }
    vst_parameter* parameter(int index) const;
    // The host index of the parameter standing for `p`; -1 when the host doesn't see it.
    int HostIndexOf(const generic_parameter& p) const;
    // The editor; null when the patch has no panel.
    md_vst_editor* panel_editor() const { return editor_.get(); }

private:
    bool Construct(const PatchLoader& loader);
    void ConnectPatchPlugs();
    void BuildParameterList();
    int CountAudioPlugs(Direction direction) const;
    CPlug2* FindPatchPlug(Direction direction, DataType type, int index) const;
    // Clears running and waits for the process call in progress to leave.
    void StopProcessing();
    // The functions below that touch the document run with the document lock held.
    // Host values set on other threads reach the document.
    void SyncHostValues();
    // Settles the current program, then selects `program`.
    void SelectProgram(int32_t program);
    // Before a program operation (select, rename, copy, chunk): the engine's pending messages
    // and the host's waiting values go into the current program.
    void SettleProgram();
    // Selects the program the host chose without the document, if any.
    void ApplyWaitingProgram();
    // The loop of the thread that selects programs chosen without the document.
    void ProgramThreadLoop();
    void StopProgramThread();
    void StartEngine();
    void DoProcess(float** inputs, float** outputs, int32_t frames);
    void DeliverMidiIn(int32_t frames);
    void SendMidiOut(int32_t frames);

    std::atomic<ug_vst_in*> input_module_{nullptr};
    std::atomic<ug_vst_out*> output_module_{nullptr};
    CModaraAppVST application_;
    CContainer* patch_container_ = nullptr;
    std::atomic<vst::VstEvents*> pending_events_{nullptr};
    // The program as the host sees it, and one chosen without the document (-1: none).
    std::atomic<int32_t> program_{0};
    std::atomic<int32_t> pending_program_{-1};
    std::recursive_mutex document_mutex_;
    int document_holds_ = 0;  // under document_mutex_: only the outermost hold is 1
    // The thread that selects waiting programs: woken by a change of program_wake_.
    std::thread program_thread_;
    std::atomic<uint32_t> program_wake_{0};
    std::atomic<bool> closing_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> in_process_{false};
    std::atomic<bool> replacing_{true};
    std::atomic<bool> host_values_waiting_{false};
    std::vector<std::unique_ptr<vst_parameter>> parameters_;
    std::unique_ptr<md_vst_editor> editor_;
    int32_t vst_flags_ = 0;

    // Outgoing MIDI: records and the block pointing at them, built without allocating.
    std::array<vst::VstMidiEvent, kMaxOutgoingEvents> out_events_{};
    std::vector<uint8_t> out_block_;  // a VstEvents with room for kMaxOutgoingEvents pointers

    // The adjusted host time handed to units (valid until the next query).
    vst::VstTimeInfo host_time_{};
    // The last chunk given to the host, kept until the next call.
    std::vector<uint8_t> chunk_;
};

}  // namespace md
