// Keeping libraries loaded with the dynamic loader's "no delete" mark.
#include "platform/resident_libraries.h"

#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <png.h>
#include <zlib.h>

#include <X11/Xlib.h>

namespace md::platform {

namespace {

// Marks the loaded library that holds `function` to stay until the process ends: opened again
// by its own path without loading anything, with the mark, and closed again so the count of
// references is as before (the mark outlives it).
bool KeepLibraryOf(const void* function) {
    Dl_info info{};
    if (::dladdr(function, &info) == 0 || info.dli_fname == nullptr) return false;
    void* handle = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace

bool KeepGraphicsLibrariesLoaded() {
    // One function of each library the plug-in links; their addresses lead to the libraries.
    const void* const functions[] = {
        reinterpret_cast<const void*>(&cairo_version),
        reinterpret_cast<const void*>(&FcGetVersion),
        reinterpret_cast<const void*>(&XOpenDisplay),
        reinterpret_cast<const void*>(&png_access_version_number),
        reinterpret_cast<const void*>(&zlibVersion),
    };
    bool all = true;
    for (const void* f : functions) all = KeepLibraryOf(f) && all;
    return all;
}

}  // namespace md::platform
