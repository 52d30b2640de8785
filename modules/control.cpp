#include "modules/control.h"

#include <algorithm>

#include "document/control.h"
#include "document/midi_lists.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/automation.h"
#include "engine/ug_container.h"
#include "parameters/notifier.h"

namespace md {

namespace {

constexpr const char* kIgnoreProgramChangeHint =
    "Prevents this control responding to patch changes from 'Patch Select' module";

}  // namespace

// Watches the control's document object on the user-interface thread and sends each value
// change made there (by the user, the host or a patch change) to the unit as "ppc". A value
// the document took from the engine is not sent back.
class ug_control::GuiLink : public Notifiable {
public:
    GuiLink(ug_control& unit, CControl& doc, MdAudioMaster& engine, int32_t unit_handle)
        : unit_(unit), doc_(&doc), engine_(engine), unit_handle_(unit_handle) {
        doc_->AddListener(this);
    }
    ~GuiLink() override {
        if (doc_) doc_->RemoveListener(this);
    }
    GuiLink(const GuiLink&) = delete;
    GuiLink& operator=(const GuiLink&) = delete;

    void OnNotify(Notifier& /*sender*/, int code, int argument) override {
        if (code == param_notify::kDestroyed) {
            doc_ = nullptr;
            return;
        }
        if (code == param_notify::kMidiControllerChanged || code == param_notify::kMidiNrpnChanged ||
            (code == param_notify::kMidiLearnChanged && doc_ && doc_->IsLearningMidi())) {
            if (!doc_ || engine_.stopping.load(std::memory_order_acquire)) return;
            {
                my_msg_que_output_stream out(engine_.gui_queue(), unit_handle_,
                                             CControl::kControllerMessage);
                const bool learn = code == param_notify::kMidiLearnChanged;
                out.write_int(learn ? CControl::kLearnRequest : doc_->GetMidiController());
                out.write_int(std::max(doc_->GetMidiNrpn(), 0));
            }
            engine_.gui_queue().Send();
            return;
        }
        if (code != param_notify::kValueChanged || !doc_ || doc_->taking_engine_value()) return;
        if (engine_.stopping.load(std::memory_order_acquire)) return;
        unit_.OnDocumentValueChanged(*doc_);
        {
            my_msg_que_output_stream out(engine_.gui_queue(), unit_handle_,
                                         CControl::kValueMessage);
            // A loaded chunk (kByLoad) is taken as an edit: every control takes it.
            out.write_byte(argument == param_notify::kBySystem ? CControl::kPatchChange
                                                               : CControl::kEdit);
            doc_->WriteValue(out);
        }
        engine_.gui_queue().Send();
    }

private:
    ug_control& unit_;
    CControl* doc_;  // null once it is gone
    MdAudioMaster& engine_;
    int32_t unit_handle_;
};

ug_control::ug_control() = default;

ug_control::~ug_control() = default;

void ug_control::ListInterface(InterfaceList& list) {
    ListControlPlugs(list);
}

void ug_control::ListControlPlugs(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&channel_, DR_IN,  PT_ENUM, "Channel", "-1", std::string(kMidiChannelList), kHidden | kOption | kAudioDefault, "MIDI Channel"));
    list.push_back(InterfaceObject::Make(nullptr,   DR_IN,  PT_MIDI, "MIDI In", "0", "", kHidden));
    list.push_back(InterfaceObject::Make(nullptr,   DR_OUT, PT_MIDI, "MIDI Out", "", "", kHidden));
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_ENUM, "MIDI Controller ID", "-1", std::string(kMidiControllerList), kAudioDefault, "Sets which MIDI controller this sends/responds to", &controller_id_));
    list.push_back(IgnoreProgramChangeDescriptor());
    list.push_back(InterfaceObject::Make(nullptr,   DR_PARAMETER, PT_ENUM, "MIDI NRPN", "0", "range 0,16255", 0, "Used with Controller 99 and 101 to provide user definable controllers", &nrpn_));
    // clang-format on
}

InterfaceObject ug_control::IgnoreProgramChangeDescriptor() {
    return InterfaceObject::Make(nullptr, DR_PARAMETER, PT_BOOL, "Ignore Program Change", "0", "",
                                 0, kIgnoreProgramChangeHint, &ignore_program_change_);
}

