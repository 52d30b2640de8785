// The GUI-side logic modules: each one's rule, measured on its values, values shared through
// connections between GUI-side plugs, and the patch-memory modules' values per patch.
#include "gui/ui_logic_modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "document/connect.h"
#include "document/connection.h"
#include "document/container.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "tools/patch_text/patch_text.h"
#include "gui/patch_memory_modules.h"
#include "engine/uplug.h"
#include "parameters/patch_parameter.h"
#include "support/message_capture.h"
#include "support/offline_engine.h"

namespace md {
namespace {

class UiModules : public ::testing::Test {
protected:
    void SetUp() override {
        root_.reset(static_cast<CContainer*>(Registry().CreateDocObject("Container").release()));
    }

    template <class T>
    T& Add(const char* type) {
        std::unique_ptr<CDocOb> o = Registry().CreateDocObject(type);
        auto* t = dynamic_cast<T*>(o.get());
        EXPECT_NE(t, nullptr) << type;
        root_->AddChild(std::move(o));
        return *t;
    }

    // The plug that carries feature `name`, or the k-th spare.
    static CPlug2& PlugNamed(ui_module& m, const std::string& name, int k = 0) {
        for (const auto& p : m.plugs()) {
            if (p->GetName() == name && k-- == 0) return *p;
        }
        ADD_FAILURE() << "no plug " << name;
        return *m.plugs().front();
    }

