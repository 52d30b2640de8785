// The module reference's descriptions: every built-in type has one that fits it, and a table
// that would describe a type twice is refused as a whole.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

#include "document/module_info.h"
#include "document/module_registry.h"

namespace md {
namespace {

// Sentences end with '.', '!' or '?' before a blank or the end of the text.
int Sentences(std::string_view text) {
    const std::string s(text);
    const std::regex end(R"([.!?](\s|$))");
    return static_cast<int>(
        std::distance(std::sregex_iterator(s.begin(), s.end(), end), std::sregex_iterator()));
}

TEST(ModuleDescriptions, EveryBuiltInTypeHasOneThatFitsIt) {
    const ModuleRegistry built_in;  // without the types tests register in the process's registry
    for (const auto& [id, info] : built_in.modules()) {
        SCOPED_TRACE(id);
        const ModuleDescription* d = info->description();
        ASSERT_NE(d, nullptr) << "no description installed for this type";
        EXPECT_EQ(d->id, id);
        EXPECT_EQ(d, FindModuleDescription(id));
        const int sentences = Sentences(d->text);
        EXPECT_GE(sentences, 1);
        EXPECT_LE(sentences, 4);
        // A type has a unit exactly when its description says it works in the engine.
        EXPECT_EQ(info->dsp_factory() != nullptr, d->side == ModuleSide::kAudio);
        EXPECT_NE(ModuleCategoryName(d->category), "Other");
    }
}

TEST(ModuleDescriptions, ATableIsInstalledWholeOrNotAtAll) {
    static constexpr ModuleDescription kFirst[] = {
        {"md test: first", ModuleCategory::kFilters, ModuleSide::kAudio, "First text."},
        {"md test: second", ModuleCategory::kFilters, ModuleSide::kAudio, "Second text."},
    };
    InstallModuleDescriptions(kFirst);
    InstallModuleDescriptions(kFirst);  // the same table again changes nothing
    const ModuleDescription* first = FindModuleDescription("md test: first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "First text.");

    struct Case {
        const char* name;
        ModuleDescription refused;
    };
    const Case cases[] = {
        {"other words", {"md test: first", ModuleCategory::kFilters, ModuleSide::kAudio, "Else."}},
        {"other category",
         {"md test: first", ModuleCategory::kEnvelopes, ModuleSide::kAudio, "First text."}},
        {"other side",
         {"md test: first", ModuleCategory::kFilters, ModuleSide::kGui, "First text."}},
        {"no text", {"md test: no text", ModuleCategory::kFilters, ModuleSide::kAudio, ""}},
        {"no id", {"", ModuleCategory::kFilters, ModuleSide::kAudio, "Text."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entry before the refused one must not stay behind.
        const ModuleDescription table[] = {
            {"md test: before the refused one", ModuleCategory::kFilters, ModuleSide::kAudio,
             "Before."},
            c.refused,
        };
        EXPECT_THROW(InstallModuleDescriptions(table), std::logic_error);
        EXPECT_EQ(FindModuleDescription("md test: before the refused one"), nullptr);
        EXPECT_EQ(FindModuleDescription("md test: first"), first);
    }
}

}  // namespace
}  // namespace md
