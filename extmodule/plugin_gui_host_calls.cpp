// The GUI part's calls to the host (GUIHOST_ opcodes), one function per call. Pins are the
// module's plugs by their place in its plug list; visual objects are the views attached to the
// module. What the GUI part hands over is checked, and a call that can't be served answers 0.
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/container.h"
#include "document/plug.h"
#include "engine/md_audio_master.h"
#include "engine/message_stream.h"
#include "engine/ug_base.h"
#include "extmodule/module_records.h"
#include "extmodule/plugin_doc.h"
#include "parameters/patch_manager.h"

namespace md {

namespace {

// Sizes of a GUI area above this are refused as nonsense.
constexpr intptr_t kMaxAreaSide = 1 << 15;

}  // namespace

intptr_t MD_CDECL ModuleGuiHostCallback(void* record, int32_t opcode, intptr_t index,
                                        intptr_t value, void* ptr, float opt) {
    if (record == nullptr) return 0;
    auto* module = static_cast<CPlugin2*>(static_cast<ModuleGuiInstance*>(record)->host_handle);
    // While makeModule runs the module holds no record yet; afterwards only its own reaches it.
    if (module == nullptr || (!module->making_gui() && module->gui_record() != record)) return 0;
    return module->OnGuiHostCall(opcode, index, value, ptr, opt);
}

intptr_t CPlugin2::OnGuiHostCall(int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                                 float opt) {
    switch (opcode) {
        case GUIHOST_INVALIDATE:
            for (ModuleGuiView* v : views_) v->Redraw();
            return 0;
        case GUIHOST_GET_HANDLE:
            return handle();
        case GUIHOST_TO_DSP:
            return ToDsp(index, ptr);
        case GUIHOST_PUT_SIZE:
            if (index < 0 || value < 0 || index > kMaxAreaSide || value > kMaxAreaSide) return 0;
            gui_width_ = static_cast<int32_t>(index);
            gui_height_ = static_cast<int32_t>(value);
            break;
        case GUIHOST_PUT_DRAWS:
            gui_flags_ = index >= 1 ? (gui_flags_ | 1) : (gui_flags_ & ~1);
            break;
        case GUIHOST_GET_VALUE5:
            return 0;  // no such field here
        case GUIHOST_PUT_PIN_TEXT: {
            CPlug2* p = PinAt(index);
            const std::optional<std::string> text = ModuleText(static_cast<const char*>(ptr));
            if (p != nullptr && ptr != nullptr && text) p->SetValueText(*text);
            return 0;
        }
        case GUIHOST_GET_PIN_TEXT: {
            const CPlug2* p = PinAt(index);
            if (p == nullptr) return 0;
            pin_text_ = p->GetValueText();
            return reinterpret_cast<intptr_t>(pin_text_.c_str());
        }
        case GUIHOST_ADD_PIN:
            return AddPin(index, value, static_cast<const char*>(ptr));
        case GUIHOST_ADD_PATCH_PARAMETER:
            return AddPatchParameter(index);
        case GUIHOST_GET_TEXT_STYLE:
            return TextStyle(index, value, ptr);
        case GUIHOST_PUT_FLAG:
            gui_flag_ = index != 0;
            return 0;
        case GUIHOST_GET_WINDOW: {
            const ModuleGuiView* v = AttachedView(index);
            return v != nullptr ? v->WindowHandle() : 0;
        }
        case GUIHOST_PUT_FLAGS:
            gui_flags_ = static_cast<int32_t>(index);
            break;
        case GUIHOST_GET_PIN_VALUE:
            return GetPinValue(index, ptr);
        case GUIHOST_PUT_PIN_VALUE:
            return PutPinValue(index, value, opt);
        case GUIHOST_PUT_PIN_META:
            return PutPinMeta(index, static_cast<const char*>(ptr));
        case GUIHOST_GET_PIN_TEXT_W:
            return GetPinTextW(index, value, ptr);
        default:
            return 0;
    }
    // The area's size or drawing changed.
    for (ModuleGuiView* v : views_) v->AreaChanged();
    Notify(kModuleGuiAreaChanged);
    return 0;
}

CPlug2* CPlugin2::PinAt(intptr_t index) const {
    if (index < 0 || index >= static_cast<intptr_t>(plugs().size())) return nullptr;
    return plugs()[static_cast<size_t>(index)].get();
}

intptr_t CPlugin2::ToDsp(intptr_t count, const void* bytes) {
    if (count < 0 || count > ui_to_dsp_que::kCapacity || (count > 0 && bytes == nullptr)) return 0;
    const ug_base* unit = dsp_object();
    auto* engine = unit != nullptr ? dynamic_cast<MdAudioMaster*>(unit->engine) : nullptr;
    // Dropped while the engine shuts down; a message to a handle nobody takes would make the
    // engine drop the whole queue.
    if (engine == nullptr || engine->stopping.load(std::memory_order_acquire) ||
        engine->FindTarget(handle()) == nullptr) {
        return 0;
    }
    {
        my_msg_que_output_stream out(engine->gui_queue(), handle(), MD_MODULE_DATA_TAG);
        out.write(bytes, static_cast<int>(count));
    }
    engine->gui_queue().Send();
    return 0;
}

intptr_t CPlugin2::AddPin(intptr_t direction, intptr_t data_type, const char* name) {
    // A plug the GUI part adds while the patch is open lives on the GUI side: the module's
    // unit was built from the type's pins and has no place for it.
    const bool type_ok = (data_type >= PT_ENUM && data_type <= PT_FLOAT) || data_type == PT_INT;
    const std::optional<std::string> text = ModuleText(name);
    if ((direction != DR_IN && direction != DR_OUT) || !type_ok || !text) return 0;
    AddPlug(std::make_unique<CPlugFeature>(
        int16_t{-1}, std::string(), static_cast<Direction>(direction),
        static_cast<DataType>(data_type), 0, *text, std::string(), 0));
    return 0;
}

intptr_t CPlugin2::AddPatchParameter(intptr_t index) {
    CPlug2* p = PinAt(index);
    if (p == nullptr || parent() == nullptr) return 0;
    parent()->PatchMemory().FindOrCreateParameter(*p);
    return 0;
}

intptr_t CPlugin2::GetPinValue(intptr_t index, void* out) const {
    const CPlug2* p = PinAt(index);
    if (p == nullptr || out == nullptr) return 0;
    const std::string text = p->GetValueText();
    switch (p->GetDataType()) {
        case PT_ENUM: {
            const auto v = static_cast<int16_t>(std::strtol(text.c_str(), nullptr, 10));
            std::memcpy(out, &v, sizeof v);
            break;
        }
        case PT_BOOL: {
            const uint8_t v = std::strtol(text.c_str(), nullptr, 10) != 0 ? 1 : 0;
            std::memcpy(out, &v, sizeof v);
            break;
        }
        case PT_FLOAT: {
            const auto v = static_cast<float>(std::strtod(text.c_str(), nullptr));
            std::memcpy(out, &v, sizeof v);
            break;
        }
        case PT_INT: {
            const auto v = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
            std::memcpy(out, &v, sizeof v);
            break;
        }
        default:
            break;  // the other types have no value of this form
    }
    return 0;
}

intptr_t CPlugin2::PutPinValue(intptr_t index, intptr_t value, float opt) {
    CPlug2* p = PinAt(index);
    if (p == nullptr) return 0;
    switch (p->GetDataType()) {
        case PT_ENUM:
        case PT_BOOL:
        case PT_INT:
            p->SetValueText(std::to_string(value));
            break;
        case PT_FLOAT:
            p->SetValueText(NumberText(opt));
            break;
        default:
            break;
    }
    return 0;
}

intptr_t CPlugin2::PutPinMeta(intptr_t index, const char* text) {
    // Only a plug of its own carries a meta text: the others show their type's, which every
    // module of the type shares.
    auto* p = dynamic_cast<CPlugFeature*>(PinAt(index));
    const std::optional<std::string> meta = ModuleText(text);
    if (p == nullptr || text == nullptr || !meta) return 0;
    if (p->GetDataType() == PT_ENUM || p->GetDataType() == PT_TEXT) p->set_meta(*meta);
    return 0;
}

intptr_t CPlugin2::GetPinTextW(intptr_t index, intptr_t size, void* out) const {
    const CPlug2* p = PinAt(index);
    if (p == nullptr || out == nullptr || size <= 0) return 0;
    // Patch texts are 8-bit (Latin-1): one unit a byte.
    const std::string text = p->GetValueText();
    auto* units = static_cast<char16_t*>(out);
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(text[i]);
    units[n] = 0;
    return 0;
}

intptr_t CPlugin2::TextStyle(intptr_t view, intptr_t name, void* out) const {
    ModuleGuiView* v = AttachedView(view);
    const std::optional<std::string> style = ModuleText(reinterpret_cast<const char*>(name));
    if (v == nullptr || out == nullptr || name == 0 || !style) return 0;
    return v->TextStyle(*style, *static_cast<ModuleTextStyle*>(out));
}

}  // namespace md
