/*
 * Forwards a panel module's GUI notification to the running engine, looking up the module's unit
 * by handle on every call and posting the notification for the audio thread.
 */
#include "gui/panel_host.h"

#include "document/module.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/ug_base.h"

namespace md {

void EnginePanelHost::NotifyUnit(const CUG& module, int kind, int value) {
    MdAudioMaster* engine = app_.engine();
    if (engine == nullptr) return;
    if (auto* unit = dynamic_cast<ug_base*>(engine->FindTarget(module.handle()))) {
        engine->PostUiNotify(unit, kind, value);
    }
}

}  // namespace md
