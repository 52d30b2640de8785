/*
 * Builds the panel of a SoundFont module as a control_group grown to fit its rows. Row 0 holds a
 * status label and a "[LOAD]" button, and row 1 the file-name edit. Rows 2 and 3 hold the Bank and
 * Patch combo boxes when the module has those plugs, and for a Ctl_SamplePlay2 row 4 holds a
 * channel label with spin arrows. Labels read the module through lambdas when called, not at build
 * time. The button's mapper shares a BankChooser, which opens a platform file chooser and hands
 * the picked file back to the module.
 */
#include "gui/soundfont_panel.h"

#include <algorithm>

#include "document/plug.h"
#include "document/text_encoding.h"
#include "gui/control_mapper.h"
#include "gui/control_panels.h"
#include "gui/layout_objects.h"
#include "gui/skin_manager.h"
#include "gui/text_widgets.h"
#include "modules/soundfont_doc.h"
#include "platform/file_chooser.h"
#include "platform/files.h"

namespace md {
namespace {

// Row height and gap: line(n) is n * 20, so rows start at 0, 20, 40, 60 and 80.
constexpr int kLine = 18;
constexpr int kGap = 2;
constexpr int kLoadWidth = 48;
constexpr int kSpin = 12;

// The file's name without its folder.
std::string BaseName(const std::string& path) {
    // Either separator counts: "C:\banks\a.sf2" gives "a.sf2"; a name without one comes back
    // whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What "[LOAD]" does: a file chooser listing SoundFont banks, starting beside the file named
// now; the bank chosen is loaded (chosen again, it is read again). Without a display, the file
// named is read again (one put in place after a failed load). One chooser at a time; it closes
// with the panel.
class BankChooser {
public:
    explicit BankChooser(Ctl_Soundfont_base& module) : module_(module) {}

    void Open() {
        // A second Open while a chooser is showing is ignored.
        if (open_) return;
        platform::FileChooserOptions options;
        options.title = "Load a SoundFont bank";
        const std::string named = TextToUtf8(module_.loaded_name());
        options.folder = std::string(platform::FolderPart(named));
        options.text = std::string(platform::FileNamePart(named));
        options.patterns = {"*.sf2"};
        std::string error;
        open_ = platform::OpenFileChooser(
            std::move(options),
            [this](std::optional<std::string> path) {
                // Cleared first so that a later Open can show a new chooser.
                open_.reset();
                if (!path) return;
                const std::string name = Utf8ToText(*path);
                // Compared in document encoding: picking the name already loaded reads it again,
                // any other name goes through SetValueText.
                if (name == module_.loaded_name()) {
                    module_.ReloadNamedFile();
                } else {
                    module_.SetValueText(name);
                }
            },
            &error);
        // When no chooser could be opened, the named file is read again instead.
        if (!open_) module_.ReloadNamedFile();
    }

private:
    Ctl_Soundfont_base& module_;
    // Non-null exactly while a chooser is showing; it goes when the BankChooser does.
    std::unique_ptr<platform::FileChooser> open_;
};

}  // namespace

std::string SoundFontStatusText(const Ctl_Soundfont_base& module) {
    if (module.bank() == nullptr) return "NOT LOADED";
    if (module.rom_sample_met()) return "ROM SAMPLE";
    return BaseName(module.loaded_name());
}

std::unique_ptr<CVisualOb> MakeSoundFontPanel(Ctl_Soundfont_base& module) {
    // Only the Ctl_SamplePlay2 type gets the channel row.
    const bool channels = dynamic_cast<Ctl_SamplePlay2*>(&module) != nullptr;
    const int lines = channels ? 5 : 4;
    Rect area = NonEmpty(module.panel_rect);
    // At least 160 wide and, with 4 rows, 4 * 20 + 16 = 96 high (116 with 5).
    area.right = std::max(area.right, area.left + 160);
    area.bottom = std::max(area.bottom, area.top + lines * (kLine + kGap) + 16);
    auto group = std::make_unique<control_group>(&module, area, module.title(), module.hint);
    const int w = group->width();
    auto line = [](int n) { return n * (kLine + kGap); };

    // The last line first: the group writes its title under its first child.
    CPlug2* bank = module.FindPlug("Bank");
    CPlug2* patch = module.FindPlug("Patch");
    if (channels) {
        const int top = line(4);
        // The label shows channels from 1: panel_channel 0 reads "Channel 1".
        Ctl_Soundfont_base* m = &module;
        group->AddChild(std::make_unique<CMyTextLabel2>(
            &module, nullptr, Rect{0, top, w - kSpin - 1, top + kLine}, "normal",
            [m] { return "Channel " + std::to_string(m->panel_channel() + 1); }, kTextLeft));
        // Spin steps are added to the current channel; any limit is SetPanelChannel's.
        group->AddChild(std::make_unique<CMySpinButtonCtrl>(
            &module, Rect{w - kSpin, top, w, top + kLine},
            [m](int steps) { m->SetPanelChannel(m->panel_channel() + steps); },
            "The MIDI channel whose bank and patch are shown"));
    }
    // A module without a plug simply leaves that row empty.
    if (patch) {
        group->AddChild(
            std::make_unique<CMyComboBox2>(&module, *patch, Rect{0, line(3), w, line(3) + kLine}));
    }
    if (bank) {
        group->AddChild(
            std::make_unique<CMyComboBox2>(&module, *bank, Rect{0, line(2), w, line(2) + kLine}));
    }
    group->AddChild(
        std::make_unique<CMyEdit2>(&module, module, Rect{0, line(1), w, line(1) + kLine}));
    const Ctl_Soundfont_base* shown = &module;
    // The status label stops kGap short of the 48-pixel button at the row's right end.
    group->AddChild(std::make_unique<CMyTextLabel2>(
        &module, &module, Rect{0, 0, w - kLoadWidth - kGap, kLine}, "normal",
        [shown] { return SoundFontStatusText(*shown); }, kTextLeft));
    // Shared so that the trigger's lambda copy keeps the chooser alive as long as the mapper; the
    // chooser holds the module by reference.
    auto chooser = std::make_shared<BankChooser>(module);
    group->AddChild(std::make_unique<CMyTextButton>(
        &module, Rect{w - kLoadWidth, 0, w, kLine}, "[LOAD]", "normal",
        std::make_unique<control_mapper_event_trig>([chooser] { chooser->Open(); },
                                                    "Choose a SoundFont bank to load")));
    return group;
}

}  // namespace md
