// Runs a patch through the engine without a host, for tests: builds the patch from patch
// text or archive bytes, starts the engine, posts MIDI and GUI messages at chosen sample
// times, runs N samples and records any plug's output sample by sample.
//
// The test thread plays both sides: GUI actions run between engine calls, and the engine
// is called in pieces that end on sub-block boundaries and at every scheduled time, so
// everything lands at its exact sample.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/container.h"
#include "document/patch_document.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/ug_base.h"

namespace md::test {

// The application of a test engine: its host services are the test's to give.
class OfflineApplication : public MdApplication {
public:
    HostServices* host_services() override { return host; }
    HostServices* host = nullptr;
};

class OfflineEngine {
public:
    // The host block size decides the sub-block length, as a plug-in host's would.
    explicit OfflineEngine(int host_block_size = 512, float sample_rate = 44100.0f);
    ~OfflineEngine();

    // Loading; false with error() set.
    bool LoadText(std::string_view patch_text);
    bool LoadBytes(std::span<const uint8_t> archive);
    // The same with the load's options (plug-in mode with a data folder of the test's own).
    bool LoadBytes(std::span<const uint8_t> archive, const LoadOptions& options);
    // Patch text saved to archive bytes and loaded from them, as the plug-in loads a patch
    // (with the steps that follow loading a file).
    bool LoadTextAsFile(std::string_view patch_text);
    // Starts the engine on the loaded patch; false when the build failed (the message
    // went to the message box: capture it with MessageCapture).
    bool Start();
    const std::string& error() const { return error_; }

    PatchDocument& document() { return doc_; }
    MdApplication& app() { return app_; }
    // Units opened from now on see these host services (time and transport); null: none.
    void set_host_services(HostServices* host) { app_.host = host; }
    MdAudioMaster& engine() { return *app_.engine(); }

    // The first module, depth-first, whose title is `title` (null when none), its unit,
    // and one of its unit's plugs by document plug name.
    CUG* Module(std::string_view title) const;
    ug_base* Unit(std::string_view title) const;
    UPlug* Plug(std::string_view title, std::string_view plug_name) const;

    // A MIDI message (status | data1 << 8 | data2 << 16) to a unit's MIDI input at `time`
    // (absolute samples from the engine start).
    void PostMidi(uint32_t time, uint32_t message, UPlug* midi_input);
    // A GUI-thread action to run at `time`, before the engine processes that sample (write
    // into engine().gui_queue() and Send(), PostUiNotify, ...).
    void AtTime(uint32_t time, std::function<void(OfflineEngine&)> action);

    // Records the plug's buffer from now on; Recorded gives the samples so far.
    void Record(UPlug* plug);
    const std::vector<float>& Recorded(UPlug* plug) const;

    // Processes n samples, serving the GUI's idle step after each piece.
    void Run(int n);
    uint32_t now() const;

private:
    void RunPiece(int n);

    int host_block_size_;
    float sample_rate_;
    ApplicationFiles files_;
    PatchDocument doc_{files_};
    OfflineApplication app_;
    std::string error_;
    std::multimap<uint32_t, std::function<void(OfflineEngine&)>> actions_;
    std::map<UPlug*, std::vector<float>> recorded_;
};

}  // namespace md::test