void ug_control::Open() {
    ug_base::Open();
    auto* doc = dynamic_cast<CControl*>(document_module);
    auto* master = dynamic_cast<MdAudioMaster*>(engine);
    if (doc == nullptr || master == nullptr) return;
    TakeDocumentValue(*doc);
    OutputValue(position);
    // Panel messages address the unit of voice 0 (the one registered under the document's
    // handle); a voice copy would only send them again.
    if (flags & ug_flag::kVoiceCopy) return;
    gui_link_ = std::make_unique<GuiLink>(*this, *doc, *master, doc->handle());
    if (MdApplication* app = master->application()) {
        gui_queue_ = &app->dsp_queue();
        document_handle_ = doc->handle();
    }
}

AutomationBinding ug_control::Automation() const {
    return {controller_id_, nrpn_, Normalised(), true};
}

void ug_control::AssignController(int16_t controller, int16_t number) {
    controller_id_ = controller;
    nrpn_ = number;
    if (parent == nullptr) return;
    // Out of whatever list held it, into the list of its new controller. The lists were given
    // room for every learnable control when the graph was built.
    for (auto& list : parent->controller_lists) std::erase(list, this);
    if (controller < 0 || controller >= static_cast<int>(parent->controller_lists.size())) return;
    auto& list = parent->controller_lists[static_cast<size_t>(midi_cc::ListOf(controller))];
    if (list.size() < list.capacity()) list.push_back(this);
}

void ug_control::LearnController(int16_t controller, int16_t number) {
    AssignController(controller, number);
    if (gui_queue_ == nullptr) return;
    my_msg_que_output_stream out(*gui_queue_, document_handle_, CControl::kLearnedMessage);
    out.write_int(controller);
    out.write_int(number);
    out.finish();
}

void ug_control::SetValueFromHost(float normalised) {
    UEvent e(engine->now, kControllerValueEvent, kFromHost);
    e.SetFloatValue(normalised);
    AddEvent(std::move(e), true);
}

void ug_control::OnGuiMessage(int32_t id, my_input_stream* stream) {
    if (id == CControl::kControllerMessage && stream != nullptr) {
        const int32_t controller = stream->read_int();
        const int32_t number = stream->read_int();
        if (controller == CControl::kLearnRequest) {
            // One control learns at a time: a new request replaces the waiting one.
            if (parent != nullptr) parent->learning_control = this;
            return;
        }
        if (parent != nullptr && parent->learning_control == this) parent->learning_control = nullptr;
        AssignController(static_cast<int16_t>(std::clamp(controller, -1, 127)),
                         static_cast<int16_t>(std::clamp(number, 0, 16383)));
        return;
    }
    if (id != CControl::kValueMessage || stream == nullptr) return;
    const uint8_t flag = stream->read_byte();
    // The rest of an ignored message is passed over by the queue's reader.
    if (flag == CControl::kPatchChange && ignores_program_change()) return;
    if (!ReadValue(*stream)) return;
    // The value is the control's now (a send-all pass in this block sends it); the output
    // follows at the present time, in step with the other events.
    AddEvent(UEvent(engine->now, kControllerValueEvent,
                    flag == CControl::kPatchChange ? kFromPatchChange : kFromPanel),
             true);
}

void ug_control::HandleEvent(UEvent* e) {
    if (e->type != kControllerValueEvent) {
        ug_base::HandleEvent(e);
        return;
    }
    const uint32_t t = e->time;
    switch (e->a) {
        case kFromMidi:
            if (!TakeNormalised(e->FloatValue())) return;
            OutputValue(t);
            ReportToDocument();
            return;
        case kFromHost:
            // The document hears of it from the host parameter itself.
            if (!TakeNormalised(e->FloatValue())) return;
            OutputValue(t);
            SendController(t);
            return;
        case kFromPanel:
            OutputValue(t);
            SendController(t);
            return;
        case kFromPatchChange:
            OutputValue(t);
            return;
        default:
            return;
    }
}

void ug_control::SendController(uint32_t time) {
    if (controller_id_ < 0 || parent == nullptr || parent->automation_out == nullptr) return;
    parent->automation_out->SendController(controller_id_, nrpn_, Normalised(), time);
}

void ug_control::ReportToDocument() {
    if (gui_queue_ == nullptr) return;
    my_msg_que_output_stream out(*gui_queue_, document_handle_, CControl::kValueMessage);
    out.write_byte(CControl::kEdit);
    WriteValue(out);
    // A full queue drops the report; the panel catches up at the next change.
    out.finish();
}

}  // namespace md