    std::unique_ptr<CContainer> root_;
};

// Each case sets values in order and reads one back.
struct Step {
    int index;
    const char* text;
};
struct RuleCase {
    const char* type;
    std::vector<Step> steps;
    int read;
    const char* expected;
};

TEST_F(UiModules, EachRuleGivesItsValue) {
    const RuleCase cases[] = {
        // A count of 0 divides by 1.
        {"Image to Frame", {{1, "0"}, {2, "5"}}, 0, "5"},
        {"Image to Frame", {{1, "4"}, {0, "0.6"}}, 2, "2"},
        {"Image to Frame", {{1, "4"}, {0, "0.9"}}, 2, "4"},
        // The reverse update is not made while the forward one runs: the position keeps its
        // value instead of snapping to the frame.
        {"Image to Frame", {{1, "4"}, {0, "0.6"}}, 0, "0.6"},
        {"Float To Bool", {{0, "0"}}, 1, "0"},
        {"Float To Bool", {{0, "0.001"}}, 1, "1"},
        {"Float To Bool", {{0, "0.001"}}, 0, "0.001"},
        {"Float To Bool", {{1, "1"}}, 0, "10"},
        {"Float To Bool", {{0, "3"}, {1, "0"}}, 0, "0"},
        {"Spring", {{2, "2"}, {0, "7"}, {1, "1"}}, 0, "7"},
        {"Spring", {{2, "2"}, {0, "7"}, {1, "1"}, {1, "0"}}, 0, "2"},
        {"Text To Float", {{1, "2.5"}}, 0, "2.5"},
        {"Text To Float", {{1, "2.5"}, {1, ""}}, 0, "0"},
        {"Text To Float", {{2, "2"}, {0, "3.14159"}}, 1, "3.14"},
        // Automatic places: the shortest text that reads back as the same number.
        {"Text To Float", {{2, "-1"}, {0, "0.1"}}, 1, "0.1"},
        {"Text To Float", {{2, "-1"}, {0, "1234.5"}}, 1, "1234.5"},
        {"Text To Float", {{0, "1234.5"}}, 1, "1234"},
        // Without a connected list the steps have nothing to walk.
        {"Increment", {{0, "3"}, {1, "1"}, {1, "0"}}, 0, "3"},
    };
    for (const RuleCase& c : cases) {
        auto& m = Add<ui_module>(c.type);
        for (const Step& s : c.steps) m.value(s.index).SetValueFromText(s.text);
        EXPECT_EQ(m.value(c.read).ValueText(), c.expected) << c.type << " reading " << c.read;
    }
}

TEST_F(UiModules, NewModulesPublishTheirFeaturesAsGuiPlugs) {
    auto& f = Add<ui_module>("Text To Float");
    std::vector<std::string> names;
    for (const auto& p : f.plugs()) {
        if (p->IsGuiSide()) names.push_back(p->GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Value", "Text", "Decimal Places"}));
    EXPECT_EQ(PlugNamed(f, "Decimal Places").GetMetaText(), "<auto>=-1,0,1,2,3,4,5,6,7,8,9,10");
    // A plug reads and writes its feature, so panels and hosts see the module's values.
    PlugNamed(f, "Text").SetValueText("6.5");
    EXPECT_EQ(PlugNamed(f, "Value").GetValueText(), "6.5");

    auto& splitter = Add<ui_module>("Bool Splitter");
    EXPECT_EQ(splitter.SpareCount(), 1);
    EXPECT_EQ(PlugNamed(splitter, "Spare").Flags() & 0x040C, 0x040C);
    EXPECT_EQ(PlugNamed(splitter, "In").Flags() & 0x0800, 0x0800);
}

TEST_F(UiModules, ConnectedPlugsShareOneValue) {
    auto& a = Add<ui_module>("Float To Bool");
    auto& b = Add<ui_module>("Spring");
    // Float To Bool's "Out" drives Spring's "Mouse Down": the two are one value.
    ASSERT_NE(Connect(PlugNamed(a, "Out"), PlugNamed(b, "Mouse Down")), nullptr);
    b.value(ui_spring::kResetValue).SetValueFromText("3");
    b.value(ui_spring::kValue).SetValueFromText("8");
    a.value(ui_float_to_bool::kIn).SetValueFromText("5");
    EXPECT_EQ(b.value(ui_spring::kMouseDown).ValueText(), "1");
    EXPECT_EQ(b.value(ui_spring::kValue).ValueText(), "8");
    // Releasing on the spring's side reaches the converter's number too.
    b.value(ui_spring::kMouseDown).SetValueFromText("0");
    EXPECT_EQ(b.value(ui_spring::kValue).ValueText(), "3");
    EXPECT_EQ(a.value(ui_float_to_bool::kIn).ValueText(), "0");
}

TEST_F(UiModules, SparePlugsMultiplyAsTheyAreConnected) {
    auto& splitter = Add<ui_module>("Bool Splitter");
    auto& s1 = Add<ui_module>("Spring");
    auto& s2 = Add<ui_module>("Spring");
    ASSERT_NE(Connect(PlugNamed(splitter, "Spare"), PlugNamed(s1, "Mouse Down")), nullptr);
    ASSERT_EQ(splitter.SpareCount(), 2);
    // The first spare took the name at its other end; the new one is a fresh "Spare".
    ASSERT_NE(Connect(PlugNamed(splitter, "Spare"), PlugNamed(s2, "Mouse Down")), nullptr);
    ASSERT_EQ(splitter.SpareCount(), 3);

    splitter.value(ui_bool_splitter::kIn).SetValueFromText("1");
    EXPECT_EQ(s1.value(ui_spring::kMouseDown).ValueText(), "1");
    EXPECT_EQ(s2.value(ui_spring::kMouseDown).ValueText(), "1");
    // One output changed from its far end moves "In", and so every other output.
    s2.value(ui_spring::kResetValue).SetValueFromText("4");
    s1.value(ui_spring::kMouseDown).SetValueFromText("0");
    EXPECT_EQ(splitter.value(ui_bool_splitter::kIn).ValueText(), "0");
    EXPECT_EQ(s2.value(ui_spring::kMouseDown).ValueText(), "0");
    EXPECT_EQ(s2.value(ui_spring::kValue).ValueText(), "4");
}

TEST_F(UiModules, ListModulesWalkTheListAtTheirConnection) {
    // "Int to List" and "Bools to List" choose entries of the list they drive: here the
    // decimal-places list of a "Text To Float" ("<auto>=-1,0,1,...").
    auto& text = Add<ui_module>("Text To Float");
    auto& to_list = Add<ui_module>("Int to List");
    ASSERT_NE(Connect(PlugNamed(to_list, "Out"), PlugNamed(text, "Decimal Places")), nullptr);
    text.value(ui_text_to_float::kValue).SetValueFromText("2.71828");
    to_list.value(ui_int_to_list::kIn).SetValueFromText("3");  // the entry "2"
    EXPECT_EQ(text.value(ui_text_to_float::kDecimalPlaces).ValueText(), "2");
    text.value(ui_text_to_float::kValue).SetValueFromText("1.41421");
    EXPECT_EQ(text.value(ui_text_to_float::kText).ValueText(), "1.41");
    // A position beyond the list changes nothing.
    to_list.value(ui_int_to_list::kIn).SetValueFromText("12");
    EXPECT_EQ(text.value(ui_text_to_float::kDecimalPlaces).ValueText(), "2");

    auto& text2 = Add<ui_module>("Text To Float");
    auto& bools = Add<ui_module>("Bools to List");
    ASSERT_NE(Connect(PlugNamed(bools, "Value"), PlugNamed(text2, "Decimal Places")), nullptr);
    ASSERT_EQ(bools.SpareCount(), 1);
    bools.spare(0).SetValueFromText("1");  // position 0: "<auto>", value -1
    EXPECT_EQ(text2.value(ui_text_to_float::kDecimalPlaces).ValueText(), "-1");
}

TEST_F(UiModules, ListToBoolsLightsTheOutputAtThePosition) {
    auto& m = Add<ui_enum_to_bools>("List To Bools");
    std::vector<ui_module*> springs;
    for (int i = 0; i < 3; ++i) {
        springs.push_back(&Add<ui_module>("Spring"));
        ASSERT_NE(Connect(PlugNamed(m, "Spare"), PlugNamed(*springs.back(), "Mouse Down")),
                  nullptr);
    }
    m.value(ui_enum_to_bools::kList).SetValueFromText("1");
    EXPECT_EQ(springs[0]->value(ui_spring::kMouseDown).ValueText(), "0");
    EXPECT_EQ(springs[1]->value(ui_spring::kMouseDown).ValueText(), "1");
    EXPECT_EQ(springs[2]->value(ui_spring::kMouseDown).ValueText(), "0");
    // An output turned on from its far end chooses its position, and the others go off.
    springs[2]->value(ui_spring::kMouseDown).SetValueFromText("1");
    EXPECT_EQ(m.value(ui_enum_to_bools::kList).ValueText(), "2");
    EXPECT_EQ(springs[1]->value(ui_spring::kMouseDown).ValueText(), "0");
}

TEST_F(UiModules, SystemCommandRunsOnceOnTheRisingTrigger) {
    struct Call {
        std::string verb, file;
    };
    std::vector<Call> calls;
    ui_system_command::SetRunner([&](const ui_system_command&, const std::string& verb,
                                     const std::string& file) { calls.push_back({verb, file}); });
    auto& m = Add<ui_module>("System Command2");
    m.value(ui_system_command::kCommand).SetValueFromText("4");  // "open"
    m.value(ui_system_command::kFilename).SetValueFromText("manual.pdf");
    m.value(ui_system_command::kTrigger).SetValueFromText("1");
    m.value(ui_system_command::kTrigger).SetValueFromText("1");
    m.value(ui_system_command::kTrigger).SetValueFromText("0");
    ui_system_command::SetRunner(nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].verb, "open");
    EXPECT_EQ(calls[0].file, "manual.pdf");
}

}  // namespace
}  // namespace md

namespace md {
namespace {

// The patch-memory modules inside a patch: their values live in the container's patch memory.
class PatchMemoryModules : public ::testing::Test {
protected:
    void SetUp() override {
        root_.reset(static_cast<CContainer*>(Registry().CreateDocObject("Container").release()));
        root_->EnsurePatchManager();
    }

