#include "plugin/md_vst.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/connect.h"
#include "document/container.h"
#include "document/control.h"
#include "document/module_registry.h"
#include "document/plug.h"
#include "engine/md_audio_master.h"
#include "engine/scope_exit.h"
#include "parameters/patch_chunk.h"
#include "parameters/patch_manager.h"
#include "platform/denormals.h"
#include "platform/message_box.h"
#include "platform/threads.h"
#include "plugin/catalogue.h"
#include "plugin/host_time.h"
#include "plugin/md_vst_editor.h"
#include "plugin/vst_parameter.h"

namespace md {

namespace {

constexpr const char* kDefaultVendor = "Modara Runtime";
constexpr const char* kNameSuffix = " - Modara";
constexpr const char* kBankNotLoaded =
    "The saved settings of this plug-in are damaged and were not loaded; its patches are as "
    "they were.";
constexpr const char* kPresetNotLoaded =
    "The saved preset is damaged and was not loaded; the current patch is as it was.";

// Copies `text` into a host buffer of `size` bytes, cut to fit with its terminating zero.
void CopyText(char* dest, std::string_view text, size_t size) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

// A pin of the patch container that carries a signal of `type` in `direction` (seen from
// outside). The unconnected spare pin at the end, and one that nothing inside feeds, are
// not pins the host sees.
bool IsPatchPin(const CPlug2& p, Direction direction, DataType type) {
    const auto* io = dynamic_cast<const CPlugIO2*>(&p);
    return io && io->PairConnected() && !io->IsSpareCopy() && io->io_direction() == direction &&
           io->io_data_type() == type;
}

bool HasPatchPin(const CContainer& c, Direction direction, DataType type) {
    return std::any_of(c.plugs().begin(), c.plugs().end(),
                       [&](const auto& p) { return IsPatchPin(*p, direction, type); });
}

bool IgnoresProgramChange(const CContainer& c) {
    const CPlug2* p = c.FindPlug("Ignore Program Change");
    return p && std::atoi(p->value().c_str()) != 0;
}

bool HoldsPatchSelect(const CContainer& c) {
    return std::any_of(c.children().begin(), c.children().end(), [](const auto& child) {
        return child->type() && child->type()->GetId() == "Patch Select";
    });
}

// Whether program changes reach `c` from a "Patch Select": one in `c` or a container above,
// looking no further up than a container without parent or one that ignores them.
bool UnderPatchSelect(const CContainer& c) {
    for (const CContainer* k = &c; k; k = k->parent()) {
        if (HoldsPatchSelect(*k)) return true;
        if (!k->parent() || IgnoresProgramChange(*k)) return false;
    }
    return false;
}

// The last plug of `module` of this data type and direction: the spare copy that a new
// connection takes.
CPlug2* LastPlug(const CUG& module, Direction direction, DataType type) {
    for (auto it = module.plugs().rbegin(); it != module.plugs().rend(); ++it) {
        if ((*it)->GetDirection() == direction && (*it)->GetDataType() == type) return it->get();
    }
    return nullptr;
}

CUG* AddModule(CContainer& root, std::string_view type) {
    std::unique_ptr<CDocOb> made = Registry().CreateDocObject(type);
    auto* module = dynamic_cast<CUG*>(made.get());
    if (!module) return nullptr;
    root.AddChild(std::move(made));
    return module;
}

void CopyControlValue(CControl& c, int from, int to) {
    switch (c.ValueKind()) {
        case ControlValueKind::kInteger:
            c.SetIntValue(to, c.IntValue(from));
            break;
        case ControlValueKind::kDouble:
            c.SetDoubleValue(to, c.DoubleValue(from));
            break;
        case ControlValueKind::kText:
            c.SetTextValue(to, c.TextValue(from));
            break;
    }
}

int32_t UniqueIdOf(std::string id) {
    if (id.size() < 4) id.append(4 - id.size(), ' ');
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(id[static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

}  // namespace

// --- construction ------------------------------------------------------------------------

MdVst::MdVst(vst::audioMasterCallback host, bool* failed, const PatchLoader& loader)
    : AudioEffectX(host, 16, 0), application_(*this) {
    InstallPluginCatalogue();  // before the patch builds module types
    SetFlag(vst::effFlagsProgramChunks, true);
    out_block_.resize(vst::VstEventsSize(kMaxOutgoingEvents));
    const bool ok = Construct(loader);
    if (ok) program_thread_ = std::thread([this] { ProgramThreadLoop(); });
    if (failed) *failed = !ok;
}

bool MdVst::Construct(const PatchLoader& loader) {
    if (!application_.InitInstance(loader)) return false;
    PatchDocument* doc = application_.document();
    CContainer* root = doc ? doc->root() : nullptr;
    if (!root) return false;
    for (const auto& child : root->children()) {
        if (auto* c = dynamic_cast<CContainer*>(child.get())) {
            patch_container_ = c;
            break;
        }
    }
    if (!patch_container_) return false;

    // The patch container's programs are those of the memory that keeps its modules' values
    // (the root's when the container has none of its own): the one the host sees.
    patch_container_->SelectProgram(0);
    const int32_t programs =
        UnderPatchSelect(*patch_container_)
            ? std::clamp<int32_t>(doc->header().program_count, 1, CPatchManager::kPatchCount)
            : 1;
    SetNumPrograms(programs);
    if (generic_parameter* p = patch_container_->FindParameter("Program")) Watch(p);

    ConnectPatchPlugs();
    BuildParameterList();
    SetNumInputs(CountAudioPlugs(DR_IN));
    SetNumOutputs(CountAudioPlugs(DR_OUT));

    vst_flags_ = doc->header().vst_flags;
    SetFlag(vst::effFlagsCanMono, doc->header().can_mono);
    SetFlag(vst::effFlagsCanReplacing, true);
    SetFlag(vst::effFlagsHasVu, false);
    SetFlag(vst::effFlagsHasClip, false);
    SetFlag(vst::effFlagsIsSynth, (vst_flags_ & vst_flag::kInstrument) != 0);
    NeedIdle();
    SetUniqueId(UniqueIdOf(doc->header().plugin_id));
    // An editor only when the patch has a panel to show.
    const PanelSize panel =
        PanelSizeOf(doc->header().panel_width, doc->header().panel_height, *patch_container_);
    if (panel.width > 0 && panel.height > 0) {
        editor_ = std::make_unique<md_vst_editor>(*this, panel.width, panel.height);
        SetEditor(editor_.get());
    }
    return true;
}

void MdVst::ConnectPatchPlugs() {
    CContainer& root = *application_.document()->root();
    CUG* in = AddModule(root, "VST Input");
    CUG* out = AddModule(root, "VST Output");
    if (!in || !out) return;
    // Taken before connecting: connections add plugs (the audio pins duplicate themselves).
    std::vector<CPlug2*> pins;
    for (const auto& p : patch_container_->plugs()) pins.push_back(p.get());
    for (CPlug2* pin : pins) {
        CPlug2* partner = nullptr;
        if (IsPatchPin(*pin, DR_IN, PT_AUDIO)) {
            partner = LastPlug(*in, DR_OUT, PT_AUDIO);
        } else if (IsPatchPin(*pin, DR_OUT, PT_AUDIO)) {
            partner = LastPlug(*out, DR_IN, PT_AUDIO);
        } else if (IsPatchPin(*pin, DR_IN, PT_MIDI)) {
            partner = in->FindPlug("MIDI Out");
        } else if (IsPatchPin(*pin, DR_OUT, PT_MIDI)) {
            partner = out->FindPlug("MIDI In");
        }
        if (partner) Connect(*partner, *pin);
    }
}

void MdVst::BuildParameterList() {
    std::vector<std::unique_ptr<vst_parameter>> list;
    if (CPatchManager* pm = patch_container_->FindPatchMemory()) {
        for (const auto& [handle, p] : pm->parameters()) {
            list.push_back(std::make_unique<param_info_new>(*p));
        }
    }
    for (const auto& child : patch_container_->children()) {
        if (auto* gp = dynamic_cast<generic_parameter*>(child.get())) {
            list.push_back(std::make_unique<param_info>(*gp));
        }
    }
    // Insertion sort: parameters that always report last, by name within each group, and
    // equal ones in the order they were found.
    for (auto& p : list) {
        const bool key = p->GroupKey();
        const std::string name = p->Name();
        auto before = std::find_if(parameters_.begin(), parameters_.end(), [&](const auto& q) {
            const bool qkey = q->GroupKey();
            return key != qkey ? key < qkey : std::strcmp(name.c_str(), q->Name().c_str()) < 0;
        });
        parameters_.insert(before, std::move(p));
    }
    for (size_t i = 0; i < parameters_.size(); ++i) {
        parameters_[i]->Attach(*this, static_cast<int>(i));
    }
    SetNumParams(static_cast<int32_t>(parameters_.size()));
}

int MdVst::CountAudioPlugs(Direction direction) const {
    return static_cast<int>(
        std::count_if(patch_container_->plugs().begin(), patch_container_->plugs().end(),
                      [&](const auto& p) { return IsPatchPin(*p, direction, PT_AUDIO); }));
}

CPlug2* MdVst::FindPatchPlug(Direction direction, DataType type, int index) const {
    for (const auto& p : patch_container_->plugs()) {
        if (IsPatchPin(*p, direction, type) && index-- == 0) return p.get();
    }
    return nullptr;
}

MdVst::~MdVst() {
    StopProgramThread();
    // The panel watches document objects: it goes before them (a host may close the plug-in
    // with the editor open).
    SetEditor(nullptr);
    editor_.reset();
    Suspend();
    Watch(nullptr);
    while (!parameters_.empty()) parameters_.pop_back();
    application_.DeleteDocument();
}

int MdVst::HostIndexOf(const generic_parameter& p) const {
    for (size_t i = 0; i < parameters_.size(); ++i) {
        const auto* info = dynamic_cast<const param_info*>(parameters_[i].get());
        if (info && info->wrapped() == &p) return static_cast<int>(i);
    }
    return -1;
}

vst_parameter* MdVst::parameter(int index) const {
    return index >= 0 && index < parameter_count() ? parameters_[static_cast<size_t>(index)].get()
                                                   : nullptr;
}

// --- threads -------------------------------------------------------------------------------

intptr_t MdVst::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        // Real-time calls, and answers that don't come from the document: no lock.
        case vst::effSetProgram:
        case vst::effGetProgram:
        case vst::effProcessEvents:
        case vst::effGetVstVersion:
        case vst::effGetVendorVersion:
        case vst::effGetPlugCategory:
        case vst::effEditGetRect:
            return AudioEffectX::Dispatch(opcode, index, value, ptr, opt);
        // The GUI's periodic work waits for nobody: with the document busy it skips a round.
        case vst::effIdle:
        case vst::effEditIdle: {
            const DocumentLock lock(*this, DocumentLock::kTry);
            if (!lock.owns()) return opcode == vst::effIdle ? 1 : 0;
            return AudioEffectX::Dispatch(opcode, index, value, ptr, opt);
        }
        default: {
            const DocumentLock lock(*this, DocumentLock::kWait);
            return AudioEffectX::Dispatch(opcode, index, value, ptr, opt);
        }
    }
}

MdVst::DocumentLock::DocumentLock(MdVst& effect, Mode mode) : effect_(effect) {
    if (mode == kWait) {
        effect_.document_mutex_.lock();
        owns_ = true;
    } else {
        owns_ = effect_.document_mutex_.try_lock();
    }
    if (!owns_ || ++effect_.document_holds_ > 1) return;
    // Inside another hold (a host calling in from a callback) the document is in the middle
    // of a change: a waiting program is selected only by the outermost hold.
    try {
        effect_.ApplyWaitingProgram();
    } catch (...) {
        --effect_.document_holds_;
        effect_.document_mutex_.unlock();
        throw;
    }
}

MdVst::DocumentLock::~DocumentLock() {
    if (!owns_) return;
    --effect_.document_holds_;
    effect_.document_mutex_.unlock();
}

void MdVst::ProgramThreadLoop() {
    uint32_t seen = 0;
    for (;;) {
        program_wake_.wait(seen, std::memory_order_acquire);
        seen = program_wake_.load(std::memory_order_acquire);
        if (closing_.load(std::memory_order_acquire)) return;
        try {
            const DocumentLock lock(*this, DocumentLock::kWait);  // selects the waiting program
        } catch (...) {
            // The program stays as it was; the thread stays for the next one.
        }
    }
}

void MdVst::StopProgramThread() {
    if (!program_thread_.joinable()) return;
    closing_.store(true, std::memory_order_release);
    program_wake_.fetch_add(1, std::memory_order_release);
    program_wake_.notify_one();
    program_thread_.join();
}

// --- state -------------------------------------------------------------------------------

void MdVst::StopProcessing() {
    running_.store(false);
    while (in_process_.load()) platform::Sleep(0);
}

void MdVst::SyncHostValues() {
    for (const auto& p : parameters_) p->ApplyToDocument();
}

void MdVst::Resume() {
    StopProcessing();
    // The new graph is built from the document: values the host set meanwhile go there first.
    SyncHostValues();
    pending_events_.store(nullptr);
    if (HasPatchPin(*patch_container_, DR_IN, PT_MIDI)) WantEvents();
    StartEngine();
    NeedIdle();
    replacing_.store(true);
    // Values still waiting for an engine reach this one at its first process call.
    HostValuesWaiting();
    running_.store(true);
}

void MdVst::StartEngine() {
    const int block_size = std::max<int32_t>(1, block_size_);
    if (!application_.StartEngine(*application_.document()->root(), block_size, sample_rate_)) {
        return;
    }
    MdAudioMaster* engine = application_.engine();
    engine->apply_parameters = [](void* self) {
        static_cast<MdVst*>(self)->ApplyPendingParameters();
    };
    engine->apply_parameters_context = this;
}

void MdVst::Suspend() {
    StopProcessing();
    application_.StopEngine();
    SyncHostValues();
}

void MdVst::SetSampleRate(float rate) {
    // A rate the engine can't run at is refused; the previous one stays.
    if (!(rate > 0.0f) || !std::isfinite(rate) || rate == sample_rate_) return;
    if (!running_.load()) {
        sample_rate_ = rate;
        return;
    }
    Suspend();
    sample_rate_ = rate;
    Resume();
}

int32_t MdVst::Idle() {
    // Without an editor of its own the host's idle call is the only chance the application
    // gets to serve the engine's messages. The engine's messages first: values the host set
    // since are newer, and go into the document after them.
    application_.Idle();
    SyncHostValues();
    return 1;
}

// --- processing ----------------------------------------------------------------------------

void MdVst::Process(float** inputs, float** outputs, int32_t frames) {
    replacing_.store(false, std::memory_order_relaxed);
    ProcessReplacing(inputs, outputs, frames);
}

void MdVst::ProcessReplacing(float** inputs, float** outputs, int32_t frames) {
    // Entering needs the full fence (against StopProcessing, which stores running_ and then
    // reads this flag); leaving only has to publish the work done.
    in_process_.store(true);
    // Left whatever happens inside: a suspend waits for this flag.
    const ScopeExit leave([this] { in_process_.store(false, std::memory_order_release); });
    if (!running_.load()) return;
    // The host's floating-point mode comes back when the call ends.
    const platform::DenormalsFlushed flushed;
    DoProcess(inputs, outputs, std::max<int32_t>(0, frames));
}

int32_t MdVst::ProcessEvents(vst::VstEvents* events) {
    pending_events_.store(events, std::memory_order_release);
    return 1;
}

void MdVst::DoProcess(float** inputs, float** outputs, int32_t frames) {
    ug_vst_in* in = input_module_.load(std::memory_order_acquire);
    ug_vst_out* out = output_module_.load(std::memory_order_acquire);
    if (out) out->SetOutputPointers(outputs, GetAeffect()->numOutputs);
    if (in) in->SetInputPointers(inputs, GetAeffect()->numInputs);
    DeliverMidiIn(frames);
    // Looked at before it is taken: the locked exchange is paid only when there is work. A
    // value that arrives just after the look waits for the next call, as it would anyway.
    const bool host_values = host_values_waiting_.load(std::memory_order_relaxed) &&
                             host_values_waiting_.exchange(false, std::memory_order_acq_rel);
    if (!application_.Process(frames, host_values) && replacing() && outputs) {
        // No engine (its build failed): silence rather than whatever the host left there.
        for (int32_t c = 0; c < GetAeffect()->numOutputs; ++c) {
            if (outputs[c]) std::fill(outputs[c], outputs[c] + frames, 0.0f);
        }
    }
    pending_events_.store(nullptr, std::memory_order_relaxed);
    SendMidiOut(frames);
}

void MdVst::DeliverMidiIn(int32_t frames) {
    vst::VstEvents* events = pending_events_.load(std::memory_order_acquire);
    ug_vst_in* in = input_module_.load(std::memory_order_relaxed);
    if (!events || !in) return;
    vst::VstEvent* const* slots = vst::EventPointers(events);
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const vst::VstEvent* e = slots[i];
        if (!e || e->type != vst::kVstMidiType) continue;
        // The host's events are read only; the input module settles offsets outside the block.
        const auto* m = reinterpret_cast<const vst::VstMidiEvent*>(e);
        const uint32_t message = static_cast<uint8_t>(m->midiData[0]) |
                                 static_cast<uint32_t>(static_cast<uint8_t>(m->midiData[1])) << 8 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(m->midiData[2])) << 16;
        in->SendHostMidi(m->deltaFrames, frames, message);
    }
}

