// The parameters a module has besides its plugs: a container's "Skin", "Program" and
// "Program Name" (parameter_cug_xtra), and named values read and written through another
// object's operations (parameter_cug_xtra2).
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "parameters/generic_parameter.h"

namespace md {

class CContainer;

class parameter_cug_xtra : public generic_parameter {
public:
    static constexpr int kSkin = 0;
    static constexpr int kProgram = 1;
    static constexpr int kProgramName = 2;

    // Any kind other than the three answers "error" as name and value text.
    parameter_cug_xtra(CContainer& owner, int kind) : owner_(owner), kind_(kind) {}

    int kind() const { return kind_; }

    float GetNormalised() const override { return 0.0f; }
    void SetNormalised(float /*x*/) override {}
    std::string GetUnits() const override { return {}; }
    bool IsPerPatch() const override { return false; }
    bool IsNameEditable() const override { return false; }
    bool IsValueEditable() const override { return true; }
    // "Skin": the index of the container's skin in the skin list; "Program": the current
    // program number; "Program Name": its name.
    std::string GetValueText() const override;
    // Selects that skin / program, or renames the current program.
    void SetValueText(std::string_view text) override;
    std::string GetName() const override;
    void SetName(std::string_view /*name*/) override {}
    DataType GetDataType() const override { return kind_ == kSkin ? PT_ENUM : PT_TEXT; }
    // The skin names or the program names as a choice list ("first=0,second,..."), so that a
    // list editor can offer them; empty for "Program".
    std::string GetMetaText() const override;
    // Number of skins - 1; 127 for the program parameters.
    int GetListMaximum() const override;
    std::string GetHint() const override { return {}; }
    std::string GetFileExtension() const override { return {}; }
    bool IsFileName() const override { return false; }

private:
    CContainer& owner_;
    int kind_;
};

// A named value whose getter, setter and (optional) choice list are another object's
// operations. The pair's type decides the data type: PT_FLOAT for floats, PT_TEXT for texts,
// PT_ENUM for integers with a meta-text getter and PT_INT for integers without.
class parameter_cug_xtra2 : public generic_parameter {
public:
    struct FloatPair {
        std::function<float()> get;
        std::function<void(float)> set;
    };
    struct IntPair {
        std::function<int()> get;
        std::function<void(int)> set;
    };
    struct TextPair {
        std::function<std::string()> get;
        std::function<void(std::string_view)> set;
    };
    using Access = std::variant<FloatPair, IntPair, TextPair>;
    using MetaGetter = std::function<std::string()>;

    parameter_cug_xtra2(std::string name, Access access, MetaGetter meta = {})
        : name_(std::move(name)), access_(std::move(access)), meta_(std::move(meta)) {}

    std::string GetUnits() const override { return {}; }
    bool IsPerPatch() const override { return false; }
    bool IsNameEditable() const override { return false; }
    bool IsValueEditable() const override { return true; }
    // Floats as NumberText, integers as decimals.
    std::string GetValueText() const override;
    // Converts to the pair's type, calls the setter and sends kValueChanged.
    void SetValueText(std::string_view text) override;
    std::string GetName() const override { return name_; }
    void SetName(std::string_view /*name*/) override {}
    DataType GetDataType() const override;
    std::string GetMetaText() const override { return meta_ ? meta_() : std::string(); }
    int GetListMaximum() const override { return 0; }
    std::string GetHint() const override { return {}; }
    std::string GetFileExtension() const override { return {}; }
    bool IsFileName() const override { return false; }

private:
    std::string name_;
    Access access_;
    MetaGetter meta_;
};

}  // namespace md
