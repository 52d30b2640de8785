#include "hostedvst/vst_wrapper.h"

#include <cstdio>
#include <cstring>

#include "hostedvst/vst_calls.h"
#include "platform/denormals.h"
#include "platform/files.h"
#include "platform/numeric_locale.h"

namespace md {

namespace {

// audioMasterGetDirectory answers the address of this buffer.
char g_directory[301];

void CopyText(void* out, const char* text, size_t capacity) {
    if (out != nullptr) std::snprintf(static_cast<char*>(out), capacity, "%s", text);
}

}  // namespace

// --- the list ------------------------------------------------------------------------------

bool VST_Wrapper_List::Add(VST_Wrapper* w) {
    // Appended after the last used slot, so that look-ups see wrappers in load order.
    size_t last = 0;
    for (size_t i = 0; i < kCapacity; ++i) {
        if (slots_[i].load(std::memory_order_acquire) != nullptr) last = i + 1;
    }
    if (last == kCapacity) {
        // Compact: the order of the others stays.
        size_t to = 0;
        for (size_t i = 0; i < kCapacity; ++i) {
            VST_Wrapper* p = slots_[i].load(std::memory_order_acquire);
            if (p == nullptr) continue;
            if (to != i) {
                slots_[to].store(p, std::memory_order_release);
                slots_[i].store(nullptr, std::memory_order_release);
            }
            ++to;
        }
        if (to == kCapacity) return false;
        last = to;
    }
    slots_[last].store(w, std::memory_order_release);
    return true;
}

void VST_Wrapper_List::Remove(VST_Wrapper* w) {
    for (auto& slot : slots_) {
        if (slot.load(std::memory_order_acquire) == w) slot.store(nullptr, std::memory_order_release);
    }
}

VST_Wrapper* VST_Wrapper_List::Find(const vst::AEffect* effect) const {
    VST_Wrapper* loading = nullptr;
    for (const auto& slot : slots_) {
        VST_Wrapper* w = slot.load(std::memory_order_acquire);
        if (w == nullptr) continue;
        const vst::AEffect* e = w->effect();
        if (effect != nullptr && e == effect) return w;
        if (e == nullptr && loading == nullptr) loading = w;
    }
    return loading;
}

size_t VST_Wrapper_List::size() const {
    size_t n = 0;
    for (const auto& slot : slots_) n += slot.load(std::memory_order_acquire) != nullptr;
    return n;
}

VST_Wrapper_List& Wrappers() {
    static VST_Wrapper_List list;
    return list;
}

intptr_t MD_VST_CALL HostedVstCallback(vst::AEffect* effect, int32_t opcode, int32_t index,
                                       intptr_t value, void* ptr, float opt) {
    // A library may call from a thread of its own, which has the host's locale.
    const platform::NumbersInC numbers;
    VST_Wrapper* w = Wrappers().Find(effect);
    return w != nullptr ? w->Answer(opcode, index, value, ptr, opt) : 0;
}

// --- the wrapper ---------------------------------------------------------------------------

VST_Wrapper::~VST_Wrapper() {
    Unload();
}

bool VST_Wrapper::Load(const std::string& path, std::string& message) {
    // Some libraries set the thread's floating-point mode as they load and open.
    platform::FloatModeKept mode;
    Unload();
    library_ = platform::SharedLibrary::Load(path);
    auto fail = [&](std::string text) {
        message = std::move(text);
        library_path_.clear();
        Wrappers().Remove(this);
        effect_.store(nullptr, std::memory_order_release);
        library_.Unload();
        return false;
    };
    if (!library_.IsLoaded()) {
        return fail("Can't load VST Plugin(" + library_.error() + "). (" + path + ").");
    }
    if (!Wrappers().Add(this)) return fail("Can't load VST Plugin(too many loaded). (" + path + ").");
    // Libraries for this system export "main"; some export only the newer entry's name.
    auto entry = library_.Function<vst::PluginEntryProc>("main");
    if (entry == nullptr) entry = library_.Function<vst::PluginEntryProc>("VSTPluginMain");
    if (entry == nullptr) {
        return fail("Can't open VST Plugin. (Plugin Entrypoint call failed). (" + path + ").");
    }
    library_path_ = path;
    vst::AEffect* e = entry(&HostedVstCallback);
    if (e == nullptr || e->magic != vst::kEffectMagic || e->dispatcher == nullptr) {
        return fail("Can't open VST Plugin. (not a vst plugin). (" + path + ").");
    }
    effect_.store(e, std::memory_order_release);
    Open();
    return true;
}

void VST_Wrapper::Open() {
    Dispatch(vst::effOpen);
    CacheProgramNames();
}

void VST_Wrapper::CacheProgramNames() {
    vst::AEffect* e = effect();
    program_names_.clear();
    if (e == nullptr) return;
    const int32_t n = e->numPrograms > 0 ? e->numPrograms : 0;
    const auto current = static_cast<int32_t>(Dispatch(vst::effGetProgram));
    const intptr_t version = VstVersion();
    program_names_.reserve(static_cast<size_t>(n));
    bool changed_program = false;
    for (int32_t i = 0; i < n; ++i) {
        char name[512] = {};
        if (version <= 1 || Dispatch(vst::effGetProgramNameIndexed, i, -1, name) != 1) {
            std::memset(name, 0, sizeof name);
            Dispatch(vst::effSetProgram, 0, i);
            changed_program = true;
            Dispatch(vst::effGetProgramName, 0, 0, name);
        }
        program_names_.emplace_back(name, strnlen(name, sizeof name - 1));
    }
    if (changed_program || n > 0) Dispatch(vst::effSetProgram, 0, current);
}

void VST_Wrapper::Unload() {
    platform::FloatModeKept mode;
    vst::AEffect* e = effect();
    if (e == nullptr) {
        Wrappers().Remove(this);
        library_.Unload();
        return;
    }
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
    return e->getParameter(e, index);
}

bool VST_Wrapper::HasFlag(int32_t flag) const {
    vst::AEffect* e = effect();
    return e != nullptr && (e->flags & flag) != 0;
}

std::string VST_Wrapper::Text(int32_t opcode, int32_t index) const {
    vst::AEffect* e = effect();
    return e != nullptr ? VstText(*e, opcode, index) : std::string();
}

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
    if (name == "GakStoar Delta") return 1000;
    if (name == "SampleTank") return 0;
    return e->numParams > 0 ? e->numParams : 0;
}

