/*
 * Tests ModuleRegistry: lookup by id and by "BI" legacy numbers, the rules for duplicate and empty
 * ids, byte-wise ordering, and the shape of the built-in table. Most tests build a private
 * registry with Contents::kEmpty, so their registrations stay out of other tests. The built-in
 * checks read either a freshly constructed default registry or the process-wide Registry(). Record
 * types are registered from ModuleRecord tables, with each PlugRecord turned into an
 * InterfaceObject. The file tests cover which plug-in files get listed and which folder each file
 * type uses, and MessageCapture lets a test assert on what was reported.
 */
#include "document/module_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/module_info.h"
#include "document/module_record.h"
#include "engine/ug_notesource.h"
#include "platform/files.h"
#include "support/message_capture.h"

namespace md {
namespace {

// Makes a type without a unit class through the positional constructor, so its flags read 0x1100;
// name_number lets the duplicate test tell apart two types with the same id.
std::unique_ptr<Module_Info> PlainType(const std::string& id, int32_t name_number = 0) {
    return std::make_unique<Module_Info>(id, "", name_number, 0, nullptr, UnitClass{}, 0x0100, -1);
}

TEST(RegistryFindModule, ResolvesIdsAndLegacyNumbers) {
    struct Case {
        const char* id;
        const char* found;  // null: nothing
    };
    // Ids starting with "BI" are read as legacy numbers. Parsing allows leading blanks and a sign,
    // stops at the first non-digit, and reads no digits as 0. So "BI5x" reads 5 and finds Slider,
    // "BIx" reads 0 and finds Oscillator, and "BI999" is past the table and finds nothing.
    const Case cases[] = {
        {"ADSR", "ADSR"},
        {"adsr", nullptr},  // ids are case-sensitive
        {"BI5", "Slider"},
        {"BI0", "Oscillator"},
        {"BI10", nullptr},  // the legacy placeholder
        {"BI120", "Control Group"},
        {"BI999", nullptr},
        {"BIx", "Oscillator"},  // no digits read as 0
        {"BI", "Oscillator"},
        {"BI 2", "ADSR"},  // leading blanks and a sign are allowed
        {"BI+44", "Step Sequencer"},
        {"BI5x", "Slider"},
        {"bi5", nullptr},
        {"", nullptr},
    };
    const ModuleRegistry& registry = Registry();
    for (const Case& c : cases) {
        // A null expectation means the lookup must fail; otherwise the type found must carry
        // exactly that id.
        const Module_Info* info = registry.FindModule(c.id);
        if (c.found == nullptr) {
            EXPECT_EQ(info, nullptr) << c.id;
        } else {
            ASSERT_NE(info, nullptr) << c.id;
            EXPECT_EQ(info->GetId(), c.found) << c.id;
        }
    }
}

// An equal id is no failure for the caller: RegisterModule still returns true, reports one message
// and drops the newcomer.
TEST(RegistryRegisterModule, KeepsTheFirstOfTwoEqualIds) {
    ModuleRegistry registry(ModuleRegistry::Contents::kEmpty);
    test::MessageCapture messages;
    EXPECT_TRUE(registry.RegisterModule(PlainType("Dup", 1)));
    EXPECT_TRUE(registry.RegisterModule(PlainType("Dup", 2)));
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"RegisterModule Error. Module found twice. Dup"});
    ASSERT_EQ(registry.modules().size(), 1u);
    // name_number 1 shows that the first registration is the one kept.
    EXPECT_EQ(registry.FindModule("Dup")->name_number(), 1);
}

// An empty id or a null pointer is refused with false and, unlike a duplicate, without any
// message.
TEST(RegistryRegisterModule, RefusesAnEmptyId) {
    ModuleRegistry registry(ModuleRegistry::Contents::kEmpty);
    test::MessageCapture messages;
    EXPECT_FALSE(registry.RegisterModule(PlainType("")));
    EXPECT_FALSE(registry.RegisterModule(nullptr));
    EXPECT_TRUE(registry.modules().empty());
    EXPECT_TRUE(messages.texts().empty());
}

