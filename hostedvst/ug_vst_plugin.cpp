/*
 * Runs a hosted library's audio and MIDI inside the engine's processing. Open looks up the module,
 * wrapper and effect, builds the buffer tables and the preallocated queues, and switches the
 * library on. Choose then installs one of four process functions (direct or 32-sample aligned,
 * replacing or accumulating), or ProcessNothing when there is no library. Incoming MIDI enters a
 * ring in PostMidi and is handed over by DeliverMidi just before each library call. With
 * automation on, control changes also become controller events, which HandleEvent and
 * ApplyController turn into 14-bit parameter values. MIDI from the library leaves through
 * MidiFromLibrary during a call and through SendQueuedLibraryMidi at block start.
 */
#include "hostedvst/ug_vst_plugin.h"

#include <algorithm>
#include <cstring>

#include "document/midi_lists.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "hostedvst/vst_plugin_doc.h"
#include "platform/denormals.h"

namespace md {

namespace {

// 0x204081 x 2^-35: maps the 14-bit value 16256 (controller value 127, fine 0) to 1.0.
constexpr float kFourteenBitScale = 0.00006151575f;

}  // namespace

ug_vst_plugin::ug_vst_plugin() {
    // One library instance serves the module: downstream of a note source the voices are
    // mixed before it instead of each voice running its own copy of the unit on that one
    // library.
    flags |= ug_flag::kPolyStop;
}

ug_vst_plugin::~ug_vst_plugin() {
    // Undoes the AttachUnit made in Open; module_ is null when Open never ran or found no VST
    // module, and then nothing is detached.
    if (module_ != nullptr) module_->DetachUnit(this);
}

std::unique_ptr<ug_base> ug_vst_plugin::CreateInstance() const {
    return std::make_unique<ug_vst_plugin>();
}

void ug_vst_plugin::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    constexpr int32_t kPerLibrary = kSparePlugin;  // as many as the library has
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr,   DR_IN,        PT_MIDI,  "MIDI In",              "",   "", 0, "MIDI Input Plug"));
    // Bound to channel_. The default -1 makes DeliverMidi pass each status byte whole; any other
    // value clears the status byte's channel bits.
    list.push_back(InterfaceObject::Make(&channel_, DR_IN,        PT_ENUM,  "Channel",              "-1", std::string(kMidiChannelList), kAudioDefault | kOption, "MIDI Channel"));
    list.push_back(InterfaceObject::Make(nullptr,   DR_OUT,       PT_MIDI,  "MIDI Out",             "",   "", 0, "MIDI Output Plug"));
    list.push_back(InterfaceObject::Make(nullptr,   DR_IN,        PT_AUDIO, "Signal in",            "0",  "", kPerLibrary | kAudioDefault));
    list.push_back(InterfaceObject::Make(nullptr,   DR_OUT,       PT_AUDIO, "Signal Out",           "",   "", kPerLibrary));
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_BOOL,  "ProcessReplacing Fix", "0",  "", 0, "Some Plugins malfunction in 'ProcessReplacing' mode. This works around the 'bug'", &replacing_fix_));
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_BOOL,  "Data Alignment Fix",   "0",  "", 0, "Some Plugins expect audio aligned in memory. This fixes the problem (with some performance overhead)", &alignment_fix_));
    // Bound to midi_automation_, which PostMidi checks before turning control changes into
    // automation events.
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_BOOL,  "MIDI Automation",      "0",  "", 0, "Enables Automation of incoming MIDI to plugin's paramters", &midi_automation_));
    // clang-format on
}

