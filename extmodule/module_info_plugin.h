// Registry entry of a module type that lives in an external module library.
//
// Built while a patch that carries the library is loaded (setup thread); not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "document/module_info.h"
#include "extmodule/module_interface.h"
#include "platform/shared_library.h"

namespace md {

class ModuleRegistry;

// Flags of an external module type before its library says otherwise: a DSP type shown in the
// structure view, not built in.
inline constexpr int32_t kPluginModuleFlags = module_flag::kStructure;

class Module_Info_Plugin : public Module_Info {
public:
    // Runs the properties query for type `index` of the library at `full_path`: loads the
    // library, reads its getModuleProperties record for that index (version and name), makes
    // a temporary instance and takes from it what the record left out (MOD_GET_PROPERTIES,
    // else MOD_GET_NAME and MOD_GET_ID; MOD_GET_VERSION) and the plug list (its pins), picks
    // the document class and unloads the library again. A library that can't be loaded gives
    // the message "Can't load MD Plugin(%s). (%s)." (system error, path), one that gives no
    // instance or fails the checks an entry without identifier, so nothing is registered.
    Module_Info_Plugin(std::string full_path, int32_t index);
    ~Module_Info_Plugin() override;

    // The identifier the library gave (empty when it gave none).
    std::string GetId() const override;
    // A unit with a new instance of the module (see ug_plugin::Create); null when none can
    // be made.
    std::unique_ptr<ug_base> CreateDspObject() override;

    const std::string& full_path() const { return full_path_; }
    int32_t index() const { return index_; }
    const std::string& identifier() const { return identifier_; }
    const std::string& about() const { return about_; }
    const std::string& name() const { return extra_text1_; }
    int32_t unit_flags() const { return unit_flags_; }
    int32_t version() const { return version_; }

    // The library while it is loaded (not between registration and first use).
    const platform::SharedLibrary& library() const { return library_; }
    // Loads the library unless it is loaded; on failure shows the load message and returns
    // false.
    bool EnsureLibraryLoaded();

    // Refuses the library for what it handed back: shows a message naming it and the reason,
    // once; from then on no instance is made.
    void Refuse(std::string_view reason);
    bool refused() const { return refused_; }

private:
    void QueryProperties();
    // Steps of the query that need an instance: identifier, name, about text and flags when
    // `properties` names no identifier, the version when it is 0, the plug list.
    void ReadInstanceProperties(ModuleProperties& properties);

    std::string full_path_;
    int32_t index_ = 0;
    platform::SharedLibrary library_;
    std::string identifier_;
    std::string about_;
    int32_t unit_flags_ = 0;
    int32_t version_ = 0;
    bool refused_ = false;
};

// Loads the module library at `full_path` and registers each module type it offers under its
// identifier. An identifier present already keeps its first type; when that one came from
// another library file, the message "Module FOUND TWICE!, only one loaded\n%s\n%s" (this
// path, the loaded one) is shown. A library that doesn't load registers nothing and is named
// in the message "Can't load MD Plugin(%s). (%s)." (system error, path), once per patch load;
// an empty path (a file that could not be written) is passed over silently. Installed as the
// registry's module-library reader. Setup thread only.
void RegisterModuleLibrary(ModuleRegistry& registry, std::string_view full_path);

}  // namespace md
