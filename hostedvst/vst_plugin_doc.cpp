/*
 * Ctl_VST_Plugin is the patch-document module that hosts one VST 2 library through its
 * VST_Wrapper. It keeps an archive record of the library's identity, program names, parameter bits
 * or chunks, and MIDI assignments. Serialize reads that record completely before it finds the
 * library and applies the record with ApplyRecord; saving first refreshes the record from the
 * library. AfterLoadPass matches the audio plugs to the library's input and output counts, and
 * FinishLoadedPlugs runs it again once the base class has loaded its plugs. The library's host
 * callbacks can arrive on any thread. Off the GUI thread they only set atomic flags, bits or queue
 * entries and request a refresh, and OnRefresh drains these on the GUI thread.
 */
#include "hostedvst/vst_plugin_doc.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "document/connection.h"
#include "document/container.h"
#include "document/module_info.h"
#include "document/patch_document.h"
#include "engine/host_services.h"
#include "engine/md_audio_master.h"
#include "engine/scope_exit.h"
#include "hostedvst/fx_file.h"
#include "hostedvst/library_search.h"
#include "hostedvst/ug_vst_plugin.h"
#include "platform/denormals.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/threads.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(Ctl_VST_Plugin, 1, false, CUG_with_patches);

namespace {

// Throws ArchiveError, which abandons the read. A failing size check produces, for example,
// "hosted plug-in: chunk size out of range".
[[noreturn]] void Malformed(const char* what) {
    throw ArchiveError(std::string("hosted plug-in: ") + what + " out of range");
}

// A count that must not be negative and whose elements of `min_bytes` each must fit in the
// rest of the archive.
void CheckCount(const Archive& ar, int32_t n, uint64_t min_bytes, const char* what) {
    // Negative counts fail before the cast, and the product is taken in 64 bits. Example: n = 10
    // and min_bytes = 4 need 40 bytes, so with 30 remaining it throws.
    if (n < 0 || static_cast<uint64_t>(n) * min_bytes > ar.remaining()) Malformed(what);
}

// An int32 size, then that many bytes.
void SerializeChunk(Archive& ar, std::vector<uint8_t>& chunk) {
    int32_t size = static_cast<int32_t>(chunk.size());
    ar.Int32(size);
    // On loading, size holds the value just read, so a size larger than the rest of the archive
    // throws before any buffer is sized for it.
    if (ar.IsLoading()) CheckCount(ar, size, 1, "chunk size");
    ar.Bytes(chunk, static_cast<uint32_t>(size));
}

void Tell(const std::string& text) {
    platform::ShowMessage(text);
}

std::string ChunkRefusedText(const VST_Wrapper& w) {
    // The limit is shifted down by 20 bits to give whole megabytes; a limit of 8388608 bytes shows
    // as 8.
    return "VST Plugin(" + w.library_path() + "): its state is larger than " +
           std::to_string(kMaxHostedChunkBytes >> 20) + " MB and is not kept.";
}

// The library's chunk, copied; empty when it gives none or claims more than the limit, which
// the user is told.
std::vector<uint8_t> GetChunk(VST_Wrapper& w, bool one_program) {
    bool refused = false;
    std::vector<uint8_t> chunk = w.Chunk(one_program, &refused);
    if (refused) Tell(ChunkRefusedText(w));
    return chunk;
}

void SetChunk(VST_Wrapper& w, std::vector<uint8_t>& chunk, bool one_program) {
    // Index 1 hands over one program's chunk and 0 the whole bank; the chunk's byte count travels
    // as the value argument.
    w.Dispatch(vst::effSetChunk, one_program ? 1 : 0, static_cast<intptr_t>(chunk.size()),
               chunk.data());
}

void SetParameter(VST_Wrapper& w, int32_t index, float value) {
    w.SetParameter(index, value);
}

float GetParameter(const VST_Wrapper& w, int32_t index) {
    return w.GetParameter(index);
}

Ctl_VST_Plugin::FileChooser& Chooser() {
    // One chooser is shared by every module. It stays empty until SetFileChooser sets it, so
    // callers test it before calling.
    static Ctl_VST_Plugin::FileChooser chooser;
    return chooser;
}

std::string FourCharText(int32_t id) {
    std::string s;
    // Takes the high byte first, so 0x41424344 gives "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((id >> shift) & 0xFF);
    return s;
}

}  // namespace

Ctl_VST_Plugin::Ctl_VST_Plugin() {
    wrapper_.set_host(this);
    // The constructing thread is taken as the GUI thread, and OnGuiThread compares against it.
    gui_thread_ = static_cast<uintptr_t>(platform::CurrentThreadId());
}

Ctl_VST_Plugin::~Ctl_VST_Plugin() {
    // Idle calls stop first, then the parameters go, and only then is the library unloaded.
    StopIdle();
    params_.clear();
    wrapper_.Unload();
}

bool Ctl_VST_Plugin::OnGuiThread() const {
    return static_cast<uintptr_t>(platform::CurrentThreadId()) == gui_thread_;
}

