/*
 * Document side of the SoundFont modules. A change of the text value, or of the selected patch,
 * loads the named bank through the patch document's data files. The bank is then published through
 * the SoundFontLink shared with the units, and listeners are notified. Edits to the "Bank" and
 * "Patch" plugs are packed into the panel channel's slot in the link. SetPanelChannel does the
 * reverse and copies a channel's slot onto those plugs, guarding against writing it back. The plug
 * choice lists come from the loaded bank.
 */
#include "modules/soundfont_doc.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "document/container.h"
#include "document/doc_factories.h"
#include "document/it_enum_list.h"
#include "document/patch_document.h"
#include "platform/message_box.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(Ctl_Soundfont_base, 1, false, CControl);
MD_DEFINE_SERIAL_CLASS(Cosc_sf, 1, false, Ctl_Soundfont_base);
MD_DEFINE_SERIAL_CLASS(Ctl_SamplePlay2, 1, false, Ctl_Soundfont_base);

namespace {

constexpr std::string_view kBankPlug = "Bank";
constexpr std::string_view kPatchPlug = "Patch";

constexpr DocClass kDocClasses[] = {
    DocClassOf<Cosc_sf>("Cosc_sf"),
    DocClassOf<Ctl_SamplePlay2>("Ctl_SamplePlay2"),
    DocClassOf<Ctl_Soundfont_base>("Ctl_Soundfont_base"),
};

const SerialClass* const kSerialClasses[] = {&Cosc_sf::kClass, &Ctl_SamplePlay2::kClass,
                                             &Ctl_Soundfont_base::kClass};

// Walks up the containers to the first one that has a document. With none, LoadNamedFile can't
// open the file and shows its message.
PatchDocument* DocumentOf(const CDocOb& module) {
    for (const CContainer* c = module.parent(); c != nullptr; c = c->parent()) {
        if (c->document() != nullptr) return c->document();
    }
    return nullptr;
}

}  // namespace

std::span<const DocClass> SoundFontDocClasses() {
    return kDocClasses;
}

std::span<const SerialClass* const> SoundFontSerialClasses() {
    return kSerialClasses;
}

Ctl_Soundfont_base::Ctl_Soundfont_base() : link_(std::make_shared<SoundFontLink>()) {
    // Every channel plays preset 0 of bank 0 until told otherwise; channel 10 its drum bank.
    for (int c = 0; c < SoundFontSlots::kSlotCount; ++c) {
        link_->stored[static_cast<size_t>(c)].store(
            SoundFontLink::Pack(c == SoundFontSlots::kDrumSlot ? SoundFontSlots::kDrumBank : 0, 0), std::memory_order_relaxed);
    }
}

Ctl_Soundfont_base::~Ctl_Soundfont_base() = default;

void Ctl_Soundfont_base::LoadNamedFile() {
    const std::string name = TextValue(ValueSlot());
    // A name already tried, whether it loaded or failed, is not loaded again. Repeated value or
    // patch changes with the same name therefore do nothing, and only ReloadNamedFile clears
    // tried_.
    if (tried_ && name == tried_name_) return;
    tried_ = true;
    tried_name_ = name;
    std::shared_ptr<const SoundFontData> data;
    // An empty name publishes a null bank and shows no message.
    if (!name.empty()) {
        std::string why;
        const PatchDocument* doc = DocumentOf(*this);
        if (std::optional<DataFile> file = doc ? doc->OpenDataFile(name, "sf2") : std::nullopt) {
            data = SoundFontData::Load(*file, why);
        }
        // This covers a missing document, a file that can't be opened and a load that fails.
        if (!data) {
            platform::ShowMessage(title() + ": Can't load file: " + name,
                                  platform::MessageIcon::Information);
        }
    }
    // The flag is cleared before the new bank is published, so the new bank starts with no ROM
    // sample flagged.
    link_->rom_sample.store(false, std::memory_order_relaxed);
    // The result is published even when it is null, so units give up the old bank.
    link_->bank.Publish(std::move(data));
    Notify(soundfont_notify::kBankLoaded);
    Notify(param_notify::kChoicesChanged);
}

std::string Ctl_Soundfont_base::BankList() const {
    return SoundFontBankList(bank());
}

