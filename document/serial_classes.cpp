// document/'s serialisable classes by the names the archive stores; the layers above install
// theirs into the class catalogue.
#include <span>

#include "document/archive.h"
#include "document/class_catalogue.h"
#include "document/connection.h"
#include "document/container.h"
#include "document/embedded_file_record.h"
#include "document/module.h"
#include "document/plug.h"
#include "document/simple_modules.h"
#include "document/switch_doc.h"
// ---- records written elsewhere: includes ----
#include "document/control.h"
#include "document/drawing_modules.h"
#include "document/panel_objects.h"
#include "document/sequencer_doc.h"
#include "gui/skin_records.h"
#include "parameters/patch_manager.h"
// ---- end of includes ----

namespace md {

namespace {

// Every class this layer can read or write by stored name. The first group is this layer's own
// records, and the second is records whose code lives in the control, drawing, panel, sequencer,
// skin and patch-manager files. Each entry points at a class's static kClass descriptor.
const SerialClass* const kSerialClasses[] = {
    &CDocOb::kClass, &CUG::kClass, &CUG_with_patches::kClass, &CContainer::kClass, &CLine::kClass,
    &CLine2::kClass, &CPlug2::kClass, &CPlugGui::kClass, &CPlugNameable::kClass, &CPlugIO2::kClass,
    &CPlugControled::kClass, &CPlugFeature::kClass, &CPlugFeature2::kClass, &CPlugFeature3::kClass,
    &CPlugFeature4::kClass, &imbedded_file::kClass, &CUG_ui::kClass, &CSwitch::kClass,
    &CControlPlugs::kClass, &CFeedbackDelay::kClass, &CMidiAutomator::kClass,
    // ---- records written elsewhere ----
    &CControl::kClass, &Ctl_Combo::kClass, &Ctl_Slider::kClass, &Ctl_Text::kClass,
    &Ctl_PushButton::kClass, &Ctl_LED::kClass, &Ctl_PeakMeter::kClass, &Ctl_VoltMeter::kClass,
    &Ctl_SelfDrawing::kClass, &Ctl_FreqAn::kClass, &Ctl_FreqResp::kClass,
    &Ctl_Keyboard::kClass, &Ctl_tty::kClass, &Ctl_Env_Edit::kClass, &ui_control2::kClass,
    &Ctl_PatchSel::kClass, &CUG2::kClass, &Ctl_SelfDrawing2::kClass,
    &Ctl_Keyboard2::kClass, &Ctl_WaveShape::kClass, &Ctl_WaveShape2::kClass,
    &control_ob_base::kClass, &control_ob::kClass, &control_group_ob::kClass,
    &CPanelBox2::kClass, &CPanelBox::kClass, &CPortal::kClass, &CTabBox::kClass,
    &CGraphicObject::kClass, &CPattSeq::kClass, &CStepSeq2::kClass, &CDrumSeq::kClass,
    &CStepSeq::kClass, &SkinInfo::kClass, &SkinFontInfo::kClass, &CSkinBitmap::kClass,
    &CAnimBitmap::kClass, &CPatchManager::kClass,
    // ---- end of records written elsewhere ----
};

}  // namespace

// Hands out the table itself; it has static storage, so the span stays valid for as long as the
// program runs.
std::span<const SerialClass* const> OwnSerialClasses() {
    return kSerialClasses;
}

// Names are looked up through the shared catalogue returned by Classes(), so the classes that the
// layers above install are found there too, not only the ones in this table.
const SerialClass* FindSerialClass(std::string_view name) {
    return Classes().FindSerialClass(name);
}

}  // namespace md
