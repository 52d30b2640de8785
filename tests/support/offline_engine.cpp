/*
 * Drives a patch through the engine from the test thread. A patch is built from patch text or
 * archive bytes into doc_, Start hands its root to app_, and Run then alternates scheduled GUI
 * actions with engine calls. Each engine call (RunPiece) covers samples that all fall inside one
 * sub-block, and appends every recorded plug's output from that sub-block's buffer. Module, Unit
 * and Plug look things up in the loaded document, so they return null until a patch is loaded.
 */
#include "support/offline_engine.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tools/patch_text/patch_text.h"

namespace md::test {

namespace {

// Depth-first search that descends only into children that are both CUG and CContainer; a
// container whose own title matches is returned before its contents are searched.
CUG* FindByTitle(const CContainer& c, std::string_view title) {
    for (const auto& child : c.children()) {
        auto* m = dynamic_cast<CUG*>(child.get());
        if (!m) continue;
        if (m->title() == title) return m;
        if (auto* sub = dynamic_cast<CContainer*>(m)) {
            if (CUG* found = FindByTitle(*sub, title)) return found;
        }
    }
    return nullptr;
}

}  // namespace

OfflineEngine::OfflineEngine(int host_block_size, float sample_rate)
    : host_block_size_(host_block_size), sample_rate_(sample_rate) {}

// Stops the engine explicitly before the application and document are destroyed.
OfflineEngine::~OfflineEngine() {
    app_.StopEngine();
}

bool OfflineEngine::LoadText(std::string_view patch_text) {
    patch_text::Error e;
    const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    if (!patch_text::BuildText(patch_text, doc_, no_files, &e)) {
        error_ = "line " + std::to_string(e.line) + ": " + e.message;
        return false;
    }
    return true;
}

// Builds into a scratch document and saves it, so doc_ is filled only by loading an archive, with
// the steps that loading a file takes.
bool OfflineEngine::LoadTextAsFile(std::string_view patch_text) {
    ApplicationFiles files;
    PatchDocument doc(files);
    patch_text::Error e;
    const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    if (!patch_text::BuildText(patch_text, doc, no_files, &e)) {
        error_ = "line " + std::to_string(e.line) + ": " + e.message;
        return false;
    }
    return LoadBytes(doc.Save());
}

bool OfflineEngine::LoadBytes(std::span<const uint8_t> archive) {
    return LoadBytes(archive, LoadOptions{});
}

bool OfflineEngine::LoadBytes(std::span<const uint8_t> archive, const LoadOptions& options) {
    if (!doc_.LoadFromBytes(archive, options)) {
        error_ = doc_.error();
        return false;
    }
    return true;
}

bool OfflineEngine::Start() {
    if (!doc_.root()) {
        error_ = "no patch loaded";
        return false;
    }
    if (!app_.StartEngine(*doc_.root(), host_block_size_, sample_rate_)) {
        error_ = "the engine did not start";
        return false;
    }
    return true;
}

CUG* OfflineEngine::Module(std::string_view title) const {
    return doc_.root() ? FindByTitle(*doc_.root(), title) : nullptr;
}

ug_base* OfflineEngine::Unit(std::string_view title) const {
    CUG* m = Module(title);
    return m ? m->dsp_object() : nullptr;
}

UPlug* OfflineEngine::Plug(std::string_view title, std::string_view plug_name) const {
    CUG* m = Module(title);
    if (!m || !m->dsp_object()) return nullptr;
    // Units hold their descriptor plugs in descriptor order, then the dynamic ones in
    // document order: find the document plug's place among the unit's.
    int index = 0;
    // The index counts only plugs that are neither GUI-side nor spare copies; with document plugs
    // A (GUI-side), B and C, plug C maps to unit plug 1.
    for (const auto& p : m->plugs()) {
        if (p->IsGuiSide() || p->IsSpareCopy()) continue;
        if (p->GetName() == plug_name) {
            ug_base* u = m->dsp_object();
            if (index >= u->plug_count()) return nullptr;
            // A unit in two halves has its outputs wired on the output half.
            if (u->partner && u->plug(index)->IsOutput() && index < u->partner->plug_count()) {
                return u->partner->plug(index);
            }
            return u->plug(index);
        }
        ++index;
    }
    return nullptr;
}

void OfflineEngine::PostMidi(uint32_t time, uint32_t message, UPlug* midi_input) {
    if (midi_input) midi_input->owner->PostMidi(time, message, midi_input);
}

void OfflineEngine::AtTime(uint32_t time, std::function<void(OfflineEngine&)> action) {
    actions_.emplace(time, std::move(action));
}

void OfflineEngine::Record(UPlug* plug) {
    // try_emplace keeps the samples already recorded when a plug is recorded twice.
    recorded_.try_emplace(plug);
}

const std::vector<float>& OfflineEngine::Recorded(UPlug* plug) const {
    static const std::vector<float> none;
    auto it = recorded_.find(plug);
    return it == recorded_.end() ? none : it->second;
}

uint32_t OfflineEngine::now() const {
    return app_.engine() ? app_.engine()->now : 0;
}

void OfflineEngine::Run(int n) {
    while (n > 0 && app_.engine()) {
        MdAudioMaster& e = *app_.engine();
        // Actions due at or before now run first, including any that an action schedules for the
        // current sample.
        while (!actions_.empty() && actions_.begin()->first <= e.now) {
            auto action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
            action(*this);
        }
        // Up to the next sub-block boundary, the next action, or the end.
        int piece = static_cast<int>(e.sub_block_start + static_cast<uint32_t>(e.block()) - e.now);
        // At a boundary the gap is zero, so a full block is taken. With a block of 64,
        // sub_block_start 128 and now 150, the piece is 42; an action at 160 cuts it to 10.
        if (piece <= 0) piece = e.block();
        if (!actions_.empty()) {
            piece = std::min<int>(piece, static_cast<int>(actions_.begin()->first - e.now));
        }
        piece = std::min(piece, n);
        RunPiece(piece);
        n -= piece;
    }
}

void OfflineEngine::RunPiece(int n) {
    MdAudioMaster& e = *app_.engine();
    // The piece ends at or before the next boundary, so after it the buffers hold its
    // samples at [offset, offset + n); when it starts on a boundary the offset is 0.
    const uint32_t start = e.now;
    const uint32_t boundary = e.sub_block_start + static_cast<uint32_t>(e.block());
    // With sub_block_start 128, a block of 64 and now 150, the offset is 22, and samples are read
    // at 22..22+n.
    const int offset = start == boundary ? 0 : static_cast<int>(start - e.sub_block_start);
    app_.Process(n);
    for (auto& [plug, samples] : recorded_) {
        const USampBlock* b = plug->Block();
        // A plug without a block records zeros, so every recording stays as long as the time run.
        for (int i = 0; i < n; ++i) samples.push_back(b ? b->Get(offset + i) : 0.0f);
    }
    app_.Idle();
}

}  // namespace md::test
