#include "tools/mdhost/library.h"

#include <dlfcn.h>

#include "tools/mdhost/error.h"

namespace mdhost {

Library Library::Open(const std::string& path) {
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw HostError("cannot load " + path + ": " + (why ? why : "unknown reason"));
    }
    return Library(handle);
}

Library::~Library() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* Library::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

}  // namespace mdhost
