// VST_Wrapper: one hosted VST 2.x library as the module holding it sees it; the process-wide
// list of loaded wrappers; and the single host callback every hosted library is given, which
// finds the calling library's wrapper in that list and answers through the module's
// VST_HostApp.
//
// Threads: Load, Unload and the name cache on the GUI (setup) thread; several instances of the
// plug-in may load libraries on their own threads at once. The callback comes from any thread
// (the library's processing on the audio thread, its editor and timers on the GUI thread, and
// threads of its own); it reads the list without a lock and answers without allocating. The
// module's unit marks its calls into the library (AudioCall), so that the answers can tell a
// call from inside the processing on the audio thread from one made anywhere else.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/shared_library.h"
#include "platform/vst2_abi.h"

namespace md {

// What a hosted library may declare. One beyond any of these is refused when it loads, with a
// message naming it and the count: they bound what the module reserves and asks for, and lie
// far above what real plug-ins declare. A negative count is taken as 0.
inline constexpr int32_t kMaxHostedAudioChannels = 64;  // audio inputs, and audio outputs
inline constexpr int32_t kMaxHostedParameters = 4096;
inline constexpr int32_t kMaxHostedPrograms = 1024;
// The largest chunk (the library's saved state) taken from a library; a bigger one is refused
// without being read.
inline constexpr intptr_t kMaxHostedChunkBytes = intptr_t{64} << 20;

// What the host callback asks of the module that holds a wrapper. Operations in slot order.
// A library may call any of them from any thread; what an operation reaches (the engine, the
// GUI's listeners) it reaches only from the thread that owns it, and hands over otherwise.
class VST_HostApp {
public:
    virtual ~VST_HostApp() = default;
    // 0, 1: idle membership. Any thread (off the GUI thread the request is handed over).
    virtual void RequestIdle() = 0;
    virtual void StopIdle() = 0;
    // 2: MIDI the library sends. Any thread: from inside its processing it goes out at once,
    // from elsewhere it waits in a queue for the next processing call.
    virtual void EventsFromLibrary(const vst::VstEvents* events) = 0;
    // 3: the library sets the time; passed on to the outer host. Any thread.
    virtual void SetTime(vst::VstTimeInfo* time) = 0;
    // 4: the host's time, null without one. Any thread: inside the processing it is the
    // engine's view of the current sub-block; elsewhere a copy of the outer host's answer kept
    // for the calling thread.
    virtual const vst::VstTimeInfo* GetTime(int32_t filter) = 0;
    // 5: the engine's sample rate as a whole number. Any thread.
    virtual intptr_t SampleRate() = 0;
    // 6: always 96, whatever block size was set.
    virtual intptr_t BlockSize() { return 96; }
    // 7: the application's file dialog; false when cancelled. GUI thread (refused elsewhere).
    virtual bool FileDialog(int32_t mode, std::string& folder, std::string& file) = 0;
    // 8: the library moved parameter `index`. Any thread; the listeners hear of it on the GUI
    // thread, at once when called there, else at the next idle step.
    virtual void Automate(int32_t index, float value) = 0;
    // 9: a document flag; always false here.
    virtual bool DocumentFlag() { return false; }
    // 10: the library's display changed (programs, parameters). Any thread, as Automate.
    virtual void UpdateDisplay() = 0;
    // 11: the library's editor wants another size; false when refused. GUI thread (refused
    // elsewhere).
    virtual bool SizeWindow(int32_t /*width*/, int32_t /*height*/) { return false; }
};

class VST_Wrapper {
public:
    VST_Wrapper() = default;
    // Unloads the library, if any.
    ~VST_Wrapper();
    VST_Wrapper(const VST_Wrapper&) = delete;
    VST_Wrapper& operator=(const VST_Wrapper&) = delete;

    // Loads the library at `path` and opens it. False, with `message` set to the text for the
    // user and nothing left loaded, when the file does not load, exports no entry, the entry
    // gives no effect with the interface's magic, or the effect declares more than the limits
    // above (before or after effOpen). GUI thread.
    bool Load(const std::string& path, std::string& message);
    // Stops idle, closes the library, leaves the list and frees it. GUI thread.
    void Unload();

    vst::AEffect* effect() const { return effect_.load(std::memory_order_acquire); }
    bool IsLoaded() const { return effect() != nullptr; }

    // A dispatcher call; 0 without a library. The library's own rules decide the thread.
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const;
    bool HasFlag(int32_t flag) const;
    // The library's setParameter and getParameter (0 without a library). Any thread. A value
    // the library gives that is not finite is taken as 0.
    void SetParameter(int32_t index, float value) const;
    float GetParameter(int32_t index) const;
    // The library's counts as it declares them now, within 0 and the limits above (a library
    // may change them after it loaded). Any thread.
    int32_t InputCount() const;
    int32_t OutputCount() const;
    int32_t ProgramCount() const;
    // The library's chunk (effGetChunk; the current program's with `one_program`), copied.
    // Empty when it gives none; empty with `refused` set when it claims more than
    // kMaxHostedChunkBytes (that is not read). GUI thread.
    std::vector<uint8_t> Chunk(bool one_program, bool* refused = nullptr) const;
    // The text of a string opcode; empty without a library.
    std::string Text(int32_t opcode, int32_t index = 0) const;
    intptr_t VstVersion() const { return Dispatch(vst::effGetVstVersion); }

