// mdhost info: what a plug-in reports about itself, one "key: value" line per fact so the
// output can be read by eye and by grep.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/vst2_abi.h"
#include "tools/mdhost/args.h"
#include "tools/mdhost/commands.h"
#include "tools/mdhost/plugin.h"

namespace mdhost {
namespace {

namespace vst = md::vst;

// Capabilities a host commonly asks a plug-in about.
constexpr const char* kCanDoQueries[] = {
    "sendVstEvents",
    "sendVstMidiEvent",
    "receiveVstEvents",
    "receiveVstMidiEvent",
    "receiveVstTimeInfo",
    "offline",
    "midiProgramNames",
    "bypass",
    "midiSingleNoteTuningChange",
    "midiKeyBasedInstrumentControl",
};

// Pairs one effect flag bit with the word printed for it.
struct NamedFlag {
    int32_t flag;
    const char* name;
};
// Set bits that are missing from this table are reported together as +unnamed.
constexpr NamedFlag kFlagNames[] = {
    {vst::effFlagsHasEditor, "HasEditor"},
    {vst::effFlagsHasClip, "HasClip"},
    {vst::effFlagsHasVu, "HasVu"},
    {vst::effFlagsCanMono, "CanMono"},
    {vst::effFlagsCanReplacing, "CanReplacing"},
    {vst::effFlagsProgramChunks, "ProgramChunks"},
    {vst::effFlagsIsSynth, "IsSynth"},
    {vst::effFlagsNoSoundInStop, "NoSoundInStop"},
    {vst::effFlagsExtIsAsync, "ExtIsAsync"},
    {vst::effFlagsExtHasBuffer, "ExtHasBuffer"},
    {vst::effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
};

// Indexed by the number effGetPlugCategory returns, and only after RunInfo's range check.
constexpr const char* kCategoryNames[] = {
    "unknown",     "effect",          "synth",       "analysis", "mastering", "spatializer",
    "room effect", "surround effect", "restoration", "offline",  "shell",     "generator",
};

// Plug-in text in double quotes, with anything unprintable shown as an escape so one fact
// stays on one line.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Shows the ID as four characters, most significant byte first, with unprintable bytes as '?'. For
// example, 0x41424344 gives ABCD.
std::string FourChars(int32_t id) {
    std::string chars;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(static_cast<uint32_t>(id) >> shift);
        chars += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return chars;
}

// For example, an answer of -1 prints "no" and 0 prints "unknown".
const char* CanDoWord(intptr_t answer) {
    return answer > 0 ? "yes" : answer < 0 ? "no" : "unknown";
}

// Pins the plug-in answers 0 for are skipped; the label's last byte is forced to zero so an
// unterminated label cannot run past the field.
void PrintPins(const Plugin& plugin, const char* kind, int32_t opcode, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        vst::VstPinProperties pin{};
        if (plugin.Dispatch(opcode, i, 0, &pin) == 0) continue;
        pin.label[sizeof pin.label - 1] = 0;
        std::string line = std::string(kind) + " " + std::to_string(i) + ": " + Quoted(pin.label);
        if (pin.flags & vst::kVstPinIsActive) line += " active";
        if (pin.flags & vst::kVstPinIsStereo) line += " stereo";
        if (pin.flags & vst::kVstPinUseSpeaker) line += " speaker";
        std::printf("%s\n", line.c_str());
    }
}

void PrintPrograms(const Plugin& plugin) {
    const int32_t count = plugin.effect().numPrograms;
    const auto current = static_cast<int32_t>(plugin.Dispatch(vst::effGetProgram));
    std::printf("programs: %d\ncurrent program: %d\n", count, current);
    bool switched = false;
    for (int32_t i = 0; i < count; ++i) {
        char name[256] = {};
        // The indexed query comes first because it reads a name without changing the current
        // program.
        if (plugin.Dispatch(vst::effGetProgramNameIndexed, i, -1, name) == 0) {
            // No indexed names: select each program to read its name.
            plugin.Dispatch(vst::effSetProgram, 0, i);
            plugin.Dispatch(vst::effGetProgramName, 0, 0, name);
            switched = true;
        }
        name[sizeof name - 1] = 0;
        std::printf("program %d: %s\n", i, Quoted(name).c_str());
    }
    // Puts back the program read above, and only when the fallback switched programs.
    if (switched) plugin.Dispatch(vst::effSetProgram, 0, current);
}

}  // namespace

int RunInfo(CommandArgs args) {
    const Args parsed = Args::Parse(args, {}, 1, 1);
    // Declared before the plug-in, so it is destroyed after it; the plug-in keeps a reference to
    // it and calls back into it until effClose.
    Host host;
    const auto plugin = Plugin::Load(parsed.positional()[0], host);
    const vst::AEffect& e = plugin->effect();

    std::printf("file: %s\n", plugin->path().c_str());
    std::printf("name: %s\n", Quoted(plugin->Text(vst::effGetEffectName)).c_str());
    std::printf("vendor: %s\n", Quoted(plugin->Text(vst::effGetVendorString)).c_str());
    std::printf("product: %s\n", Quoted(plugin->Text(vst::effGetProductString)).c_str());
    std::printf("vendor version: %ld\n",
                static_cast<long>(plugin->Dispatch(vst::effGetVendorVersion)));
    std::printf("unique id: %d '%s'\n", e.uniqueID, FourChars(e.uniqueID).c_str());
    std::printf("vst version: %ld\n", static_cast<long>(plugin->Dispatch(vst::effGetVstVersion)));
    std::printf("effect version: %d\n", e.version);
    const auto category = plugin->Dispatch(vst::effGetPlugCategory);
    // An out-of-range category prints "?" together with the raw number.
    const bool known = category >= 0 && category < vst::kPlugCategMaxCount;
    std::printf("category: %s (%ld)\n", known ? kCategoryNames[category] : "?",
                static_cast<long>(category));

    std::printf("inputs: %d\noutputs: %d\n", e.numInputs, e.numOutputs);
    PrintPins(*plugin, "input", vst::effGetInputProperties, e.numInputs);
    PrintPins(*plugin, "output", vst::effGetOutputProperties, e.numOutputs);
    std::printf("initial delay: %d\n", e.initialDelay);
    std::printf("tail size: %ld\n", static_cast<long>(plugin->Dispatch(vst::effGetTailSize)));

    std::string flags;
    // Collects every bit that got a name, so any set bit left over marks the line with +unnamed.
    int32_t named = 0;
    for (const NamedFlag& f : kFlagNames) {
        if (e.flags & f.flag) {
            flags += std::string(" ") + f.name;
            named |= f.flag;
        }
    }
    if (e.flags & ~named) flags += " +unnamed";
    std::printf("flags: 0x%x%s\n", static_cast<unsigned>(e.flags), flags.c_str());

    for (const char* query : kCanDoQueries) {
        const intptr_t answer = plugin->CanDo(query);
        std::printf("can do %s: %s (%ld)\n", query, CanDoWord(answer), static_cast<long>(answer));
    }

    std::printf("parameters: %d\n", e.numParams);
    // getParameter is called directly on the effect; when the effect has none, the value prints as
    // 0.
    for (int32_t i = 0; i < e.numParams; ++i) {
        std::printf(
            "param %d: name %s, display %s, label %s, value %g, automatable %s\n", i,
            Quoted(plugin->Text(vst::effGetParamName, i)).c_str(),
            Quoted(plugin->Text(vst::effGetParamDisplay, i)).c_str(),
            Quoted(plugin->Text(vst::effGetParamLabel, i)).c_str(),
            e.getParameter ? static_cast<double>(e.getParameter(&plugin->effect(), i)) : 0.0,
            plugin->Dispatch(vst::effCanBeAutomated, i) != 0 ? "yes" : "no");
    }
    // Runs last because it may switch programs while reading names, even though it switches back
    // afterwards.
    PrintPrograms(*plugin);
    return 0;
}

}  // namespace mdhost