// Ordering follows the bytes of the id. "A b" comes before "Ab" because a blank (0x20) sorts below
// 'b' (0x62). Capitals come before lower case, and the byte 0xE9 sorts after every ASCII letter.
TEST(RegistryRegisterModule, OrdersIdsByteWise) {
    ModuleRegistry registry(ModuleRegistry::Contents::kEmpty);
    for (const char* id : {"b", "B", "a", "\xe9t\xe9", "A b", "Ab"}) {
        registry.RegisterModule(PlainType(id));
    }
    std::vector<std::string> order;
    for (const auto& entry : registry.modules()) order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::string>{"A b", "Ab", "B", "a", "b", "\xe9t\xe9"}));
}

TEST(RegistryBuiltInTypes, HaveTheExpectedShape) {
    test::MessageCapture messages;  // a fresh built-in registry reports no duplicate id
    const ModuleRegistry registry;
    EXPECT_TRUE(messages.texts().empty());
    // 137 types in all, split below into legacy, individual and record types.
    ASSERT_EQ(registry.modules().size(), 137u);

    // Types without the built-in bit come from records and carry no legacy number. Built-in types
    // with a legacy number from 1 to kLegacyModuleCount count as legacy, and the rest as
    // individual.
    int legacy = 0, individual = 0, record = 0;
    std::set<int32_t> legacy_numbers;
    for (const auto& [id, info] : registry.modules()) {
        EXPECT_EQ(id, info->GetId());
        if ((info->flags() & module_flag::kBuiltIn) == 0) {
            ++record;
            EXPECT_EQ(info->legacy_number(), -1) << id;
        } else if (info->legacy_number() >= 1 && info->legacy_number() <= kLegacyModuleCount) {
            ++legacy;
        } else {
            ++individual;
        }
        // A legacy number may appear only once across all types.
        if (info->legacy_number() != -1) {
            EXPECT_TRUE(legacy_numbers.insert(info->legacy_number()).second)
                << "legacy number " << info->legacy_number() << " used twice";
        }
    }
    // 43 + 90 + 4 adds up to the 137 checked above.
    EXPECT_EQ(legacy, 43);
    EXPECT_EQ(individual, 90);
    EXPECT_EQ(record, 4);
    // Number 10 stays unused because that slot of the legacy table is a placeholder.
    EXPECT_EQ(legacy_numbers.count(10), 0u);
}

TEST(RegistryBuiltInTypes, SpotChecks) {
    struct Row {
        const char* id;
        int32_t legacy;
        int32_t name;
        int32_t group;
        int32_t flags;
        const char* doc_class;
        const char* dsp_class;
    };
    // Each row gives the expected legacy number (-1: none), name and group numbers, flags,
    // document class and unit class name. An empty unit class marks a type built without a DSP
    // unit. FloatToVolts and PatchMemListIn_B come from records, so their flags lack 0x1000.
    const Row rows[] = {
        {"Audio Out", 1, 0, 0, 0x1108, "CUG", "ug_wave_out"},
        {"Container", 3, 0, 0, 0x1103, "CContainer", "ug_container"},
        {"Panel Group", 35, 0, 0, 0x1080, "CPanelBox2", ""},
        {"Soundfont Player", 86, 486, 292, 0x11e0, "Ctl_SamplePlay2", "ug_sample_player2"},
        {"NOR Gate", 57, 357, 325, 0x1100, "CUG", "ug_logic_NOR"},
        {"Trigger to MIDI", 126, 484, 292, 0x1100, "CUG", "ug_cv_midi"},
        {"Sub Panel", 102, 502, 32828, 0x1080, "CPortal", ""},
        {"Image", -1, 32826, 131, 0x1180, "control_ob_bitmap", ""},
        {"Text To Float", -1, 32841, 131, 0x1100, "ui_text_to_float", ""},
        {"PatchMemListIn_B", -1, 196, 131, 0x0100, "ui_param_enum_in_B", ""},
        {"FloatToVolts", -1, 141, 299, 0x0100, "CUG", "ug_float_to_volts"},
    };
    const ModuleRegistry& registry = Registry();
    for (const Row& r : rows) {
        const Module_Info* info = registry.FindModule(r.id);
        ASSERT_NE(info, nullptr) << r.id;
        EXPECT_EQ(info->legacy_number(), r.legacy) << r.id;
        EXPECT_EQ(info->name_number(), r.name) << r.id;
        EXPECT_EQ(info->group_number(), r.group) << r.id;
        EXPECT_EQ(info->flags(), r.flags) << r.id;
        EXPECT_EQ(info->doc_class(), r.doc_class) << r.id;
        EXPECT_EQ(info->dsp_class(), r.dsp_class) << r.id;
        // No type in these rows uses either extra text.
        EXPECT_TRUE(info->extra_text1().empty() && info->extra_text2().empty()) << r.id;
    }
}

