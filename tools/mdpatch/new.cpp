// mdpatch new --instrument NAME | --effect NAME [-o FILE]: a small patch text, commented, that
// builds and plays as it is, for a designer to edit from.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "tools/mdpatch/cli.h"
#include "tools/mdpatch/commands.h"

namespace mdpatch {

namespace {

constexpr const char* kUsage = "new --instrument NAME | --effect NAME [-o FILE]";

// The text in patch-text quotes; bytes outside printable ASCII as \xHH.
std::string Quoted(std::string_view text) {
    // For example, a"b becomes "a\"b". A tab becomes \x09. Each byte of a multi-byte UTF-8
    // character gets its own \xHH, and 0x7F is escaped too.
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Four characters for the plug-in's id: the name's first letters and digits, filled up.
std::string PluginId(std::string_view name) {
    // The 0x80 test keeps only ASCII letters and digits whatever the locale. For example, "3 Bass"
    // gives "3Bas", "ab" gives "abMd", and a name with no ASCII letters or digits gives "Mdpt".
    std::string id;
    for (const char c : name) {
        if (id.size() < 4 && static_cast<unsigned char>(c) < 0x80 &&
            std::isalnum(static_cast<unsigned char>(c))) {
            id += c;
        }
    }
    // Takes letters of "Mdpt" in order, only as many as are still missing from the four.
    for (const char c : std::string_view("Mdpt")) {
        if (id.size() < 4) id += c;
    }
    return id;
}

// How to try the text; NAME.txt stands for wherever it was written.
std::string Header(std::string_view kind, std::string_view play) {
    // kind names the patch in the first line. play is the input option spliced into the mdhost
    // render command.
    return "# A small " + std::string(kind) +
           " to start from, written by `mdpatch new`.\n"
           "# Try it (from the repository's root, with the text saved as NAME.txt):\n"
           "#   build/out/mdpatch build NAME.txt -o NAME.dat\n"
           "#   build/out/mdpatch pack NAME.dat build/out/md_vst.so -o NAME.so\n"
           "#   build/out/mdhost render NAME.so " +
           std::string(play) +
           " -o NAME.wav\n"
           "# docs/guide.md builds on it step by step; docs/modules/README.md lists every module\n"
           "# type with its plugs.\n\n";
}

std::string InstrumentText(std::string_view name) {
    // Quoted once and used twice, as the product name and as the inner container's title.
    const std::string title = Quoted(name);
    // Instrument layout: io feeds MIDI to keys, and keys drives the osc, filter and amp chain
    // under env. The same amp output is connected twice, once for each of the two outputs.
    return Header("instrument", "--midi examples/chords.mid") + "plugin_id " +
           Quoted(PluginId(name)) +
           "  # four characters a host tells plug-ins apart by: make it your own\n"
           "vst_flags instrument stereo_pairs\n"
           "product " +
           title +
           "\n"
           "\n"
           "root \"Container\" title \"Root\" {\n"
           "  # The patch's container: its pins are the plug-in's MIDI input and audio outputs.\n"
           "  container voice \"Container\" title " +
           title +
           " {\n"
           "    module keys \"Midi to CV\" title \"Keys\"      # notes to Gate, Pitch and "
           "Velocity\n"
           "    module osc \"Oscillator\" title \"Osc\"        # a saw wave at the note's pitch\n"
           "    module filter \"SV Filter\" title \"Filter\"\n"
           "    module env \"ADSR\" title \"Env\"              # shapes each note from its Gate\n"
           "    module amp \"VCA\" title \"Amp\"\n"
           "    # A knob on the panel; the host sees it as an automatable parameter.\n"
           "    module cutoff \"Slider\" title \"Cutoff\" panel 10 10 90 100\n"
           "    module io \"IO Mod\"                         # the inside of the container's pins\n"
           "    connect io.\"Spare\" -> keys.\"MIDI In\"        # the host's MIDI comes in here\n"
           "    connect keys.\"Pitch\" -> osc.\"Pitch\"\n"
           "    connect osc.\"Audio Out\" -> filter.\"Signal\"\n"
           "    connect filter.\"Low Pass\" -> amp.\"Signal\"\n"
           "    connect keys.\"Gate\" -> env.\"Gate\"\n"
           "    connect env.\"Signal Out\" -> amp.\"Volume\"\n"
           "    connect amp.\"Output\" -> io.\"Spare\"         # left output\n"
           "    connect amp.\"Output\" -> io.\"Spare\"         # right output\n"
           "    connect cutoff.\"Signal Out\" -> filter.\"Pitch\"\n"
           "    set env.\"Sustain\" = \"6\"                    # volts: 10 is full level\n"
           "    set env.\"Release\" = \"4\"\n"
           "    set amp.\"Response Curve\" = \"2\"             # 2 = Linear\n"
           "    set cutoff.\"Lo Value\" = \"3\"                # the knob's range, in volts\n"
           "    control_value cutoff 0 \"7\"                 # the knob in patch 0\n"
           "  }\n"
           "  set voice.\"Polyphony\" = \"8\"                  # notes at once\n"
           "}\n";
}

std::string EffectText(std::string_view name) {
    // Effect layout: two filters, one per channel, each fed from io and returning to io. The one
    // cutoff knob drives both Pitch inputs.
    const std::string title = Quoted(name);
    return Header("stereo effect", "--in examples/stereo_in.wav") + "plugin_id " +
           Quoted(PluginId(name)) +
           "  # four characters a host tells plug-ins apart by: make it your own\n"
           "vst_flags stereo_pairs\n"
           "product " +
           title +
           "\n"
           "\n"
           "root \"Container\" title \"Root\" {\n"
           "  # The patch's container: its pins are the plug-in's audio inputs and outputs, in "
           "the\n"
           "  # order they are first connected.\n"
           "  container effect \"Container\" title " +
           title +
           " {\n"
           "    module left \"SV Filter\" title \"Left\"\n"
           "    module right \"SV Filter\" title \"Right\"\n"
           "    # A knob on the panel; the host sees it as an automatable parameter.\n"
           "    module cutoff \"Slider\" title \"Cutoff\" panel 10 10 90 100\n"
           "    module io \"IO Mod\"                         # the inside of the container's pins\n"
           "    connect io.\"Spare\" -> left.\"Signal\"        # left input\n"
           "    connect io.\"Spare\" -> right.\"Signal\"       # right input\n"
           "    connect left.\"Low Pass\" -> io.\"Spare\"      # left output\n"
           "    connect right.\"Low Pass\" -> io.\"Spare\"     # right output\n"
           "    connect cutoff.\"Signal Out\" -> left.\"Pitch\"\n"
           "    connect cutoff.\"Signal Out\" -> right.\"Pitch\"\n"
           "    set left.\"Resonance\" = \"3\"\n"
           "    set right.\"Resonance\" = \"3\"\n"
           "    set cutoff.\"Lo Value\" = \"3\"                # the knob's range, in volts\n"
           "    control_value cutoff 0 \"6.5\"               # about 1 kHz (5 V is 440 Hz)\n"
           "  }\n"
           "}\n";
}

}  // namespace

// Parses its own options instead of using ParseCommandLine, because --instrument and --effect each
// take a value.
int RunNew(Args args) {
    std::optional<std::string> instrument, effect, out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Any word that is not one of the three options leaves target null and ends in the usage
        // error.
        std::optional<std::string>* target = arg == "--instrument" ? &instrument
                                             : arg == "--effect"   ? &effect
                                             : arg == "-o"         ? &out
                                                                   : nullptr;
        // Each option may appear once and must be followed by a non-empty word. That word is taken
        // as the value even when it starts with '-'. For example, "--instrument -o" names the
        // instrument "-o".
        if (target == nullptr || target->has_value() || i + 1 == args.size() ||
            *args[i + 1] == '\0') {
            return Usage(kUsage);
        }
        *target = args[++i];
    }
    // Exactly one of --instrument and --effect is needed. Both, or neither, returns usage status
    // 2.
    if (instrument.has_value() == effect.has_value()) return Usage(kUsage);
    const std::string text = instrument ? InstrumentText(*instrument) : EffectText(*effect);
    if (!out) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Only the flush result decides the exit status: 0, or 1 after the stderr line.
        return std::fflush(stdout) == 0 ? 0 : Fail("new", "stdout", "cannot write");
    }
    // The text's chars are handed over as bytes, unchanged, for WriteWholeFile's byte span.
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    if (!md::platform::WriteWholeFile(*out, std::span<const uint8_t>(begin, text.size()))) {
        return Fail("new", *out, "cannot write");
    }
    return 0;
}

}  // namespace mdpatch
