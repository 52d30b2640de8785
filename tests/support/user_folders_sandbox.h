// Points the user's state and configuration folders ($XDG_STATE_HOME, $XDG_CONFIG_HOME) into a
// fresh folder for the life of the object, and removes it afterwards. Made once, in main,
// before any thread starts: the environment is not changed while threads read it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace md::test {

class UserFoldersSandbox {
public:
    UserFoldersSandbox() {
        root_ = std::filesystem::temp_directory_path() /
                ("md-user-" + std::to_string(static_cast<long>(::getpid())));
        std::error_code ignored;
        std::filesystem::create_directories(root_ / "state", ignored);
        std::filesystem::create_directories(root_ / "config", ignored);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ~UserFoldersSandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    UserFoldersSandbox(const UserFoldersSandbox&) = delete;
    UserFoldersSandbox& operator=(const UserFoldersSandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace md::test
