// mdpatch types --reference DIR: the module reference, made from the registry. One Markdown page
// per module type (what it gives, where it works, the patch-text line that makes it, its plugs
// as a table) and README.md, the index by category.
//
// The pages are committed under docs/modules/; a test writes them again into a folder of its
// own and compares, so a plug changed without regenerating them fails the tests.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc_object.h"
#include "document/it_enum_list.h"
#include "document/module.h"
#include "document/module_registry.h"
#include "document/plug.h"
#include "platform/files.h"
#include "tools/mdpatch/commands.h"

namespace mdpatch {

namespace {

namespace platform = md::platform;
using md::Module_Info;
using md::ModuleCategory;
using md::ModuleSide;

// The first line of every page: how a page of an earlier run is told from other files.
constexpr std::string_view kMarker = "<!-- Written by `mdpatch types --reference`";
constexpr std::string_view kHeader =
    "<!-- Written by `mdpatch types --reference` from the module registry; do not edit by hand.\n"
    "     To change a page, change the module's description or plugs in its source, build, and\n"
    "     run: build/out/mdpatch types --reference docs/modules -->\n";
constexpr std::string_view kIndex = "README.md";

// A file-name slug: lower-case letters and digits, runs of anything else as one '-'.
std::string Slug(std::string_view id) {
    std::string out;
    for (const char c : id) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u)) {
            out.push_back(static_cast<char>(std::tolower(u)));
        } else if (!out.empty() && out.back() != '-') {
            out.push_back('-');
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "type" : out;
}

uint32_t Fnv1a(std::string_view text) {
    uint32_t h = 2166136261u;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Page file names by type id. Types take their slug in id order; a slug taken already (two ids
// that differ only in case or punctuation) gets the id's FNV-1a hash after it, so a name
// depends only on the ids that clash with it. "readme" is the index's.
std::map<std::string, std::string> PageNames(const md::ModuleRegistry::Map& types) {
    std::map<std::string, std::string> names;
    std::set<std::string> taken{"readme"};
    for (const auto& [id, info] : types) {
        std::string slug = Slug(id);
        if (taken.contains(slug)) {
            char hash[16];
            std::snprintf(hash, sizeof hash, "-%08x", static_cast<unsigned>(Fnv1a(id)));
            slug += hash;
        }
        taken.insert(slug);
        names[id] = slug + ".md";
    }
    return names;
}

// The anchor a Markdown renderer gives a heading: lower case, blanks as '-', other punctuation
// dropped.
std::string Anchor(std::string_view heading) {
    std::string out;
    for (const char c : heading) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u)) {
            out.push_back(static_cast<char>(std::tolower(u)));
        } else if (c == ' ' || c == '-') {
            out.push_back('-');
        }
    }
    return out;
}

// Text for a table cell or a line: Markdown's special characters escaped, line breaks as
// blanks.
std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            out.push_back(' ');
            continue;
        }
        if (std::string_view("\\|*<[]`").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A module name for the patch-text line, the way dump names modules: lower-case letters,
// digits and '_', not starting with a digit.
std::string ModuleName(std::string_view id) {
    std::string out;
    for (const char c : id) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u)) {
            out.push_back(static_cast<char>(std::tolower(u)));
        } else if (!out.empty() && out.back() != '_') {
            out.push_back('_');
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out.front()))) out.insert(0, "m");
    if (out == "self" || out == "io") out += "_1";  // names every block has
    return out;
}

// A string in patch-text quotes.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string_view DirectionName(md::Direction d) {
    switch (d) {
        case md::DR_IN:
            return "in";
        case md::DR_OUT:
            return "out";
        case md::DR_CONTAINER_IO:
            return "pin";
        case md::DR_PARAMETER:
            return "setting";
    }
    return "?";
}

std::string_view DataTypeName(md::DataType t) {
    switch (t) {
        case md::PT_ENUM:
            return "list";
        case md::PT_TEXT:
            return "text";
        case md::PT_MIDI:
            return "MIDI";
        case md::PT_DOUBLE:
            return "number (64-bit)";
        case md::PT_BOOL:
            return "on/off";
        case md::PT_AUDIO:
            return "audio";
        case md::PT_FLOAT:
            return "number";
        case md::PT_INT:
            return "whole number";
    }
    return "?";
}

