// A container's own parameters: "Skin", "Program" and "Program Name".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/patch_document.h"
#include "gui/skin_records.h"
#include "parameters/parameter_cug_xtra.h"
#include "parameters/patch_manager.h"
#include "tests/parameters/param_test_types.h"

namespace md {
namespace {

// The document owns the root moved in from ControlPatch, and root points into it. Skins go into
// app's list, which the Skin parameter reads.
struct ContainerParameters : testing::Test {
    ApplicationFiles app;
    PatchDocument doc{app};
    CContainer* root = nullptr;

    ContainerParameters() {
        test::ControlPatch patch;
        doc.set_root(std::move(patch.root));
        root = doc.root();
    }

    // Looks a parameter up by name and records a non-fatal failure if it is missing.
    generic_parameter& Param(const char* name) {
        generic_parameter* p = root->FindParameter(name);
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }
    // Each name is appended as a SkinInfo, and its position in app.skins becomes the index the
    // Skin parameter reports.
    void AddSkins(const std::vector<const char*>& names) {
        for (const char* n : names) {
            app.skins.push_back(std::make_unique<SkinInfo>());
            app.skins.back()->set_name(n);
        }
    }
};

// "Title" comes first, then the three container parameters. "Program" is text-typed although it
// selects, and all three start at normalised 0.
TEST_F(ContainerParameters, FollowTheTitleInOrderWithTheirDataTypes) {
    std::vector<std::string> names;
    std::vector<DataType> types;
    for (const auto& p : root->parameters()) {
        names.push_back(p->GetName());
        types.push_back(p->GetDataType());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Title", "Skin", "Program", "Program Name"}));
    EXPECT_EQ(types, (std::vector<DataType>{PT_TEXT, PT_ENUM, PT_TEXT, PT_TEXT}));
    for (const char* n : {"Skin", "Program", "Program Name"}) {
        EXPECT_FLOAT_EQ(Param(n).GetNormalised(), 0.0f) << n;
    }
}

TEST_F(ContainerParameters, ProgramSelectsAndBothProgramParametersNotify) {
    generic_parameter& program = Param("Program");
    generic_parameter& name = Param("Program Name");
    test::NoticeLog r;
    program.AddListener(&r);
    name.AddListener(&r);

    // Selecting 5 makes patch 5 current. The name then reads "Patch   6", so default names count
    // from 1 with padding. Both parameters notify code 31 with 0.
    program.SetValueText("5");
    EXPECT_EQ(root->patch_manager()->current_patch(), 5);
    EXPECT_EQ(program.GetValueText(), "5");
    EXPECT_EQ(name.GetValueText(), "Patch   6");
    EXPECT_EQ(r.got, (std::vector<test::NoticeLog::Entry>{{&program, 31, 0}, {&name, 31, 0}}));

    r.got.clear();
    // Neither reselecting the current program nor asking for 128, beyond the maximum 127, sends a
    // notice.
    program.SetValueText("5");    // already current
    program.SetValueText("128");  // no such program
    EXPECT_TRUE(r.got.empty());
    EXPECT_EQ(program.GetListMaximum(), 127);

    // Renames the current patch, 5, and again both parameters notify code 31.
    name.SetValueText("Lead");
    EXPECT_EQ(root->patch_manager()->GetPatchName(5), "Lead");
    EXPECT_EQ(r.Codes(), (std::vector<int>{31, 31}));
    EXPECT_EQ(name.GetListMaximum(), 127);
    // The meta text lists the patch names, the first one marked "=0".
    EXPECT_EQ(name.GetMetaText().substr(0, 22), "Patch   1=0,Patch   2,");

    program.RemoveListener(&r);
    name.RemoveListener(&r);
}

// With no skin name set, the value is the index of "default", which is 1. Matching ignores case
// ("LIGHT" gives 2), and an unknown name falls back to "default".
TEST_F(ContainerParameters, SkinIsTheIndexInTheSkinListWithTheFindingFallback) {
    AddSkins({"Dark", "default", "Light"});
    generic_parameter& skin = Param("Skin");
    EXPECT_EQ(skin.GetValueText(), "1");  // "default"
    EXPECT_EQ(skin.GetListMaximum(), 2);
    EXPECT_EQ(skin.GetMetaText(), "Dark=0,default,Light");
    root->set_skin_name("LIGHT");
    EXPECT_EQ(skin.GetValueText(), "2");
    root->set_skin_name("missing");
    EXPECT_EQ(skin.GetValueText(), "1");

    test::NoticeLog container, own;
    root->AddListener(&container);
    skin.AddListener(&own);
    // Choosing index 0 sets the container's skin name to "Dark". The container's listeners get
    // code 20 and the parameter's own get 31. Index 3 is past the maximum 2 and changes nothing.
    skin.SetValueText("0");
    EXPECT_EQ(root->skin_name(), "Dark");
    EXPECT_EQ(container.Codes(), std::vector<int>{20});
    EXPECT_EQ(own.Codes(), std::vector<int>{31});
    skin.SetValueText("3");  // no such skin
    EXPECT_EQ(root->skin_name(), "Dark");
    root->RemoveListener(&container);
    skin.RemoveListener(&own);

    // A sub-container finds the list through the root.
    auto sub = Registry().CreateDocObject("Container");
    // The sub-container has no list of its own but reports maximum 2, reading the list through the
    // root.
    auto* inner = static_cast<CContainer*>(root->AddChild(std::move(sub)));
    EXPECT_EQ(inner->FindParameter("Skin")->GetListMaximum(), 2);
}

// Without a document there is no skin list, so value and maximum read -1. A parameter_cug_xtra of
// kind 3 reports "error" for its name and value, with maximum 0.
TEST(ContainerParameter, WithoutSkinsOrOfAnUnknownKind) {
    test::ControlPatch patch;  // no document, so no skin list
    generic_parameter& skin = *patch.root->FindParameter("Skin");
    EXPECT_EQ(skin.GetValueText(), "-1");
    EXPECT_EQ(skin.GetListMaximum(), -1);

    parameter_cug_xtra odd(*patch.root, 3);
    EXPECT_EQ(odd.GetName(), "error");
    EXPECT_EQ(odd.GetValueText(), "error");
    EXPECT_EQ(odd.GetListMaximum(), 0);
}

}  // namespace
}  // namespace md