    template <class T>
    T& Add(const char* type) {
        std::unique_ptr<CDocOb> o = Registry().CreateDocObject(type);
        auto* t = dynamic_cast<T*>(o.get());
        EXPECT_NE(t, nullptr) << type;
        root_->AddChild(std::move(o));
        return *t;
    }

    static CPlug2& PlugNamed(CUG& m, const std::string& name) {
        for (const auto& p : m.plugs()) {
            if (p->GetName() == name) return *p;
        }
        ADD_FAILURE() << "no plug " << name;
        return *m.plugs().front();
    }

    std::unique_ptr<CContainer> root_;
};

TEST_F(PatchMemoryModules, FloatInMapsItsValueToAPositionBetweenMinAndMax) {
    auto& m = Add<ui_param_float_in2>("PatchMemFloatIn");
    EXPECT_EQ(m.value(ui_param_float_in2::kMax).ValueText(), "10");
    m.BindToPatchMemory();
    ASSERT_NE(m.parameter(), nullptr);
    // The value is the patch parameter's: the module and the patch memory see one number.
    EXPECT_EQ(&m.value(ui_param_float_in2::kValue), &m.parameter()->control_side());

    struct Case {
        int index;
        const char* text;
        int read;
        const char* expected;
    };
    const Case cases[] = {
        {ui_param_float_in2::kValue, "12", ui_param_float_in2::kPosition, "1"},
        {ui_param_float_in2::kValue, "-3", ui_param_float_in2::kPosition, "0"},
        {ui_param_float_in2::kValue, "2.5", ui_param_float_in2::kPosition, "0.25"},
        {ui_param_float_in2::kPosition, "0.75", ui_param_float_in2::kValue, "7.5"},
        {ui_param_float_in2::kMin, "5", ui_param_float_in2::kValue, "8.75"},
        {ui_param_float_in2::kMax, "5", ui_param_float_in2::kValue, "5"},
    };
    for (const Case& c : cases) {
        m.value(c.index).SetValueFromText(c.text);
        EXPECT_EQ(m.value(c.read).ValueText(), c.expected) << c.index << "=" << c.text;
    }
}

TEST_F(PatchMemoryModules, AProgramChangeMovesWhatTheValueIsConnectedTo) {
    auto& m = Add<ui_param_float_in2>("PatchMemFloatIn");
    auto& spring = Add<ui_module>("Spring");
    m.BindToPatchMemory();
    // The animation position is shared with the spring's value.
    ASSERT_NE(Connect(PlugNamed(spring, "Normalised Value"), PlugNamed(m, "Animation Position")),
              nullptr);
    m.value(ui_param_float_in2::kValue).SetValueFromText("5");  // patch 0
    EXPECT_EQ(spring.value(ui_spring::kValue).ValueText(), "0.5");

    root_->SelectProgram(1);
    m.value(ui_param_float_in2::kValue).SetValueFromText("10");  // patch 1
    EXPECT_EQ(spring.value(ui_spring::kValue).ValueText(), "1");

    root_->SelectProgram(0);
    EXPECT_EQ(m.value(ui_param_float_in2::kValue).ValueText(), "5");
    EXPECT_EQ(spring.value(ui_spring::kValue).ValueText(), "0.5");
    // And back: the spring springing moves the stored value of the current patch.
    spring.value(ui_spring::kResetValue).SetValueFromText("0.2");
    spring.value(ui_spring::kMouseDown).SetValueFromText("1");
    spring.value(ui_spring::kMouseDown).SetValueFromText("0");
    EXPECT_EQ(m.value(ui_param_float_in2::kValue).ValueText(), "2");
}

// Loaded into a running engine, the module's unit puts out the value of the current patch:
// an edit and a program change each reach "Value Out".
TEST(PatchMemoryModulesRunning, TheValueOfTheCurrentPatchReachesTheUnitsOutput) {
    test::OfflineEngine e(64);
    ASSERT_TRUE(e.LoadTextAsFile(R"(root "Container" title "Root" {
  module m "PatchMemFloatIn" title "M"
})")) << e.error();
    ASSERT_TRUE(e.Start()) << e.error();
    auto* m = dynamic_cast<ui_param_float_in2*>(e.Module("M"));
    ASSERT_NE(m, nullptr);
    UPlug* out = e.Plug("M", "Value Out");
    ASSERT_NE(out, nullptr) << "the module has its unit";
    m->value(ui_param_float_in2::kValue).SetValueFromText("4");  // patch 0
    e.Run(64);
    EXPECT_EQ(out->FloatValue(), 4.0f);
    e.document().root()->SelectProgram(1);
    e.Run(64);
    EXPECT_EQ(out->FloatValue(), 0.0f) << "patch 1 keeps the value it was made with";
    e.document().root()->SelectProgram(0);
    e.Run(64);
    EXPECT_EQ(out->FloatValue(), 4.0f);
}

// Saved and loaded as the plug-in loads a patch: the stored values come back as they were
// (restoring one value must not run a rule over another not restored yet), and connections
// share values again.
TEST(UiModulesLoaded, ValuesAndSharingSurviveSavingAndLoading) {
    test::OfflineEngine e(64);
    ASSERT_TRUE(e.LoadTextAsFile(R"(root "Container" title "Root" {
  module t "Text To Float" title "T"
  module l "Int to List" title "L"
  connect l."Out" -> t."Decimal Places"
  set t."Value" = "2.71828"
  set t."Text" = "2.72"
  set t."Decimal Places" = "2"
  set l."In" = "3"
})")) << e.error();
    auto* t = dynamic_cast<ui_module*>(e.Module("T"));
    auto* l = dynamic_cast<ui_module*>(e.Module("L"));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(t->value(ui_text_to_float::kValue).ValueText(), "2.71828");
    EXPECT_EQ(t->value(ui_text_to_float::kText).ValueText(), "2.72");
    EXPECT_EQ(t->value(ui_text_to_float::kDecimalPlaces).ValueText(), "2");
    EXPECT_EQ(l->value(ui_int_to_list::kOut).ValueText(), "2") << "shared through the connection";
    l->value(ui_int_to_list::kIn).SetValueFromText("1");  // the entry "0"
    EXPECT_EQ(t->value(ui_text_to_float::kDecimalPlaces).ValueText(), "0");
    t->value(ui_text_to_float::kValue).SetValueFromText("1.25");
    EXPECT_EQ(t->value(ui_text_to_float::kText).ValueText(), "1");
}

// A file whose GUI-side module lists a null plug is refused, and the half-read module goes
// without touching the null (its destructor unbinds its plugs), whether the list was read to
// its end or broke off after the null.
TEST(UiModulesLoaded, ANullPlugInTheListIsRefusedCleanly) {
    ApplicationFiles files;
    PatchDocument doc(files);
    patch_text::Error error;
    const auto no_files = [](const std::string&) -> std::optional<std::vector<uint8_t>> {
        return std::nullopt;
    };
    ASSERT_TRUE(patch_text::BuildText(R"(root "Container" title "Root" {
  module t "Text To Float" title "T"
})", doc, no_files, &error)) << error.message;
    std::vector<uint8_t> bytes = doc.Save();
    // The module's plug list: a two-byte count, then the first plug's class tag
    // (0xffff, schema, name length, name). One more entry, a null tag, goes first.
    const std::string name = "CPlugFeature";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    const auto list = static_cast<size_t>(at - bytes.begin()) - 8;
    ASSERT_EQ(bytes[list + 2], 0xff);
    ASSERT_EQ(bytes[list + 3], 0xff);
    ++bytes[list];
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(list) + 2, {0x00, 0x00});