void MdVst::SendMidiOut(int32_t frames) {
    ug_vst_out* out = output_module_.load(std::memory_order_relaxed);
    if (!out) return;
    const std::span<const ug_vst_out::MidiEntry> pending = out->PendingMidi();
    const uint32_t block_start = out->position - static_cast<uint32_t>(frames);
    auto* block = reinterpret_cast<vst::VstEvents*>(out_block_.data());
    vst::VstEvent** slots = vst::EventPointers(block);  // room for kMaxOutgoingEvents
    int count = 0;
    for (const ug_vst_out::MidiEntry& entry : pending) {
        const auto delta = static_cast<int32_t>(entry.time - block_start);
        if (delta >= frames || count == kMaxOutgoingEvents) break;
        const auto status = static_cast<uint8_t>(entry.message);
        const auto data1 = static_cast<uint8_t>(entry.message >> 8);
        auto data2 = static_cast<uint8_t>(entry.message >> 16);
        // Two-byte messages travel with 0xFF in the unused third byte.
        if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) data2 = 0xFF;
        vst::VstMidiEvent& m = out_events_[static_cast<size_t>(count)];
        m = vst::VstMidiEvent{};
        m.type = vst::kVstMidiType;
        m.byteSize = static_cast<int32_t>(sizeof(vst::VstMidiEvent)) - 8;
        m.deltaFrames = std::max<int32_t>(0, delta);
        m.midiData[0] = static_cast<char>(status);
        m.midiData[1] = static_cast<char>(data1);
        m.midiData[2] = static_cast<char>(data2);
        slots[count] = reinterpret_cast<vst::VstEvent*>(&m);
        ++count;
    }
    out->ConsumeMidi(static_cast<size_t>(count));
    if (count == 0) return;
    block->numEvents = count;
    block->reserved = 0;
    SendVstEventsToHost(block);
}

