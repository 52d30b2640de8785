// Where a stored library name is looked for: the name mapping and the order of the places.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "document/module_registry.h"
#include "hostedvst/library_search.h"

namespace md {
namespace {

// The cases expect the stored name to lose any folder part, split at either a backslash or a
// slash, and its last extension if that is ".dll" in any case to become ".so"; a name with no
// extension gains ".so", and an empty name or one ending in a separator maps to "".
TEST(LibrarySearch, StoredNamesMapToSharedLibraryNames) {
    const struct {
        const char* stored;
        const char* mapped;
    } cases[] = {
        {"3BandEQ-vst.dll", "3BandEQ-vst.so"},
        {"C:\\Program Files\\VST\\Kars-vst.DLL", "Kars-vst.so"},
        {"\\Kars-vst.dll", "Kars-vst.so"},
        {"/usr/lib/vst/Kars-vst.so", "Kars-vst.so"},
        {"Odd.Name.v2.dll", "Odd.Name.v2.so"},
        {"NoExtension", "NoExtension.so"},
        {"C:\\Folder\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Streaming the stored name tells which row failed.
        EXPECT_EQ(MappedLibraryName(c.stored), c.mapped) << c.stored;
    }
}

// The first file that exists wins; what the patch carries, and what lies in its data folder,
// is the patch's (it needs the user's word to load), the other folders are the user's.
TEST(LibrarySearch, PlacesAreTriedInOrderAndTheFirstFileThatExistsWins) {
    LibrarySearchPlaces places;
    // Carried files match the mapped name without regard to case, so "Kars-vst.dll" finds
    // "KARS-VST.DLL".
    places.carried_files = {"/data/Synth/other.so", "/data/Synth/KARS-VST.DLL"};
    places.folders = {"/data/Synth/", "/plugins", "/home/u/.vst", "/usr/lib/vst"};
    // Only the first folder, the data folder, counts as the patch's; every later folder is the
    // user's.
    places.patch_folders = 1;
    constexpr LibraryPlace kCarried = LibraryPlace::kCarried;
    constexpr LibraryPlace kPatch = LibraryPlace::kPatchFolder;
    constexpr LibraryPlace kUser = LibraryPlace::kUserFolder;
    struct Case {
        const char* what;
        std::set<std::string> existing;
        const char* stored;
        const char* found;
        LibraryPlace place;
    };
    // A carried entry whose file is missing falls through to the folders, which are tried in list
    // order. When nothing is found, the path is empty and the place is kUser.
    const Case cases[] = {
        {"a carried library, case ignored",
         {"/data/Synth/KARS-VST.DLL", "/usr/lib/vst/Kars-vst.so"},
         "C:\\x\\Kars-vst.dll",
         "/data/Synth/KARS-VST.DLL",
         kCarried},
        {"a carried entry whose file is gone",
         {"/usr/lib/vst/Kars-vst.so"},
         "Kars-vst.dll",
         "/usr/lib/vst/Kars-vst.so",
         kUser},
        {"data folder before the system folder",
         {"/data/Synth/3BandEQ-vst.so", "/usr/lib/vst/3BandEQ-vst.so"},
         "3BandEQ-vst.dll",
         "/data/Synth/3BandEQ-vst.so",
         kPatch},
        {"the plug-in's folder before home",
         {"/plugins/3BandEQ-vst.so", "/home/u/.vst/3BandEQ-vst.so"},
         "3BandEQ-vst.dll",
         "/plugins/3BandEQ-vst.so",
         kUser},
        {"nowhere", {"/usr/lib/vst/Other.so"}, "3BandEQ-vst.dll", "", kUser},
        {"folder names are spelled exactly",
         {"/usr/lib/vst/3bandeq-vst.so"},
         "3BandEQ-vst.dll",
         "",
         kUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's set stands in for the file system, so no real file is touched.
        const auto exists = [&](const std::string& p) { return c.existing.count(p) > 0; };
        const FoundLibrary found = FindLibrary(c.stored, places, exists);
        EXPECT_EQ(found.path, c.found);
        EXPECT_EQ(found.place, c.place);
        // Consent is needed only for a found library that is carried or in the patch folder; an
        // empty result never needs it.
        EXPECT_EQ(found.needs_consent(), !found.path.empty() && c.place != kUser);
    }
}

TEST(LibrarySearch, SystemPlacesFollowTheEnvironment) {
    const char* old_home = std::getenv("HOME");
    const std::string home = old_home != nullptr ? old_home : "";
    // The doubled colon leaves an empty entry, and the test only checks that both folders are
    // still listed, in order.
    setenv("VST_PATH", "/a/vst::/b/vst", 1);
    setenv("LXVST_PATH", "/c/lxvst", 1);
    setenv("HOME", "/home/tester", 1);
    const LibrarySearchPlaces places = SystemSearchPlaces();
    // The environment is put back before the checks, so a failing assertion cannot leave the
    // tester's values behind.
    unsetenv("VST_PATH");
    unsetenv("LXVST_PATH");
    if (old_home != nullptr) setenv("HOME", home.c_str(), 1);
    const auto& f = places.folders;
    ASSERT_EQ(places.patch_folders, 1u) << "the data folder, first, is the patch's";
    EXPECT_EQ(f.front(), Registry().DataFolder());
    // Returns -1 for an unlisted folder, which the ASSERT_GE catches for the first VST_PATH entry.
    auto at = [&](const std::string& folder) {
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] == folder) return static_cast<int>(i);
        }
        return -1;
    };
    ASSERT_GE(at("/a/vst"), 0);
    EXPECT_LT(at("/a/vst"), at("/b/vst"));
    EXPECT_LT(at("/b/vst"), at("/c/lxvst"));
    EXPECT_LT(at("/c/lxvst"), at("/home/tester/.vst"));
    EXPECT_LT(at("/home/tester/.vst"), at("/usr/lib/vst"));
    EXPECT_LT(at("/usr/lib/vst"), at("/usr/local/lib/vst"));
    EXPECT_LT(at("/usr/local/lib/vst"), at("/usr/lib/lxvst"));
    // The expected order is: the data folder, VST_PATH, LXVST_PATH, the home ".vst" folder, then
    // the fixed system folders, with "/usr/lib/lxvst" last.
    EXPECT_EQ(f.back(), "/usr/lib/lxvst");
}

}  // namespace
}  // namespace md