// The type cell: the data type, then what the plug's flags mean for a designer.
std::string TypeCell(const md::CPlug2& plug) {
    namespace pf = md::plug_flag;
    const int32_t flags = plug.Flags();
    std::string out(DataTypeName(plug.GetDataType()));
    const auto note = [&out](std::string_view text) { out += ", " + std::string(text); };
    if (flags & pf::kFileName) note("file name");
    if (flags & pf::kSpare) note("spare");
    if (flags & pf::kRenamable) note("renamable");
    if (flags & pf::kPatchStored) note("per patch");
    if (flags & pf::kGuiPlug) note("panel side");
    if (flags & (pf::kHidden | pf::kHiddenToo)) note("hidden");
    return out;
}

std::string Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

bool IsWholeNumber(std::string_view text, int32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    size_t i = text.front() == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    value = md::ReadDecimalPrefix(text);
    return true;
}

// The choices of a list: "1 = Exponential, 2 = Linear"; a run of entries whose texts count up
// with their values is written once ("0…15 = 1…16").
std::string Choices(std::string_view meta) {
    md::it_enum_list list(meta);
    if (list.IsAuto()) return "from what it is connected to";
    if (list.IsRange()) {
        return std::to_string(list.RangeLo()) + " to " + std::to_string(list.RangeHi());
    }
    std::vector<md::it_enum_list::Entry> entries;
    for (list.First(); !list.IsDone(); list.Next()) entries.push_back(list.CurrentItem());
    std::string out;
    for (size_t i = 0; i < entries.size();) {
        size_t end = i + 1;  // the run that counts up with i
        int32_t first_number = 0;
        if (IsWholeNumber(entries[i].text, first_number)) {
            int32_t n = 0;
            while (end < entries.size() && IsWholeNumber(entries[end].text, n) &&
                   n == first_number + static_cast<int32_t>(end - i) &&
                   entries[end].value == entries[i].value + static_cast<int32_t>(end - i)) {
                ++end;
            }
        }
        if (!out.empty()) out += ", ";
        if (end - i >= 4) {
            out += std::to_string(entries[i].value) + "…" + std::to_string(entries[end - 1].value) +
                   " = " + Trimmed(entries[i].text) + "…" + Trimmed(entries[end - 1].text);
        } else {
            out += std::to_string(entries[i].value) + " = " + Trimmed(entries[i].text);
            end = i + 1;
        }
        i = end;
    }
    return out;
}

// "100, 0, 10, 0": the range a control made for the plug shows (100 to 0) and the volts it
// moves through (10 V to 0 V).
std::string VoltageRange(std::string_view meta) {
    std::vector<double> numbers;
    size_t pos = 0;
    while (pos <= meta.size()) {
        const size_t comma = std::min(meta.find(',', pos), meta.size());
        const std::string part = Trimmed(meta.substr(pos, comma - pos));
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        if (part.empty() || end != part.c_str() + part.size()) return std::string(meta);
        numbers.push_back(v);
        pos = comma + 1;
    }
    if (numbers.size() != 4) return std::string(meta);
    char text[64];
    std::snprintf(text, sizeof text, "%g V to %g V", std::min(numbers[2], numbers[3]),
                  std::max(numbers[2], numbers[3]));
    return text;
}

std::string RangeCell(const md::CPlug2& plug) {
    const std::string meta = plug.GetMetaText();
    if (meta.empty()) return {};
    switch (plug.GetDataType()) {
        case md::PT_ENUM:
            return Choices(meta);
        case md::PT_AUDIO:
            return VoltageRange(meta);
        case md::PT_TEXT:
            if (plug.Flags() & md::plug_flag::kFileName) return "a ." + meta + " file";
            return meta;
        default:
            return meta;
    }
}

std::string DefaultCell(const md::CPlug2& plug) {
    const std::string value = plug.value();
    switch (plug.GetDataType()) {
        case md::PT_MIDI:
            return {};
        case md::PT_AUDIO:
            if (value.empty()) return plug.GetDirection() == md::DR_OUT ? "" : "0 V";
            return value + " V";
        case md::PT_BOOL:
            if (value.empty()) return {};
            return value == "0" ? "off" : "on";
        case md::PT_ENUM: {
            if (value.empty()) return {};
            const md::it_enum_list list(plug.GetMetaText());
            if (list.IsRange() || list.IsAuto()) return value;
            const std::string text = Trimmed(list.ValueToText(md::ReadDecimalPrefix(value)));
            return text.empty() || text == value ? value : value + " (" + text + ")";
        }
        case md::PT_TEXT:
            return value.empty() ? "" : Quoted(value);
        default:
            return value;
    }
}

