// The user's folders on POSIX systems, by the XDG base directory rules.
#ifndef _WIN32

#include <cstdlib>

#include "platform/files.h"
#include "platform/user_folders.h"

namespace md::platform {

namespace {

// `variable` when it holds an absolute path, else $HOME/`fallback`; then the product's folder.
std::string ProductFolder(const char* variable, std::string_view fallback) {
    std::string base;
    if (const char* v = std::getenv(variable); v && v[0] == '/') {
        base = v;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = JoinPath(home, fallback);
    } else {
        return {};
    }
    return JoinPath(base, kProductFolderName);
}

}  // namespace

std::string UserStateFolder() {
    return ProductFolder("XDG_STATE_HOME", ".local/state");
}

std::string UserConfigFolder() {
    return ProductFolder("XDG_CONFIG_HOME", ".config");
}

}  // namespace md::platform

#endif  // _WIN32
