#include "modules/wave_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "document/data_file.h"
#include "document/module.h"
#include "document/patch_document.h"
#include "document/plug.h"
#include "document/ui_msg_target.h"
#include "document/user_settings.h"
#include "engine/file_write_stream.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "media/wave_file.h"
#include "modules/unit_report.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace md {

namespace {

constexpr const char* kRestartSound = "For change to take effect, Restart sound";
constexpr const char* kWriteError = "Error writing file";
constexpr const char* kOverrun =
    "Error writing file: the disk did not keep up, so the recording ends here";
constexpr const char* kHeaderError = "Error writing file header";
constexpr const char* kSizeLimit =
    "The Sample Time is longer than a WAVE file can hold: the recording will end at 4 GB";
constexpr size_t kHeaderBytes = 44;

// A message shown at once, titled like a unit's report: for the end of a take, which may come
// as the plug-in closes, when a queued report would never be shown. Not the audio thread.
void TellNow(const ug_base& unit, std::string_view text) {
    std::string line =
        unit.document_module != nullptr ? unit.document_module->title() + " : " : std::string();
    line += text;
    platform::ShowMessage(line, platform::MessageIcon::Information);
}

void Put16(uint8_t* p, uint32_t x) {
    p[0] = static_cast<uint8_t>(x);
    p[1] = static_cast<uint8_t>(x >> 8);
}

// A signal value as a 16-bit sample: held within +-0.999, x 32768, rounded; NaN gives 0.
void PutPcm16(uint8_t* p, float x) {
    const float v = x >= 0.999f ? 0.999f : x <= -0.999f ? -0.999f : (x == x ? x : 0.0f);
    Put16(p, static_cast<uint32_t>(static_cast<int32_t>(std::lrintf(v * 32768.0f))));
}

void PutFloat(uint8_t* p, float x) {
    uint32_t w;
    std::memcpy(&w, &x, sizeof w);
    Put16(p, w & 0xFFFF);
    Put16(p + 2, w >> 16);
}

}  // namespace

// Takes the end of a recording to the GUI thread, where the file is completed.
class ug_wave_out::Finisher : public ui_msg_target {
public:
    static constexpr int32_t kFinish = msg_id("wavf");

    explicit Finisher(ug_wave_out& unit) : unit_(unit) {}

    // Audio thread; false when there is no GUI side to ask or the queue is full.
    bool Post(uint32_t frames, uint32_t end_position) {
        auto* master = dynamic_cast<MdAudioMaster*>(unit_.engine);
        MdApplication* app = master != nullptr ? master->application() : nullptr;
        if (app == nullptr) return false;
        my_msg_que_output_stream out(app->dsp_queue(), handle(), kFinish);
        out.write_int(static_cast<int32_t>(frames));
        out.write_int(static_cast<int32_t>(end_position));
        return out.finish();
    }

    void OnUiMessage(int32_t id, my_input_stream* stream) override {
        if (id != kFinish || stream == nullptr) return;
        const auto frames = static_cast<uint32_t>(stream->read_int());
        const auto end_position = static_cast<uint32_t>(stream->read_int());
        unit_.Finish(frames, end_position);
    }

private:
    ug_wave_out& unit_;
};

ug_wave_out::ug_wave_out() {
    flags |= ug_flag::kPolyStop;
}

ug_wave_out::~ug_wave_out() = default;

std::unique_ptr<ug_base> ug_wave_out::CreateInstance() const {
    return std::make_unique<ug_wave_out>();
}

void ug_wave_out::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&left_,      DR_IN,        PT_AUDIO,  "Left (Mono)",   "",         "",    0x200));
    list.push_back(InterfaceObject::Make(&right_,     DR_IN,        PT_AUDIO,  "Right",         "",         "",    0x200));
    list.push_back(InterfaceObject::Make(&file_name_, DR_IN,        PT_TEXT,   "File Name",     "Wavefile", "wav", 0x10, "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory."));
    list.push_back(InterfaceObject::Make(&mode_,      DR_IN,        PT_ENUM,   "Mode",          "1",        "File,Speaker,No Audio", 0, "'File' mode directs output to a WAV file, 'Speaker' to the default DirectSound device"));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_DOUBLE, "Sample Time",   "4",        "",    0, "Sets length of WAV file, in seconds", &sample_time_));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_BOOL,   "Play Wavefile", "0",        "",    0, "Plays sound once it is written to file", &play_));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_BOOL,   "Report Stats",  "0",        "",    0, "After writing to File, shows efficiency statistics", &report_));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_ENUM,   "Format",        "0",        "16 bit, 32 bit float", 0, "Sets the file format", &format_));
    // clang-format on
}

