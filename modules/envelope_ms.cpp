#include "modules/envelope_ms.h"

#include <algorithm>
#include <cmath>

#include "document/control.h"
#include "engine/md_audio_master.h"

namespace md {

ug_envelope_ms::ug_envelope_ms() : ug_envelope_base(pn_gate, pn_overall_level, pn_signal_out) {}

ug_envelope_ms::~ug_envelope_ms() {
    EnvelopeShape::Release(points_);
}

std::unique_ptr<ug_base> ug_envelope_ms::CreateInstance() const {
    return std::make_unique<ug_envelope_ms>();
}

void ug_envelope_ms::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&gate_,    DR_IN,  PT_AUDIO, "Gate",          "1",  "", plug_flag::kAudioDefault, "Triggers the Attack phase when greater then 0 V "));
    list.push_back(InterfaceObject::Make(&overall_, DR_IN,  PT_AUDIO, "Overall Level", "10", "", plug_flag::kAudioDefault, "Controls the overall output level.  Handy for adding Velocity sensitivity"));
    list.push_back(InterfaceObject::Make(&out_,     DR_OUT, PT_AUDIO, "Signal Out",    "0"));
    list.push_back(IgnoreProgramChangeDescriptor());
    // clang-format on
}

void ug_envelope_ms::Open() {
    // Voice copies share the document module, hence the shape of the first instance. A unit
    // made without a document module gets a shape of its own.
    shape_ =
        document_module ? EnvelopeShapeOf(*document_module) : std::make_shared<EnvelopeShape>();
    // The points the document holds for the shown patch (voices share the text, so only the
    // first publishes it).
    if (const auto* doc = dynamic_cast<const CControl*>(document_module)) {
        shape_->PublishText(doc->TextValue(doc->ValueSlot()));
    }
    EnvelopeShape::Release(points_);
    points_ = nullptr;
    LoadPoints(shape_->Acquire());
    ug_envelope_base::Open();
}

void ug_envelope_ms::OnDocumentValueChanged(const CControl& doc) {
    if (!shape_ || !shape_->PublishText(doc.TextValue(doc.ValueSlot()))) return;
    if (auto* master = dynamic_cast<MdAudioMaster*>(engine)) {
        master->PostUiNotify(this, kPointsEdited, 0);
    }
}

void ug_envelope_ms::Close() {
    EnvelopeShape::Release(points_);
    points_ = nullptr;
    ug_envelope_base::Close();
}

void ug_envelope_ms::LoadPoints(const EnvelopePointVersion* version) {
    EnvelopeShape::Release(points_);
    points_ = version;
    sustain_ = version->sustain_segment();
    end_ = version->end_segment();
    segment_count_ = version->segment_count();
}

void ug_envelope_ms::OnUiNotify(int kind, int value) {
    if (kind != kPointsEdited) {
        ug_envelope_base::OnUiNotify(kind, value);
        return;
    }
    // The panel notifies the module it knows; its voice copies hear it from here, each at its
    // own time.
    if (!(flags & ug_flag::kVoiceCopy)) {
        for (ug_base* copy = next_clone; copy; copy = copy->next_clone) {
            copy->AddEvent(UEvent(position, UET_UI_NOTIFY, kPointsEdited, nullptr, value), true);
        }
    }
    Reload();
}

void ug_envelope_ms::Reload() {
    if (!shape_) return;  // not open
    LoadPoints(shape_->Acquire());
    current_ = std::min(current_, end_);
    const int index = BufferOffset();
    if (current_ == sustain_ && current_ >= 0 &&
        target_ != points_->points()[static_cast<size_t>(current_)].level) {
        step_ = 1.0f;  // ramp to the new sustain level
        ChooseModuleProcess();
    }
    if (current_ < end_ || level_ != 0.0f) StartSegment(index);
}

void ug_envelope_ms::StartSegment(int index) {
    ChooseModuleProcess();
    ForgetNonFinite();
    const bool overall_streams = OverallStreams();
    if (step_ == 0.0f) {  // holding
        if (overall_streams) {
            SetSegment(&ug_envelope_ms::HoldStream);
            SendOutState(index, ST_RUN);
        } else {
            StartHold(index, ST_STOP);
        }
        return;
    }
    const auto points = points_->points();
    const EnvelopeSegmentPoint& p = points[static_cast<size_t>(std::clamp<int>(current_, 0, end_))];
    target_ = p.level;
    float magnitude = p.rate / sample_rate();
    if (forced_release_) {
        target_ = 0.0f;
        magnitude = std::fabs(level_) * kKillFade;
    }
    StartLinear(index, magnitude, overall_streams);
    SendOutState(index, ST_RUN);
}

void ug_envelope_ms::OnInputChange(int, int index) {
    StartSegment(index);
}

}  // namespace md