    test::MessageCapture messages;
    PatchDocument again(files);
    EXPECT_FALSE(again.LoadFromBytes(bytes, LoadOptions{}));
    EXPECT_NE(again.error().find("null plug"), std::string::npos) << again.error();

    // The plug after the null of an unknown class: the list is left half read, null and all.
    bytes[list + 10] = 'X';  // the class name, moved by the null: "XPlugFeature"
    PatchDocument broken(files);
    EXPECT_FALSE(broken.LoadFromBytes(bytes, LoadOptions{}));
}

TEST_F(PatchMemoryModules, ListInTakesTheListItDrivesAndIncrementWalksIt) {
    auto& osc = Add<CUG>("Oscillator");
    auto& list = Add<ui_param_enum_in2>("PatchMemListIn2");
    auto& inc = Add<ui_module>("Increment");
    ASSERT_NE(Connect(PlugNamed(list, "List Out"), PlugNamed(osc, "Waveform")), nullptr);
    list.BindToPatchMemory();
    ASSERT_NE(list.parameter(), nullptr);
    EXPECT_EQ(PlugNamed(list, "Value").GetMetaText(), PlugNamed(osc, "Waveform").GetMetaText());
    ASSERT_NE(Connect(PlugNamed(inc, "Value"), PlugNamed(list, "Value")), nullptr);

    // Seven waveforms, values 0..6; from 5 up twice: 6, then the last stays without wrap.
    list.value(ui_param_enum_in2::kValue).SetValueFromText("5");
    for (int i = 0; i < 2; ++i) {
        inc.value(ui_incrementor::kIncrement).SetValueFromText("1");
        inc.value(ui_incrementor::kIncrement).SetValueFromText("0");
    }
    EXPECT_EQ(list.value(ui_param_enum_in2::kValue).ValueText(), "6");
    inc.value(ui_incrementor::kWrap).SetValueFromText("1");
    inc.value(ui_incrementor::kIncrement).SetValueFromText("1");
    inc.value(ui_incrementor::kIncrement).SetValueFromText("0");
    EXPECT_EQ(list.value(ui_param_enum_in2::kValue).ValueText(), "0");
    inc.value(ui_incrementor::kDecrement).SetValueFromText("1");
    inc.value(ui_incrementor::kDecrement).SetValueFromText("0");
    EXPECT_EQ(list.value(ui_param_enum_in2::kValue).ValueText(), "6");
    // The steps are edits of the patch memory.
    root_->SelectProgram(3);
    root_->SelectProgram(0);
    EXPECT_EQ(list.value(ui_param_enum_in2::kValue).ValueText(), "6");
}

}  // namespace
}  // namespace md