// ---- the archive record --------------------------------------------------------------------

void Ctl_VST_Plugin::Serialize(Archive& ar) {
    const int32_t v = ar.v();
    // Lines read after this module may name any of the plugs just read.
    const bool was_reading = reading_archive_;
    if (ar.IsLoading()) reading_archive_ = true;
    const ScopeExit restore([&] { reading_archive_ = was_reading; });
    // Archives of version 49 and below have no base-class part.
    if (v > 49) CUG_with_patches::Serialize(ar);
    // Saving captures the library's current state first. Without a library the record keeps
    // whatever was last read, so it is written back unchanged.
    if (!ar.IsLoading()) TakeRecordFromLibrary();

    ar.Text(library_name);
    if (ar.IsLoading() && v < 55) {
        // Before version 55 the name was stored with its folder; only the part after the last
        // backslash is kept, so C:\fx\Synth.dll becomes Synth.dll.
        const size_t slash = library_name.rfind('\\');
        if (slash != std::string::npos) library_name.erase(0, slash + 1);
    }
    if (v >= 55) ar.Int32(unique_id);
    ar.Int32(chunk_flag);
    ar.Int32(parameter_count);
    // When saving this holds programs.size(); when loading it holds the count just read, and
    // programs is resized to it further down.
    int32_t program_count = static_cast<int32_t>(programs.size());
    ar.Int32(program_count);
    ar.Int32(current_program);
    if (ar.IsLoading()) bank_chunk.clear();
    // From version 39 one bank chunk holds the state; older archives keep a chunk per program
    // (with_chunk).
    if (v > 38 && uses_chunks()) SerializeChunk(ar, bank_chunk);

    const bool with_values = !uses_chunks();
    const bool with_chunk = uses_chunks() && v < 39;
    if (ar.IsLoading()) {
        // The parameter count is bounded first, so value_bytes below cannot exceed the remaining
        // bytes. Example: 10 parameters and 5 programs need at least 5 × (1 + 40) = 205 bytes.
        if (with_values) CheckCount(ar, parameter_count, 4, "parameter count");
        // Each program holds at least its name's length byte, its values and its chunk size.
        const uint64_t value_bytes = with_values ? 4 * static_cast<uint64_t>(parameter_count) : 0;
        CheckCount(ar, program_count, 1 + value_bytes + (with_chunk ? 4 : 0), "program count");
        programs.assign(static_cast<size_t>(program_count), Program{});
    }
    for (Program& p : programs) {
        ar.Text(p.name);
        if (with_values) {
            // Loaded values start as zeros and are then overwritten one by one from the archive.
            if (ar.IsLoading()) p.parameter_bits.assign(static_cast<size_t>(parameter_count), 0);
            // Every program has the stated number of values; missing ones are written as 0.
            for (int32_t i = 0; i < parameter_count; ++i) {
                uint32_t bits = static_cast<size_t>(i) < p.parameter_bits.size()
                                    ? p.parameter_bits[static_cast<size_t>(i)]
                                    : 0;
                ar.UInt32(bits);
                if (ar.IsLoading()) p.parameter_bits[static_cast<size_t>(i)] = bits;
            }
        }
        if (with_chunk) SerializeChunk(ar, p.chunk);
    }

    // From version 42 there is one int32 per parameter slot: the controller in the high 16 bits
    // and the NRPN in the low 16.
    if (v > 41) {
        int32_t n = static_cast<int32_t>(midi_assignments.size());
        ar.Int32(n);
        if (ar.IsLoading()) {
            CheckCount(ar, n, 4, "MIDI assignment count");
            midi_assignments.assign(static_cast<size_t>(n), 0);
        }
        for (int32_t& x : midi_assignments) ar.Int32(x);
    }

    if (ar.IsLoading()) {
        // The record is complete: now the library can be found and given its state.
        if (LoadLibraryByName(library_name)) ApplyRecord(v);
    }
}

