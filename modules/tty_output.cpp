/*
 * Show sends a line of text as an append message, addressed by the document module's handle, on
 * the application's queue to the user-interface thread. Open must run first, because it finds that
 * queue through the engine and reads the handle.
 */
#include "modules/tty_output.h"

#include "document/control.h"
#include "document/module.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "engine/ug_base.h"

namespace md {

void TtyOutput::Open(ug_base& unit) {
    auto* master = dynamic_cast<MdAudioMaster*>(unit.engine);
    MdApplication* app = master != nullptr ? master->application() : nullptr;
    queue_ = app != nullptr ? &app->dsp_queue() : nullptr;
    document_handle_ = unit.document_module != nullptr ? unit.document_module->handle() : 0;
}

void TtyOutput::Show(std::string_view text) {
    // Without a queue or a document module (handle 0), Show drops the line.
    if (queue_ == nullptr || document_handle_ == 0) return;
    my_msg_que_output_stream out(*queue_, document_handle_, Ctl_tty::kAppendTextMessage);
    out.write_text(text);
    out.finish();
}

}  // namespace md
