// MdVst: the effect object a host holds. It owns the application (and through it the patch
// document and the engine), presents the patch container to the host as channels,
// parameters and programs, turns suspend/resume into stopping and building the graph, and
// carries audio, MIDI and host time between the host and the engine's I/O modules.
//
// Threads: construction, destruction, suspend/resume and most opcodes run on the host's
// application thread; Process/ProcessReplacing on its audio thread. The running and
// in-process flags keep the two apart: suspend and resume clear running, then wait for the
// process call in progress to leave before they touch the graph.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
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
    // On the application thread the program changes at once; a host that asks on another
    // thread (its audio thread) gets the number at once and the program at the application
    // thread's next idle: the document and the queue to the engine are that thread's.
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
    // Application thread: host values set on other threads reach the document.
    void SyncHostValues();
    // Application thread: settles the current program, then selects `program`.
    void SelectProgram(int32_t program);
    // Before a program operation (select, rename, copy, chunk): the engine's pending messages
    // and the host's waiting values go into the current program. Application thread only
    // (elsewhere it does nothing).
    void SettleProgram();
    void StartEngine();
    void DoProcess(float** inputs, float** outputs, int32_t frames);
    void DeliverMidiIn(int32_t frames);
    void SendMidiOut(int32_t frames);

    std::atomic<ug_vst_in*> input_module_{nullptr};
    std::atomic<ug_vst_out*> output_module_{nullptr};
    CModaraAppVST application_;
    CContainer* patch_container_ = nullptr;
    std::atomic<vst::VstEvents*> pending_events_{nullptr};
    std::atomic<int32_t> pending_program_{-1};  // asked on another thread; -1 for none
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