void Ctl_VST_Plugin::TakeRecordFromLibrary() {
    if (!has_library()) return;
    vst::AEffect* e = wrapper_.effect();
    unique_id = e->uniqueID;
    chunk_flag = wrapper_.HasFlag(vst::effFlagsProgramChunks) ? 1 : 0;
    parameter_count = wrapper_.ParameterCount();
    // The loop below switches programs, so the current one is saved here and selected again after
    // the loop.
    const auto current = static_cast<int32_t>(wrapper_.Dispatch(vst::effGetProgram));
    current_program = current;
    const int32_t library_programs = wrapper_.ProgramCount();
    // There is at least one entry even when the library reports no programs; in that case nothing
    // is switched and the single entry records the current state.
    const int32_t n = std::max(library_programs, 1);
    programs.assign(static_cast<size_t>(n), Program{});
    for (int32_t i = 0; i < n; ++i) {
        Program& p = programs[static_cast<size_t>(i)];
        if (library_programs > 0) wrapper_.Dispatch(vst::effSetProgram, 0, i);
        p.name = wrapper_.Text(vst::effGetProgramName);
        if (!uses_chunks()) {
            p.parameter_bits.resize(static_cast<size_t>(parameter_count));
            for (int32_t j = 0; j < parameter_count; ++j) {
                p.parameter_bits[static_cast<size_t>(j)] =
                    std::bit_cast<uint32_t>(GetParameter(wrapper_, j));
            }
        }
    }
    if (library_programs > 0) wrapper_.Dispatch(vst::effSetProgram, 0, current);
    // false asks for the whole bank, not a single program.
    bank_chunk = uses_chunks() ? GetChunk(wrapper_, false) : std::vector<uint8_t>();
    midi_assignments.assign(params_.size(), 0);
    for (size_t i = 0; i < params_.size(); ++i) {
        const parameter_vst* p = params_[i].get();
        // An empty slot stores controller -1 and NRPN 0. Controller 3 with NRPN 5 packs to
        // 0x00030005, and -1 fills the high half with 0xFFFF.
        const int32_t controller = p != nullptr ? p->midi_controller.load() : -1;
        const int32_t nrpn = p != nullptr ? p->midi_nrpn.load() : 0;
        midi_assignments[i] = static_cast<int32_t>((static_cast<uint32_t>(controller) << 16) |
                                                   (static_cast<uint32_t>(nrpn) & 0xFFFF));
    }
}

void Ctl_VST_Plugin::ApplyRecord(int32_t v) {
    vst::AEffect* e = wrapper_.effect();
    if (e == nullptr) return;
    // Uses the same floor of one as TakeRecordFromLibrary, so a library without programs matches a
    // record holding one.
    const int32_t library_programs = std::max(wrapper_.ProgramCount(), 1);
    // Values and chunks are applied only when the record's shape equals the library's; otherwise
    // only the program names are set.
    const bool matches = static_cast<int32_t>(programs.size()) == library_programs &&
                         (chunk_flag != 0) == wrapper_.HasFlag(vst::effFlagsProgramChunks) &&
                         parameter_count == wrapper_.ParameterCount();
    // The bank chunk goes in before the per-program loop, which then only renames the programs.
    if (matches && uses_chunks() && v > 38 && !bank_chunk.empty()) {
        SetChunk(wrapper_, bank_chunk, false);
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        Program& p = programs[i];
        wrapper_.Dispatch(vst::effSetProgram, 0, static_cast<intptr_t>(i));
        wrapper_.RenameCurrentProgram(p.name);
        if (!matches) continue;
        if (!uses_chunks()) {
            for (size_t j = 0; j < p.parameter_bits.size(); ++j) {
                SetParameter(wrapper_, static_cast<int32_t>(j), p.ParameterValue(j));
            }
        } else if (v < 39 && !p.chunk.empty()) {
            SetChunk(wrapper_, p.chunk, false);
        }
    }
    // The assignments are read from version 42 on but applied only from version 64.
    if (v > 63) {
        for (size_t i = 0; i < midi_assignments.size() && i < params_.size(); ++i) {
            parameter_vst* p = params_[i].get();
            if (p == nullptr) continue;
            // The arithmetic right shift of the signed value gives back -1 for a stored 0xFFFF
            // high half; the mask recovers the NRPN.
            p->midi_controller.store(midi_assignments[i] >> 16);
            p->midi_nrpn.store(midi_assignments[i] & 0xFFFF);
        }
    }
    if (v < 43) WorkaroundStep();
    // The loop leaves the last program selected, so the recorded current program is selected again
    // here.
    wrapper_.Dispatch(vst::effSetProgram, 0, current_program);
}

// ---- the library ---------------------------------------------------------------------------

bool Ctl_VST_Plugin::LoadLibraryByName(std::string_view stored_name) {
    // A library the patch carries loads only with the user's word (asked, if not given).
    const std::string path = HostedLibraryToLoad(stored_name);
    // With no path, the previous library is torn down and the stored name kept, so a later save
    // writes it back.
    if (path.empty()) {
        // Not there: the module stays disabled and its drawing says so; no message.
        StopIdle();
        params_.clear();
        wrapper_.Unload();
        library_name = std::string(stored_name);
        full_path_.clear();
        return false;
    }
    return LoadLibraryAt(path, stored_name);
}

bool Ctl_VST_Plugin::LoadLibraryAt(const std::string& full_path, std::string_view stored_name) {
    StopIdle();
    params_.clear();
    wrapper_.Unload();
    library_name = std::string(stored_name);
    full_path_ = full_path;
    // An empty name loads nothing, but full_path_ and library_name have already been replaced.
    if (stored_name.empty()) return false;
    // Read before loading; CheckLibraryFile compares the file's later times against this value.
    ReadLastWriteTime();
    std::string message;
    if (!wrapper_.Load(full_path, message)) {
        ShowLoadMessage(message);
        return false;
    }
    // Each step after a successful load assumes wrapper_.effect() is not null.
    loaded_unique_id_ = wrapper_.effect()->uniqueID;
    BuildParameters();
    AfterLoadPass();
    return true;
}

void Ctl_VST_Plugin::UnloadLibrary() {
    StopIdle();
    params_.clear();
    wrapper_.Unload();
}

