// Modules whose archive record is the plain module record. Their own document logic (feedback,
// MIDI automation, the GUI-side modules' behaviour) belongs to the module families that use
// them; the switches' is in switch_doc.h.
#pragma once

#include "document/module.h"

namespace md {

#define MD_PLAIN_MODULE(Class, Base) \
    class Class : public Base {      \
        MD_SERIAL_CLASS()            \
    };

MD_PLAIN_MODULE(CUG_ui, CUG)
MD_PLAIN_MODULE(CControlPlugs, CUG)
MD_PLAIN_MODULE(CFeedbackDelay, CUG)
MD_PLAIN_MODULE(CMidiAutomator, CUG)

#undef MD_PLAIN_MODULE

}  // namespace md