void ug_vst_plugin::Open() {
    ug_base::Open();
    // This is null when the unit's module is not a VST module; wrapper_ and effect_ then stay null
    // too, and Choose installs ProcessNothing.
    module_ = dynamic_cast<Ctl_VST_Plugin*>(document_module);
    wrapper_ = module_ != nullptr ? &module_->wrapper() : nullptr;
    effect_ = wrapper_ != nullptr ? wrapper_->effect() : nullptr;
    auto* master = dynamic_cast<MdAudioMaster*>(engine);
    MdApplication* app = master != nullptr ? master->application() : nullptr;
    if (module_ != nullptr) {
        module_->AttachUnit(this, app, app != nullptr ? app->host_services() : nullptr,
                            sample_rate());
    }

    // The buffer tables: audio outputs take output slots, every other audio plug an input.
    inputs_.clear();
    outputs_.clear();
    // Input plugs record the buffer they resolve to and output plugs their own block; a plug
    // without a buffer leaves a null entry so that plug order is kept.
    for (auto& p : plugs) {
        if (!p->IsAudio()) continue;
        if (p->IsOutput()) {
            USampBlock* b = p->Block();
            outputs_.push_back(b != nullptr ? b->data() : nullptr);
        } else {
            USampBlock* b = p->ResolveInputBuffer();
            inputs_.push_back(b != nullptr ? b->data() : nullptr);
        }
    }
    midi_out_ = nullptr;
    for (auto& p : plugs) {
        // The last MIDI output plug is the one kept; the interface lists only one.
        if (p->IsOutput() && p->data_type == PT_MIDI) midi_out_ = p.get();
    }
    // A library with fewer buffers than the module has plugs (a surplus plug kept for its
    // connection) is handed only its own count; one with more gets silent scratch buffers.
    const auto lib_in = static_cast<size_t>(wrapper_ != nullptr ? wrapper_->InputCount() : 0);
    const auto lib_out = static_cast<size_t>(wrapper_ != nullptr ? wrapper_->OutputCount() : 0);
    // Example: a library with 4 inputs and 2 outputs on a module with 2 input and 2 output plugs,
    // block 96, gives n_in 4, n_out 2 and 6*64+192 = 576 staging floats. Inputs 2 and 3 then point
    // at the zeroed scratch_in at float 384.
    const size_t n_in = std::max(lib_in, inputs_.size());
    const size_t n_out = std::max(lib_out, outputs_.size());
    staging_.assign((n_in + n_out) * 2 * kAlignedFrames + 2 * static_cast<size_t>(block()), 0.0f);
    float* scratch_in = staging_.data() + (n_in + n_out) * 2 * kAlignedFrames;
    float* scratch_out = scratch_in + block();
    inputs_.resize(n_in, scratch_in);
    // All surplus outputs share scratch_out, so what the library writes there reaches no plug.
    outputs_.resize(n_out, scratch_out);
    // Each array has at least one slot, so the arrays handed to the library exist even when there
    // are no buffers.
    call_inputs_.assign(std::max<size_t>(n_in, 1), nullptr);
    call_outputs_.assign(std::max<size_t>(n_out, 1), nullptr);

    event_records_.assign(kEventCapacity, vst::VstMidiEvent{});
    event_block_.assign(2 + kEventCapacity, nullptr);  // numEvents and reserved, then pointers
    pending_.assign(kPendingCapacity, Pending{});
    pending_head_ = 0;
    pending_size_ = 0;
    staged_ = 0;
    // Reading starts in the second half of each output stage, where the library writes, so the
    // output of an aligned call can go out in the same block.
    read_position_ = kAlignedFrames;
    // -1 means no NRPN or RPN number is selected; HandleEvent builds these numbers from
    // controllers 99/98 and 101/100.
    nrpn_ = -1;
    rpn_ = -1;
    const size_t params = module_ != nullptr ? module_->vst_parameters().size() : 0;
    for (auto& list : controller_lists_) {
        list.clear();
        // Each list gets room for every parameter, so BuildControllerLists can fill the lists
        // without allocating.
        list.reserve(params);
    }

    if (effect_ != nullptr) {
        const float rate = sample_rate();
        const auto frames = static_cast<intptr_t>(block());
        // The library is given the sample rate and block size both before and after
        // effMainsChanged 1 switches it on; Close later sends 0.
        wrapper_->Dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
        wrapper_->Dispatch(vst::effSetBlockSize, 0, frames);
        wrapper_->Dispatch(vst::effMainsChanged, 0, 1);
        wrapper_->Dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
        wrapper_->Dispatch(vst::effSetBlockSize, 0, frames);
        // Outputs announce a running stream because the library's output never settles (CanSleep
        // is false).
        for (auto it = plugs.rbegin(); it != plugs.rend(); ++it) {
            if ((*it)->IsOutput()) (*it)->TransmitState(position, ST_RUN);
        }
    }
    // Choose relies on the buffer tables and staging set up above.
    Choose();
    BuildControllerLists();
}