std::string Ctl_Soundfont_base::PatchList() const {
    const int32_t stored =
        link_->stored[static_cast<size_t>(panel_channel())].load(std::memory_order_relaxed);
    // The bank is the high byte: Pack(128, 5) is 0x8005, and 0x8005 >> 8 & 0xFF is 128.
    return SoundFontPatchList(bank(), stored >> 8 & 0xFF);
}

std::optional<std::string> Ctl_Soundfont_base::PlugChoices(const CPlug2& plug) const {
    if (plug.GetDirection() == DR_IN && plug.GetDataType() == PT_ENUM) {
        const std::string name = plug.GetName();
        if (name == kBankPlug) return BankList();
        if (name == kPatchPlug) return PatchList();
    }
    return std::nullopt;
}

void Ctl_Soundfont_base::ReloadNamedFile() {
    tried_ = false;
    LoadNamedFile();
}

int Ctl_Soundfont_base::panel_channel() const {
    return link_->panel_channel.load(std::memory_order_relaxed);
}

void Ctl_Soundfont_base::SetPanelChannel(int channel) {
    // An out-of-range channel is clamped: 20 becomes 15.
    channel = std::clamp(channel, 0, SoundFontSlots::kSlotCount - 1);
    if (channel == panel_channel()) return;
    link_->panel_channel.store(channel, std::memory_order_relaxed);
    // The plugs show the new channel's selection, which is stored already.
    const int32_t stored =
        link_->stored[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
    // While this is set, StoreSelection returns at once, so moving the plugs can't write their
    // values back into a slot.
    syncing_plugs_ = true;
    if (CPlug2* bank_plug = FindPlug(kBankPlug)) {
        bank_plug->SetValueText(std::to_string(stored >> 8 & 0xFF));
    }
    if (CPlug2* patch_plug = FindPlug(kPatchPlug)) {
        patch_plug->SetValueText(std::to_string(stored & 0xFF));
    }
    syncing_plugs_ = false;
    Notify(soundfont_notify::kStoredChanged);
    Notify(param_notify::kChoicesChanged);  // the presets listed are the channel's bank's
}

void Ctl_Soundfont_base::StoreSelection() {
    if (syncing_plugs_) return;
    const CPlug2* bank_plug = FindPlug(kBankPlug);
    const CPlug2* patch_plug = FindPlug(kPatchPlug);
    // A missing plug counts as 0.
    const int bank = bank_plug ? ReadDecimalPrefix(bank_plug->value()) : 0;
    const int preset = patch_plug ? ReadDecimalPrefix(patch_plug->value()) : 0;
    // Pack keeps 8 bits of each value, so bank 300 is stored as 44.
    const int32_t packed = SoundFontLink::Pack(bank, preset);
    std::atomic<int32_t>& slot = link_->stored[static_cast<size_t>(panel_channel())];
    // exchange returns the old value, so an unchanged selection sends no notifications.
    if (slot.exchange(packed, std::memory_order_relaxed) == packed) return;
    Notify(soundfont_notify::kStoredChanged);
    Notify(param_notify::kChoicesChanged);  // the presets listed follow the bank
}

void Ctl_Soundfont_base::OnPlugChanged(CPlug2* plug) {
    CControl::OnPlugChanged(plug);
    // The base handling runs first, and only the "Bank" and "Patch" plugs update the stored
    // selection.
    if (plug != nullptr && (plug->GetName() == kBankPlug || plug->GetName() == kPatchPlug)) {
        StoreSelection();
    }
}

void Ctl_Soundfont_base::SetValueText(std::string_view text) {
    // The base call comes first so that LoadNamedFile reads the new name.
    CControl::SetValueText(text);
    LoadNamedFile();
}

void Ctl_Soundfont_base::SelectPatch(int patch) {
    // The base call comes first so that LoadNamedFile reads the value of the newly selected patch.
    CControl::SelectPatch(patch);
    LoadNamedFile();
}

void Ctl_Soundfont_base::OnRefresh() {
    link_->bank.Collect();
    const bool rom = link_->rom_sample.load(std::memory_order_relaxed);
    // The panel is notified only when the flag differs from the value it last saw.
    if (rom != rom_shown_) {
        rom_shown_ = rom;
        Notify(soundfont_notify::kRomSampleChanged);
    }
}

}  // namespace md
