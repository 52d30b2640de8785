// The tests' main: the plug-in's catalogue is installed first, as every entry point does, and
// the user's folders (message log, settings) point into a folder of this run, so no test
// reads the settings of the user running it or writes to that user's log.
#include <gtest/gtest.h>

#include "plugin/catalogue.h"
#include "support/user_folders_sandbox.h"

int main(int argc, char** argv) {
    const md::test::UserFoldersSandbox user_folders;
    md::InstallPluginCatalogue();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