void ug_wave_out::Open() {
    ug_base::Open();
    frames_written_ = 0;
    fill_ = 0;
    writing_ = false;
    finished_ = false;
    // Stereo when something feeds "Right" (a free input only gets the engine's constant).
    bool right = !plug(pn_right)->connections.empty();
    if (document_module != nullptr) {
        if (const CPlug2* p = document_module->FindPlug("Right")) right = p->HasConnections();
    }
    channels_ = right ? 2 : 1;
    SetProcess(&ug_base::SleepProcess);
    const int mode = Mode();
    if (mode == kModeSpeaker) return;

    float_ = format_ == 1;
    bits_ = float_ ? 32 : 16;
    frame_bytes_ = channels_ * bits_ / 8;
    uint32_t most = 0x7FFFFFFF;  // the farthest time ahead a 32-bit clock can schedule
    if (mode == kModeFile && file_name_ != nullptr && !file_name_->empty()) {
        const PatchDocument* doc = patch_document();
        // Each take is a new file in the recordings folder: a take never replaces another.
        RecordingFile take =
            CreateRecordingFile(*file_name_, "wav", doc != nullptr ? doc->data_folder() : "");
        const uint64_t limit = RecordingLimitBytes(UserSettings::LoadDefault());
        size_limit_text_ = recording_message::SizeLimit(limit);
        told_.store(false, std::memory_order_relaxed);
        stream_ = std::make_unique<FileWriteStream>();
        if (!stream_->Open(std::move(take.file), take.path, limit)) {
            // This writer's work ends here; the rest of the patch plays on.
            ReportToUser(*this, "File open error : " + take.path);
            stream_.reset();
        } else if (const std::array<uint8_t, kHeaderBytes> reserved{}; !stream_->Append(reserved)) {
            ReportToUser(*this, kWriteError);
        } else {
            if (take.reduced) ReportToUser(*this, recording_message::kMovedInside, take.path);
            writing_ = true;
            most = std::min(most, MaxWaveFrames(channels_, bits_));
            if (channels_ == 1) {
                SetProcess(float_ ? &ug_wave_out::Write<1, true> : &ug_wave_out::Write<1, false>);
            } else {
                SetProcess(float_ ? &ug_wave_out::Write<2, true> : &ug_wave_out::Write<2, false>);
            }
        }
    }
    start_clock_ = std::chrono::steady_clock::now();
    finisher_ = std::make_unique<Finisher>(*this);
    // Nothing to end when nothing is written and no statistics are wanted: the unit sleeps.
    if (!writing_ && report_ == 0) return;
    // The time is up at Open + truncate(rate x seconds) - 1 samples.
    const double wanted = std::trunc(static_cast<double>(sample_rate()) * *sample_time_) - 1.0;
    uint32_t delay = 0;
    if (wanted > static_cast<double>(most)) {
        delay = most;
        if (most < 0x7FFFFFFF) ReportToUser(*this, kSizeLimit);
    } else if (wanted > 0.0) {
        delay = static_cast<uint32_t>(wanted);
    }
    RunAt(position + delay, &ug_wave_out::OnTimeUp);
}

void ug_wave_out::OnPlugStateChange(uint32_t, UConnection* connection, StreamState) {
    const UPlug* p = connection != nullptr ? connection->to : nullptr;
    if (p == nullptr || p->owner != this) return;
    // "File Name" and the mode or format are taken at Open; the changes delivered then are
    // not changes.
    const int index = p->Index();
    if ((index == 2 || index == 3) && position >= 6) ReportToUser(*this, kRestartSound);
}

template <int kChannels, bool kFloat>
void ug_wave_out::Write(int offset, int count) {
    constexpr int kSampleBytes = kFloat ? 4 : 2;
    uint8_t* buffer = buffer_.data();
    int fill = fill_;
    for (int i = offset; i < offset + count; ++i) {
        if constexpr (kFloat) {
            PutFloat(buffer + fill, left_[i]);
        } else {
            PutPcm16(buffer + fill, left_[i]);
        }
        fill += kSampleBytes;
        if constexpr (kChannels == 2) {
            if constexpr (kFloat) {
                PutFloat(buffer + fill, right_[i]);
            } else {
                PutPcm16(buffer + fill, right_[i]);
            }
            fill += kSampleBytes;
        }
        if (fill == kBufferBytes) {
            fill_ = fill;
            if (!Flush()) return;
            fill = 0;
        }
    }
    fill_ = fill;
}

