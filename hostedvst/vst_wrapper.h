// VST_Wrapper: one hosted VST 2.x library as the module holding it sees it; the process-wide
// list of loaded wrappers; and the single host callback every hosted library is given, which
// finds the calling library's wrapper in that list and answers through the module's
// VST_HostApp.
//
// Threads: Load, Unload and the name cache on the GUI (setup) thread. The callback comes from
// any thread (the library's processing on the audio thread, its editor and timers on the GUI
// thread); it only reads the list, which is lock-free, and answers without allocating.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shared_library.h"
#include "platform/vst2_abi.h"

namespace md {

// What the host callback asks of the module that holds a wrapper. Operations in slot order;
// each says which thread may call it.
class VST_HostApp {
public:
    virtual ~VST_HostApp() = default;
    // 0, 1: idle membership. Any thread (off the GUI thread the request is handed over).
    virtual void RequestIdle() = 0;
    virtual void StopIdle() = 0;
    // 2: MIDI the library sends; audio thread, from inside its processing call.
    virtual void EventsFromLibrary(const vst::VstEvents* events) = 0;
    // 3: the library sets the time; passed on to the outer host. Audio thread.
    virtual void SetTime(vst::VstTimeInfo* time) = 0;
    // 4: the host's time, null without one. Audio thread.
    virtual const vst::VstTimeInfo* GetTime(int32_t filter) = 0;
    // 5: the engine's sample rate as a whole number. Any thread.
    virtual intptr_t SampleRate() = 0;
    // 6: always 96, whatever block size was set.
    virtual intptr_t BlockSize() { return 96; }
    // 7: the application's file dialog; false when cancelled. GUI thread.
    virtual bool FileDialog(int32_t mode, std::string& folder, std::string& file) = 0;
    // 8: the library's editor moved parameter `index`. GUI thread usually; any thread.
    virtual void Automate(int32_t index, float value) = 0;
    // 9: a document flag; always false here.
    virtual bool DocumentFlag() { return false; }
    // 10: the library's display changed (programs, parameters). GUI thread.
    virtual void UpdateDisplay() = 0;
};

class VST_Wrapper {
public:
    VST_Wrapper() = default;
    // Unloads the library, if any.
    ~VST_Wrapper();
    VST_Wrapper(const VST_Wrapper&) = delete;
    VST_Wrapper& operator=(const VST_Wrapper&) = delete;

    // Loads the library at `path` and opens it. False, with `message` set to the text for the
    // user and nothing left loaded, when the file does not load, exports no entry or the
    // entry gives no effect with the interface's magic. GUI thread.
    bool Load(const std::string& path, std::string& message);
    // Stops idle, closes the library, leaves the list and frees it. GUI thread.
    void Unload();

    vst::AEffect* effect() const { return effect_.load(std::memory_order_acquire); }
    bool IsLoaded() const { return effect() != nullptr; }

    // A dispatcher call; 0 without a library. The library's own rules decide the thread.
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const;
    bool HasFlag(int32_t flag) const;
    // The library's setParameter and getParameter (0 without a library). Any thread.
    void SetParameter(int32_t index, float value) const;
    float GetParameter(int32_t index) const;
    // The text of a string opcode; empty without a library.
    std::string Text(int32_t opcode, int32_t index = 0) const;
    intptr_t VstVersion() const { return Dispatch(vst::effGetVstVersion); }

    // The library's name: its effect name when its interface version is above 1 and it gives
    // one, else the path's file name without extension. GUI thread.
    std::string LibraryName() const;
    // The parameter count the module offers (a few libraries misreport theirs).
    int32_t ParameterCount() const;
    // The library's name for parameter `index`: cut at 20 bytes and at the first byte that is
    // zero or 0x80 and above. GUI thread.
    std::string ParameterName(int32_t index) const;
    // Renames the current program, cut to 50 characters, and updates the name cache.
    void RenameCurrentProgram(std::string_view name);
    // Reads the name of every program into the cache (changes the current program on the way
    // for libraries that can't name a program by index, and selects the old one again).
    void CacheProgramNames();

    // The answer of the host callback for this wrapper. Any thread; allocates nothing.
    intptr_t Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    void set_host(VST_HostApp* host) { host_ = host; }
    const std::string& library_path() const { return library_path_; }
    const std::vector<std::string>& program_names() const { return program_names_; }

    std::atomic<bool> needs_idle{false};
    std::atomic<bool> editor_open{false};

private:
    void Open();

    std::string library_path_;
    std::vector<std::string> program_names_;
    std::atomic<vst::AEffect*> effect_{nullptr};
    platform::SharedLibrary library_;
    VST_HostApp* host_ = nullptr;
};

// The process-wide list of wrappers with a library loaded or loading, in load order. Fixed
// capacity so that the callback's look-up takes no lock: slots are written on the GUI thread
// and read from any.
class VST_Wrapper_List {
public:
    static constexpr size_t kCapacity = 256;
    // False when the list is full (the library is then not loaded). GUI thread.
    bool Add(VST_Wrapper* w);
    void Remove(VST_Wrapper* w);
    // The wrapper of `effect`; else the first one whose effect is still null (its entry point
    // is running); else null. Any thread.
    VST_Wrapper* Find(const vst::AEffect* effect) const;
    size_t size() const;

private:
    std::atomic<VST_Wrapper*> slots_[kCapacity] = {};
};

VST_Wrapper_List& Wrappers();

// The callback every hosted library is given.
intptr_t MD_VST_CALL HostedVstCallback(vst::AEffect* effect, int32_t opcode, int32_t index,
                                       intptr_t value, void* ptr, float opt);

// The vendor text answered to audioMasterGetVendorString.
inline constexpr const char* kHostVendor = "Modara Audio";

}  // namespace md
