#include "modules/midi_recorder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "document/data_file.h"
#include "document/midi_lists.h"
#include "document/module.h"
#include "document/patch_document.h"
#include "document/user_settings.h"
#include "media/smf.h"
#include "modules/unit_report.h"
#include "platform/message_box.h"

namespace md {

namespace {

constexpr const char* kFileOpenError = "File open error : ";
constexpr const char* kWriteError = "Error writing file";
// The track's length field holds 32 bits.
constexpr uint64_t kLargestFile = ug_midi_recorder::kHeaderSize + uint64_t{UINT32_MAX};

// A message shown at once, titled like a unit's report: for the end of a take, which may come
// as the plug-in closes, when a queued report would never be shown. Not the audio thread.
void TellNow(const ug_base& unit, std::string_view text) {
    std::string line =
        unit.document_module != nullptr ? unit.document_module->title() + " : " : std::string();
    line += text;
    platform::ShowMessage(line, platform::MessageIcon::Information);
}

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
    // Each take is a new file in the recordings folder: a take never replaces another. Without
    // a patch there is no data folder to write into.
    RecordingFile take =
        CreateRecordingFile(name, "mid", document != nullptr ? document->data_folder() : "");
    const uint64_t limit = std::min(RecordingLimitBytes(UserSettings::LoadDefault()), kLargestFile);
    size_limit_text_ = recording_message::SizeLimit(limit);
    if (!stream_.Open(std::move(take.file), take.path, limit)) {
        ReportToUser(*this, kFileOpenError, take.path);
        return;
    }
    if (take.reduced) ReportToUser(*this, recording_message::kMovedInside, take.path);
    const std::array<uint8_t, kHeaderSize> reserved{};
    if (!stream_.Append(reserved)) {
        Fail(kWriteError);
        return;
    }
    recording_ = true;
}

void ug_midi_recorder::Close() {
    if (stream_.IsOpen()) {
        // The track's length counts the event bytes that reached the file: fewer than were
        // handed on when the disk filled up or a write failed.
        stream_.Stop();
        const uint64_t in_file = stream_.file_bytes();
        const auto on_disk = static_cast<uint32_t>(
            std::min<uint64_t>(event_bytes_, in_file > kHeaderSize ? in_file - kHeaderSize : 0));
        if (!failed_ && stream_.disk_full()) {
            TellNow(*this, recording_message::kDiskFull);
            failed_ = true;
        }
        if (on_disk == 0 && !stream_.failed()) {
            // Nothing recorded: no file is left behind.
            stream_.Discard();
        } else {
            std::vector<uint8_t> header;
            smf::AppendHeaderChunk(header, 0, 1, kDivision, 2);
            smf::AppendTrackChunkStart(header, on_disk);
            // A failure during recording has been reported already.
            if (!stream_.Finish(header) && !failed_) TellNow(*this, kWriteError);
            TellNow(*this, std::string(recording_message::kSaved) + stream_.path());
        }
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
    if (stream_.failed() || stream_.disk_full()) {
        Fail(stream_.failed() ? kWriteError : recording_message::kDiskFull);
        return;
    }
    const uint64_t ms = Milliseconds(elapsed_, sample_rate());
    // A gap longer than a delta holds is carried by the deltas that follow.
    const uint64_t delta = std::min<uint64_t>(ms - last_written_ms_, smf::kMaxVlq);
    std::array<uint8_t, smf::kMaxMessageSize> bytes{};
    const size_t n = smf::EncodeMessage(static_cast<uint32_t>(delta), status, d1, d2, bytes);
    if (!stream_.Append(std::span(bytes).first(n))) {
        // The file is as large as it may be, or the writer fell behind: nothing of this event
        // went out, so the file stays whole.
        Fail(stream_.limit_reached() ? std::string_view(size_limit_text_) : kWriteError);
        return;
    }
    event_bytes_ += static_cast<uint32_t>(n);
    last_written_ms_ += delta;
}

void ug_midi_recorder::Fail(std::string_view report) {
    recording_ = false;
    failed_ = true;
    ReportToUser(*this, report);
}

}  // namespace md
