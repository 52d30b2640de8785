#include "modules/param_in.h"

namespace md {

std::unique_ptr<ug_base> ug_param_float_in2::CreateInstance() const {
    return std::make_unique<ug_param_float_in2>();
}

void ug_param_float_in2::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(&value_, DR_OUT, PT_FLOAT, "Value Out", "0", "", 0,
                                         "The value the patch memory holds for this patch"));
}

void ug_param_float_in2::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

std::unique_ptr<ug_base> ug_param_enum_in2::CreateInstance() const {
    return std::make_unique<ug_param_enum_in2>();
}

void ug_param_enum_in2::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(&value_, DR_OUT, PT_ENUM, "List Out", "0", "", 0,
                                         "The choice the patch memory holds for this patch"));
}

void ug_param_enum_in2::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

}  // namespace md
