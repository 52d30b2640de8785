// Ctl_VST_Plugin: the "VST Plugin" module, which hosts a VST 2.x library inside the patch.
// It finds and loads the library the patch names, keeps the library's programs in the patch
// file (the archive record below), offers the library's parameters and programs as parameter
// objects, reads and writes bank and instrument files, and answers the library's host calls
// through its VST_HostApp side. Its unit (ug_vst_plugin) does the processing.
//
// Document side: GUI (setup) thread unless a function says otherwise. The VST_HostApp
// operations say their own thread.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/module.h"
#include "engine/md_application.h"
#include "hostedvst/library_midi_queue.h"
#include "hostedvst/parameter_vst.h"
#include "hostedvst/vst_wrapper.h"
#include "platform/window.h"

namespace md {

class HostServices;
class ug_vst_plugin;

// Notification code the module sends its listeners when its program list changed.
inline constexpr int kProgramListChanged = 28;
// The unit's GUI notification kind: the controller assignments changed.
inline constexpr int kControllersChangedNotify = 8;

class Ctl_VST_Plugin : public CUG_with_patches, public IdleClient, public VST_HostApp {
    MD_SERIAL_CLASS()

public:
    struct Program {
        std::string name;
        // Without chunks: one value per parameter, as the bits of a 32-bit float.
        std::vector<uint32_t> parameter_bits;
        // Chunk plug-ins in files before version 39: the program's own chunk.
        std::vector<uint8_t> chunk;

        float ParameterValue(size_t index) const {
            return index < parameter_bits.size() ? std::bit_cast<float>(parameter_bits[index])
                                                 : 0.0f;
        }
    };

    Ctl_VST_Plugin();
    ~Ctl_VST_Plugin() override;

    // ---- the archive record: as read, or as taken from the library before saving ----
    // The library's file name (files before version 55 store a full path; its folders are
    // dropped).
    std::string library_name;
    int32_t unique_id = 0;
    int32_t chunk_flag = 0;  // non-zero: the plug-in saves its state as chunks
    int32_t parameter_count = 0;
    int32_t current_program = 0;
    std::vector<uint8_t> bank_chunk;
    std::vector<Program> programs;
    std::vector<int32_t> midi_assignments;

    bool uses_chunks() const { return chunk_flag != 0; }

    // Loading: reads the record, then finds and loads the library and applies the record to
    // it. Saving: with a library loaded the record is taken from the library first; without
    // one it is written back as it was read.
    void Serialize(Archive& ar) override;

    // ---- the library ----
    // Loading and unloading happen while the module has no unit (engine stopped).
    // Finds the library by its stored name (see library_search.h) and loads it. False (the
    // module stays without library) when it is not found or does not load; a library that is
    // found but does not load is reported to the user.
    bool LoadLibraryByName(std::string_view stored_name);
    // Loads the library at `full_path`, storing `stored_name` as the library's name in the
    // patch; builds the parameter objects and runs the after-load pass.
    bool LoadLibraryAt(const std::string& full_path, std::string_view stored_name);
    void UnloadLibrary();
    bool has_library() const { return wrapper_.IsLoaded(); }
    VST_Wrapper& wrapper() { return wrapper_; }
    const VST_Wrapper& wrapper() const { return wrapper_; }
    const std::string& library_full_path() const { return full_path_; }
    int32_t loaded_unique_id() const { return loaded_unique_id_; }

    // Without a library the module is disabled: the graph has no unit for it.
    bool IsDisabled() const override;
    // The after-load pass: as many "Signal in" / "Signal Out" plugs as the library has
    // inputs and outputs, "MIDI Out" shown only when the library can send MIDI. A surplus plug
    // that carries a connection is kept (the patch saves back as it was), with a message
    // naming the module and the library: an input the library doesn't take goes unheard, an
    // output it doesn't give carries silence. While the archive is being read no plug is
    // removed (its connections are read later); the pass at the end of loading decides.
    void FinishLoadedPlugs() override;
    void AfterLoadPass();

    // The parameter objects: P + 2 entries for a library of P parameters (null where the
    // library names no parameter), the last two "Program Name" and "Program".
    const std::vector<std::unique_ptr<parameter_vst>>& vst_parameters() const { return params_; }
    parameter_vst* FindVstParameter(std::string_view name) const;

    // effSetProgram, idle request, listeners told.
    void SelectProgram(int n);
    // Listeners of the module and of every parameter object are told that values changed.
    void NotifyAllChanged();
    // A parameter's controller changed: the unit rebuilds its controller lists.
    void ControllersChanged();