void ug_vst_plugin::Close() {
    // Pairs with Open's effMainsChanged 1 and is skipped when there is no library.
    if (effect_ != nullptr) wrapper_->Dispatch(vst::effMainsChanged, 0, 0);
    ug_base::Close();
}

void ug_vst_plugin::OnPlugStateChange(uint32_t /*time*/, UConnection* /*connection*/,
                                      StreamState /*state*/) {
    // Only the two fix switches change the choice; the others leave it as it is.
    Choose();
}

void ug_vst_plugin::Choose() {
    if (effect_ == nullptr) {
        SetProcess(&ug_base::ProcessNothing);
        return;
    }
    // Replacing is used only when the library declares it, supplies processReplacing and the fix
    // switch is off; otherwise the accumulating process call is used.
    const bool replacing = (effect_->flags & vst::effFlagsCanReplacing) != 0 &&
                           effect_->processReplacing != nullptr && !replacing_fix_;
    if (!alignment_fix_) {
        if (replacing) {
            SetProcess(&ug_vst_plugin::ProcessDirect<true>);
        } else {
            SetProcess(&ug_vst_plugin::ProcessDirect<false>);
        }
        return;
    }
    // On the aligned path the library is always handed fixed stage regions: the first 32 floats of
    // each input region and the second half of each output region, which starts silent.
    const size_t n_in = inputs_.size();
    for (size_t i = 0; i < n_in; ++i) call_inputs_[i] = staging_.data() + i * 2 * kAlignedFrames;
    for (size_t j = 0; j < outputs_.size(); ++j) {
        float* stage = staging_.data() + (n_in + j) * 2 * kAlignedFrames;
        call_outputs_[j] = stage + kAlignedFrames;
        std::fill(stage + kAlignedFrames, stage + 2 * kAlignedFrames, 0.0f);
    }
    if (replacing) {
        SetProcess(&ug_vst_plugin::ProcessAligned<true>);
    } else {
        SetProcess(&ug_vst_plugin::ProcessAligned<false>);
    }
}

template <bool kReplacing>
void ug_vst_plugin::CallLibrary(int frames) {
    // The library may change the thread's floating-point mode; the units after it run with
    // denormals flushed as before.
    platform::FloatModeKept mode;
    const VST_Wrapper::AudioCall call(*wrapper_);
    if constexpr (kReplacing) {
        effect_->processReplacing(effect_, call_inputs_.data(), call_outputs_.data(), frames);
    } else {
        // In VST 2, process adds into its outputs, so they are cleared first; a library without
        // process leaves silence.
        for (size_t j = 0; j < outputs_.size(); ++j) {
            std::fill(call_outputs_[j], call_outputs_[j] + frames, 0.0f);
        }
        if (effect_->process != nullptr) {
            effect_->process(effect_, call_inputs_.data(), call_outputs_.data(), frames);
        }
    }
}

