// "Audio Out" (ug_wave_out) and "Wave Recorder" (ug_wave_recorder): write the patch's signal to
// a WAVE file (16-bit PCM or 32-bit float; stereo when "Right" is connected, else mono) for
// "Sample Time" seconds, then write no more.
//
// Each Open starts a take: a new file in the recordings folder (CreateRecordingFile), so a
// resume never replaces an earlier take; the file is named to the user when the take is
// complete, and a take that recorded nothing leaves no file. The user's size limit and the
// disk's free space end a take early, with a message.
//
// Samples are formatted into a 2048-byte buffer on the audio thread and handed, a full buffer
// at a time, to a FileWriteStream, whose own thread writes them; the file's 44-byte header is
// written when the recording ends (on the GUI thread) or at Close. "Audio Out" in "Speaker"
// mode does nothing (there is no sound card output of its own here); in "No Audio" mode it only
// keeps the time.
//
// Flag 0x40: voices are summed before they reach a writer.
//
// Threads: ListInterface, Open and Close at setup; Finish on the GUI thread (or in Close); the
// rest on the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "document/module_info.h"
#include "engine/ug_base.h"

namespace md {

class FileWriteStream;

class ug_wave_out : public ug_base {
public:
    enum { pn_left, pn_right, pn_file_name };
    enum { kModeFile = 0, kModeSpeaker = 1, kModeNoAudio = 2 };
    static constexpr int kBufferBytes = 2048;

    ug_wave_out();
    ~ug_wave_out() override;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;
    // Completes the file unless the recording's end did already.
    void Close() override;
    void OnPlugStateChange(uint32_t time, UConnection* connection, StreamState state) override;

    // Frames handed to the file so far. Tests.
    uint32_t frames_written() const { return frames_written_; }

    // GUI / setup thread, the audio thread done with the stream: writes the header, closes the
    // file and reports the statistics asked for. `frames` and `end_position` as recorded when
    // the recording ended. Runs once.
    void Finish(uint32_t frames, uint32_t end_position);

protected:
    virtual int Mode() const { return mode_; }

    float* left_ = nullptr;
    float* right_ = nullptr;
    std::string* file_name_ = nullptr;
    int16_t mode_ = kModeSpeaker;
    double* sample_time_ = nullptr;  // seconds
    uint8_t play_ = 0;               // "Play Wavefile": nothing to play it with here
    uint8_t report_ = 0;
    int16_t format_ = 0;  // 0 16-bit, 1 32-bit float

private:
    class Finisher;

    template <int kChannels, bool kFloat>
    void Write(int offset, int count);
    // Hands the buffer to the stream; false (writing stopped, the user told) on an overrun or a
    // failed write.
    bool Flush();
    // RunAt: the "Sample Time" is over.
    void OnTimeUp();
    // Audio thread: no more samples; the file is completed on the GUI thread.
    void StopWriting();

    int channels_ = 1;
    int bits_ = 16;
    bool float_ = false;
    int frame_bytes_ = 2;
    std::array<uint8_t, kBufferBytes> buffer_{};
    int fill_ = 0;  // bytes in buffer_
    uint32_t frames_written_ = 0;
    bool writing_ = false;   // audio thread: samples go to the file
    bool finished_ = false;  // setup / GUI thread
    // The audio thread told the user why writing stopped.
    std::atomic<bool> told_{false};
    std::string size_limit_text_;  // made at Open, reported from the audio thread
    std::unique_ptr<FileWriteStream> stream_;
    std::unique_ptr<Finisher> finisher_;
    std::chrono::steady_clock::time_point start_clock_;
};

class ug_wave_recorder : public ug_wave_out {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

protected:
    int Mode() const override { return kModeFile; }
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kWaveRecorderDescriptions[] = {
    {"Wave Recorder", ModuleCategory::kMediaFiles, ModuleSide::kAudio,
     "Records its inputs into a WAVE file (16-bit or float, mono or stereo) for \"Time Limit\" "
     "seconds, while the patch plays on."},
    {"Audio Out", ModuleCategory::kMediaFiles, ModuleSide::kAudio,
     "Records to a WAVE file like \"Wave Recorder\" when its \"Mode\" is File; its speaker mode "
     "does nothing in a plug-in."},
};

}  // namespace md
