// A module library is foreign code: what it hands back is checked, and a library that fails a
// check is refused with a message naming it instead of being trusted.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/module_registry.h"
#include "extmodule/fixture_libraries.h"
#include "extmodule/module_records.h"
#include "support/message_capture.h"
#include "support/offline_engine.h"

namespace md {
namespace {

TEST(ExtModuleRefusal, EachBadRecordIsRefusedWithTheLibrarysName) {
    ModuleRegistry registry(ModuleRegistry::Contents::kEmpty);
    test::MessageCapture messages;
    const std::string& path = test::kBadRecordsLibrary;
    registry.RegisterPluginFile("", platform::FileNamePart(path), path);

    // Type 0's record has another magic: no instance, as from a library that makes none, and
    // no message. Type 8 is sound until it runs.
    ASSERT_EQ(registry.modules().size(), 1u);
    EXPECT_NE(registry.FindModule("Bad8"), nullptr);
    const std::vector<std::string> reasons = {
        "its instance record has the layout word 7 (1 expected)",
        "pin 0 has the data type 9",
        "pin 0 has the direction 2",
        "pin 0 has a text without end",
        "it lists more than 256 pins",
        "its instance record doesn't hold the host handle it was given",
        "its properties hold a text without end",
    };
    std::vector<std::string> expected;
    for (const std::string& reason : reasons) expected.push_back(RefusalMessage(path, reason));
    EXPECT_EQ(messages.texts(), expected);
    EXPECT_EQ(expected[0], "The module library " + path +
                               " is refused: its instance record has the layout word 7 (1 "
                               "expected).");
}

TEST(ExtModuleRefusal, AModuleCallingTheHostWronglyIsToldOnceAndNothingBreaks) {
    test::MessageCapture messages;
    test::RegisterLibrary(test::kBadRecordsLibrary);  // its refusals are the test above's
    messages.clear();
    test::OfflineEngine e;
    ASSERT_TRUE(
        e.LoadText("root \"Container\" title \"Root\" {\n"
                   "  module bad \"Bad8\" title \"Bad\"\n}\n"))
        << e.error();
    ASSERT_TRUE(e.Start()) << e.error();
    e.Run(256);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"The module library " + test::kBadRecordsLibrary +
                                       " called the host wrongly: MIDI for a pin that is no "
                                       "MIDI output."});
    EXPECT_EQ(e.Plug("Bad", "Out")->state, ST_STOP) << "the state 7 was not sent";
}

}  // namespace
}  // namespace md