bool ug_wave_out::Flush() {
    if (fill_ == 0) return true;
    std::string_view error;
    if (stream_->failed()) {
        error = kWriteError;
    } else if (stream_->disk_full()) {
        error = recording_message::kDiskFull;
    } else if (!stream_->Append(
                   std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(fill_)))) {
        error = stream_->limit_reached() ? std::string_view(size_limit_text_) : kOverrun;
    }
    if (!error.empty()) {
        ReportToUser(*this, error);
        told_.store(true, std::memory_order_release);
        fill_ = 0;
        StopWriting();
        return false;
    }
    frames_written_ += static_cast<uint32_t>(fill_ / frame_bytes_);
    fill_ = 0;
    return true;
}

void ug_wave_out::OnTimeUp() {
    if (writing_ && !Flush()) return;
    StopWriting();
}

void ug_wave_out::StopWriting() {
    writing_ = false;
    SetProcess(&ug_base::SleepProcess);
    // Without a GUI side to complete the file now, Close does.
    if (finisher_) finisher_->Post(frames_written_, position);
}

void ug_wave_out::Close() {
    if (!IsOpen()) return;
    if (!finished_ && stream_ && writing_ && fill_ > 0) {
        // The engine stopped before the time was up: what is buffered goes too.
        if (stream_->Append(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(fill_)))) {
            frames_written_ += static_cast<uint32_t>(fill_ / frame_bytes_);
        }
        fill_ = 0;
    }
    writing_ = false;
    Finish(frames_written_, position);
    finisher_.reset();
    ug_base::Close();
}

void ug_wave_out::Finish(uint32_t frames, uint32_t end_position) {
    if (finished_) return;
    finished_ = true;
    const int mode = Mode();
    if (mode == kModeSpeaker) return;
    if (stream_) {
        // The header counts the frames that reached the file: fewer than were handed on when
        // the disk filled up or a write failed.
        stream_->Stop();
        const uint64_t in_file = stream_->file_bytes();
        const uint64_t on_disk =
            in_file > kHeaderBytes ? (in_file - kHeaderBytes) / static_cast<uint64_t>(frame_bytes_)
                                   : 0;
        frames = static_cast<uint32_t>(std::min<uint64_t>(frames, on_disk));
        bool told = told_.load(std::memory_order_acquire);
        if (!told && stream_->disk_full()) {
            TellNow(*this, recording_message::kDiskFull);
            told = true;
        }
        if (frames == 0 && !stream_->failed()) {
            // Nothing recorded (the host resumed and suspended): no file is left behind.
            stream_->Discard();
        } else {
            const auto header = WaveFileHeader(channels_, bits_, float_,
                                               static_cast<uint32_t>(sample_rate()), frames);
            if (!stream_->Finish(header) && !told && !stream_->overrun()) {
                TellNow(*this, kHeaderError);
            }
            TellNow(*this, std::string(recording_message::kSaved) + stream_->path());
        }
        stream_.reset();
        // "Play Wavefile": this system has no sound output of its own to play the file on.
    }
    if (report_ != 0) {
        const double rendered = static_cast<double>(end_position) / sample_rate();
        const double wall =
            static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start_clock_)
                                    .count()) *
            0.001;
        const double efficiency = rendered / std::max(wall, 0.001) * 100.0;
        char text[128];
        std::snprintf(text, sizeof text,
                      "%.1f seconds of sound rendered in %.2f s.  Efficiency = %.2f%%\n", rendered,
                      wall, efficiency);
        ReportToUser(*this, text);
    }
}

std::unique_ptr<ug_base> ug_wave_recorder::CreateInstance() const {
    return std::make_unique<ug_wave_recorder>();
}

void ug_wave_recorder::ListInterface(InterfaceList& list) {
    // clang-format off
    list.push_back(InterfaceObject::Make(&left_,      DR_IN,        PT_AUDIO,  "Left (Mono)",   "",         "",    0x200));
    list.push_back(InterfaceObject::Make(&right_,     DR_IN,        PT_AUDIO,  "Right",         "",         "",    0x200));
    list.push_back(InterfaceObject::Make(&file_name_, DR_IN,        PT_TEXT,   "File Name",     "Wavefile", "wav", 0x10, "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory."));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_ENUM,   "Format",        "0",        "16 bit, 32 bit float", 0, "Sets the file format", &format_));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_DOUBLE, "Time Limit",    "4",        "",    0, "Sets length of WAV file, in seconds", &sample_time_));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_BOOL,   "Play Wavefile", "0",        "",    0, "Plays sound once it is written to file", &play_));
    list.push_back(InterfaceObject::Make(nullptr,     DR_PARAMETER, PT_BOOL,   "Report Stats",  "0",        "",    0, "After writing to File, shows efficiency statistics", &report_));
    // clang-format on
}

}  // namespace md
