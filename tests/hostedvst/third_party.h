// The third-party VST plug-ins some tests host (Debian's dpf-plugins-vst), usable only where
// they are installed and fit the build: a 32-bit build can't load the 64-bit libraries the
// package installs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hostedvst/library_search.h"
#include "platform/denormals.h"
#include "platform/files.h"
#include "platform/shared_library.h"

namespace md::test {

// Why the library at `path` can't be hosted here; empty when it can.
inline std::string WhyNotHostable(const char* path) {
    if (!platform::FileExists(path)) return std::string(path) + " is not installed (dpf-plugins-vst)";
    // Loading runs the library's initialisers, which may change the thread's floating-point
    // mode; the tests after must find it as it was.
    const platform::FloatModeKept mode;
    const platform::SharedLibrary library = platform::SharedLibrary::Load(path);
    if (!library.IsLoaded()) return std::string(path) + " does not load in this build: " + library.error();
    return {};
}

// Why a patch text naming hosted libraries (`library "NAME"`) can't be built as written here:
// one isn't found where the module looks, or doesn't load in this build (its plugs are fitted
// to the library, so the text's connections need it). Empty when every one can be hosted.
inline std::string WhyPatchNotHostable(std::string_view text) {
    constexpr std::string_view kAttribute = "library \"";
    for (size_t at = text.find(kAttribute); at != std::string_view::npos;
         at = text.find(kAttribute, at + 1)) {
        const size_t begin = at + kAttribute.size();
        const size_t end = text.find('"', begin);
        if (end == std::string_view::npos) break;
        const std::string name(text.substr(begin, end - begin));
        const std::string path = FindHostedLibrary(name);
        if (path.empty()) return name + " is not installed";
        if (std::string why = WhyNotHostable(path.c_str()); !why.empty()) return why;
    }
    return {};
}

}  // namespace md::test

// Skips the test when the third-party library at `path` can't be hosted here.
#define MD_SKIP_UNLESS_HOSTABLE(path)                                                   \
    if (const std::string why_not = ::md::test::WhyNotHostable(path); !why_not.empty()) \
    GTEST_SKIP() << why_not