std::string_view WhereItWorks(const Module_Info& info, const md::ModuleDescription* d) {
    if (info.dsp_factory() != nullptr) return {};
    if (d == nullptr) return "it has no unit in the audio engine.";
    switch (d->side) {
        case ModuleSide::kGui:
            return "on the panel's side only: it passes values between panel controls and has no "
                   "unit in the audio engine.";
        case ModuleSide::kPanel:
            return "on the panel only: a panel object, with no unit in the audio engine.";
        case ModuleSide::kStructure:
            return "nowhere in the sound: it belongs to the patch file's structure and has no unit "
                   "in the audio engine.";
        case ModuleSide::kAudio:
            break;
    }
    return "it has no unit in the audio engine yet.";
}

// The first sentence of a description, for the index.
std::string_view FirstSentence(std::string_view text) {
    const size_t end = text.find(". ");
    return end == std::string_view::npos ? text : text.substr(0, end + 1);
}

std::string Page(const Module_Info& info, const md::ModuleRegistry& registry) {
    namespace mf = md::module_flag;
    const std::string id = info.GetId();
    const md::ModuleDescription* d = info.description();
    std::string out(kHeader);
    out += "\n# " + Escape(id) + "\n\n";
    if (d != nullptr) {
        out += Escape(d->text) + "\n\n";
        const std::string_view category = md::ModuleCategoryName(d->category);
        out += "- **Category:** [" + Escape(category) + "](README.md#" + Anchor(category) + ")\n";
    } else {
        out += "A type without a description.\n\n";
    }
    if (info.dsp_factory() != nullptr) {
        out += "- **Works:** in the audio engine, as the unit `" + info.dsp_class() + "`.\n";
    } else {
        out += "- **Works:** " + std::string(WhereItWorks(info, d)) + "\n";
    }
    if (info.flags() & mf::kNoteSource) {
        out +=
            "- **Polyphony:** a note source. The container that holds it plays one voice per "
            "note, up to the container's \"Polyphony\": the modules between it and the voice "
            "mix are copied for each voice.\n";
    } else if (info.dsp_factory() != nullptr && !(info.flags() & mf::kContainer)) {
        out +=
            "- **Polyphony:** copied for each voice when it lies between a note source and the "
            "voice mix of a polyphonic container.\n";
    }
    if (info.flags() & mf::kPanel) out += "- **Panel:** it shows on the front panel.\n";
    if (info.legacy_number() >= 0) {
        out += "- **Old patches** may name it `BI" + std::to_string(info.legacy_number()) + "`.\n";
    }
    const std::string display = info.GetDisplayName();
    if (!display.empty() && display != id) {
        out += "- **Shown as** \"" + Escape(display) + "\".\n";
    }

    out += "\n## In patch text\n\n```patch\n";
    const std::string name = (info.flags() & mf::kContainer) ? "part" : ModuleName(id);
    if (info.flags() & mf::kContainer) {
        out += "container " + name + " " + Quoted(id) + " {\n  module io \"IO Mod\"\n}\n";
    } else if (info.flags() & mf::kIoMod) {
        out += "container voice \"Container\" {\n  module io " + Quoted(id) + "\n}\n";
    } else {
        out += "module " + name + " " + Quoted(id);
        if (id == "VST Plugin") out += " library \"3BandEQ-vst.dll\"";
        if (id == "Sub Panel") out += " shows \"Voice\"";
        out += "\n";
    }
    out += "```\n";

    auto object = registry.CreateDocObject(id);
    const auto* module = dynamic_cast<const md::CUG*>(object.get());
    out += "\n## Plugs\n\n";
    if (module == nullptr || module->plugs().empty()) {
        out += "None.\n";
        return out;
    }
    out += "| # | Name | Direction | Type | Default | Range or choices | Hint |\n";
    out += "|---|---|---|---|---|---|---|\n";
    for (size_t i = 0; i < module->plugs().size(); ++i) {
        const md::CPlug2& p = *module->plugs()[i];
        // A container pin is named after its first connection; until then, by its descriptor.
        std::string plug_name = p.GetName();
        if (plug_name.empty()) plug_name = p.Descriptor().name;
        if (plug_name.empty()) plug_name = "(no name)";
        out += "| " + std::to_string(i) + " | " + Escape(plug_name) + " | " +
               std::string(DirectionName(p.GetDirection())) + " | " + Escape(TypeCell(p)) + " | " +
               Escape(DefaultCell(p)) + " | " + Escape(RangeCell(p)) + " | " + Escape(p.GetHint()) +
               " |\n";
    }
    return out;
}

