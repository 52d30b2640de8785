#include "tools/mdhost/library.h"

#include <dlfcn.h>

#include "tools/mdhost/error.h"

namespace mdhost {

Library Library::Open(const std::string& path) {
    dlerror();
    // A name without a folder would be looked for on the system's library paths only; the
    // user means the file in the current folder.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
