/*
 * Implements the wrapper around one hosted library, the lock-free list that maps a calling effect
 * back to its wrapper, and the single host callback. Load claims a list slot before it runs the
 * library's entry point, so that callbacks made during the entry point find the wrapper while its
 * effect is still null. It then records the effect in that slot, and from then on look-ups match
 * on the effect. Failed loads and Unload close the effect and free the slot. Every call into the
 * library keeps the thread's floating-point mode, and every count read from the effect is clamped
 * to the limits.
 */
#include "hostedvst/vst_wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hostedvst/vst_calls.h"
#include "platform/denormals.h"
#include "platform/files.h"
#include "platform/numeric_locale.h"

namespace md {

namespace {

// snprintf stops within `capacity` and always ends the text with a terminator, so a longer text is
// cut; a null buffer from the library is skipped.
void CopyText(void* out, const char* text, size_t capacity) {
    if (out != nullptr) std::snprintf(static_cast<char*>(out), capacity, "%s", text);
}

// A negative count becomes 0 and an oversized one becomes the limit: numInputs -2 gives 0, and 100
// gives 64.
int32_t Bounded(int32_t count, int32_t limit) {
    return std::clamp(count, 0, limit);
}

// What the effect declares beyond the limits, as the user is told it; empty when nothing.
std::string CountProblem(const vst::AEffect& e) {
    struct Count {
        int32_t value;
        int32_t limit;
        const char* what;
    };
    // The counts are checked in this order and only the first one over its limit is reported: 80
    // inputs together with 5000 parameters gives "80 audio inputs, at most 64".
    const Count counts[] = {
        {e.numInputs, kMaxHostedAudioChannels, "audio inputs"},
        {e.numOutputs, kMaxHostedAudioChannels, "audio outputs"},
        {e.numParams, kMaxHostedParameters, "parameters"},
        {e.numPrograms, kMaxHostedPrograms, "programs"},
    };
    for (const Count& c : counts) {
        if (c.value > c.limit) {
            return std::to_string(c.value) + " " + c.what + ", at most " + std::to_string(c.limit);
        }
    }
    return {};
}

}  // namespace

// --- the list ------------------------------------------------------------------------------

bool VST_Wrapper_List::Add(VST_Wrapper* w) {
    // The number only ranks slots for Find, so relaxed ordering is enough; an Add that finds the
    // list full still uses up a number, which leaves a harmless gap.
    const uint64_t order = next_order_.fetch_add(1, std::memory_order_relaxed);
    for (Slot& slot : slots_) {
        VST_Wrapper* expected = nullptr;
        // Claiming by compare-and-swap from null means two loading threads can never take the same
        // slot.
        if (!slot.wrapper.compare_exchange_strong(expected, w, std::memory_order_acq_rel)) {
            continue;
        }
        // A freed slot keeps the previous occupant's loader and order, so each field is written
        // again for the new wrapper.
        slot.loader.store(std::this_thread::get_id(), std::memory_order_relaxed);
        slot.effect.store(nullptr, std::memory_order_relaxed);
        slot.order.store(order, std::memory_order_release);
        return true;
    }
    return false;
}

void VST_Wrapper_List::SetEffect(const VST_Wrapper* w, const vst::AEffect* effect) {
    for (Slot& slot : slots_) {
        if (slot.wrapper.load(std::memory_order_acquire) == w) {
            slot.effect.store(effect, std::memory_order_release);
        }
    }
}

// The effect is cleared before the wrapper, so a concurrent look-up sees the slot as loading
// rather than matching a closing effect.
void VST_Wrapper_List::Remove(const VST_Wrapper* w) {
    for (Slot& slot : slots_) {
        VST_Wrapper* expected = const_cast<VST_Wrapper*>(w);
        if (slot.wrapper.load(std::memory_order_acquire) != expected) continue;
        // The effect goes first: a look-up that still finds the slot finds no effect in it.
        slot.effect.store(nullptr, std::memory_order_release);
        // Compare-and-swap instead of a plain store, so a slot that another thread claimed
        // meanwhile is left alone.
        slot.wrapper.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
}

// An exact effect match wins at once. A slot whose effect is null counts as loading: a slot
// loading on the calling thread is returned at once, and otherwise the loading slot with the
// smallest order is kept. With slots A (order 3) and B (order 5) both loading on other threads, A
// is returned.
VST_Wrapper* VST_Wrapper_List::Find(const vst::AEffect* effect) const {
    const std::thread::id self = std::this_thread::get_id();
    VST_Wrapper* loading = nullptr;
    uint64_t loading_order = 0;
    for (const Slot& slot : slots_) {
        VST_Wrapper* w = slot.wrapper.load(std::memory_order_acquire);
        if (w == nullptr) continue;
        const vst::AEffect* e = slot.effect.load(std::memory_order_acquire);
        // The non-null test keeps a null `effect` argument from matching loading slots by
        // equality; such a call reaches only the loading rules.
        if (effect != nullptr && e == effect) return w;
        if (e != nullptr) continue;
        // Loading. Two instances may load on two threads at once: an entry point calling back
        // reaches the wrapper loading it on its own thread.
        if (slot.loader.load(std::memory_order_relaxed) == self) return w;
        const uint64_t order = slot.order.load(std::memory_order_acquire);
        if (loading == nullptr || order < loading_order) {
            loading = w;
            loading_order = order;
        }
    }
    return loading;
}

// A snapshot count of occupied slots; it may be out of date as soon as it returns.
size_t VST_Wrapper_List::size() const {
    size_t n = 0;
    for (const Slot& slot : slots_) n += slot.wrapper.load(std::memory_order_acquire) != nullptr;
    return n;
}

VST_Wrapper_List& Wrappers() {
    // A function-local static is built on first use, with thread-safe initialisation, so libraries
    // that call back before anything else still find a list.
    static VST_Wrapper_List list;
    return list;
}

intptr_t MD_VST_CALL HostedVstCallback(vst::AEffect* effect, int32_t opcode, int32_t index,
                                       intptr_t value, void* ptr, float opt) {
    // A library may call from a thread of its own, which has the host's locale.
    const platform::NumbersInC numbers;
    VST_Wrapper* w = Wrappers().Find(effect);
    // A callback from an effect that has no wrapper, and no wrapper loading, is answered with 0.
    return w != nullptr ? w->Answer(opcode, index, value, ptr, opt) : 0;
}

// --- the wrapper ---------------------------------------------------------------------------

VST_Wrapper::~VST_Wrapper() {
    Unload();
}

bool VST_Wrapper::Load(const std::string& path, std::string& message) {
    // Some libraries set the thread's floating-point mode as they load and open.
    platform::FloatModeKept mode;
    // A wrapper holds at most one library: any previous one is closed and its slot freed first.
    Unload();
    library_ = platform::SharedLibrary::Load(path);
    // Each failure runs this lambda: it closes an effect already stored, clears the path, frees
    // the slot and unloads the file, returning false so that each check can be written as `return
    // fail(...)`.
    auto fail = [&](std::string text) {
        message = std::move(text);
        if (vst::AEffect* e = effect_.exchange(nullptr, std::memory_order_acq_rel)) {
            // Refused after its entry point: closing lets the library free what it made.
            e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
        }
        library_path_.clear();
        Wrappers().Remove(this);
        library_.Unload();
        return false;
    };
    if (!library_.IsLoaded()) {
        return fail("Can't load VST Plugin(" + library_.error() + "). (" + path + ").");
    }
    // The slot is taken before the entry point runs, because the entry point may call the host
    // callback.
    if (!Wrappers().Add(this))
        return fail("Can't load VST Plugin(too many loaded). (" + path + ").");
    // Libraries for this system export "main"; some export only the newer entry's name.
    auto entry = library_.Function<vst::PluginEntryProc>("main");
    if (entry == nullptr) entry = library_.Function<vst::PluginEntryProc>("VSTPluginMain");
    if (entry == nullptr) {
        return fail("Can't open VST Plugin. (Plugin Entrypoint call failed). (" + path + ").");
    }
    library_path_ = path;
    // directory_ holds 301 bytes, so snprintf cuts a longer path to 300 characters.
    std::snprintf(directory_, sizeof directory_, "%s", path.c_str());
    vst::AEffect* e = entry(&HostedVstCallback);
    // The magic and the dispatcher are checked before anything calls through the effect.
    if (e == nullptr || e->magic != vst::kEffectMagic || e->dispatcher == nullptr) {
        return fail("Can't open VST Plugin. (not a vst plugin). (" + path + ").");
    }
    // The effect is published first in the wrapper and then in the slot; from that point Find
    // matches this wrapper by effect.
    effect_.store(e, std::memory_order_release);
    Wrappers().SetEffect(this, e);
    // The counts are checked before anything is sized by them, and again after effOpen,
    // where some libraries set them.
    if (std::string problem = CountProblem(*e); !problem.empty()) {
        return fail("Can't open VST Plugin. (" + problem + "). (" + path + ").");
    }
    Dispatch(vst::effOpen);
    if (std::string problem = CountProblem(*e); !problem.empty()) {
        return fail("Can't open VST Plugin. (" + problem + "). (" + path + ").");
    }
    CacheProgramNames();
    return true;
}

// For each program, the indexed name is tried first. An interface version of 1 or below, or an
// answer other than 1, falls back to selecting the program and reading the current name. With 3
// programs at version 1, programs 0, 1 and 2 are selected in turn and the old one is selected
// again.
void VST_Wrapper::CacheProgramNames() {
    program_names_.clear();
    if (effect() == nullptr) return;
    const int32_t n = ProgramCount();
    const auto current = static_cast<int32_t>(Dispatch(vst::effGetProgram));
    const intptr_t version = VstVersion();
    program_names_.reserve(static_cast<size_t>(n));
    bool changed_program = false;
    for (int32_t i = 0; i < n; ++i) {
        // The buffer is zeroed and strnlen stops at 511 bytes, so a name the library leaves
        // unterminated is cut.
        char name[512] = {};
        if (version <= 1 || Dispatch(vst::effGetProgramNameIndexed, i, -1, name) != 1) {
            std::memset(name, 0, sizeof name);
            Dispatch(vst::effSetProgram, 0, i);
            changed_program = true;
            Dispatch(vst::effGetProgramName, 0, 0, name);
        }
        program_names_.emplace_back(name, strnlen(name, sizeof name - 1));
    }
    // Because n > 0 is enough, the old program is selected again whenever there are programs; with
    // none, effSetProgram is never sent.
    if (changed_program || n > 0) Dispatch(vst::effSetProgram, 0, current);
}

void VST_Wrapper::RefreshProgramNames() {
    if (effect() == nullptr) return;
    const int32_t n = ProgramCount();
    // resize keeps the cached names, so a program that is neither named by index nor current keeps
    // its old name, or stays empty if it is new.
    program_names_.resize(static_cast<size_t>(n));
    const auto current = Dispatch(vst::effGetProgram);
    const bool indexed = VstVersion() > 1;
    for (int32_t i = 0; i < n; ++i) {
        char name[512] = {};
        if (indexed && Dispatch(vst::effGetProgramNameIndexed, i, -1, name) == 1) {
            program_names_[static_cast<size_t>(i)].assign(name, strnlen(name, sizeof name - 1));
        } else if (i == current) {
            std::memset(name, 0, sizeof name);
            Dispatch(vst::effGetProgramName, 0, 0, name);
            program_names_[static_cast<size_t>(i)].assign(name, strnlen(name, sizeof name - 1));
        }
    }
}

void VST_Wrapper::Unload() {
    platform::FloatModeKept mode;
    vst::AEffect* e = effect();
    // Without an effect there is nothing to close, but any slot and library file are still
    // released.
    if (e == nullptr) {
        Wrappers().Remove(this);
        library_.Unload();
        return;
    }
    // Idle stops before effClose so the module calls no idle opcode on a closed library. The slot
    // is freed only after effClose, so callbacks made during close still reach this wrapper.
    if (host_ != nullptr) host_->StopIdle();
    e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    Wrappers().Remove(this);
    effect_.store(nullptr, std::memory_order_release);
    library_.Unload();
    program_names_.clear();
    needs_idle = false;
    editor_open = false;
}

intptr_t VST_Wrapper::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) const {
    vst::AEffect* e = effect();
    if (e == nullptr) return 0;
    platform::FloatModeKept mode;
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

void VST_Wrapper::SetParameter(int32_t index, float value) const {
    vst::AEffect* e = effect();
    if (e == nullptr || e->setParameter == nullptr) return;
    platform::FloatModeKept mode;
    e->setParameter(e, index, value);
}

float VST_Wrapper::GetParameter(int32_t index) const {
    vst::AEffect* e = effect();
    if (e == nullptr || e->getParameter == nullptr) return 0.0f;
    platform::FloatModeKept mode;
    const float value = e->getParameter(e, index);
    // Kept in the patch, the files and the panel: a NaN there would stay for good.
    return std::isfinite(value) ? value : 0.0f;
}

int32_t VST_Wrapper::InputCount() const {
    vst::AEffect* e = effect();
    return e != nullptr ? Bounded(e->numInputs, kMaxHostedAudioChannels) : 0;
}

int32_t VST_Wrapper::OutputCount() const {
    vst::AEffect* e = effect();
    return e != nullptr ? Bounded(e->numOutputs, kMaxHostedAudioChannels) : 0;
}

int32_t VST_Wrapper::ProgramCount() const {
    vst::AEffect* e = effect();
    return e != nullptr ? Bounded(e->numPrograms, kMaxHostedPrograms) : 0;
}

// Both out-parameters start cleared. A size of 0 or below, or null data, gives an empty vector
// without `refused`. Above 64 MiB nothing is read and `refused` is set. Otherwise the library's
// bytes are copied into the vector.
std::vector<uint8_t> VST_Wrapper::Chunk(bool one_program, bool* refused) const {
    if (refused != nullptr) *refused = false;
    void* data = nullptr;
    const intptr_t size = Dispatch(vst::effGetChunk, one_program ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    if (size > kMaxHostedChunkBytes) {
        if (refused != nullptr) *refused = true;
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

bool VST_Wrapper::HasFlag(int32_t flag) const {
    vst::AEffect* e = effect();
    return e != nullptr && (e->flags & flag) != 0;
}

std::string VST_Wrapper::Text(int32_t opcode, int32_t index) const {
    vst::AEffect* e = effect();
    return e != nullptr ? VstText(*e, opcode, index) : std::string();
}

// An empty effect name also falls back to the file name without its extension.
std::string VST_Wrapper::LibraryName() const {
    if (VstVersion() > 1) {
        std::string name = Text(vst::effGetEffectName);
        if (!name.empty()) return name;
    }
    return std::string(platform::StemOf(library_path_));
}

int32_t VST_Wrapper::ParameterCount() const {
    vst::AEffect* e = effect();
    if (e == nullptr) return 0;
    // Libraries known to misreport their count.
    const std::string name = LibraryName();
    // These two names replace numParams outright; 1000 lies within the limit.
    if (name == "GakStoar Delta") return 1000;
    if (name == "SampleTank") return 0;
    return Bounded(e->numParams, kMaxHostedParameters);
}

std::string VST_Wrapper::ParameterName(int32_t index) const {
    const std::string text = Text(vst::effGetParamName, index);
    size_t end = 0;
    // "Cutoff" followed by a byte of 0xC3 gives "Cutoff"; a 30-byte ASCII name keeps its first 20
    // bytes.
    while (end < text.size() && end < 20) {
        const auto c = static_cast<unsigned char>(text[end]);
        if (c == 0 || c >= 0x80) break;
        ++end;
    }
    return text.substr(0, end);
}

void VST_Wrapper::RenameCurrentProgram(std::string_view name) {
    // 51 zeroed bytes with at most 50 copied keep the text terminated.
    char text[51] = {};
    name.substr(0, 50).copy(text, 50);
    Dispatch(vst::effSetProgramName, 0, 0, text);
    const intptr_t current = Dispatch(vst::effGetProgram);
    // The cache is updated only when the library's current program falls inside it; a negative or
    // larger index is ignored.
    if (current >= 0 && static_cast<size_t>(current) < program_names_.size()) {
        program_names_[static_cast<size_t>(current)] = text;
    }
}

intptr_t VST_Wrapper::Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case vst::audioMasterAutomate:
            if (host_ != nullptr) host_->Automate(index, opt);
            return 0;
        case vst::audioMasterVersion:
            // The host reports interface version 2200 to every library.
            return 2200;
        case vst::audioMasterIdle:
            if (host_ != nullptr) host_->RequestIdle();
            return 0;
        case vst::audioMasterWantMidi:
        case vst::audioMasterGetParameterQuantization:
        case vst::audioMasterGetVendorVersion:
        case vst::audioMasterGetLanguage:
            return 1;
        case vst::audioMasterGetTime:
            return host_ != nullptr
                       ? reinterpret_cast<intptr_t>(host_->GetTime(static_cast<int32_t>(value)))
                       : 0;
        case vst::audioMasterProcessEvents:
            if (host_ != nullptr && ptr != nullptr) {
                host_->EventsFromLibrary(static_cast<const vst::VstEvents*>(ptr));
            }
            return 0;
        case vst::audioMasterSetTime:
            if (host_ != nullptr) host_->SetTime(static_cast<vst::VstTimeInfo*>(ptr));
            // Answers 1 whether or not a host is attached.
            return 1;
        case vst::audioMasterNeedIdle:
            needs_idle = true;
            if (host_ != nullptr) host_->RequestIdle();
            return 0;
        case vst::audioMasterGetSampleRate:
            return host_ != nullptr ? host_->SampleRate() : 0;
        case vst::audioMasterGetBlockSize:
            // Without a host, the same 96 that VST_HostApp::BlockSize gives.
            return host_ != nullptr ? host_->BlockSize() : 96;
        case vst::audioMasterGetVendorString:
            CopyText(ptr, kHostVendor, vst::kVstMaxVendorStrLen);
            return 0;
        case vst::audioMasterGetProductString:
            CopyText(ptr, "Modara", vst::kVstMaxProductStrLen);
            return 0;
        case vst::audioMasterGetDirectory:
            // A pointer into the wrapper itself, valid while the wrapper lives, and written before
            // the entry point runs.
            return reinterpret_cast<intptr_t>(directory_);
        case vst::audioMasterSizeWindow:
            return host_ != nullptr && host_->SizeWindow(index, static_cast<int32_t>(value)) ? 1
                                                                                             : 0;
        case vst::audioMasterUpdateDisplay:
            if (host_ != nullptr) host_->UpdateDisplay();
            return 0;
        case vst::audioMasterOpenFileSelector:
            if (host_ != nullptr) {
                // The dialog is shown; the chosen path is not written into the library's
                // request structure, and the answer 0 tells the library so.
                std::string folder;
                std::string file;
                host_->FileDialog(0, folder, file);
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace md