std::string IndexPage(const md::ModuleRegistry::Map& types,
                      const std::map<std::string, std::string>& pages) {
    std::string out(kHeader);
    out += "\n# Module reference\n\n";
    out += "Every module type the runtime knows (" + std::to_string(types.size()) +
           "), by category. A page says what the module gives, where it works, the patch-text "
           "line that makes it (see [the patch text format](../patch-text-format.md)) and its "
           "plugs. The [patch designer's guide](../guide.md) builds instruments from them.\n\n";
    out +=
        "In the plug tables, *#* is the plug's number (`module.#3` in patch text), *Direction* "
        "is in, out, setting (a value without a plug) or pin (a container's connection across "
        "its edge). Audio values are volts (10 V is full scale; pitch is 1 V per octave, 5 V "
        "the A at 440 Hz). A list plug is set by its number (`set vca.\"Response Curve\" = "
        "\"2\"`). Notes after the type: *spare* (connecting it adds another), *renamable*, "
        "*per patch* (kept in each of the 128 patches), *panel side* (joined to panel values, "
        "not to the sound), *hidden* (not shown on the module), *file name*.\n\n";
    out +=
        "Module types that external module libraries offer (such as the MIDI router in "
        "`mrouter.mdm`) are not listed here: they come with their library.\n\n";
    out +=
        "A page's file name is its type id in lower case, with each run of other characters "
        "than letters and digits written as one `-` (`Switch (1->Many)` is "
        "`switch-1-many.md`). Where two ids would share a name, the one later in id order "
        "gets its id's FNV-1a hash added (`-1a2b3c4d`): a name depends only on the ids that "
        "would share it.\n";
    std::map<int, std::vector<const Module_Info*>> by_category;
    for (const auto& [id, info] : types) {
        const md::ModuleDescription* d = info->description();
        by_category[d != nullptr ? static_cast<int>(d->category) : md::kModuleCategoryCount]
            .push_back(info.get());
    }
    for (const auto& [category, infos] : by_category) {
        const std::string_view heading =
            category < md::kModuleCategoryCount
                ? md::ModuleCategoryName(static_cast<ModuleCategory>(category))
                : std::string_view("Without a description");
        out += "\n## " + std::string(heading) + "\n\n| Type | What it gives |\n|---|---|\n";
        for (const Module_Info* info : infos) {
            const std::string id = info->GetId();
            const md::ModuleDescription* d = info->description();
            out += "| [" + Escape(id) + "](" + pages.at(id) + ") | " +
                   (d != nullptr ? Escape(FirstSentence(d->text)) : std::string()) + " |\n";
        }
    }
    return out;
}

bool WriteText(const std::string& path, const std::string& text) {
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    return platform::WriteWholeFile(path, std::span<const uint8_t>(begin, text.size()));
}

bool IsEarlierPage(const std::string& path) {
    if (platform::ExtensionOf(path) != "md") return false;
    const auto bytes = platform::ReadWholeFile(path);
    return bytes && std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
                        .starts_with(kMarker);
}

int Fail(const std::string& file, std::string_view problem) {
    std::fprintf(stderr, "mdpatch types: %s: %.*s\n", file.c_str(),
                 static_cast<int>(problem.size()), problem.data());
    return 1;
}

}  // namespace

int WriteModuleReference(const std::string& folder) {
    if (!platform::CreateFolder(folder)) return Fail(folder, "cannot make the folder");
    const md::ModuleRegistry& registry = md::Registry();
    const auto& types = registry.modules();
    const std::map<std::string, std::string> pages = PageNames(types);
    std::set<std::string> written;
    for (const auto& [id, info] : types) {
        const std::string& name = pages.at(id);
        if (!WriteText(platform::JoinPath(folder, name), Page(*info, registry))) {
            return Fail(platform::JoinPath(folder, name), "cannot write");
        }
        written.insert(name);
    }
    const std::string index = platform::JoinPath(folder, kIndex);
    if (!WriteText(index, IndexPage(types, pages))) return Fail(index, "cannot write");
    written.insert(std::string(kIndex));
    for (const std::string& name : platform::FileNamesIn(folder)) {
        const std::string path = platform::JoinPath(folder, name);
        if (!written.contains(name) && IsEarlierPage(path)) platform::RemoveFile(path);
    }
    return 0;
}

}  // namespace mdpatch