const vst::VstTimeInfo* MdVst::GetHostTime(int32_t filter) {
    const vst::VstTimeInfo* info = GetTimeInfo(filter | kHostTimeExtraFlags);
    if (!info) return nullptr;
    const MdAudioMaster* engine = application_.engine();
    const int32_t offset =
        engine ? static_cast<int32_t>(engine->sub_block_start - engine->host_block_start) : 0;
    host_time_ =
        AdjustHostTime(*info, filter, offset, engine ? engine->sample_rate() : sample_rate_);
    return &host_time_;
}

// --- parameters ----------------------------------------------------------------------------

void MdVst::SetParameter(int32_t index, float value) {
    vst_parameter* p = parameter(index);
    // A value outside 0..1 is brought into range; one that is not a number is refused.
    if (!p || std::isnan(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == p->GetValue()) return;
    // The loading thread goes through the document when it is free. Anywhere else, and
    // while another thread has the document, neither the engine (a suspend may be deleting
    // it) nor the document is touched: the value waits in the parameter for both.
    if (application_.OnApplicationThread()) {
        const DocumentLock lock(*this, DocumentLock::kTry);
        if (lock.owns()) {
            p->SetValue(value);
            return;
        }
    }
    p->SetValueFromEngine(value);
}

float MdVst::GetParameter(int32_t index) {
    const vst_parameter* p = parameter(index);
    return p ? p->GetValue() : 0.0f;
}

void MdVst::GetParameterLabel(int32_t index, char* text) {
    const vst_parameter* p = parameter(index);
    CopyText(text, p ? p->Label() : std::string(), 32);
}

void MdVst::GetParameterDisplay(int32_t index, char* text) {
    SyncHostValues();
    const vst_parameter* p = parameter(index);
    CopyText(text, p ? p->Display() : std::string(), 32);
}

void MdVst::GetParameterName(int32_t index, char* text) {
    const vst_parameter* p = parameter(index);
    CopyText(text, p ? p->Name() : std::string(), 32);
}

bool MdVst::CanParameterBeAutomated(int32_t index) {
    const vst_parameter* p = parameter(index);
    return p && p->IsAutomatable() && !p->GroupKey();
}

void MdVst::ApplyPendingParameters() {
    for (auto it = parameters_.rbegin(); it != parameters_.rend(); ++it) (*it)->ApplyPending();
}

// --- programs and chunks ---------------------------------------------------------------------

void MdVst::SettleProgram() {
    // The engine's messages (controller moves) belong to the program they were made in, and
    // so do the values the host set on other threads: both go into it before it changes.
    application_.DrainDspQueue();
    SyncHostValues();
}

void MdVst::SetProgram(int32_t program) {
    if (program < 0 || program >= GetAeffect()->numPrograms) return;
    if (application_.OnApplicationThread()) {
        const DocumentLock lock(*this, DocumentLock::kTry);  // selects an older waiting one
        if (lock.owns()) {
            SelectProgram(program);
            return;
        }
    }
    // No waiting, no lock and no allocation here: this may be the audio thread. The program
    // thread (or the next call that takes the document) selects it.
    pending_program_.store(program, std::memory_order_release);
    program_wake_.fetch_add(1, std::memory_order_release);
    program_wake_.notify_one();
}

void MdVst::SelectProgram(int32_t program) {
    SettleProgram();
    program_.store(program);
    patch_container_->SelectProgram(program);
}

void MdVst::ApplyWaitingProgram() {
    for (int32_t program = pending_program_.load(std::memory_order_acquire); program >= 0;
         program = pending_program_.load(std::memory_order_acquire)) {
        SettleProgram();
        // The host's number stays the chosen one throughout (GetProgram); a newer choice made
        // meanwhile stays waiting and is taken in the next round.
        program_.store(program);
        if (!pending_program_.compare_exchange_strong(program, -1)) continue;
        patch_container_->SelectProgram(program);
    }
}

int32_t MdVst::GetProgram() {
    const int32_t pending = pending_program_.load();
    return pending >= 0 ? pending : program_.load();
}

void MdVst::OnParamValueChanged() {
    const generic_parameter* p = watched();
    if (!p) return;
    const int program = std::atoi(p->GetValueText().c_str());
    if (program == program_.load() || program < 0 || program >= GetAeffect()->numPrograms) {
        return;
    }
    // A change made in the document, so the document lock is held already.
    SelectProgram(program);
    UpdateDisplay();
}

void MdVst::SetProgramName(const char* name) {
    SettleProgram();
    patch_container_->SetProgramName(name, -1);
}

void MdVst::GetProgramName(char* name) {
    CopyText(name, patch_container_->ProgramName(-1), vst::kVstMaxProgNameLen);
}

bool MdVst::GetProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
    if (index < 0 || index >= CPatchManager::kPatchCount) return false;
    CopyText(text, patch_container_->ProgramName(index), vst::kVstMaxProgNameLen);
    return true;
}

