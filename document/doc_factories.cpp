/*
 * Builds the table of document classes this layer registers. Each entry pairs a class name with a
 * factory that makes a new object of that class from its module type. OwnDocClasses hands the
 * table out whole; the layers above install their own classes beside these.
 */
#include "document/doc_factories.h"

#include "document/connection.h"
#include "document/container.h"
#include "document/control.h"
#include "document/drawing_modules.h"
#include "document/panel_objects.h"
#include "document/sequencer_doc.h"
#include "document/simple_modules.h"
#include "document/switch_doc.h"

namespace md {

namespace {

// The class name is stringized, so each entry's catalogue name is exactly the C++ class name as
// written here; renaming a class changes the name it is found by.
#define MD_DOC(Class) DocClassOf<Class>(#Class)

// One line per document class of document/ that module types name; the layers above install
// their own.
constexpr DocClass kDocClasses[] = {
    MD_DOC(CUG),
    MD_DOC(CUG_with_patches),
    MD_DOC(CContainer),
    MD_DOC(CLine2),
    MD_DOC(CUG_ui),
    MD_DOC(CSwitch),
    MD_DOC(CControlPlugs),
    MD_DOC(CFeedbackDelay),
    MD_DOC(CMidiAutomator),
    MD_DOC(CControl),
    MD_DOC(Ctl_Combo),
    MD_DOC(Ctl_PushButton),
    MD_DOC(ui_control2),
    MD_DOC(Ctl_Keyboard),
    MD_DOC(Ctl_Env_Edit),
    MD_DOC(Ctl_FreqAn),
    MD_DOC(Ctl_FreqResp),
    MD_DOC(Ctl_SelfDrawing),
    MD_DOC(Ctl_Slider),
    MD_DOC(Ctl_PeakMeter),
    MD_DOC(Ctl_LED),
    MD_DOC(Ctl_VoltMeter),
    MD_DOC(Ctl_Text),
    MD_DOC(Ctl_tty),
    MD_DOC(CUG2),
    MD_DOC(Ctl_SelfDrawing2),
    MD_DOC(Ctl_Keyboard2),
    MD_DOC(Ctl_WaveShape),
    MD_DOC(Ctl_WaveShape2),
    MD_DOC(Ctl_PatchSel),
    MD_DOC(control_ob_base),
    MD_DOC(control_ob),
    MD_DOC(control_group_ob),
    MD_DOC(CTabBox),
    MD_DOC(CPanelBox2),
    MD_DOC(CPortal),
    MD_DOC(CPattSeq),
    MD_DOC(CStepSeq2),
    MD_DOC(CDrumSeq),
    MD_DOC(CStepSeq),
};

#undef MD_DOC

}  // namespace

// The span views a static array, so it stays valid for the life of the program.
std::span<const DocClass> OwnDocClasses() {
    return kDocClasses;
}

}  // namespace md
