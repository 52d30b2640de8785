// The plug-in's exported entry: "VSTPluginMain", and "main" for hosts that look for the older
// name. Only these two symbols leave the library.
#include "platform/numeric_locale.h"
#include "platform/resident_libraries.h"
#include "plugin/md_vst.h"

#if defined(_WIN32)
#define MD_PLUGIN_EXPORT __declspec(dllexport)
#else
#define MD_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

md::vst::AEffect* CreateEffect(md::vst::audioMasterCallback host) {
    // A host may unload and load the library again many times; the graphics libraries it
    // brought in stay, so that they don't set themselves up (and grow the process) each time.
    md::platform::KeepGraphicsLibrariesLoaded();
    // The patch is read here: its numbers the C way, whatever the host's locale.
    const md::platform::NumbersInC numbers;
    try {
        // A host that does not answer its version is not a host this plug-in can work with.
        if (!host || host(nullptr, md::vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
            return nullptr;
        }
        md::InstallPluginMessageSinks();
        bool failed = false;
        auto* effect = new md::MdVst(host, &failed);
        if (failed) {
            delete effect;
            return nullptr;
        }
        return effect->GetAeffect();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

extern "C" MD_PLUGIN_EXPORT md::vst::AEffect* MD_VST_CALL
VSTPluginMain(md::vst::audioMasterCallback host) {
    return CreateEffect(host);
}

// "main" can't be defined under its own name in C++ with this signature; the symbol is
// given its name by the assembler label instead.
extern "C" MD_PLUGIN_EXPORT md::vst::AEffect* MD_VST_CALL
LegacyMain(md::vst::audioMasterCallback host) __asm__("main");

extern "C" md::vst::AEffect* MD_VST_CALL LegacyMain(md::vst::audioMasterCallback host) {
    return CreateEffect(host);
}