template <bool kReplacing>
void ug_vst_plugin::ProcessDirect(int offset, int count) {
    // Library MIDI queued since the last call goes out first, stamped at the block start.
    SendQueuedLibraryMidi();
    DeliverMidi(position, count);
    // The library works directly on the plugs' buffers, offset to this sub-block.
    for (size_t i = 0; i < inputs_.size(); ++i) call_inputs_[i] = inputs_[i] + offset;
    for (size_t j = 0; j < outputs_.size(); ++j) call_outputs_[j] = outputs_[j] + offset;
    CallLibrary<kReplacing>(count);
}

template <bool kReplacing>
void ug_vst_plugin::ProcessAligned(int offset, int count) {
    SendQueuedLibraryMidi();
    const size_t n_in = inputs_.size();
    // t is the time of the first staged sample: staged_ samples came from earlier blocks, so the
    // window starts that far before position.
    uint32_t t = position - static_cast<uint32_t>(staged_);
    int consumed = 0;
    int written = 0;
    while (consumed < count) {
        // Takes only what fills the 32-sample window, e.g. 12 samples when 20 are already staged.
        const int k = std::min(kAlignedFrames - staged_, count - consumed);
        for (size_t i = 0; i < n_in; ++i) {
            std::memcpy(call_inputs_[i] + staged_, inputs_[i] + offset + consumed,
                        sizeof(float) * static_cast<size_t>(k));
        }
        staged_ += k;
        consumed += k;
        int end = kAlignedFrames;
        // A full window is processed with the MIDI of exactly those 32 samples; its output lands
        // in the second half of the stage, so reading may run on to 64.
        if (staged_ == kAlignedFrames) {
            DeliverMidi(t, kAlignedFrames);
            CallLibrary<kReplacing>(kAlignedFrames);
            staged_ = 0;
            t += kAlignedFrames;
            end = 2 * kAlignedFrames;
        }
        // Example: with read_position_ at 32 after a call and 20 samples wanted, m is 20 and left
        // is 12. Samples 52..63 move to 20..31 and read_position_ becomes 20, so the next read
        // runs straight on into the next call's output at 32.
        const int m = std::min(count - written, end - read_position_);
        const int left = end - read_position_ - m;
        for (size_t j = 0; j < outputs_.size(); ++j) {
            float* stage = staging_.data() + (n_in + j) * 2 * kAlignedFrames;
            std::memcpy(outputs_[j] + offset + written, stage + read_position_,
                        sizeof(float) * static_cast<size_t>(m));
            // What is left becomes the start of the next call's output.
            std::memmove(stage + kAlignedFrames - left, stage + read_position_ + m,
                         sizeof(float) * static_cast<size_t>(left));
        }
        written += m;
        read_position_ = kAlignedFrames - left;
    }
}

void ug_vst_plugin::DeliverMidi(uint32_t begin, int length) {
    size_t count = 0;
    // The ring is in arrival order. Delivery stops at the first message that does not fall in
    // [begin, begin+length), and every message behind it waits as well.
    while (pending_size_ > 0) {
        const Pending p = pending_[pending_head_];
        const int32_t delta = Ahead(p.time, begin);
        if (delta >= length) break;  // for a later window
        pending_head_ = (pending_head_ + 1) % kPendingCapacity;
        --pending_size_;
        const uint8_t status = static_cast<uint8_t>(p.message & 0xFF);
        if ((status & 0xF0) == 0xF0) continue;  // system messages don't reach the library
        // Beyond kEventCapacity messages in one call, the rest are removed from the ring and lost.
        if (count == kEventCapacity) continue;
        vst::VstMidiEvent& e = event_records_[count++];
        e = vst::VstMidiEvent{};
        e.type = vst::kVstMidiType;
        e.byteSize = 24;
        // A late message, with a negative offset, is placed at the first frame.
        e.deltaFrames = std::max(delta, 0);
        const uint8_t kind = status & 0xF0;
        // Example with channel_ other than -1: status 0x93 becomes 0x90.
        e.midiData[0] = static_cast<char>(channel_ == -1 ? status : kind);
        e.midiData[1] = static_cast<char>((p.message >> 8) & 0xFF);
        // Program change and channel pressure carry one data byte; the unused third byte is sent
        // as 0xFF.
        e.midiData[2] =
            static_cast<char>(kind == 0xC0 || kind == 0xD0 ? 0xFF : (p.message >> 16) & 0xFF);
    }
    if (count == 0) return;
    // The header sits in the first two pointer slots of event_block_; the records it points to
    // stay in event_records_ until the next delivery overwrites them.
    auto* block = reinterpret_cast<vst::VstEvents*>(event_block_.data());
    block->numEvents = static_cast<int32_t>(count);
    block->reserved = 0;
    vst::VstEvent** slots = vst::EventPointers(block);
    for (size_t i = 0; i < count; ++i) {
        slots[i] = reinterpret_cast<vst::VstEvent*>(&event_records_[i]);
    }
    const VST_Wrapper::AudioCall call(*wrapper_);
    wrapper_->Dispatch(vst::effProcessEvents, 0, 0, block);
}