bool MdVst::CopyProgram(int32_t destination) {
    if (destination < 0 || destination >= CPatchManager::kPatchCount) return false;
    SettleProgram();
    const int current = patch_container_->CurrentProgram();
    char name[256];
    std::snprintf(name, sizeof name, "(Copy %d) %s", 1, patch_container_->ProgramName(-1).c_str());
    patch_container_->SetProgramName(name, destination);
    for (const auto& child : patch_container_->children()) {
        if (auto* c = dynamic_cast<CControl*>(child.get()))
            CopyControlValue(*c, current, destination);
    }
    if (CPatchManager* pm = patch_container_->FindPatchMemory()) {
        pm->CopyPatchRange(current, destination, destination);
    }
    return true;
}

int32_t MdVst::GetChunk(void** data, bool is_preset) {
    // The host saves what it last set, from whichever thread it set it.
    SyncHostValues();
    chunk_ = WritePatchChunk(*patch_container_, is_preset);
    *data = chunk_.data();
    return static_cast<int32_t>(chunk_.size());
}

int32_t MdVst::SetChunk(const void* data, int32_t size, bool is_preset) {
    // What the chunk doesn't set keeps the values the host set last.
    SettleProgram();
    const bool read = data && size > 0 &&
                      ReadPatchChunk(*patch_container_,
                                     std::span<const uint8_t>(static_cast<const uint8_t*>(data),
                                                              static_cast<size_t>(size)),
                                     is_preset);
    if (!read) {
        // The host's project keeps its bytes; the user learns why the sound is not as saved.
        platform::ShowMessage(is_preset ? kPresetNotLoaded : kBankNotLoaded,
                              platform::MessageIcon::Warning);
        return 0;
    }
    return 1;
}

