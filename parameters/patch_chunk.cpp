#include "parameters/patch_chunk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "document/archive.h"
#include "document/container.h"
#include "document/control.h"
#include "document/it_enum_list.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_parameter.h"
#include "platform/message_box.h"

namespace md {

namespace {

constexpr int kPatchCount = CPatchManager::kPatchCount;

// ---- control values as texts ---------------------------------------------------------------

// The shortest text that reads back as exactly the same number, so that a chunk written,
// read and written again gives the same bytes and loses no precision.
std::string ExactNumberText(double v) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

double ReadNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double v = 0.0;
    if (std::from_chars(text.data() + i, text.data() + text.size(), v).ec != std::errc()) {
        return 0.0;
    }
    return v;
}

// A control text that holds "nan" or "inf": no control value can be that.
bool IsNonFiniteNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double v = 0.0;
    return std::from_chars(text.data() + i, text.data() + text.size(), v).ec == std::errc() &&
           !std::isfinite(v);
}

std::string ControlText(generic_parameter& control, int patch) {
    if (auto* c = dynamic_cast<CControl*>(&control)) {
        switch (c->ValueKind()) {
            case ControlValueKind::kInteger:
                return std::to_string(c->IntValue(patch));
            case ControlValueKind::kDouble:
                return ExactNumberText(c->DoubleValue(patch));
            case ControlValueKind::kText:
                return c->TextValue(patch);
        }
    }
    return control.GetValueText();  // a parameter without patches has one value for all
}

// The slot a preset (the current patch alone) saves and loads for a control: the one whose
// value is heard, which for a control that ignores program changes is the shared slot 0.
int PresetSlot(const generic_parameter& control, int patch) {
    const auto* c = dynamic_cast<const CControl*>(&control);
    return c != nullptr && c->IgnoresProgramChange() ? 0 : patch;
}

// False, with nothing changed, for a text no value can come from (not a number).
bool SetControlText(generic_parameter& control, int patch, const std::string& text) {
    if (IsNonFiniteNumber(text)) return false;
    if (auto* c = dynamic_cast<CControl*>(&control)) {
        switch (c->ValueKind()) {
            case ControlValueKind::kInteger:
                c->SetIntValue(patch, ReadDecimalPrefix(text));
                return true;
            case ControlValueKind::kDouble:
                c->SetDoubleValue(patch, ReadNumber(text));
                return true;
            case ControlValueKind::kText:
                c->SetTextValue(patch, text);
                return true;
        }
    }
    control.SetValueText(text);
    return true;
}

// ---- reading ---------------------------------------------------------------------------------

// Everything a chunk holds for this container, read before any of it is applied.
struct ParsedChunk {
    int first = 0;        // the patch that stored patch 0 goes to
    int kept = 0;         // stored patches that are applied: 0..kept-1
    bool preset = false;  // the current patch alone, into the slots in use
    std::vector<std::string> names;
    struct Control {
        generic_parameter* target;
        std::vector<std::string> texts;
    };
    std::vector<Control> controls;
    struct Parameter {
        PatchParameter_base* target;
        std::function<void(int first)> apply;
    };
    std::vector<Parameter> parameters;
    bool dropped = false;  // something stored could not be given to anything
};

// Refuses a count the remaining bytes can't hold, before anything is reserved for it.
int32_t ReadCount(Archive& ar, uint64_t min_bytes_each) {
    int32_t n = 0;
    ar.Int32(n);
    if (n < 0 || static_cast<uint64_t>(n) * min_bytes_each > ar.remaining()) {
        throw ArchiveError("chunk count out of range");
    }
    return n;
}

// Reads `count` values of parameter `p`'s kind; keeps the first `kept` for applying. A float
// that is not a number (or infinite) is not kept: its patch keeps its value and `dropped` is
// set.
template <class T, class M>
bool ReadValues(PatchParameter_base& p, Archive& ar, int kept, ParsedChunk::Parameter& out,
                bool& dropped) {
    auto* typed = dynamic_cast<PatchParameter<T, M>*>(&p);
    if (typed == nullptr) return false;
    const int32_t count = ReadCount(ar, PatchKind<T, M>::kMinValueBytes);
    std::vector<std::pair<int, T>> values;  // (stored patch, value)
    values.reserve(static_cast<size_t>(std::min(count, kept)));
    for (int32_t i = 0; i < count; ++i) {
        T v{};
        SerializePatchValue(ar, v);
        if (i >= kept) continue;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(v)) {
                dropped = true;
                continue;
            }
        }
        values.emplace_back(i, std::move(v));
    }
    out.target = typed;
    out.apply = [typed, values = std::move(values)](int first) {
        for (const auto& [i, v] : values) typed->set_value(first + i, v);
    };
    return true;
}