TEST(RegistryBuiltInTypes, LegacyTableStaysAvailable) {
    // The table is indexed by legacy number, so it has one entry more than kLegacyModuleCount;
    // entry 0 and the placeholder 10 have empty ids.
    const auto table = LegacyModuleTable();
    ASSERT_EQ(table.size(), static_cast<size_t>(kLegacyModuleCount) + 1);
    EXPECT_STREQ(table[0].id, "");
    EXPECT_STREQ(table[10].id, "");
    EXPECT_STREQ(table[5].id, "Slider");
    EXPECT_STREQ(table[kLegacyModuleCount].id, "Step Sequencer");
}

TEST(RegistryRecordTypes, ListTheirPlugsFromTheRecords) {
    struct Plug {
        const char* name;
        Direction direction;
        DataType type;
        int32_t flags;
    };
    const ModuleRegistry& registry = Registry();
    // Plugs keep the order of their records, and flags such as 0x0400 and 0x8400 come through as
    // stored.
    const std::pair<const char*, std::vector<Plug>> types[] = {
        {"FloatToVolts",
         {{"Smoothing", DR_IN, PT_ENUM, 0},
          {"Float In", DR_IN, PT_FLOAT, 0},
          {"Volts Out", DR_OUT, PT_AUDIO, 0}}},
        {"PatchMemFloatIn",
         {{"Name", DR_IN, PT_TEXT, 0x0400},
          {"Value", DR_IN, PT_FLOAT, 0x8400},
          {"Animation Position", DR_IN, PT_FLOAT, 0x0400},
          {"Min Value", DR_IN, PT_FLOAT, 0x0400},
          {"Max Value", DR_IN, PT_FLOAT, 0x0400},
          {"Value Out", DR_OUT, PT_FLOAT, 0}}},
        {"PatchMemListIn_B",
         {{"Name", DR_IN, PT_TEXT, 0x0400},
          {"Value", DR_IN, PT_ENUM, 0x0400},
          {"List Out", DR_OUT, PT_ENUM, 0x0400}}},
    };
    for (const auto& [id, expected] : types) {
        const Module_Info* info = registry.FindModule(id);
        ASSERT_NE(info, nullptr) << id;
        // ASSERT stops this type's checks before the loop could index past a short plug list.
        ASSERT_EQ(info->plugs().size(), expected.size()) << id;
        for (size_t i = 0; i < expected.size(); ++i) {
            const InterfaceObject& plug = info->plugs()[i];
            EXPECT_EQ(plug.name, expected[i].name) << id << " plug " << i;
            EXPECT_EQ(plug.direction, expected[i].direction) << id << " plug " << i;
            EXPECT_EQ(plug.data_type, expected[i].type) << id << " plug " << i;
            EXPECT_EQ(plug.flags, expected[i].flags) << id << " plug " << i;
            // Record plugs bind no variable, since no unit exists behind them.
            EXPECT_EQ(plug.variable, nullptr);
        }
    }
    // The record's enum default and list text arrive as plain strings; PatchMemFloatIn's Value has
    // no default at all.
    const InterfaceObject& smoothing = registry.FindModule("FloatToVolts")->plugs()[0];
    EXPECT_EQ(smoothing.default_value, "2");
    EXPECT_EQ(smoothing.meta, "None,Fast (4 samp),Smooth (30ms)");
    EXPECT_EQ(registry.FindModule("PatchMemFloatIn")->plugs()[1].default_value, "");
}

