// The subtractive instrument the tests and benchmarks play, as patch text: per voice
// "Midi to CV" -> "Oscillator" -> "SV Filter" low-pass -> "VCA", whose volume an "ADSR" drives;
// the voices summed into `outputs` host outputs. `settings` adds lines inside the patch
// container (modules keys, osc, filter, env and amp), e.g. `set env."Release" = "2"`.
#pragma once

#include <string>
#include <string_view>

namespace md::test {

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
