/*
 * Implements how mappers turn widget values into actions. Parameter-bound mappers report gestures
 * and hints for the watched parameter, and the param and enum mappers write widget values into it.
 * The event trigger fires on a release edge. The menu mapper turns a press followed by a release
 * into one of its owner's commands, a program step or a popup whose answer arrives later through a
 * callback. Popups need the view recorded by the gesture that began a press.
 */
#include "gui/control_mapper.h"

#include <algorithm>
#include <vector>

#include "gui/panel_view.h"
#include "document/it_enum_list.h"
#include "parameters/generic_parameter.h"

namespace md {

control_mapper_watching::control_mapper_watching(generic_parameter& parameter) {
    Watch(&parameter);
}

control_mapper_watching::~control_mapper_watching() { Watch(nullptr); }

void control_mapper_watching::Gesture(bool begins, PanelView* view) {
    // A gesture is reported only when a parameter is watched and a view was given.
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
    // Modes 0, 1 and −1 act only on a press; a value of 0 or below does nothing.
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
    // If the value read from the text is not in the list, counting starts from index 0. The double
    // modulo wraps around: with n = 4, index 0 and mode −1 give ((−1 % 4) + 4) % 4 = 3, the last
    // entry.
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

void control_mapper_event_trig::WidgetChanged(float value) {
    // Fires only on a transition from above 0.5 to 0.5 or less. For example, 1 then 0 fires, but a
    // second 0 does not, because value_ is already low.
    const bool fires = value_ > 0.5f && value <= 0.5f;
    value_ = value;
    // Last, so that a trigger that closes the panel finds the mapper's state complete.
    if (fires && trigger_) trigger_();
}

void control_mapper_bmc_menu::Gesture(bool begins, PanelView* view) {
    // Only the start of a gesture stores the view, so popups appear in the view of the latest
    // press.
    if (begins) view_ = view;
}

void control_mapper_bmc_menu::WidgetChanged(float value) {
    // Any positive value counts as a press; the next value of 0 or below after a press runs the
    // action once.
    if (value > 0.0f) {
        pressed_ = true;
        return;
    }
    if (!pressed_) return;
    pressed_ = false;
    Act();
}

void control_mapper_bmc_menu::Act() {
    switch (kind_) {
        case 0:
            owner_.OnMenuCommand(kEditCommand);
            return;
        case 1:
            ChooseProgram();
            return;
        case 2: {
            if (view_ == nullptr) return;
            const platform::MenuItem items[] = {{"Load Bank", kLoadBank},
                                                {"Save Bank", kSaveBank},
                                                {"Load Inst", kLoadInstrument},
                                                {"Save Inst", kSaveInstrument}};
            const Point at = view_->last_press();
            // The answer comes later; the view drops it if the widget (and this) went first.
            view_->PopupMenu(items, at.x, at.y, [this](int chosen) {
                // The menu ids are the command constants themselves, passed on as they are; an
                // answer of 0 means nothing was chosen.
                if (chosen != 0) owner_.OnMenuCommand(chosen);
            });
            return;
        }
        case 3:
            StepProgram(-1);
            return;
        case 4:
            StepProgram(1);
            return;
        case 5:
        case 6:
            owner_.RunPatternOperation(kind_ - 5);
            return;
        case 7:
            owner_.OnMenuCommand(kCopyPatches);
            return;
        default:
            return;
    }
}

void control_mapper_bmc_menu::ChooseProgram() {
    generic_parameter* program = owner_.MenuParameter("Program");
    if (program == nullptr || view_ == nullptr) return;
    const generic_parameter* names = owner_.MenuParameter("Program Name");
    const int current = ReadDecimalPrefix(program->GetValueText());
    std::vector<platform::MenuItem> items;
    if (names != nullptr && !names->GetMetaText().empty()) {
        it_enum_list list(names->GetMetaText());
        // At most 1024 entries are listed. Menu ids are the entry value + 1, so value 0 stays
        // distinct from the "nothing chosen" answer of 0; the callback subtracts 1 again.
        for (list.First(); !list.IsDone() && items.size() < 1024; list.Next()) {
            const it_enum_list::Entry& e = list.CurrentItem();
            items.push_back({e.text.empty() ? std::string(" ") : e.text, e.value + 1,
                             e.value == current});
        }
    } else {
        // Without names, the numbers 0 through the list maximum are listed, also capped at 1024.
        for (int n = 0; n <= program->GetListMaximum() && n < 1024; ++n) {
            items.push_back({std::to_string(n), n + 1, n == current});
        }
    }
    const Point at = view_->last_press();
    // The parameter is looked up again when the answer comes: the owner may have changed.
    view_->PopupMenu(items, at.x, at.y, [this](int chosen) {
        generic_parameter* p = owner_.MenuParameter("Program");
        if (chosen > 0 && p != nullptr) p->SetValueText(std::to_string(chosen - 1));
    });
}

void control_mapper_bmc_menu::StepProgram(int step) {
    generic_parameter* program = owner_.MenuParameter("Program");
    if (program == nullptr) return;
    const int current = ReadDecimalPrefix(program->GetValueText());
    // The result is clamped to 0 … list maximum, with a negative maximum counted as 0, so stepping
    // past an end writes nothing. For example, current 0 with step −1 stays 0.
    const int next = std::clamp(current + step, 0, std::max(0, program->GetListMaximum()));
    if (next != current) program->SetValueText(std::to_string(next));
}

}  // namespace md