TEST(RegistryRecordTypes, ConvertPlugRecordFields) {
    // Audio inputs get 0x0001 unless listed with 0x0001 or 0x0200; texts are string numbers
    // (0: empty) or UTF-16.
    const PlugRecord plugs[] = {
        {PlugString(u"In"), DR_IN, PT_AUDIO, 0, 0, 0},
        {PlugString(u"X-In"), DR_IN, PT_AUDIO, 0, 0, 0x0200},
        {PlugString(u"Out"), DR_OUT, PT_AUDIO, 0, 0, 0},
        {32821, DR_IN, PT_ENUM, PlugString(u"1"), PlugString(u"Caf\u00e9,\u4e2d"), 0x0002},
        {494, DR_CONTAINER_IO, PT_MIDI, 12345, 0, 0},
    };
    // The name number 32821 and group 32820 both index the string table. The record's flags 0x0080
    // are kept with no bit added, unlike the positional constructor.
    const ModuleRecord record{"Rec", 32821, 32820, nullptr, nullptr, 0x0080, plugs, "CUG", ""};
    ModuleRegistry registry(ModuleRegistry::Contents::kEmpty);
    ASSERT_TRUE(RegisterModuleRecord(registry, record));
    const Module_Info* info = registry.FindModule("Rec");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->flags(), 0x0080);  // as stored, no built-in bit
    EXPECT_EQ(info->legacy_number(), -1);
    EXPECT_EQ(info->GetDisplayName(), "ADSR");
    ASSERT_EQ(info->plugs().size(), 5u);
    // The first audio input gets 0x0001. The second keeps its 0x0200 and gets nothing more, and
    // the output stays 0.
    EXPECT_EQ(info->plugs()[0].flags, 0x0001);
    EXPECT_EQ(info->plugs()[1].flags, 0x0200);
    EXPECT_EQ(info->plugs()[2].flags, 0);
    EXPECT_EQ(info->plugs()[3].name, "ADSR");
    EXPECT_EQ(info->plugs()[3].default_value, "1");
    // UTF-16 text is turned into single bytes: é becomes 0xE9, and the character with no
    // single-byte form becomes '?'.
    EXPECT_EQ(info->plugs()[3].meta, "Caf\xe9,?");
    EXPECT_EQ(info->plugs()[3].flags, 0x0002);
    // A plug name given as a number is looked up like the type's own name, so 494 reads "VST
    // Input" just as 32821 read "ADSR".
    EXPECT_EQ(info->plugs()[4].name, "VST Input");
    EXPECT_EQ(info->plugs()[4].default_value, "");  // a number the string table lacks
    EXPECT_EQ(info->plugs()[4].direction, DR_CONTAINER_IO);
    for (const InterfaceObject& plug : info->plugs()) EXPECT_TRUE(plug.hint.empty());
}

// Only names ending in ".md1" or ".dll", compared case-sensitively, are listed; a bare "dll" has
// no dot and is skipped. Listing a file never adds a module type.
TEST(RegistryFiles, ListPatchAndLibraryFilesOnly) {
    struct Case {
        const char* folder;
        const char* name;
        const char* listed;  // null: not listed
    };
    // A folder without a trailing separator is joined with platform::kPathSeparator, so the
    // expected path is built the same way on each platform.
    const std::string joined = std::string("/data") + platform::kPathSeparator + "Plug.dll";
    const Case cases[] = {
        {"", "Song.md1", "Song.md1"},
        {"/data", "Plug.dll", joined.c_str()},
        {"C:\\data\\", "Plug.dll", "C:\\data\\Plug.dll"},
        {"/data/", "Other.dll", "/data/Other.dll"},
        {"", "Plug.DLL", nullptr},  // extensions are compared case-sensitively
        {"", "Kick.wav", nullptr},
        {"", "dll", nullptr},
    };
    for (const Case& c : cases) {
        ModuleRegistry registry(ModuleRegistry::Contents::kEmpty);
        registry.RegisterPluginFile(c.folder, c.name, "/nowhere/x");
        if (c.listed == nullptr) {
            EXPECT_TRUE(registry.files().empty()) << c.name;
        } else {
            EXPECT_EQ(registry.files(), std::vector<std::string>{c.listed}) << c.name;
        }
        EXPECT_TRUE(registry.modules().empty());
    }
}

