#include "gui/control_mapper.h"

#include "gui/panel_view.h"
#include "parameters/generic_parameter.h"

namespace md {

control_mapper_bmc_param::control_mapper_bmc_param(generic_parameter& parameter) {
    Watch(&parameter);
}

control_mapper_bmc_param::~control_mapper_bmc_param() { Watch(nullptr); }

void control_mapper_bmc_param::WidgetChanged(float value) {
    if (generic_parameter* p = watched()) p->SetNormalised(value);
}

float control_mapper_bmc_param::WidgetValue() const {
    const generic_parameter* p = watched();
    return p ? p->GetNormalised() : 0.0f;
}

void control_mapper_bmc_param::Gesture(bool begins, PanelView* view) {
    if (generic_parameter* p = watched(); p && view) view->ReportEditGesture(*p, begins);
}

std::string control_mapper_bmc_param::Hint() const {
    const generic_parameter* p = watched();
    return p ? p->GetHint() : std::string();
}

void control_mapper_bmc_param::OnParamValueChanged() { Changed(WidgetValue()); }

}  // namespace md
