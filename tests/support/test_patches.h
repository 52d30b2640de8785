// Patches the tests and benchmarks play, as patch text.

// "Midi to CV" -> "Oscillator" -> "SV Filter" low-pass -> "VCA", whose volume an "ADSR" drives;
// the voices summed into `outputs` host outputs. `settings` adds lines inside the patch
// container (modules keys, osc, filter, env and amp), e.g. `set env."Release" = "2"`.
#pragma once

#include <string>
#include <string_view>

namespace md::test {

// A stereo effect that gives its input back: each input through its own "Float Adder" to an
// output, and MIDI through a "MIDI Adder2". `header` goes before the root (settings such as
// `plugin_id "Abcd"`), `title` names the patch container, `extra` adds lines inside it.
inline std::string StereoThroughPatch(std::string_view header = {},
                                      std::string_view title = "Through",
                                      std::string_view extra = {}) {
    return std::string(header) + "\nroot \"Container\" title \"Root\" {\n" +
           "  container patch \"Container\" title \"" + std::string(title) + "\" {\n" +
           R"(    module left "Float Adder" title "Left"
    module right "Float Adder" title "Right"
    module thru "MIDI Adder2" title "Thru"
    connect io."Spare" -> left."In"
    connect io."Spare" -> right."In"
    connect left."Out" -> io."Spare"
    connect right."Out" -> io."Spare"
    connect io."Spare" -> thru."In"
    connect thru."Out" -> io."Spare"
)" + std::string(extra) +
           "  }\n}\n";
}

// The subtractive instrument: per voice "Midi to CV" -> "Oscillator" -> "SV Filter" low-pass
// -> "VCA" driven by an "ADSR"; `outputs` audio outputs, `polyphony` voices, and `settings`
// (set lines) inside the container, `header` before the root.
inline std::string SubtractivePatch(int polyphony, int outputs, std::string_view settings = {},
                                    std::string_view header = {}) {
    std::string text = std::string(header) + R"(
root "Container" title "Root" {
  container synth "Container" title "Synth" {
    module keys "Midi to CV" title "Keys"
    module osc "Oscillator" title "Osc"
    module filter "SV Filter" title "Filter"
    module env "ADSR" title "Env"
    module amp "VCA" title "Amp"
    connect io."Spare" -> keys."MIDI In"
    connect keys."Pitch" -> osc."Pitch"
    connect osc."Audio Out" -> filter."Signal"
    connect keys."Gate" -> env."Gate"
    connect filter."Low Pass" -> amp."Signal"
    connect env."Signal Out" -> amp."Volume"
)";
    for (int i = 0; i < outputs; ++i) text += "    connect amp.\"Output\" -> io.\"Spare\"\n";
    text += "    set self.\"Polyphony\" = \"" + std::to_string(polyphony) + "\"\n";
    return text + std::string(settings) + "  }\n}\n";
}

}  // namespace md::test
