// A plug-in's shared library, loaded for the life of the object.
#pragma once

#include <string>

namespace mdhost {

// dlopen with every symbol resolved now and kept private to the library; dlclose when
// destroyed. Move-only. Load and unload on the thread that drives the plug-in.
class Library {
public:
    // Throws HostError with the loader's explanation.
    static Library Open(const std::string& path);

    Library(Library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Library& operator=(Library&&) = delete;
    Library(const Library&) = delete;
    ~Library();

    // An exported symbol, or null.
    void* Symbol(const char* name) const;

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace mdhost
