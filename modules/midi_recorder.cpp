#include "modules/midi_recorder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "document/midi_lists.h"
#include "document/patch_document.h"
#include "media/smf.h"
#include "modules/unit_report.h"

namespace md {

namespace {

constexpr const char* kFileOpenError = "File open error : ";
constexpr const char* kWriteError = "Error writing file";

}  // namespace

std::unique_ptr<ug_base> ug_midi_recorder::CreateInstance() const {
    return std::make_unique<ug_midi_recorder>();
}

void ug_midi_recorder::ListInterface(InterfaceList& list) {
    using namespace plug_flag;
    // clang-format off
    list.push_back(InterfaceObject::Make(&file_name_, DR_IN, PT_TEXT, "File Name", "modara", "mid", kFileName, "A MIDI (*.mid) file."));
    list.push_back(InterfaceObject::Make(nullptr,     DR_IN, PT_MIDI, "MIDI In"));
    list.push_back(InterfaceObject::Make(&channel_,   DR_IN, PT_ENUM, "Channel", "-1", std::string(kMidiChannelList), kAudioDefault | kOption, "MIDI Channel"));
    // clang-format on
}

uint64_t ug_midi_recorder::Milliseconds(uint64_t samples, float sample_rate) {
    const auto rate = static_cast<uint64_t>(sample_rate >= 1.0f ? sample_rate : 1.0f);
    return samples * 1000 / rate;
}

void ug_midi_recorder::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);  // the recorder only handles events
    recording_ = false;
    failed_ = false;
    event_bytes_ = 0;
    last_time_ = position;
    elapsed_ = 0;
    last_written_ms_ = 0;
    const std::string name = file_name_ != nullptr ? *file_name_ : std::string();
    const PatchDocument* document = patch_document();
    // Without a patch there is no data folder to write into.
    const std::string path =
        document != nullptr ? document->DataFileCreatePath(name, "mid") : std::string();
    if (!stream_.Open(path)) {
        ReportToUser(*this, kFileOpenError, path);
        return;
    }
    const std::array<uint8_t, kHeaderSize> reserved{};
    if (!stream_.Append(reserved)) {
        Fail(kWriteError);
        return;
    }
    recording_ = true;
}

void ug_midi_recorder::Close() {
    if (stream_.IsOpen()) {
        std::vector<uint8_t> header;
        smf::AppendHeaderChunk(header, 0, 1, kDivision, 2);
        smf::AppendTrackChunkStart(header, event_bytes_);
        // A failure during recording has been reported already.
        if (!stream_.Finish(header) && !failed_) ReportToUser(*this, kWriteError);
    }
    recording_ = false;
    ug_base::Close();
}

void ug_midi_recorder::HandleEvent(UEvent* e) {
    if (e->type != UET_MIDI) {
        ug_base::HandleEvent(e);
        return;
    }
    Record(e->time, static_cast<uint32_t>(e->value));
}

void ug_midi_recorder::Record(uint32_t time, uint32_t message) {
    // Events come in time order; the difference is right across a wrap of the sample clock.
    elapsed_ += time - last_time_;
    last_time_ = time;
    if (!recording_) return;
    auto status = static_cast<uint8_t>(message & 0xF0);
    if (status < 0x80 || status >= 0xF0) return;  // system messages are not recorded
    const auto d1 = static_cast<uint8_t>(message >> 8);
    const auto d2 = static_cast<uint8_t>(message >> 16);
    if (status == 0x90 && d2 == 0) status = 0x80;
    if (stream_.failed()) {
        Fail(kWriteError);
        return;
    }
    const uint64_t ms = Milliseconds(elapsed_, sample_rate());
    // A gap longer than a delta holds is carried by the deltas that follow.
    const uint64_t delta = std::min<uint64_t>(ms - last_written_ms_, smf::kMaxVlq);
    std::array<uint8_t, smf::kMaxMessageSize> bytes{};
    const size_t n = smf::EncodeMessage(static_cast<uint32_t>(delta), status, d1, d2, bytes);
    if (!stream_.Append(std::span(bytes).first(n))) {
        // The writer fell behind: nothing of this event went out, so the file stays whole.
        Fail(kWriteError);
        return;
    }
    event_bytes_ += static_cast<uint32_t>(n);
    last_written_ms_ += delta;
}

void ug_midi_recorder::Fail(const char* report) {
    recording_ = false;
    failed_ = true;
    ReportToUser(*this, report);
}

}  // namespace md
