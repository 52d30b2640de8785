// Hides the display from what runs in its scope (DISPLAY unset), as on a machine without one;
// puts it back afterwards. For code that decides by whether a window can open.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace md::test {

class NoDisplay {
public:
    NoDisplay() {
        if (const char* display = std::getenv("DISPLAY")) saved_ = display;
        unsetenv("DISPLAY");
    }
    ~NoDisplay() {
        if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
    }
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace md::test
