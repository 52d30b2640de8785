/*
 * Registers the four plain modules with the serial-class machinery, each deriving from CUG.
 */
#include "document/simple_modules.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CUG_ui, 1, false, CUG);
MD_DEFINE_SERIAL_CLASS(CControlPlugs, 1, false, CUG);
MD_DEFINE_SERIAL_CLASS(CFeedbackDelay, 1, false, CUG);
MD_DEFINE_SERIAL_CLASS(CMidiAutomator, 1, false, CUG);

}  // namespace md