std::string VST_Wrapper::ParameterName(int32_t index) const {
    const std::string text = Text(vst::effGetParamName, index);
    size_t end = 0;
    while (end < text.size() && end < 20) {
        const auto c = static_cast<unsigned char>(text[end]);
        if (c == 0 || c >= 0x80) break;
        ++end;
    }
    return text.substr(0, end);
}

void VST_Wrapper::RenameCurrentProgram(std::string_view name) {
    char text[51] = {};
    name.substr(0, 50).copy(text, 50);
    Dispatch(vst::effSetProgramName, 0, 0, text);
    const intptr_t current = Dispatch(vst::effGetProgram);
    if (current >= 0 && static_cast<size_t>(current) < program_names_.size()) {
        program_names_[static_cast<size_t>(current)] = text;
    }
}

intptr_t VST_Wrapper::Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float opt) {
    switch (opcode) {
        case vst::audioMasterAutomate:
            if (host_ != nullptr) host_->Automate(index, opt);
            return 0;
        case vst::audioMasterVersion:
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
            return host_ != nullptr ? reinterpret_cast<intptr_t>(
                                          host_->GetTime(static_cast<int32_t>(value)))
                                    : 0;
        case vst::audioMasterProcessEvents:
            if (host_ != nullptr && ptr != nullptr) {
                host_->EventsFromLibrary(static_cast<const vst::VstEvents*>(ptr));
            }
            return 0;
        case vst::audioMasterSetTime:
            if (host_ != nullptr) host_->SetTime(static_cast<vst::VstTimeInfo*>(ptr));
            return 1;
        case vst::audioMasterNeedIdle:
            needs_idle = true;
            if (host_ != nullptr) host_->RequestIdle();
            return 0;
        case vst::audioMasterGetSampleRate:
            return host_ != nullptr ? host_->SampleRate() : 0;
        case vst::audioMasterGetBlockSize:
            return host_ != nullptr ? host_->BlockSize() : 96;
        case vst::audioMasterGetVendorString:
            CopyText(ptr, kHostVendor, vst::kVstMaxVendorStrLen);
            return 0;
        case vst::audioMasterGetProductString:
            CopyText(ptr, "Modara", vst::kVstMaxProductStrLen);
            return 0;
        case vst::audioMasterGetDirectory:
            std::snprintf(g_directory, sizeof g_directory, "%s", library_path_.c_str());
            return reinterpret_cast<intptr_t>(g_directory);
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
