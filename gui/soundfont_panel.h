// The SoundFont modules' panel ("Soundfont Oscillator", "Soundfont Player"): a status line
// ("NOT LOADED" without a bank, "ROM SAMPLE" when the last note met a sample the bank only
// names, else the file's name) with "[LOAD]" beside it, which loads the named file again; the
// file name as a text field; the "Bank" and "Patch" choices; and, for the player, which plays
// every MIDI channel, the channel those choices act on.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

namespace md {

class CVisualOb;
class Ctl_Soundfont_base;

// The status line's text.
std::string SoundFontStatusText(const Ctl_Soundfont_base& module);

// The whole panel of a SoundFont module, in its panel rectangle.
std::unique_ptr<CVisualOb> MakeSoundFontPanel(Ctl_Soundfont_base& module);

}  // namespace md
