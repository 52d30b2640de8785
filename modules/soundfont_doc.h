// The document side of the SoundFont modules: "Soundfont Oscillator" (Cosc_sf) and "Soundfont
// Player" (Ctl_SamplePlay2), both Ctl_Soundfont_base. The module's value (a text, per patch)
// names the bank file; the module loads it through the patch's data files (disk or embedded)
// and hands it to its units through a SoundFontLink, and builds the panel's "Bank" and
// "Patch" choices from it.
//
// Threads: the document classes live on the GUI thread (loading happens there, or on the setup
// thread at engine start). SoundFontLink is shared with the units: see its members.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "document/class_catalogue.h"
#include "document/control.h"
#include "document/plug_choices.h"
#include "engine/published.h"
#include "media/soundfont.h"

namespace md {

// Notifications the document module sends its listeners (its units' GUI links, the panel).
namespace soundfont_notify {
inline constexpr int kBankLoaded = 60;      // a new bank (or none) was published
inline constexpr int kStoredChanged = 61;   // the stored bank or preset of a channel changed
inline constexpr int kRomSampleChanged = 62;  // a unit met a ROM sample, or stopped meeting one
}  // namespace soundfont_notify

// What the document module shares with its units.
struct SoundFontLink {
    // The bank: published on the GUI thread, taken and given back by units on the audio thread.
    Published<SoundFontData> bank;
    // The bank and preset stored for each channel (bank << 8 | preset): written on the GUI
    // thread, read by units on the audio thread.
    std::array<std::atomic<int32_t>, SoundFontSlots::kSlotCount> stored{};
    // A unit found a ROM sample for the last note: written on the audio thread, shown by the
    // panel.
    std::atomic<bool> rom_sample{false};
    // The channel the "Bank" and "Patch" inputs act on (0 … 15): chosen on the panel (GUI
    // thread), read by units on the audio thread.
    std::atomic<int32_t> panel_channel{0};

    static int32_t Pack(int bank, int preset) { return (bank & 0xFF) << 8 | (preset & 0xFF); }
};

class Ctl_Soundfont_base : public CControl, public PlugChoiceSource {
    MD_SERIAL_CLASS()

public:
    Ctl_Soundfont_base();
    ~Ctl_Soundfont_base() override;

    ControlValueKind ValueKind() const override { return ControlValueKind::kText; }

    // Setup or GUI thread: loads the file the shown value names unless that name was tried
    // already. A file that can't be read shows "<title>: Can't load file: <name>"; the module
    // then has no bank. Either way the result is published and listeners hear kBankLoaded.
    void LoadNamedFile();
    // The link the units share; made with the module.
    const std::shared_ptr<SoundFontLink>& link() const { return link_; }
    // GUI thread: the bank loaded (null: none) and the name it was loaded from.
    const SoundFontData* bank() const { return link_->bank.newest().get(); }
    const std::string& loaded_name() const { return tried_name_; }

    // GUI thread: whether a unit met a ROM sample on its last note (as the last refresh saw).
    bool rom_sample_met() const { return rom_shown_; }
    // GUI thread: the file named is loaded again, also when it was tried before (a file put
    // in place after a failed load).
    void ReloadNamedFile();

    // The channel (0 … 15) the "Bank" and "Patch" choices act on; channel 0 at first. Choosing
    // another brings both to that channel's stored bank and preset; listeners hear
    // kStoredChanged. GUI thread.
    int panel_channel() const;
    void SetPanelChannel(int channel);

    // The panel's choices: the banks of the file, the presets of the panel channel's bank.
    std::string BankList() const;
    std::string PatchList() const;
    // "Bank" and "Patch" plugs list those choices instead of their descriptors' lists.
    std::optional<std::string> PlugChoices(const CPlug2& plug) const override;
    // "Bank" or "Patch" changed: the panel channel's stored values follow.
    void OnPlugChanged(CPlug2* plug) override;
    // The value (file name) changed: the new file is loaded.
    void SetValueText(std::string_view text) override;
    void SelectPatch(int patch) override;
    // A unit asked for a refresh: superseded banks no unit holds are freed, and the panel
    // hears whether a ROM sample was met.
    void OnRefresh() override;

private:
    void StoreSelection();

    std::shared_ptr<SoundFontLink> link_;
    std::string tried_name_;
    bool tried_ = false;
    bool rom_shown_ = false;
    bool syncing_plugs_ = false;  // SetPanelChannel moves the plugs: nothing to store
};

class Cosc_sf : public Ctl_Soundfont_base {
    MD_SERIAL_CLASS()
};

class Ctl_SamplePlay2 : public Ctl_Soundfont_base {
    MD_SERIAL_CLASS()
};

// The document classes above, for the class catalogue.
std::span<const DocClass> SoundFontDocClasses();
std::span<const SerialClass* const> SoundFontSerialClasses();

}  // namespace md
