/*
 * Serialises the modules that draw in a panel rectangle and the patch selector. It also passes the
 * selector's program-change message from its unit to the owning container.
 */
#include "document/drawing_modules.h"

#include "document/container.h"
#include "engine/message_stream.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CUG2, 1, false, CUG);
MD_DEFINE_SERIAL_CLASS(Ctl_SelfDrawing2, 1, false, CUG2);
MD_DEFINE_SERIAL_CLASS(Ctl_Keyboard2, 1, false, CUG2);
MD_DEFINE_SERIAL_CLASS(Ctl_WaveShape, 1, false, Ctl_SelfDrawing2);
MD_DEFINE_SERIAL_CLASS(Ctl_WaveShape2, 1, false, Ctl_WaveShape);
MD_DEFINE_SERIAL_CLASS(Ctl_PatchSel, 1, false, CUG);

void CUG2::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    // The rectangle follows the module's own data, so files differ from plain modules only by this
    // trailing value.
    ar.RectValue(panel_rect);
}

void Ctl_WaveShape::Serialize(Archive& ar) {
    if (ar.v() < 95271) {
        CUG::Serialize(ar);
    } else {
        Ctl_SelfDrawing2::Serialize(ar);
    }
}

Ctl_PatchSel::Ctl_PatchSel() = default;
Ctl_PatchSel::~Ctl_PatchSel() = default;

void Ctl_PatchSel::OnUiMessage(int32_t id, my_input_stream* stream) {
    // Any other message id, or a missing stream, is ignored; the program is read as one int32.
    if (id != kProgramChangeMessage || stream == nullptr) return;
    const int32_t program = stream->read_int();
    if (CContainer* c = parent()) c->SelectProgram(program);  // ignores numbers outside 0..127
}

void Ctl_PatchSel::Serialize(Archive& ar) {
    if (ar.v() >= 50) {
        CUG::Serialize(ar);
        return;
    }
    // An existing legacy control is reused, else one is made. The old one-value record is read
    // untagged into it. On loading, the selector takes the "Patch Select" type and that control's
    // title and disabled flag.
    if (!legacy_control_) legacy_control_ = std::make_unique<CControl>();
    ar.Untagged(*legacy_control_);
    if (ar.IsLoading()) {
        SetTypeFromId("Patch Select");
        set_title(legacy_control_->title());
        set_disabled_flag(legacy_control_->disabled_flag());
    }
}

}  // namespace md