    // The library's name: its effect name when its interface version is above 1 and it gives
    // one, else the path's file name without extension. GUI thread.
    std::string LibraryName() const;
    // The parameter count the module offers (a few libraries misreport theirs), within the
    // limit.
    int32_t ParameterCount() const;
    // The library's name for parameter `index`: cut at 20 bytes and at the first byte that is
    // zero or 0x80 and above. GUI thread.
    std::string ParameterName(int32_t index) const;
    // Renames the current program, cut to 50 characters, and updates the name cache.
    void RenameCurrentProgram(std::string_view name);
    // Reads the name of every program into the cache (changes the current program on the way
    // for libraries that can't name a program by index, and selects the old one again).
    void CacheProgramNames();
    // Reads the names again after the library said its display changed, without changing the
    // current program: by index where the library names programs so, otherwise only the
    // current program's name. GUI thread.
    void RefreshProgramNames();

    // The answer of the host callback for this wrapper. Any thread; allocates nothing.
    intptr_t Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // Marks the calling thread, for the scope's life, as the audio thread inside one of the
    // unit's calls into this library (processing, events, parameters). Audio thread; nests.
    class AudioCall {
    public:
        explicit AudioCall(const VST_Wrapper& w)
            : wrapper_(w), previous_(w.audio_caller_.load(std::memory_order_relaxed)) {
            wrapper_.audio_caller_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~AudioCall() { wrapper_.audio_caller_.store(previous_, std::memory_order_relaxed); }
        AudioCall(const AudioCall&) = delete;
        AudioCall& operator=(const AudioCall&) = delete;

    private:
        const VST_Wrapper& wrapper_;
        std::thread::id previous_;
    };
    // Whether the calling thread is inside such a call. Any thread; lock-free.
    bool InAudioCall() const {
        return audio_caller_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    void set_host(VST_HostApp* host) { host_ = host; }
    const std::string& library_path() const { return library_path_; }
    const std::vector<std::string>& program_names() const { return program_names_; }

    std::atomic<bool> needs_idle{false};
    std::atomic<bool> editor_open{false};

private:
    std::string library_path_;
    // What audioMasterGetDirectory answers: the path, at most 300 characters, written before
    // the entry point runs, so that a library's threads only read it.
    char directory_[301] = {};
    std::vector<std::string> program_names_;
    std::atomic<vst::AEffect*> effect_{nullptr};
    platform::SharedLibrary library_;
    VST_HostApp* host_ = nullptr;
    // The thread inside one of the unit's calls into the library; none outside them.
    mutable std::atomic<std::thread::id> audio_caller_{};
};

// The process-wide list of wrappers with a library loaded or loading. Fixed capacity, and each
// slot keeps the effect beside the wrapper, so that the callback's look-up takes no lock and
// reads no wrapper but its own: slots are claimed and freed with compare-and-swap, from as many
// loading threads as there are instances.
class VST_Wrapper_List {
public:
    static constexpr size_t kCapacity = 256;
    // Takes a free slot for `w`, loading on the calling thread; false when the list is full
    // (the library is then not loaded). Any thread; lock-free.
    bool Add(VST_Wrapper* w);
    // Records the effect `w`'s entry point gave (null again when it goes). Any thread.
    void SetEffect(const VST_Wrapper* w, const vst::AEffect* effect);
    // Frees `w`'s slot. Any thread; lock-free.
    void Remove(const VST_Wrapper* w);
    // The wrapper of `effect`; else one whose effect is still null (its entry point is
    // running): the one loading on the calling thread, else the first added; else null. Any
    // thread; lock-free.
    VST_Wrapper* Find(const vst::AEffect* effect) const;
    size_t size() const;

private:
    struct Slot {
        std::atomic<VST_Wrapper*> wrapper{nullptr};
        std::atomic<const vst::AEffect*> effect{nullptr};
        std::atomic<uint64_t> order{0};  // when it was added: the list keeps load order
        std::atomic<std::thread::id> loader{};
    };
    Slot slots_[kCapacity];
    std::atomic<uint64_t> next_order_{1};
};

VST_Wrapper_List& Wrappers();

// The callback every hosted library is given.
intptr_t MD_VST_CALL HostedVstCallback(vst::AEffect* effect, int32_t opcode, int32_t index,
                                       intptr_t value, void* ptr, float opt);

// The vendor text answered to audioMasterGetVendorString.
inline constexpr const char* kHostVendor = "Modara Audio";

}  // namespace md
