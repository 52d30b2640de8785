#include "gui/control_mapper.h"

#include "gui/panel_view.h"
#include "document/it_enum_list.h"
#include "parameters/generic_parameter.h"

namespace md {

control_mapper_watching::control_mapper_watching(generic_parameter& parameter) {
    Watch(&parameter);
}

control_mapper_watching::~control_mapper_watching() { Watch(nullptr); }

void control_mapper_watching::Gesture(bool begins, PanelView* view) {
    if (generic_parameter* p = watched(); p && view) view->ReportEditGesture(*p, begins);
}

std::string control_mapper_watching::Hint() const {
    const generic_parameter* p = watched();
    return p ? p->GetHint() : std::string();
}

void control_mapper_bmc_param::WidgetChanged(float value) {
    if (generic_parameter* p = watched()) p->SetNormalised(value);
}

float control_mapper_bmc_param::WidgetValue() const {
    const generic_parameter* p = watched();
    return p ? p->GetNormalised() : 0.0f;
}


control_mapper_bmc_enum::control_mapper_bmc_enum(generic_parameter& parameter, int mode,
                                                 std::string choice)
    : control_mapper_watching(parameter), mode_(mode), choice_(std::move(choice)) {}

void control_mapper_bmc_enum::WidgetChanged(float value) {
    generic_parameter* p = watched();
    if (!p) return;
    if (mode_ == 3) {
        p->SetNormalised(value);
        return;
    }
    if (value <= 0.0f) return;
    if (mode_ == 0) {
        if (!choice_.empty()) p->SetValueText(choice_);
        return;
    }
    // Next or previous entry of the choice list, round the ends.
    const std::string meta = p->GetMetaText();
    it_enum_list list(meta);
    const int n = list.size();
    if (n < 1) return;
    int index = 0;
    if (list.FindValue(ReadDecimalPrefix(p->GetValueText()))) index = list.CurrentItem().index;
    index = ((index + (mode_ < 0 ? -1 : 1)) % n + n) % n;
    if (list.FindIndex(index)) p->SetValueText(std::to_string(list.CurrentItem().value));
}

float control_mapper_bmc_enum::WidgetValue() const {
    const generic_parameter* p = watched();
    if (!p) return 0.0f;
    switch (mode_) {
        case 3:
            return p->GetNormalised();
        case 0:
            return !choice_.empty() && p->GetValueText() == choice_ ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}


}  // namespace md
