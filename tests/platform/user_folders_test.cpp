/*
 * Checks, outside Windows, that UserStateFolder and UserConfigFolder follow the XDG base directory
 * rules. Each case sets its variables through ScopedEnvironment, which puts them back when the
 * case ends.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace md::platform {
namespace {

#ifndef _WIN32
// Sets the variables for the life of the object and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string, since the setenv or unsetenv below may invalidate
        // the pointer getenv returned.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // Restores in reverse order, so a variable set twice ends with its value from before the
        // first Set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first, it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(UserFolders, FollowTheBaseDirectoryRules) {
    // The rows show a trailing slash dropped, a relative or empty XDG value falling back under
    // HOME, and no usable HOME giving empty paths.
    const struct {
        const char* xdg_state;
        const char* xdg_config;
        const char* home;
        std::string state, config;
    } cases[] = {
        {"/s", "/c/", "/home/u", "/s/md_vst", "/c/md_vst"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/state/md_vst", "/home/u/.config/md_vst"},
        {"relative/s", "", "/home/u", "/home/u/.local/state/md_vst", "/home/u/.config/md_vst"},
        {nullptr, nullptr, nullptr, "", ""},
        {nullptr, nullptr, "not/absolute", "", ""},
    };
    for (const auto& c : cases) {
        ScopedEnvironment env;
        env.Set("XDG_STATE_HOME", c.xdg_state);
        env.Set("XDG_CONFIG_HOME", c.xdg_config);
        env.Set("HOME", c.home);
        EXPECT_EQ(UserStateFolder(), c.state) << (c.home ? c.home : "(no home)");
        EXPECT_EQ(UserConfigFolder(), c.config) << (c.home ? c.home : "(no home)");
    }
}
#endif

}  // namespace
}  // namespace md::platform