void ug_vst_plugin::PostMidi(uint32_t time, uint32_t message, UPlug* /*plug*/) {
    // On the aligned path each message is timed one window, 32 samples, later before it is queued.
    if (alignment_fix_) time += kAlignedFrames;
    // Masked to 0..127, so the value always indexes one of the 128 controller lists.
    const int controller = static_cast<int>((message >> 8) & 0x7F);
    // Only a status of exactly 0xB0, on a controller some parameter listens on, becomes an
    // automation event; the message is queued for the library in any case.
    if (midi_automation_ && (message & 0xFF) == 0xB0 &&
        !controller_lists_[static_cast<size_t>(controller)].empty()) {
        AddEvent(UEvent(time, kControllerEvent, controller, nullptr,
                        static_cast<int32_t>((message >> 16) & 0x7F)),
                 true);
    }
    if (pending_size_ == kPendingCapacity) return;  // full: dropped
    // Example: with the head at 4090 and 10 messages held, the new message goes in slot (4090+10)
    // % 4096 = 4.
    pending_[(pending_head_ + pending_size_) % kPendingCapacity] = Pending{time, message};
    ++pending_size_;
}

void ug_vst_plugin::HandleEvent(UEvent* e) {
    if (e->type != kControllerEvent) {
        ug_base::HandleEvent(e);
        return;
    }
    // Example starting from nrpn_ -1: controller 99 with value 2 gives 0x7F+256 = 383, then 98
    // with value 5 gives 256+5 = 261, that is 2*128+5. Selecting an NRPN forgets the RPN, and the
    // reverse.
    const int k = e->a;
    const int x = e->value & 0x7F;
    switch (k) {
        case 99:
            nrpn_ = static_cast<int16_t>((nrpn_ & 0x7F) + (x << 7));
            rpn_ = -1;
            return;
        case 98:
            nrpn_ = static_cast<int16_t>((nrpn_ & 0x3F80) + x);
            rpn_ = -1;
            return;
        case 101:
            rpn_ = static_cast<int16_t>((rpn_ & 0x7F) + (x << 7));
            nrpn_ = -1;
            return;
        case 100:
            rpn_ = static_cast<int16_t>((rpn_ & 0x3F80) + x);
            nrpn_ = -1;
            return;
        default:
            // Any other controller, including data entry 6 and 38, goes to the parameters that
            // listen on it.
            ApplyController(k, x);
    }
}