void Ctl_VST_Plugin::ReadLastWriteTime() {
    const std::optional<int64_t> t = platform::LastWriteTime(full_path_);
    if (!t) return;
    last_write_time = *t;
    // The stored time is treated as nanoseconds: 90000000000 becomes 90 seconds for localtime_r.
    // If the lookup fails, the minute and hour fields keep their old values.
    const std::time_t seconds = static_cast<std::time_t>(*t / 1000000000);
    std::tm local{};
    if (localtime_r(&seconds, &local) != nullptr) {
        last_write_minute = local.tm_min;
        last_write_hour = local.tm_hour;
    }
}

void Ctl_VST_Plugin::CheckLibraryFile() {
    // A running unit calls the library from the audio thread: it is never swapped under it.
    if (!has_library() || unit() != nullptr) return;
    const std::optional<int64_t> t = platform::LastWriteTime(full_path_);
    if (!t || *t == last_write_time) return;
    // Copied because the reload assigns library_name from the view it is given.
    const std::string name = library_name;
    UnloadLibrary();
    LoadLibraryByName(name);
}

void Ctl_VST_Plugin::BuildParameters() {
    params_.clear();
    const int32_t count = wrapper_.ParameterCount();
    // Two extra slots for the program-name and program entries added after the loop.
    params_.reserve(static_cast<size_t>(count) + 2);
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = wrapper_.Text(vst::effGetParamName, i);
        // Slots are never skipped: an unusable parameter leaves a null entry, so slot i always
        // stands for the library's parameter i.
        const bool none = name == "invalid index" || (name.empty() && i > 32);
        params_.push_back(none ? nullptr : std::make_unique<parameter_vst>(*this, i));
    }
    // The extra entries take indices count and count + 1, just past the library's own parameters.
    params_.push_back(
        std::make_unique<parameter_vst_xtra>(*this, count, parameter_vst_xtra::kProgramName));
    params_.push_back(
        std::make_unique<parameter_vst_xtra>(*this, count + 1, parameter_vst_xtra::kProgram));
}

parameter_vst* Ctl_VST_Plugin::FindVstParameter(std::string_view name) const {
    for (const auto& p : params_) {
        // Null slots are passed over, and the first parameter with a matching name wins.
        if (p != nullptr && p->GetName() == name) return p.get();
    }
    return nullptr;
}

bool Ctl_VST_Plugin::IsDisabled() const {
    return !has_library() || CUG_with_patches::IsDisabled();
}

void Ctl_VST_Plugin::FinishLoadedPlugs() {
    CUG_with_patches::FinishLoadedPlugs();
    AfterLoadPass();
}