// The control a stored one goes to: the one after the previous match when it matches, else
// the first that does; -1 for none.
template <class Matches>
int MatchControl(size_t count, int previous, Matches matches) {
    const size_t next = static_cast<size_t>(previous + 1);
    if (next < count && matches(next)) return static_cast<int>(next);
    for (size_t i = 0; i < count; ++i) {
        if (matches(i)) return static_cast<int>(i);
    }
    return -1;
}

// Throws ArchiveError when the bytes can't be read whole.
ParsedChunk Parse(const CContainer& container, std::span<const uint8_t> bytes, bool preset) {
    Archive ar = Archive::ForLoading(bytes);
    int32_t magic = 0;
    ar.Int32(magic);
    const bool by_name = magic == kChunkControlsByName;
    const bool with_parameters = magic == kChunkWithParameters;
    if (!by_name && !with_parameters && magic != kChunkControlsById &&
        magic != kChunkControlsById2) {
        throw ArchiveError("not a chunk");
    }

    const int32_t control_count = ReadCount(ar, by_name ? 1 : 4);
    const int32_t parameter_count = with_parameters ? ReadCount(ar, 4) : 0;
    std::vector<std::string> stored_names;
    std::vector<int32_t> stored_ids;
    if (by_name) {
        stored_names.resize(static_cast<size_t>(control_count));
        for (std::string& name : stored_names) ar.Text(name);
    } else {
        stored_ids.resize(static_cast<size_t>(control_count));
        for (int32_t& id : stored_ids) ar.Int32(id);
    }
    if (static_cast<uint64_t>(parameter_count) * 4 > ar.remaining()) {
        throw ArchiveError("chunk parameter handles beyond the bytes");
    }
    std::vector<int32_t> handles(static_cast<size_t>(parameter_count));
    for (int32_t& h : handles) ar.Int32(h);

    const int32_t stored_patches = ReadCount(ar, 1);  // a name takes a byte at least
    // Every control has a text per stored patch.
    if (static_cast<uint64_t>(control_count) * static_cast<uint64_t>(stored_patches) >
        ar.remaining()) {
        throw ArchiveError("chunk control values beyond the bytes");
    }

    ParsedChunk chunk;
    const CPatchManager* memory = container.FindPatchMemory();
    chunk.preset = preset;
    if (preset) {
        chunk.first = memory != nullptr ? memory->current_patch() : 0;
        chunk.kept = std::min(stored_patches, 1);
    } else {
        chunk.first = 0;
        chunk.kept = std::min(stored_patches, kPatchCount);
    }

    std::string dropped_text;
    chunk.names.reserve(static_cast<size_t>(chunk.kept));
    for (int32_t i = 0; i < stored_patches; ++i) {
        if (i < chunk.kept) {
            ar.Text(chunk.names.emplace_back());
        } else {
            ar.Text(dropped_text);
        }
    }

    const std::vector<generic_parameter*> controls = ChunkControls(container);
    std::vector<std::string> control_names;
    if (by_name) {
        for (generic_parameter* c : controls) control_names.push_back(c->GetName());
    }
    int previous = -1;
    for (int32_t k = 0; k < control_count; ++k) {
        const size_t stored = static_cast<size_t>(k);
        const int match = MatchControl(controls.size(), previous, [&](size_t i) {
            return by_name ? control_names[i] == stored_names[stored]
                           : static_cast<int64_t>(i) == stored_ids[stored];
        });
        ParsedChunk::Control* into = nullptr;
        if (match >= 0) {
            previous = match;
            into = &chunk.controls.emplace_back();
            into->target = controls[static_cast<size_t>(match)];
            into->texts.reserve(static_cast<size_t>(chunk.kept));
        } else {
            chunk.dropped = true;
        }
        for (int32_t i = 0; i < stored_patches; ++i) {
            if (into != nullptr && i < chunk.kept) {
                ar.Text(into->texts.emplace_back());
            } else {
                ar.Text(dropped_text);
            }
        }
    }

    for (int32_t handle : handles) {
        PatchParameter_base* p = memory != nullptr ? memory->FindParameter(handle) : nullptr;
        ParsedChunk::Parameter parsed;
        const bool read =
            p != nullptr &&
            (ReadValues<int16_t, MetaData_enum>(*p, ar, chunk.kept, parsed, chunk.dropped) ||
             ReadValues<float, MetaData_float>(*p, ar, chunk.kept, parsed, chunk.dropped) ||
             ReadValues<std::string, MetaData_filename>(*p, ar, chunk.kept, parsed, chunk.dropped));
        if (!read) {
            // The size of values of an unknown kind can't be known, so nothing after them
            // can be read either.
            chunk.dropped = true;
            break;
        }
        chunk.parameters.push_back(std::move(parsed));
    }
    return chunk;
}