void ug_vst_plugin::ApplyController(int k, int x) {
    if (k < 0 || k >= 128 || effect_ == nullptr) return;
    bool changed = false;
    for (parameter_vst* p : controller_lists_[static_cast<size_t>(k)]) {
        int b = p->midi_controller.load(std::memory_order_relaxed);
        const int number = p->midi_nrpn.load(std::memory_order_relaxed);
        // A parameter assigned to 99 or 101 whose number is the one currently selected is moved by
        // data entry: it is treated as controller 6, with 38 as the fine part.
        if ((b == 99 && number == nrpn_) || (b == 101 && number == rpn_)) b = 6;
        int v = p->midi_value.load(std::memory_order_relaxed);
        // If k equals the parameter's controller, the upper 7 bits are set; if the controller is
        // below 32 and k is 32 above it, the lower 7 bits are set; the other half is kept.
        if (k == b) {
            v = (v & 0x7F) + (x << 7);
        } else if (b < 32 && k == b + 32) {
            v = (v & 0x3F80) + x;
        } else {
            continue;
        }
        p->midi_value.store(static_cast<int16_t>(v), std::memory_order_relaxed);
        const VST_Wrapper::AudioCall call(*wrapper_);
        // Example: coarse 64 with fine 0 gives v 8192, which reaches the library as about 0.504;
        // coarse 127 gives 1.0.
        wrapper_->SetParameter(p->index(), static_cast<float>(v) * kFourteenBitScale);
        // Stored last with release ordering, so a reader that acquires the flag also sees the new
        // midi_value.
        p->changed.store(true, std::memory_order_release);
        changed = true;
    }
    // One refresh is requested per controller message, however many parameters it moved.
    if (changed && module_ != nullptr) {
        if (auto* master = dynamic_cast<MdAudioMaster*>(engine)) {
            if (MdApplication* app = master->application()) app->RequestRefresh(module_);
        }
    }
}

void ug_vst_plugin::OnUiNotify(int kind, int value) {
    if (kind == kControllersChangedNotify) {
        BuildControllerLists();
        return;
    }
    ug_base::OnUiNotify(kind, value);
}

void ug_vst_plugin::BuildControllerLists() {
    for (auto& list : controller_lists_) list.clear();
    if (module_ == nullptr) return;
    const auto& params = module_->vst_parameters();
    // Lists were given room for every parameter at Open, so appending never allocates.
    auto add = [&](int c, parameter_vst* p) {
        auto& list = controller_lists_[static_cast<size_t>(c)];
        // A list that is already full drops the parameter instead of growing, which happens when
        // there are more parameters than at Open.
        if (list.size() < list.capacity()) list.push_back(p);
    };
    // Parameters are walked last to first, so each list holds them in the reverse of
    // vst_parameters order.
    for (auto it = params.rbegin(); it != params.rend(); ++it) {
        parameter_vst* p = it->get();
        if (p == nullptr) continue;
        const int c = p->midi_controller.load(std::memory_order_relaxed);
        if (c < 0 || c >= 128) continue;
        add(c, p);
        // Controllers 0..31 also listen on their fine partner 32 above, e.g. 7 and 39.
        if (c < 32) add(c + 32, p);
        // An NRPN (99) or RPN (101) parameter also listens on its LSB selector (98 or 100), so
        // PostMidi passes those controllers on to HandleEvent. It also listens on data entry 6 and
        // 38.
        if (c == 99 || c == 101) {
            add(c - 1, p);
            add(6, p);
            add(38, p);
        }
    }
}

void ug_vst_plugin::MidiFromLibrary(const vst::VstEvents* events) {
    if (events == nullptr || midi_out_ == nullptr) return;
    // Each message is stamped at the block position plus the library's frame offset.
    ForEachMidiMessage(events, [this](uint32_t message, int32_t delta_frames) {
        midi_out_->SendMidi(position + static_cast<uint32_t>(delta_frames), message);
    });
}

void ug_vst_plugin::SendQueuedLibraryMidi() {
    if (module_ == nullptr) return;
    uint32_t message = 0;
    // The queue is drained even without a MIDI output, so old messages are not carried into later
    // blocks.
    while (module_->library_midi().Pop(message)) {
        if (midi_out_ != nullptr) midi_out_->SendMidi(position, message);
    }
}

}  // namespace md
