// A module whose library is not there: the patch loads with the module's record as read (its
// plugs on placeholders, its connections), says once which type is missing, plays the rest,
// is written back byte for byte, and the linter lists the module.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/connection.h"
#include "document/container.h"
#include "document/module.h"
#include "document/patch_document.h"
#include "engine/engine_test_types.h"
#include "extmodule/fixture_libraries.h"
#include "extmodule/plugin_doc.h"
#include "support/message_capture.h"
#include "support/offline_engine.h"
#include "tools/patch_check/patch_check.h"
#include "tools/patch_text/patch_text.h"

namespace md {
namespace {

// Replaces every `from` in `bytes` by `to` (the same length); answers how many.
int Replace(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to) {
    int n = 0;
    for (auto it = bytes.begin();
         (it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end())) != bytes.end();
         ++n) {
        std::copy(to.begin(), to.end(), it);
    }
    return n;
}

// Two library gains between a ramp and a built-in gain: the patch as a designer saved it, with
// the type identifier of the gains changed to one no library offers.
std::vector<uint8_t> PatchNamingAMissingType() {
    test::RegisterEngineTestTypes();
    test::RegisterLibrary(test::kTwoTypesLibrary);
    ApplicationFiles app;
    PatchDocument doc(app);
    patch_text::Error error;
    EXPECT_TRUE(patch_text::BuildText(R"(root "Container" title "Root" {
  module ramp "Test Ramp" title "Ramp"
  module lib "FixtureGain" title "Lib"
  module lib2 "FixtureGain" title "Lib2"
  module ref "Test Gain" title "Ref"
  connect ramp."Signal Out" -> lib."Signal In"
  connect lib."Signal Out" -> ref."Signal In"
  connect ramp."Signal Out" -> lib2."Signal In"
  set lib."Gain" = "0.5"
}
)",
                                      doc, {}, &error))
        << error.message;
    // As a load writes it back (a loaded patch has the parts a load adds, its patch memory).
    ApplicationFiles app2;
    PatchDocument loaded(app2);
    LoadOptions options;
    options.plugin_mode = false;
    EXPECT_TRUE(loaded.LoadFromBytes(doc.Save(), options)) << loaded.error();
    std::vector<uint8_t> bytes = loaded.Save();
    // The type id and the module's own identifier, of each module.
    EXPECT_EQ(Replace(bytes, "FixtureGain", "MissingGain"), 4);
    return bytes;
}

TEST(MissingLibrary, TheModuleKeepsItsRecordAndThePatchPlaysWithoutIt) {
    const std::vector<uint8_t> bytes = PatchNamingAMissingType();
    test::MessageCapture messages;
    test::OfflineEngine e;
    ASSERT_TRUE(e.LoadBytes(bytes)) << e.error();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Can't load Module. 'MissingGain'"})
        << "once for the two modules of the type";

    auto* lib = dynamic_cast<CPlugin*>(e.Module("Lib"));
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->plugin_id(), "MissingGain");
    EXPECT_EQ(lib->type_id(), "MissingGain");
    EXPECT_EQ(lib->FindPlug("Signal In"), nullptr) << "its plugs stand on placeholders";
    ASSERT_EQ(lib->plugs().size(), 3u);
    EXPECT_EQ(lib->plugs()[0]->connections().size(), 1u);
    EXPECT_EQ(lib->plugs()[2]->connections().size(), 1u);
    EXPECT_EQ(lib->plugs()[1]->value(), "0.5") << "its values are kept";

    messages.clear();
    ASSERT_TRUE(e.Start()) << e.error();
    e.Record(e.Plug("Ramp", "Signal Out"));
    e.Run(256);
    EXPECT_TRUE(messages.texts().empty()) << "the engine starts without a word more";
    EXPECT_NE(e.Recorded(e.Plug("Ramp", "Signal Out")).back(), 0.0f) << "the rest plays";
}

// As the tools read it: written back as read, and listed by the linter.
TEST(MissingLibrary, TheRecordIsWrittenBackByteForByteAndTheLinterListsIt) {
    const std::vector<uint8_t> bytes = PatchNamingAMissingType();
    test::MessageCapture messages;
    ApplicationFiles app;
    PatchDocument doc(app);
    LoadOptions options;
    options.plugin_mode = false;
    ASSERT_TRUE(doc.LoadFromBytes(bytes, options)) << doc.error();
    EXPECT_EQ(doc.Save(), bytes);
    std::vector<std::string> lines;
    for (const PatchFinding& f : CheckPatch(doc, PatchCheckOptions{})) {
        lines.push_back(f.where + ": " + f.problem);
    }
    const std::string missing =
        ": the module library that provides type \"MissingGain\" is missing or doesn't load";
    EXPECT_EQ(lines, (std::vector<std::string>{"Root/Lib (MissingGain)" + missing,
                                               "Root/Lib2 (MissingGain)" + missing}));
}

}  // namespace
}  // namespace md
