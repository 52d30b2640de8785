/*
 * Implements two parameter kinds. parameter_cug_xtra reads and writes one of three container
 * settings chosen by kind_. It turns texts into skin or program indexes and builds choice lists
 * from the container's skin and program names. parameter_cug_xtra2 keeps no value of its own: a
 * std::variant holds a getter/setter pair, and the pair's type fixes both the text conversion and
 * the data type, with std::visit dispatching to it.
 */
#include "parameters/parameter_cug_xtra.h"

#include <cstdlib>
#include <type_traits>
#include <vector>

#include "document/container.h"
#include "document/it_enum_list.h"
#include "parameters/patch_manager.h"

namespace md {

namespace {

// Names as a choice list whose first entry has value 0.
std::string ChoiceList(const std::vector<std::string>& names) {
    // For example {"A","B","C"} gives "A=0,B,C", and an empty vector gives an empty string.
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += ',';
        list += names[i];
        if (i == 0) list += "=0";
    }
    return list;
}

}  // namespace

std::string parameter_cug_xtra::GetName() const {
    switch (kind_) {
        case kSkin:
            return "Skin";
        case kProgram:
            return "Program";
        case kProgramName:
            return "Program Name";
        default:
            return "error";
    }
}

std::string parameter_cug_xtra::GetValueText() const {
    switch (kind_) {
        case kSkin:
            return std::to_string(owner_.SkinIndex());
        case kProgram:
            return std::to_string(owner_.CurrentProgram());
        case kProgramName:
            // -1 asks for the current program's name, whereas GetMetaText passes explicit indexes.
            return owner_.ProgramName(-1);
        default:
            return "error";
    }
}

void parameter_cug_xtra::SetValueText(std::string_view text) {
    switch (kind_) {
        case kSkin:
            // The skin change is the container's notification; this parameter tells its own.
            owner_.SelectSkin(ReadDecimalPrefix(text));
            // Without this, editors bound to "Skin" would not learn that the value they show has
            // changed.
            Notify(param_notify::kValueChanged, param_notify::kByUser);
            return;
        case kProgram:
            owner_.SelectProgram(ReadDecimalPrefix(text));  // notifies both program parameters
            return;
        case kProgramName:
            owner_.SetProgramName(text, -1);
            return;
        default:
            return;
    }
}

std::string parameter_cug_xtra::GetMetaText() const {
    switch (kind_) {
        case kSkin:
            return ChoiceList(owner_.SkinNames());
        case kProgramName: {
            std::vector<std::string> names;
            // Lists every program slot from 0 to kPatchCount-1, matching GetListMaximum.
            names.reserve(CPatchManager::kPatchCount);
            for (int i = 0; i < CPatchManager::kPatchCount; ++i) {
                names.push_back(owner_.ProgramName(i));
            }
            return ChoiceList(names);
        }
        default:
            return {};
    }
}

int parameter_cug_xtra::GetListMaximum() const {
    switch (kind_) {
        case kSkin:
            // With no skins this gives -1.
            return owner_.SkinCount() - 1;
        case kProgram:
        case kProgramName:
            return CPatchManager::kPatchCount - 1;
        default:
            return 0;
    }
}

std::string parameter_cug_xtra2::GetValueText() const {
    return std::visit(
        [](const auto& pair) -> std::string {
            using P = std::decay_t<decltype(pair)>;
            // An empty getter yields empty text instead of throwing std::bad_function_call.
            if (!pair.get) return {};
            // if constexpr compiles each branch only for its own pair type, since the getters
            // return different types.
            if constexpr (std::is_same_v<P, FloatPair>) {
                return NumberText(pair.get());
            } else if constexpr (std::is_same_v<P, IntPair>) {
                return std::to_string(pair.get());
            } else {
                return pair.get();
            }
        },
        access_);
}

void parameter_cug_xtra2::SetValueText(std::string_view text) {
    std::visit(
        [text](const auto& pair) {
            using P = std::decay_t<decltype(pair)>;
            // With no setter nothing is set, but kValueChanged is still sent below.
            if (!pair.set) return;
            if constexpr (std::is_same_v<P, FloatPair>) {
                // strtof reads a leading float and gives 0 when there is none; the std::string
                // copy supplies the terminator that string_view lacks.
                pair.set(std::strtof(std::string(text).c_str(), nullptr));
            } else if constexpr (std::is_same_v<P, IntPair>) {
                pair.set(ReadDecimalPrefix(text));
            } else {
                pair.set(text);
            }
        },
        access_);
    Notify(param_notify::kValueChanged, param_notify::kByUser);
}

DataType parameter_cug_xtra2::GetDataType() const {
    // An IntPair counts as an enum only when a meta getter was given.
    if (std::holds_alternative<FloatPair>(access_)) return PT_FLOAT;
    if (std::holds_alternative<TextPair>(access_)) return PT_TEXT;
    return meta_ ? PT_ENUM : PT_INT;
}

}  // namespace md
