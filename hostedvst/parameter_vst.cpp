/*
 * Backs the hosted parameters by passing each read and write to the owning module's library
 * wrapper with the parameter's index. The two program pseudo-parameters use the module's program
 * calls and the cached program names instead. Values are the library's normalised floats, and
 * their text forms are plain decimal numbers.
 */
#include "hostedvst/parameter_vst.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostedvst/vst_plugin_doc.h"

namespace md {

std::string parameter_vst::GetName() const {
    return owner_.wrapper().ParameterName(index_);
}

std::string parameter_vst::GetDisplayText() const {
    return owner_.wrapper().Text(vst::effGetParamDisplay, index_);
}

std::string parameter_vst::GetUnits() const {
    return owner_.wrapper().Text(vst::effGetParamLabel, index_);
}

float parameter_vst::GetNormalised() const {
    return owner_.wrapper().GetParameter(index_);
}

void parameter_vst::SetNormalised(float x) {
    owner_.wrapper().SetParameter(index_, x);
    Notify(param_notify::kValueChanged, param_notify::kByUser);
}

void parameter_vst::SetValueText(std::string_view text) {
    // strtof works on a copy because the view need not end in a null; text that is not a number
    // sends 0 to the library.
    owner_.wrapper().SetParameter(index_, std::strtof(std::string(text).c_str(), nullptr));
}

std::string parameter_vst::GetValueText() const {
    char text[64];
    // Example: 0.25 becomes "0.250000".
    std::snprintf(text, sizeof text, "%f", static_cast<double>(GetNormalised()));
    return text;
}

bool parameter_vst::IsAutomatable() const {
    return owner_.wrapper().Dispatch(vst::effCanBeAutomated, index_) == 1;
}

void parameter_vst::SetMidiController(int controller) {
    midi_controller.store(controller);
    owner_.ControllersChanged();
}

void parameter_vst_xtra::SetValueText(std::string_view text) {
    if (kind_ == kProgram) {
        // Text that is not a number selects program 0.
        owner_.SelectProgram(std::atoi(std::string(text).c_str()));
        return;
    }
    owner_.wrapper().RenameCurrentProgram(text);
    owner_.Notify(kProgramListChanged);
}

std::string parameter_vst_xtra::GetValueText() const {
    if (kind_ == kProgramName) return owner_.wrapper().Text(vst::effGetProgramName);
    return std::to_string(owner_.wrapper().Dispatch(vst::effGetProgram));
}

std::string parameter_vst_xtra::GetMetaText() const {
    if (kind_ == kProgram) return {};
    const auto& names = owner_.wrapper().program_names();
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += ',';
        list += names[i];
        // Example: names {"Init", "Bass"} give "Init=0,Bass".
        if (i == 0 && !names[0].empty()) list += "=0";
    }
    return list;
}

int parameter_vst_xtra::GetListMaximum() const {
    // Example: 8 programs give 7; without a library the result is -1.
    return owner_.has_library() ? owner_.wrapper().ProgramCount() - 1 : -1;
}

}  // namespace md
