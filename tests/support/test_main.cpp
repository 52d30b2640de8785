// The tests' main: the plug-in's catalogue is installed first, as every entry point does.
#include <gtest/gtest.h>

#include "plugin/catalogue.h"

int main(int argc, char** argv) {
    md::InstallPluginCatalogue();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