// Each of the kFileTypeCount entries, including both wildcards and the empty extension, points at
// the folder set here.
TEST(RegistryFileTypes, AllGiveTheDataFolder) {
    ModuleRegistry registry(ModuleRegistry::Contents::kEmpty);
    registry.SetDataFolder("/plugins/Synth/");
    const char* const extensions[] = {"*",   "wav", "md1", "mid", "sf2", "dll",
                                      "fxb", "fxp", "bmp", "png", "*",   ""};
    const auto& types = registry.file_types();
    for (size_t i = 0; i < kFileTypeCount; ++i) {
        EXPECT_EQ(types[i].extension, extensions[i]) << i;
        EXPECT_EQ(types[i].folder, "/plugins/Synth/") << i;
    }
    EXPECT_EQ(types[2].description, "Modara Files");
    EXPECT_EQ(types[10].description, "Embeddable Files");
    // FolderFor gives that same folder for a listed extension and for an unknown one alike.
    EXPECT_EQ(registry.FolderFor("dll"), "/plugins/Synth/");
    EXPECT_EQ(registry.FolderFor("xyz"), "/plugins/Synth/");
}

TEST(RegistryFileTypes, DataFolderIsBesideTheRunningProgram) {
    // The code runs inside md_tests here, so the folder is named after it.
    ModuleRegistry registry(ModuleRegistry::Contents::kEmpty);
    // Without SetDataFolder, the folder is worked out from the running program and ends in its
    // name plus a separator.
    const std::string folder = registry.DataFolder();
    const std::string expected_tail = std::string("md_tests") + platform::kPathSeparator;
    ASSERT_GE(folder.size(), expected_tail.size());
    EXPECT_EQ(folder.substr(folder.size() - expected_tail.size()), expected_tail);
    // Index 5 is the dll entry, and it uses the same folder.
    EXPECT_EQ(registry.file_types()[5].folder, folder);
}

// A type that names a unit class must find it in the catalogue the plug-in installs (the tests'
// main installs it), or a patch using the type would build no unit for it. Types that name
// none are GUI-side (their logic runs on the panel) or panel-only: they are built without one.
TEST(RegistryBuiltInTypes, EveryUnitClassNamedIsInTheCatalogue) {
    // A freshly built default registry holds only the built-in types, not those other tests add to
    // Registry().
    const ModuleRegistry registry;
    int named = 0;
    for (const auto& [id, info] : registry.modules()) {
        // Types that name no unit class are skipped, as the comment above allows.
        if (info->dsp_class().empty()) continue;
        ++named;
        EXPECT_NE(FindUnitClass(info->dsp_class()).make, nullptr)
            << id << " names " << info->dsp_class();
        EXPECT_NE(info->dsp_factory(), nullptr) << id;
        std::unique_ptr<ug_base> unit = info->CreateDspObject();
        EXPECT_NE(unit, nullptr) << id;
    }
    EXPECT_GT(named, 0);
}

TEST(RegistryBuiltInTypes, TheLegacyNoteSourceMakesANoteSource) {
    Module_Info* info = Registry().FindModule("Notesource");
    ASSERT_NE(info, nullptr);
    // CreateDspObject must give the ug_notesource subclass with its kNoteSource flag set.
    std::unique_ptr<ug_base> unit = info->CreateDspObject();
    ASSERT_NE(unit, nullptr);
    auto* source = dynamic_cast<ug_notesource*>(unit.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->flags & ug_flag::kNoteSource, ug_flag::kNoteSource);
    // The type's plugs are the two the note source lists, in this order.
    ASSERT_EQ(info->plugs().size(), 2u);
    EXPECT_EQ(info->plugs()[0].name, "MIDI In");
    EXPECT_EQ(info->plugs()[1].name, "Channel");
}

}  // namespace
}  // namespace md
