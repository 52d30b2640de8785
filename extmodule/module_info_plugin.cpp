#include "extmodule/module_info_plugin.h"

#include <utility>

#include "document/doc_factories.h"
#include "document/module_registry.h"
#include "engine/ug_base.h"
#include "extmodule/module_interface.h"
#include "extmodule/plugin_doc.h"
#include "platform/message_box.h"

namespace md {

namespace {

ModuleInfoFields PluginFields() {
    ModuleInfoFields fields;
    fields.flags = kPluginModuleFlags;
    fields.doc_class = "CPlugin";
    fields.doc_factory = &MakeDocObject<CPlugin>;
    return fields;
}

// A library that never answers 0 would otherwise hang the load.
constexpr int32_t kMaxTypesPerLibrary = 4096;

std::string TextOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

void InsertPluginType(ModuleRegistry& registry, std::unique_ptr<Module_Info_Plugin> info) {
    const std::string id = info->GetId();
    if (id.empty()) return;  // the library named no identifier: nothing to register under
    const auto it = registry.modules().find(id);
    if (it == registry.modules().end()) {
        registry.RegisterModule(std::move(info));
        return;
    }
    const auto* present = dynamic_cast<const Module_Info_Plugin*>(it->second.get());
    if (present != nullptr && present->full_path() != info->full_path()) {
        platform::ShowMessage("Module FOUND TWICE!, only one loaded\n" + info->full_path() + "\n" +
                                  present->full_path(),
                              platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    }
}

}  // namespace

Module_Info_Plugin::Module_Info_Plugin(std::string full_path, int32_t index)
    : Module_Info(PluginFields()), full_path_(std::move(full_path)), index_(index) {
    QueryProperties();
}

Module_Info_Plugin::~Module_Info_Plugin() = default;  // unloads the library if loaded

std::string Module_Info_Plugin::GetId() const {
    return identifier_;
}

std::unique_ptr<ug_base> Module_Info_Plugin::CreateDspObject() {
    return nullptr;
}

bool Module_Info_Plugin::EnsureLibraryLoaded() {
    if (library_.IsLoaded()) return true;
    library_ = platform::SharedLibrary::Load(full_path_);
    if (library_.IsLoaded()) return true;
    platform::ShowMessage("Can't load MD Plugin(" + library_.error() + "). (" + full_path_ + ").",
                          platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    return false;
}

void Module_Info_Plugin::QueryProperties() {
    if (!EnsureLibraryLoaded()) return;

    const auto get_properties =
        library_.Function<GetModulePropertiesFn>(MD_EXPORT_GET_MODULE_PROPERTIES);
    if (get_properties != nullptr) {
        ModuleProperties properties{};
        get_properties(index_, &properties);
        version_ = properties.version;
        extra_text1_ = TextOrEmpty(properties.name);
        // A record without identifier leaves the rest to the instance (MOD_GET_PROPERTIES,
        // MOD_GET_NAME, MOD_GET_ID), which is queried once instances can be created.
        if (properties.id != nullptr) {
            identifier_ = properties.id;
            about_ = TextOrEmpty(properties.about);
            unit_flags_ |= properties.unit_flags;
            if (properties.registry_flags != 0) {
                flags_ = properties.registry_flags | (flags_ & module_flag::kBuiltIn);
            }
        }
    }
    id_ = identifier_;

    // Plug listing through MOD_GET_PIN_PROPERTIES and the MOD_GET_VERSION fallback need an
    // instance as well; they come with CreateDspObject.

    if (library_.Symbol(MD_EXPORT_MAKE_MODULE) != nullptr) {
        doc_class_ = "CPlugin2";
        doc_factory_ = &MakeDocObject<CPlugin2>;
    }
    library_.Unload();
}

void RegisterModuleLibrary(ModuleRegistry& registry, std::string_view full_path) {
    const std::string path(full_path);
    platform::SharedLibrary library = platform::SharedLibrary::Load(path);
    if (!library.IsLoaded()) return;  // reported when a module of it is created

    const auto get_properties =
        library.Function<GetModulePropertiesFn>(MD_EXPORT_GET_MODULE_PROPERTIES);
    if (get_properties == nullptr) {
        // First generation: one type per library.
        InsertPluginType(registry, std::make_unique<Module_Info_Plugin>(path, 0));
        return;
    }
    for (int32_t index = 0; index < kMaxTypesPerLibrary; ++index) {
        ModuleProperties properties{};
        if (get_properties(index, &properties) == 0) break;
        InsertPluginType(registry, std::make_unique<Module_Info_Plugin>(path, index));
    }
}

}  // namespace md