// --- identity ------------------------------------------------------------------------------

bool MdVst::GetEffectName(char* name) {
    std::string text = patch_container_->title();
    if (text.size() >= 32) text.resize(31);
    if ((vst_flags_ & vst_flag::kOwnBranding) == 0) {
        if (text.size() > 20) text.resize(20);
        text += kNameSuffix;
    }
    CopyText(name, text, vst::kVstMaxEffectNameLen);
    return true;
}

bool MdVst::GetVendorString(char* text) {
    const PatchDocument* doc = application_.document();
    CopyText(text,
             (vst_flags_ & vst_flag::kOwnBranding) && doc ? doc->header().vendor_text
                                                          : std::string(kDefaultVendor),
             vst::kVstMaxVendorStrLen);
    return true;
}

bool MdVst::GetProductString(char* text) {
    const PatchDocument* doc = application_.document();
    CopyText(text, doc ? doc->header().product_text : std::string(), vst::kVstMaxProductStrLen);
    return true;
}

int32_t MdVst::CanDo(const char* query) {
    if (std::strcmp(query, "receiveVstMidiEvent") == 0) {
        return HasPatchPin(*patch_container_, DR_IN, PT_MIDI) ? 1 : -1;
    }
    if (std::strcmp(query, "sendVstMidiEvent") == 0) {
        return HasPatchPin(*patch_container_, DR_OUT, PT_MIDI) ? 1 : -1;
    }
    if (std::strcmp(query, "sendVstTimeInfo") == 0) {
        return (vst_flags_ & vst_flag::kWantsHostTime) ? 1 : -1;
    }
    return 0;
}

bool MdVst::GetOutputProperties(int32_t index, vst::VstPinProperties* p) {
    std::memset(p, 0, sizeof *p);
    const CPlug2* plug = FindPatchPlug(DR_OUT, PT_AUDIO, index);
    if (!plug) return false;
    const int32_t n = GetAeffect()->numOutputs;
    p->flags = vst::kVstPinIsActive;
    if (n >= 2 && n % 2 == 0 && (vst_flags_ & vst_flag::kStereoPairs)) {
        p->flags |= vst::kVstPinIsStereo;
    }
    // A pin named from inside only carries its name on the inner side.
    std::string name = plug->GetName();
    if (name.empty() && plug->Partner()) name = plug->Partner()->GetName();
    CopyText(p->label, name, 64);
    CopyText(p->shortLabel, name, 8);
    return true;
}

}  // namespace md
