#include "modules/param_in.h"

namespace md {

std::unique_ptr<ug_base> ug_param_float_in2::CreateInstance() const {
    return std::make_unique<ug_param_float_in2>();
}

void ug_param_float_in2::ListInterface(InterfaceList& list) {
    using plug_flag::kGuiPlug;
    // The type's plug list: the panel-side values take no plug of the unit.
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_TEXT, "Name", "", "", kGuiPlug));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_FLOAT, "Value", "", "", kGuiPlug | plug_flag::kPatchStored));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_FLOAT, "Animation Position", "", "", kGuiPlug));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_FLOAT, "Min Value", "", "", kGuiPlug));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_FLOAT, "Max Value", "", "", kGuiPlug));
    list.push_back(InterfaceObject::Make(&value_, DR_OUT, PT_FLOAT, "Value Out", "", "", 0));
    // clang-format on
}

void ug_param_float_in2::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

std::unique_ptr<ug_base> ug_param_enum_in2::CreateInstance() const {
    return std::make_unique<ug_param_enum_in2>();
}

void ug_param_enum_in2::ListInterface(InterfaceList& list) {
    using plug_flag::kGuiPlug;
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_TEXT, "Name", "", "", kGuiPlug));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_ENUM, "Value", "", "", kGuiPlug | plug_flag::kPatchStored));
    list.push_back(InterfaceObject::Make(&value_, DR_OUT, PT_ENUM, "List Out", "", "", 0));
    // clang-format on
}

void ug_param_enum_in2::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

std::unique_ptr<ug_base> ug_param_text_in::CreateInstance() const {
    return std::make_unique<ug_param_text_in>();
}

void ug_param_text_in::ListInterface(InterfaceList& list) {
    using plug_flag::kGuiPlug;
    // clang-format off
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_TEXT, "Name", "", "", kGuiPlug, "The name the patch memory shows for the text"));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_TEXT, "Value", "", "", kGuiPlug | plug_flag::kPatchStored, "The text, kept per patch"));
    list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_TEXT, "Text Out", "", "", 0, "The text of the current patch"));
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_BOOL, "File Dialog", "0", "", kGuiPlug, "The text is a file name"));
    // clang-format on
}

void ug_param_text_in::Open() {
    // Texts from the patch memory are copied into the output plug's own text in place, which
    // has its room from setup: no allocation while the engine runs.
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
