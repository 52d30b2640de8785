// "MIDI Recorder" (ug_midi_recorder): writes every channel message that reaches "MIDI In"
// into a Standard MIDI File of one track (format 0), in milliseconds: the division is SMPTE
// 25 frames per second of 40 ticks. Every event carries its full status on the first channel
// (no running status); a note-on of velocity 0 is written as a note-off. "Channel" neither
// filters nor changes what is recorded.
//
// Each Open creates a new file in the recordings folder (CreateRecordingFile), so a resume
// never replaces an earlier take; events go to it through a FileWriteStream, whose own thread
// does the writing, so the audio thread never touches the file; the header, whose lengths are
// known only at the end, is written at Close, which names the file to the user (a take without
// events leaves no file). A failure to create or write the file, the user's size limit or a
// disk nearly full is reported and ends the recording; the file then keeps what was written
// before.
//
// Threads: ListInterface at setup; Open and Close on the setup thread (engine start and
// teardown); HandleEvent on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "document/module_info.h"
#include "engine/file_write_stream.h"
#include "engine/ug_base.h"

namespace md {

class ug_midi_recorder : public ug_base {
public:
    enum { pn_file_name, pn_midi_in, pn_channel };

    // The header chunk and the track chunk's start: 24 bytes at the front of the file.
    static constexpr size_t kHeaderSize = 24;
    // SMPTE -25 frames per second (0xE7) of 40 ticks (0x28): 1000 ticks a second.
    static constexpr uint16_t kDivision = 0xE728;

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    // Creates the file and reserves its header.
    void Open() override;
    // Writes the header with the count of event bytes and closes the file.
    void Close() override;
    void HandleEvent(UEvent* e) override;

    // Whole milliseconds of `samples` at the whole part of `sample_rate`. Any thread.
    static uint64_t Milliseconds(uint64_t samples, float sample_rate);

private:
    void Record(uint32_t time, uint32_t message);
    // Ends the recording after a failure, with the report given. Audio thread (or setup).
    void Fail(std::string_view report);

    std::string* file_name_ = nullptr;
    int16_t channel_ = -1;

    FileWriteStream stream_;
    bool recording_ = false;  // the file is open and no write has failed
    bool failed_ = false;     // a failure has ended the recording (and been reported)
    uint32_t event_bytes_ = 0;
    uint32_t last_time_ = 0;      // sample time of the last event seen
    uint64_t elapsed_ = 0;        // samples from Open to the last event seen
    uint64_t last_written_ms_ = 0;  // the time the file's deltas have reached
    std::string size_limit_text_;   // made at Open, reported from the audio thread
};

// What the module reference says of the type made here.
inline constexpr ModuleDescription kMidiRecorderDescriptions[] = {
    {"MIDI Recorder", ModuleCategory::kMediaFiles, ModuleSide::kAudio,
     "Records the MIDI that reaches it into a standard MIDI file (one track, millisecond timing) "
     "for as long as the patch plays."},
};

}  // namespace md
