// The tests' view of the unruly fixture library (tests/hostedvst/fixtures/unruly_plugin.cpp):
// copies of it under the names patches give, and its export functions.
#pragma once

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/shared_library.h"

namespace md::test {

// Copies of the unruly library, each under a file name of its own, in a temporary folder that
// goes with the object. Put the folder on VST_PATH and a patch naming "NAME.dll" finds the copy
// "NAME.so"; two copies are two libraries to the system loader.
class UnrulyCopies {
public:
    UnrulyCopies() : folder_(platform::CreateTempFolder("hosted-unruly")) {}
    ~UnrulyCopies() { std::filesystem::remove_all(folder_); }
    UnrulyCopies(const UnrulyCopies&) = delete;
    UnrulyCopies& operator=(const UnrulyCopies&) = delete;

    // The copy's full path.
    std::string Add(const std::string& file_name) {
        const std::string path = folder_ + "/" + file_name;
        std::filesystem::copy_file(HOSTED_UNRULY_FIXTURE, path);
        return path;
    }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

// The newest instance of the unruly library at `path`, through its exports.
class Unruly {
public:
    explicit Unruly(const std::string& path = HOSTED_UNRULY_FIXTURE)
        : lib_(platform::SharedLibrary::Load(path)) {}

    int Rounds() const { return lib_.Function<int (*)()>("md_unruly_rounds")(); }
    double TempoSeen() const { return lib_.Function<double (*)()>("md_unruly_tempo_seen")(); }
    std::string DirectoryInEntry() const {
        char text[512] = {};
        lib_.Function<void (*)(char*, int)>("md_unruly_directory_in_entry")(text, sizeof text);
        return text;
    }

private:
    platform::SharedLibrary lib_;
};

}  // namespace md::test