void Ctl_VST_Plugin::AfterLoadPass() {
    vst::AEffect* e = wrapper_.effect();
    if (e == nullptr || type() == nullptr) return;
    const InterfaceList& descriptors = type()->plugs();
    // Answers how many surplus plugs stay for their connections.
    auto keep = [&](std::string_view name, int32_t wanted) -> size_t {
        // The loop has no break, so it finds the last descriptor with that name; if there is none,
        // the plugs are left alone.
        int16_t index = -1;
        for (size_t i = 0; i < descriptors.size(); ++i) {
            if (descriptors[i].name == name) index = static_cast<int16_t>(i);
        }
        if (index < 0) return 0;
        std::vector<CPlug2*> have;
        for (const auto& p : plugs()) {
            if (p->descriptor_index() == index) have.push_back(p.get());
        }
        const auto n = static_cast<size_t>(wanted);
        size_t kept = 0;
        // Surplus plugs go, the last first, unless a connection holds one: it stays rather
        // than leave the connection pointing at nothing.
        for (size_t i = have.size(); i > n; --i) {
            if (reading_archive_ || CarriesConnection(*have[i - 1])) {
                ++kept;
            } else {
                RemovePlug(have[i - 1]);
            }
        }
        // Plugs are added only when there are fewer than wanted.
        for (size_t i = have.size(); i < n; ++i) {
            AddPlug(MakePlug(index, descriptors[static_cast<size_t>(index)]));
        }
        return kept;
    };
    const int32_t inputs = wrapper_.InputCount();
    const int32_t outputs = wrapper_.OutputCount();
    const size_t kept = keep("Signal in", inputs) + keep("Signal Out", outputs);
    // The message appears only outside archive reading; kept plugs found during reading pass
    // silently.
    if (kept > 0 && !reading_archive_) {
        const auto count = [](int32_t n, const char* what) {
            return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        ShowLoadMessage("VST Plugin \"" + title() + "\": the library " + library_name + " has " +
                        count(inputs, "audio input") + " and " + count(outputs, "audio output") +
                        ", fewer than the patch connects. The connected plugs beyond them are "
                        "kept: inputs go unheard, outputs carry silence.");
    }
    const bool sends_midi =
        e->uniqueID == FourCC("RNBW") ||
        wrapper_.Dispatch(vst::effCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent")) == 1;
    if (CPlug2* out = FindPlug("MIDI Out")) out->set_hidden(!sends_midi);
}

namespace {

bool AnyLineHolds(const CContainer& c, const CPlug2& plug) {
    // Searches nested containers depth first; a line touching the plug at either end counts.
    for (const auto& child : c.children()) {
        if (const auto* line = dynamic_cast<const CLine2*>(child.get())) {
            if (line->from() == &plug || line->to() == &plug) return true;
        } else if (const auto* sub = dynamic_cast<const CContainer*>(child.get())) {
            if (AnyLineHolds(*sub, plug)) return true;
        }
    }
    return false;
}

}  // namespace

bool Ctl_VST_Plugin::CarriesConnection(const CPlug2& plug) const {
    if (!plug.connections().empty()) return true;
    // At the end of loading the lines are read but not attached yet: they are asked.
    const CContainer* top = parent();
    while (top != nullptr && top->parent() != nullptr) top = top->parent();
    return top != nullptr && AnyLineHolds(*top, plug);
}

// ---- programs and notifications ------------------------------------------------------------

void Ctl_VST_Plugin::SelectProgram(int n) {
    // The idle request lets an open editor catch up, and every listener is told that values
    // changed.
    wrapper_.Dispatch(vst::effSetProgram, 0, n);
    RequestIdle();
    NotifyAllChanged();
}

void Ctl_VST_Plugin::NotifyAllChanged() {
    Notify(kProgramListChanged);
    for (const auto& p : params_) {
        if (p != nullptr) p->Notify(param_notify::kValueChanged, param_notify::kByUser);
    }
}

void Ctl_VST_Plugin::ControllersChanged() {
    ug_vst_plugin* u = unit();
    if (u == nullptr || u->engine == nullptr) return;
    // The notification is posted only when the engine is an MdAudioMaster; any other engine gets
    // nothing.
    if (auto* master = dynamic_cast<MdAudioMaster*>(u->engine)) {
        master->PostUiNotify(u, kControllersChangedNotify, 0);
    }
}

// ---- bank and instrument files -------------------------------------------------------------

bool Ctl_VST_Plugin::SaveFxFile(const std::string& path, bool bank) {
    vst::AEffect* e = wrapper_.effect();
    if (e == nullptr) return false;
    FxFile f;
    f.fx_id = e->uniqueID;
    f.fx_version = e->version;
    f.program_count = wrapper_.ProgramCount();
    std::vector<uint8_t> bytes;
    if (wrapper_.HasFlag(vst::effFlagsProgramChunks)) {
        f.form = bank ? FxFile::Form::kBankChunk : FxFile::Form::kProgramChunk;
        bool refused = false;
        // !bank asks for one program's chunk when saving an instrument file.
        f.chunk = wrapper_.Chunk(!bank, &refused);
        if (refused) {
            Tell(ChunkRefusedText(wrapper_));
            return false;
        }
        if (!bank) f.chunk_name = wrapper_.Text(vst::effGetProgramName);
        if (f.chunk.empty()) {
            platform::WriteWholeFile(path, {});  // created anew, and left empty
            Tell("Save Disabled by plugin");
            return false;
        }
    } else {
        f.form = bank ? FxFile::Form::kBank : FxFile::Form::kProgram;
        const int32_t count = wrapper_.ParameterCount();
        // Records the current program's name and all its parameter values as one block.
        auto block = [&] {
            FxProgram p;
            p.name = wrapper_.Text(vst::effGetProgramName);
            for (int32_t j = 0; j < count; ++j) p.values.push_back(GetParameter(wrapper_, j));
            f.programs.push_back(std::move(p));
        };
        if (bank) {
            // The bank loop switches programs, so the current program is restored afterwards.
            const intptr_t before = wrapper_.Dispatch(vst::effGetProgram);
            for (int32_t i = 0; i < f.program_count; ++i) {
                wrapper_.Dispatch(vst::effSetProgram, 0, i);
                block();
            }
            wrapper_.Dispatch(vst::effSetProgram, 0, before);
        } else {
            block();
        }
    }
    if (!platform::WriteWholeFile(path, WriteFxFile(f))) {
        Tell("Couldn't open file.\n");
        return false;
    }
    return true;
}

bool Ctl_VST_Plugin::LoadFxFile(const std::string& path, bool bank) {
    vst::AEffect* e = wrapper_.effect();
    if (e == nullptr) return false;
    const std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(path);
    if (!bytes) {
        Tell("Couldn't open file.\n");
        return false;
    }
    std::string error;
    std::optional<FxFile> f = ReadFxFile(*bytes, error);
    if (!f) {
        Tell(error);
        return false;
    }
    const bool chunks = wrapper_.HasFlag(vst::effFlagsProgramChunks);
    // Both the kind (bank or program) and the form (chunk or values) must match the request and
    // the library.
    if (f->is_bank() != bank || f->is_chunk() != chunks) {
        Tell(std::string("This file not compatible\n") +
             (f->is_chunk() ? "It holds a chunk; the plug-in keeps parameters."
                            : "It holds parameters; the plug-in keeps a chunk."));
        return false;
    }
    if (chunks) {
        // A chunk is accepted when the ids match, when the file carries the fixed id 0x20202020,
        // or when either side's id equals FourCC("MDra").
        const bool accepted = f->fx_id == e->uniqueID || f->fx_id == 0x20202020 ||
                              f->fx_id == FourCC("MDra") || e->uniqueID == FourCC("MDra");
        if (!accepted) {
            Tell("This file not compatible - " + FourCharText(f->fx_id));
            return false;
        }
        // The name is set before the chunk, on the program that the chunk replaces.
        if (!bank) wrapper_.RenameCurrentProgram(f->chunk_name);
        SetChunk(wrapper_, f->chunk, !bank);
    } else {
        if (f->fx_id != e->uniqueID) {
            Tell("This file not compatible\n");
            return false;
        }
        const intptr_t before = wrapper_.Dispatch(vst::effGetProgram);
        const int32_t count = wrapper_.ParameterCount();
        // A bank applies as many programs as both the file and the library hold; an instrument
        // file fills only the current program.
        const size_t n =
            bank ? std::min(f->programs.size(), static_cast<size_t>(wrapper_.ProgramCount())) : 1;
        bool refused = false;
        for (size_t i = 0; i < n && i < f->programs.size(); ++i) {
            if (bank) wrapper_.Dispatch(vst::effSetProgram, 0, static_cast<intptr_t>(i));
            const FxProgram& p = f->programs[i];
            if (p.fx_id != e->uniqueID) {
                // Reading stops here; what came before stays applied.
                refused = true;
                break;
            }
            wrapper_.RenameCurrentProgram(p.name);
            // Values beyond the library's own parameter count are ignored.
            const size_t values = std::min(p.values.size(), static_cast<size_t>(count));
            for (size_t j = 0; j < values; ++j) {
                SetParameter(wrapper_, static_cast<int32_t>(j), p.values[j]);
            }
        }
        wrapper_.Dispatch(vst::effSetProgram, 0, before);
        if (refused) {
            // Programs applied before the refusal stay changed, so listeners are told before the
            // error is shown.
            NotifyAllChanged();
            Tell("This file not compatible\n");
            return false;
        }
    }
    NotifyAllChanged();
    return true;
}

// ---- context-menu commands -----------------------------------------------------------------

void Ctl_VST_Plugin::SetFileChooser(FileChooser chooser) {
    Chooser() = std::move(chooser);
}

void Ctl_VST_Plugin::AddMenuItems(std::vector<platform::MenuItem>& items) const {
    // A module without a library adds no entries.
    if (!has_library()) return;
    items.push_back({"Panel Edit...", kCmdPanelEdit});
    // An empty entry with command 0 sits between the editor entry and the file entries.
    items.push_back({"", 0});
    items.push_back({"Load Bank", kCmdLoadBank});
    items.push_back({"Save Bank", kCmdSaveBank});
    items.push_back({"Load Inst", kCmdLoadInst});
    items.push_back({"Save Inst", kCmdSaveInst});
    items.push_back({"Automation...", kCmdAutomation});
}

bool Ctl_VST_Plugin::RunCommand(int command) {
    const bool bank = command == kCmdLoadBank || command == kCmdSaveBank;
    const bool save = command == kCmdSaveBank || command == kCmdSaveInst;
    // Returns true for each command this module owns, even when it does nothing; false lets other
    // handlers try the command.
    switch (command) {
        case kCmdPanelEdit:
        case kCmdAutomation:
            return true;  // the views these ask for don't exist here
        case kCmdLoadBank:
        case kCmdSaveBank:
        case kCmdLoadInst:
        case kCmdSaveInst: {
            if (!has_library()) return true;
            std::string path;
            // With no chooser set, or when the user cancels, the command counts as handled without
            // any file access.
            if (!Chooser() || !Chooser()(save, bank ? "fxb" : "fxp", path)) return true;
            if (save) {
                SaveFxFile(path, bank);
            } else {
                LoadFxFile(path, bank);
            }
            return true;
        }
        default:
            return false;
    }
}

// ---- replacing test and workaround ---------------------------------------------------------

bool Ctl_VST_Plugin::ReplacingAddsToOutputs() {
    vst::AEffect* e = wrapper_.effect();
    if (e == nullptr || e->processReplacing == nullptr) return false;
    // Inputs are silent and outputs are prefilled with a large value. If a library's replacing
    // call adds to its outputs instead of overwriting them, the value stays above 100.
    float in[8] = {};
    float out[8];
    std::fill(std::begin(out), std::end(out), 124000000.0f);
    // Every input channel shares the one 8-frame buffer, and so does every output channel.
    std::vector<float*> ins(static_cast<size_t>(std::max(wrapper_.InputCount(), 1)), in);
    std::vector<float*> outs(static_cast<size_t>(std::max(wrapper_.OutputCount(), 1)), out);
    // Rate and block size are set both before and after resuming; the resume is undone once the
    // test block has run.
    wrapper_.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    wrapper_.Dispatch(vst::effSetBlockSize, 0, 8);
    wrapper_.Dispatch(vst::effMainsChanged, 0, 1);
    wrapper_.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    wrapper_.Dispatch(vst::effSetBlockSize, 0, 8);
    {
        // The float-mode guard is held only around the library's call.
        platform::FloatModeKept mode;
        e->processReplacing(e, ins.data(), outs.data(), 8);
    }
    wrapper_.Dispatch(vst::effMainsChanged, 0, 0);
    return out[0] > 100.0f;
}

void Ctl_VST_Plugin::WorkaroundStep() {
    AfterLoadPass();
    set_title(wrapper_.LibraryName());
    if (wrapper_.HasFlag(vst::effFlagsCanReplacing) && ReplacingAddsToOutputs()) {
        if (CPlug2* p = FindPlug("ProcessReplacing Fix")) p->SetValueText("1");
    }
    const std::string name = wrapper_.LibraryName();
    // A fixed list of library names, one of them matched by its first six characters, turns on the
    // alignment setting.
    const bool misaligned = name == "Model-E" || name.compare(0, 6, "Pro-52") == 0 ||
                            name == "Native Instruments B4" || name == "Mono One" ||
                            name == "SampleTank" || name == "MetroGnome";
    if (misaligned) {
        if (CPlug2* p = FindPlug("Data Alignment Fix")) p->SetValueText("1");
    }
}

// ---- the unit ------------------------------------------------------------------------------

void Ctl_VST_Plugin::AttachUnit(ug_vst_plugin* unit, MdApplication* app, HostServices* host,
                                float sample_rate) {
    // A null app leaves the earlier application in place.
    if (app != nullptr) app_.store(app, std::memory_order_release);
    host_.store(host, std::memory_order_release);
    sample_rate_.store(sample_rate, std::memory_order_relaxed);
    // MIDI sent while no unit ran is not played late.
    uint32_t stale = 0;
    // Messages queued while no unit ran are discarded.
    while (library_midi_.Pop(stale)) {
    }
    // The unit is published last, after the host, the rate and the emptied queue.
    unit_.store(unit, std::memory_order_release);
    // An idle request made while no unit was attached is made again now.
    if (idle_requested_elsewhere_.exchange(false)) RequestIdle();
}

void Ctl_VST_Plugin::DetachUnit(ug_vst_plugin* unit) {
    ug_vst_plugin* expected = unit;
    // Clears the pointer only if it still holds this unit, so a newer unit attached meanwhile
    // stays.
    unit_.compare_exchange_strong(expected, nullptr);
}

// ---- VST_HostApp ---------------------------------------------------------------------------
// The library may call from its processing on the audio thread, from the GUI thread (its
// editor, idle calls) and from threads of its own. Only the processing call reaches the unit
// and the engine; the GUI's listeners are told on the GUI thread; everything else is handed
// over through the application's refresh requests, which take no allocation.

void Ctl_VST_Plugin::HandOver() {
    if (MdApplication* app = app_.load(std::memory_order_acquire)) app->RequestRefresh(this);
}

void Ctl_VST_Plugin::RequestIdle() {
    // Off the GUI thread, or without an application, the request becomes a flag that OnRefresh
    // acts on.
    if (!MayNotifyNow() || app_.load(std::memory_order_acquire) == nullptr) {
        // Handed over: the GUI thread's refresh adds the module.
        idle_requested_elsewhere_ = true;
        HandOver();
        return;
    }
    if (on_idle_list_) return;
    // One step at once; the module joins the list only when it wants more.
    if (OnIdle()) {
        app_.load(std::memory_order_acquire)->AddIdleClient(this);
        on_idle_list_ = true;
    }
}

void Ctl_VST_Plugin::StopIdle() {
    // Also drops a pending request, so a later refresh does not start idling again.
    idle_requested_elsewhere_ = false;
    MdApplication* app = app_.load(std::memory_order_acquire);
    if (!on_idle_list_ || app == nullptr) return;
    app->RemoveIdleClient(this);
    on_idle_list_ = false;
}

void Ctl_VST_Plugin::EventsFromLibrary(const vst::VstEvents* events) {
    if (wrapper_.InAudioCall()) {
        // Inside the unit's own call: the unit exists and sends the MIDI on at once.
        if (ug_vst_plugin* u = unit()) u->MidiFromLibrary(events);
        return;
    }
    // Elsewhere the unit may be going away: the messages wait for its next processing call.
    if (unit() == nullptr) return;
    bool lost = false;
    ForEachMidiMessage(events, [&](uint32_t message, int32_t) {
        // Push fails when the queue is full; the drop is counted and reported later by
        // TellLostMidi.
        lost |= !library_midi_.Push(message);
    });
    if (lost) HandOver();  // the refresh tells the user
}

void Ctl_VST_Plugin::SetTime(vst::VstTimeInfo* time) {
    if (unit() == nullptr) return;
    if (HostServices* host = host_.load(std::memory_order_acquire)) {
        host->CallHost(vst::audioMasterSetTime, 0, 0, time, 0.0f);
    }
}

const vst::VstTimeInfo* Ctl_VST_Plugin::GetTime(int32_t filter) {
    HostServices* host = host_.load(std::memory_order_acquire);
    if (unit() == nullptr || host == nullptr) return nullptr;
    // Inside the processing: the engine's record, seen from the current sub-block.
    if (wrapper_.InAudioCall()) return host->GetHostTime(filter);
    // Anywhere else the engine's record and its position belong to the audio thread: the
    // outer host's own answer is copied for the calling thread instead.
    const auto* info = reinterpret_cast<const vst::VstTimeInfo*>(
        host->CallHost(vst::audioMasterGetTime, 0, filter, nullptr, 0.0f));
    if (info == nullptr) return nullptr;
    // Each thread has its own copy, overwritten on that thread's next call; the returned pointer
    // is valid until then.
    thread_local vst::VstTimeInfo copy{};
    copy = *info;
    return &copy;
}

intptr_t Ctl_VST_Plugin::SampleRate() {
    // Without a unit the rate reported is 44100.
    return unit() != nullptr ? static_cast<intptr_t>(sample_rate_.load(std::memory_order_relaxed))
                             : 44100;
}

bool Ctl_VST_Plugin::FileDialog(int32_t mode, std::string& /*folder*/, std::string& file) {
    if (!MayNotifyNow() || !Chooser()) return false;
    // A nonzero mode opens a save dialog; the folder argument is ignored.
    return Chooser()(mode != 0, "", file);
}

void Ctl_VST_Plugin::Automate(int32_t index, float /*value*/) {
    // Indices outside the bit array's range are dropped; the value itself is never used, because
    // listeners read the parameter again.
    if (index < 0 || index >= kMaxHostedParameters) return;
    if (MayNotifyNow()) {
        if (static_cast<size_t>(index) < params_.size()) {
            if (parameter_vst* p = params_[static_cast<size_t>(index)].get()) {
                p->Notify(param_notify::kValueChanged, param_notify::kByUser);
            }
        }
        return;
    }
    // The listeners are GUI objects, and the parameter array may be rebuilt meanwhile: the
    // index waits in a bit of its own for the refresh.
    const auto bit = static_cast<size_t>(index);
    // One bit per index: index 70 sets bit 6 of word 1.
    automated_[bit / 64].fetch_or(uint64_t{1} << (bit % 64), std::memory_order_release);
    HandOver();
}

void Ctl_VST_Plugin::UpdateDisplay() {
    if (MayNotifyNow()) {
        wrapper_.RefreshProgramNames();
        NotifyAllChanged();
        return;
    }
    display_changed_.store(true, std::memory_order_release);
    HandOver();
}

bool Ctl_VST_Plugin::SizeWindow(int32_t width, int32_t height) {
    // Answers false off the GUI thread or when no resizer is set.
    return MayNotifyNow() && editor_resizer_ && editor_resizer_(width, height);
}

bool Ctl_VST_Plugin::OnIdle() {
    if (wrapper_.editor_open) wrapper_.Dispatch(vst::effEditIdle);
    // effIdle stops being called once the library answers anything other than 1.
    if (wrapper_.needs_idle && wrapper_.Dispatch(vst::effIdle) != 1) wrapper_.needs_idle = false;
    return true;
}

void Ctl_VST_Plugin::OnRefresh() {
    if (idle_requested_elsewhere_.exchange(false)) RequestIdle();
    if (display_changed_.exchange(false, std::memory_order_acq_rel)) {
        wrapper_.RefreshProgramNames();
        NotifyAllChanged();
    }
    for (size_t word = 0; word < automated_.size(); ++word) {
        // exchange clears the word, so bits set while this loop runs wait for the next refresh.
        uint64_t bits = automated_[word].exchange(0, std::memory_order_acq_rel);
        while (bits != 0) {
            const size_t index = word * 64 + static_cast<size_t>(std::countr_zero(bits));
            // Clears the lowest set bit; a word of 0b1010 yields index 1, then index 3.
            bits &= bits - 1;
            if (index < params_.size() && params_[index] != nullptr) {
                params_[index]->Notify(param_notify::kValueChanged, param_notify::kByUser);
            }
        }
    }
    for (const auto& p : params_) {
        // Parameters flagged as changed elsewhere are announced here, and each flag is cleared in
        // the same step.
        if (p != nullptr && p->changed.exchange(false)) {
            p->Notify(param_notify::kValueChanged, param_notify::kByUser);
        }
    }
    TellLostMidi();
}

void Ctl_VST_Plugin::TellLostMidi() {
    // Reports the number of messages dropped since the last count was taken.
    const uint32_t lost = library_midi_.TakeDropped();
    if (lost == 0) return;
    Tell("VST Plugin \"" + title() + "\": " + std::to_string(lost) + " MIDI messages the library " +
         library_name + " sent from outside its processing were lost: more than " +
         std::to_string(LibraryMidiQueue::kCapacity) + " were waiting.");
}

}  // namespace md