namespace md {
namespace {

TEST(PatchMemoryText, ATextIsKeptPerPatch) {
    std::unique_ptr<CContainer> root(
        static_cast<CContainer*>(Registry().CreateDocObject("Container").release()));
    root->EnsurePatchManager();
    auto* m = dynamic_cast<ui_param_text_in*>(
        root->AddChild(Registry().CreateDocObject("Patch Mem - Text in")));
    ASSERT_NE(m, nullptr);
    m->BindToPatchMemory();
    ASSERT_NE(m->parameter(), nullptr);
    // The value passes to the DSP plug "Text Out".
    const CPlug2* value = m->PlugOfFeature(ui_param_text_in::kValue);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(m->DspPlugOf(*value)->GetName(), "Text Out");

    m->value(ui_param_text_in::kValue).SetValueFromText("intro.wav");
    root->SelectProgram(2);
    EXPECT_EQ(m->value(ui_param_text_in::kValue).ValueText(), "");
    m->value(ui_param_text_in::kValue).SetValueFromText("verse.wav");
    root->SelectProgram(0);
    EXPECT_EQ(m->value(ui_param_text_in::kValue).ValueText(), "intro.wav");
    m->value(0).SetValueFromText("Sample");  // "Name"
    EXPECT_EQ(m->parameter()->name, "Sample");
}

}  // namespace
}  // namespace md