void Apply(CContainer& container, const ParsedChunk& chunk) {
    for (size_t i = 0; i < chunk.names.size(); ++i) {
        container.SetProgramName(chunk.names[i], chunk.first + static_cast<int>(i));
    }
    const int current = container.CurrentProgram();
    const bool current_read = current >= chunk.first && current < chunk.first + chunk.kept;
    bool dropped = chunk.dropped;
    for (const ParsedChunk::Control& c : chunk.controls) {
        const int first = chunk.preset ? PresetSlot(*c.target, chunk.first) : chunk.first;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            if (!SetControlText(*c.target, first + static_cast<int>(i), c.texts[i])) {
                dropped = true;
            }
        }
        if (current_read && dynamic_cast<CControl*>(c.target) != nullptr) {
            c.target->Notify(param_notify::kValueChanged, param_notify::kByLoad);
        }
    }
    for (const ParsedChunk::Parameter& p : chunk.parameters) {
        p.apply(chunk.preset ? p.target->SlotFor(chunk.first) : chunk.first);
        if (current_read) p.target->LoadPatch(current);
    }
    if (dropped) platform::ShowMessage(kSomeParametersNotLoaded);
}

// ---- writing ---------------------------------------------------------------------------------

template <class T, class M>
bool WriteValues(PatchParameter_base& p, Archive& ar, int first, int32_t count) {
    auto* typed = dynamic_cast<PatchParameter<T, M>*>(&p);
    if (typed == nullptr) return false;
    ar.Int32(count);
    for (int32_t i = 0; i < count; ++i) {
        T v = typed->value(first + i);
        SerializePatchValue(ar, v);
    }
    return true;
}

}  // namespace

std::vector<generic_parameter*> ChunkControls(const CContainer& container) {
    std::vector<generic_parameter*> out;
    for (const auto& child : container.children()) {
        if (auto* p = dynamic_cast<generic_parameter*>(child.get())) out.push_back(p);
    }
    return out;
}

std::vector<uint8_t> WritePatchChunk(CContainer& container, bool preset) {
    const CPatchManager no_memory;  // names and current patch of a container without one
    const CPatchManager* memory = container.FindPatchMemory();
    const CPatchManager& names = memory != nullptr ? *memory : no_memory;
    const std::vector<generic_parameter*> controls = ChunkControls(container);

    Archive ar = Archive::ForStoring();
    int32_t magic = kChunkWithParameters;
    ar.Int32(magic);
    auto control_count = static_cast<int32_t>(controls.size());
    ar.Int32(control_count);
    auto parameter_count =
        static_cast<int32_t>(memory != nullptr ? memory->parameters().size() : 0);
    ar.Int32(parameter_count);
    for (int32_t id = 0; id < control_count; ++id) ar.Int32(id);
    if (memory != nullptr) {
        for (const auto& [handle, p] : memory->parameters()) {
            int32_t h = handle;
            ar.Int32(h);
        }
    }

    const int first = preset ? names.current_patch() : 0;
    int32_t stored_patches = preset ? 1 : kPatchCount;
    ar.Int32(stored_patches);
    for (int32_t i = 0; i < stored_patches; ++i) {
        std::string name = names.GetPatchName(first + i);
        ar.Text(name);
    }
    for (generic_parameter* c : controls) {
        const int slot = preset ? PresetSlot(*c, first) : first;
        for (int32_t i = 0; i < stored_patches; ++i) {
            std::string text = ControlText(*c, slot + i);
            ar.Text(text);
        }
    }
    if (memory != nullptr) {
        for (const auto& [handle, p] : memory->parameters()) {
            const int slot = preset ? p->SlotFor(first) : first;
            if (WriteValues<int16_t, MetaData_enum>(*p, ar, slot, stored_patches)) continue;
            if (WriteValues<float, MetaData_float>(*p, ar, slot, stored_patches)) continue;
            WriteValues<std::string, MetaData_filename>(*p, ar, slot, stored_patches);
        }
    }
    return ar.TakeBytes();
}

bool ReadPatchChunk(CContainer& container, std::span<const uint8_t> bytes, bool preset) {
    ParsedChunk chunk;
    try {
        chunk = Parse(container, bytes, preset);
    } catch (const ArchiveError&) {
        return false;
    }
    Apply(container, chunk);
    return true;
}

}  // namespace md