    // ---- context-menu commands (offered while a library is loaded) ----
    enum Command : int {
        kCmdPanelEdit = 34922,
        kCmdLoadBank = 34909,
        kCmdSaveBank = 34910,
        kCmdLoadInst = 34911,
        kCmdSaveInst = 34912,
        kCmdAutomation = 34926,
    };
    // Appends the module's items after whatever the caller put first; none without a library.
    void AddMenuItems(std::vector<platform::MenuItem>& items) const;
    // Runs one of the module's commands; false for a command that isn't one of them. The file
    // commands ask the file chooser for a path (a cancelled choice ends them silently). The
    // panel-kind and automation views they would ask for don't exist in this runtime.
    bool RunCommand(int command);
    // The application's file dialog: fills `path` and answers true, or answers false when
    // cancelled. `save` chooses a save dialog; `extension` is "fxb" or "fxp". Without one
    // installed every choice is cancelled. GUI thread.
    using FileChooser =
        std::function<bool(bool save, std::string_view extension, std::string& path)>;
    static void SetFileChooser(FileChooser chooser);

    // ---- bank (.fxb) and instrument (.fxp) files ----
    // False after telling the user why (file not opened, another library's file, cut short,
    // an empty chunk to save). `bank` chooses .fxb over .fxp.
    bool SaveFxFile(const std::string& path, bool bank);
    bool LoadFxFile(const std::string& path, bool bank);

    // The replacing test: true when the library adds to its outputs in processReplacing.
    bool ReplacingAddsToOutputs();
    // For files older than version 43: the after-load pass, the title and the two fixes.
    void WorkaroundStep();

    // The file-update pass: reloads the library when its file changed on disk; nothing while
    // the module's unit exists (the engine must be stopped first). Nothing calls it yet.
    void CheckLibraryFile();

    // ---- the unit ----
    // Setup thread, while the engine is stopped. `host` is the plug-in host's services (null
    // without a host); `sample_rate` the engine's.
    void AttachUnit(ug_vst_plugin* unit, MdApplication* app, HostServices* host, float sample_rate);
    void DetachUnit(ug_vst_plugin* unit);
    ug_vst_plugin* unit() const { return unit_.load(std::memory_order_acquire); }
    // MIDI the library sent from outside its processing, for the unit to send on. Written from
    // any thread, read on the audio thread.
    LibraryMidiQueue& library_midi() { return library_midi_; }

    // ---- VST_HostApp ----
    void RequestIdle() override;
    void StopIdle() override;
    void EventsFromLibrary(const vst::VstEvents* events) override;
    void SetTime(vst::VstTimeInfo* time) override;
    const vst::VstTimeInfo* GetTime(int32_t filter) override;
    intptr_t SampleRate() override;
    bool FileDialog(int32_t mode, std::string& folder, std::string& file) override;
    void Automate(int32_t index, float value) override;
    void UpdateDisplay() override;
    bool SizeWindow(int32_t width, int32_t height) override;
    // What resizes the library's editor while the panel shows it (null otherwise). GUI thread.
    using EditorResizer = std::function<bool(int width, int height)>;
    void set_editor_resizer(EditorResizer resizer) { editor_resizer_ = std::move(resizer); }

    // IdleClient: effEditIdle while the editor is open, effIdle while the library asked.
    bool OnIdle() override;
    // Refreshable: what other threads handed over: an idle request, parameters the library
    // automated or MIDI automation moved, a display change, MIDI that found its queue full.
    void OnRefresh() override;

    // Shown by the module's own drawing.
    int32_t last_write_minute = -1;
    int32_t last_write_hour = -1;
    int64_t last_write_time = 0;
    bool prefer_table = false;

private:
    void BuildParameters();
    void TakeRecordFromLibrary();
    void ApplyRecord(int32_t v);
    void ReadLastWriteTime();
    bool OnGuiThread() const;
    // The GUI thread outside the library's processing: listeners may be told at once.
    bool MayNotifyNow() const { return OnGuiThread() && !wrapper_.InAudioCall(); }
    // Asks the application for a refresh of the module. Any thread.
    void HandOver();
    // Whether any connection holds `plug`, attached or still only read from the archive.
    bool CarriesConnection(const CPlug2& plug) const;
    void TellLostMidi();

    VST_Wrapper wrapper_;
    EditorResizer editor_resizer_;
    std::string full_path_;
    int32_t loaded_unique_id_ = 0;
    std::vector<std::unique_ptr<parameter_vst>> params_;
    std::atomic<ug_vst_plugin*> unit_{nullptr};
    std::atomic<MdApplication*> app_{nullptr};
    std::atomic<HostServices*> host_{nullptr};
    std::atomic<float> sample_rate_{44100.0f};
    bool on_idle_list_ = false;
    std::atomic<bool> idle_requested_elsewhere_{false};
    uintptr_t gui_thread_ = 0;
    bool reading_archive_ = false;  // Serialize is loading: plugs may still be referred to

    // Handed over from other threads, served by OnRefresh.
    LibraryMidiQueue library_midi_;
    std::array<std::atomic<uint64_t>, kMaxHostedParameters / 64> automated_{};
    std::atomic<bool> display_changed_{false};
};

}  // namespace md
