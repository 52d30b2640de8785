/*
 * Builds registry entries for module types that live in external libraries. RegisterModuleLibrary
 * loads a library, finds its types through the properties export (or assumes a single type when
 * that export is absent) and makes one Module_Info_Plugin per index. Each entry's constructor
 * loads the library again, queries its properties, using a temporary instance where needed, and
 * unloads it. InsertPluginType keeps the first entry registered under an identifier, and a refused
 * entry ends with an empty identifier.
 */
#include "extmodule/module_info_plugin.h"

#include <cstring>
#include <utility>

#include "document/doc_factories.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "engine/ug_base.h"
#include "extmodule/module_interface.h"
#include "extmodule/module_records.h"
#include "extmodule/plugin_doc.h"
#include "extmodule/ug_plugin.h"
#include "platform/message_box.h"

namespace md {

namespace {

// These are the starting fields of every plugin entry: structure-view flags and the CPlugin
// document class. QueryProperties switches to CPlugin2 when the library exports the module-making
// function.
ModuleInfoFields PluginFields() {
    ModuleInfoFields fields;
    fields.flags = kPluginModuleFlags;
    fields.doc_class = "CPlugin";
    fields.doc_factory = &MakeDocObject<CPlugin>;
    return fields;
}

// A library that never answers 0 would otherwise hang the load.
constexpr int32_t kMaxTypesPerLibrary = 4096;

// Takes ownership of info; an entry that is not registered, because of a duplicate or empty
// identifier, is destroyed on return.
void InsertPluginType(ModuleRegistry& registry, std::unique_ptr<Module_Info_Plugin> info) {
    const std::string id = info->GetId();
    if (id.empty()) return;  // the library named no identifier: nothing to register under
    const auto it = registry.modules().find(id);
    if (it == registry.modules().end()) {
        registry.RegisterModule(std::move(info));
        return;
    }
    const auto* present = dynamic_cast<const Module_Info_Plugin*>(it->second.get());
    // Only a different file triggers the warning. The same path registered again is dropped
    // silently, as is a duplicate whose registered entry is not a Module_Info_Plugin.
    if (present != nullptr && present->full_path() != info->full_path()) {
        platform::ShowMessage("Module FOUND TWICE!, only one loaded\n" + info->full_path() + "\n" +
                                  present->full_path(),
                              platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    }
}

}  // namespace

Module_Info_Plugin::Module_Info_Plugin(std::string full_path, int32_t index)
    : Module_Info(PluginFields()), full_path_(std::move(full_path)), index_(index) {
    // The whole query runs in the constructor, so an entry is complete, or has an empty
    // identifier, before InsertPluginType reads it.
    QueryProperties();
}

Module_Info_Plugin::~Module_Info_Plugin() = default;  // unloads the library if loaded

std::string Module_Info_Plugin::GetId() const {
    return identifier_;
}

std::unique_ptr<ug_base> Module_Info_Plugin::CreateDspObject() {
    return ug_plugin::Create(*this);
}

bool Module_Info_Plugin::EnsureLibraryLoaded() {
    if (library_.IsLoaded()) return true;
    library_ = platform::SharedLibrary::Load(full_path_);
    if (library_.IsLoaded()) return true;
    platform::ShowMessage("Can't load MD Plugin(" + library_.error() + "). (" + full_path_ + ").",
                          platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    return false;
}

void Module_Info_Plugin::Refuse(std::string_view reason) {
    if (refused_) return;
    refused_ = true;
    platform::ShowMessage(RefusalMessage(full_path_, reason), platform::MessageIcon::Warning,
                          platform::MessageButtons::Ok);
}

void Module_Info_Plugin::QueryProperties() {
    if (!EnsureLibraryLoaded()) return;

    // Zero-initialised, so fields the library leaves unset read as null or 0; later steps use this
    // to decide what to ask the instance for.
    ModuleProperties properties{};
    const auto get_properties =
        library_.Function<GetModulePropertiesFn>(MD_EXPORT_GET_MODULE_PROPERTIES);
    if (get_properties != nullptr) {
        get_properties(index_, &properties);
        version_ = properties.version;
        if (auto name = ModuleText(properties.name)) extra_text1_ = *name;
    }
    plugs_.clear();
    if (!refused_) ReadInstanceProperties(properties);
    // A refusal during the instance query clears the identifier, so InsertPluginType skips the
    // entry.
    if (refused_) identifier_.clear();  // a refused library registers nothing
    id_ = identifier_;

    if (library_.Symbol(MD_EXPORT_MAKE_MODULE) != nullptr) {
        doc_class_ = "CPlugin2";
        doc_factory_ = &MakeDocObject<CPlugin2>;
    }
    library_.Unload();
}

void Module_Info_Plugin::ReadInstanceProperties(ModuleProperties& properties) {
    // A temporary unit, destroyed before the library unloads (and never opened).
    const std::unique_ptr<ug_plugin> unit = ug_plugin::Create(*this);
    if (!unit) return;
    if (properties.id == nullptr) unit->Dispatch(MOD_GET_PROPERTIES, 0, 0, &properties);
    if (properties.id == nullptr) {
        // The module writes into a 100-byte buffer; a larger one keeps an overrun off the
        // stack, and a text that doesn't end inside the 100 bytes is refused.
        char buffer[16 * kModuleNameBuffer] = {};
        unit->Dispatch(MOD_GET_NAME, 0, 0, buffer);
        // strnlen bounds the read to the buffer even when the module wrote no terminator.
        const std::string name(buffer, strnlen(buffer, sizeof buffer));
        unit->Dispatch(MOD_GET_ID, 0, 0, buffer);
        const std::string id(buffer, strnlen(buffer, sizeof buffer));
        // A text of kModuleNameBuffer characters or more leaves no room for its terminator inside
        // the module's buffer, so it is refused.
        if (name.size() >= kModuleNameBuffer || id.size() >= kModuleNameBuffer) {
            Refuse("its name or identifier runs past the 100-byte buffer");
            return;
        }
        extra_text1_ = name;
        identifier_ = id;
        about_ = id;
    } else {
        const auto name = ModuleText(properties.name);
        const auto id = ModuleText(properties.id);
        const auto about = ModuleText(properties.about);
        // ModuleText yields no value for a text without end; if any of the three is missing, the
        // whole library is refused.
        if (!name || !id || !about) {
            Refuse("its properties hold a text without end");
            return;
        }
        extra_text1_ = *name;
        identifier_ = *id;
        about_ = *about;
        unit_flags_ |= properties.unit_flags;
        // Library flags replace the defaults, but the built-in bit is kept from the current flags;
        // a value of 0 keeps the defaults.
        if (properties.registry_flags != 0) {
            flags_ = properties.registry_flags | (flags_ & module_flag::kBuiltIn);
        }
    }
    // A version from the properties record wins; the instance is asked only when that version was
    // 0.
    if (version_ == 0) version_ = static_cast<int32_t>(unit->Dispatch(MOD_GET_VERSION));
    unit->ListInterface(plugs_);
}

void RegisterModuleLibrary(ModuleRegistry& registry, std::string_view full_path) {
    const std::string path(full_path);
    platform::SharedLibrary library = platform::SharedLibrary::Load(path);
    if (!library.IsLoaded()) {
        // Missing, damaged, or built for another architecture: the patch plays without it,
        // and the user learns which library it was (a file that could not be written has no
        // path, and its modules tell of their types).
        if (!path.empty()) {
            ShowLoadMessage("Can't load MD Plugin(" + library.error() + "). (" + path + ").");
        }
        return;
    }

    const auto get_properties =
        library.Function<GetModulePropertiesFn>(MD_EXPORT_GET_MODULE_PROPERTIES);
    if (get_properties == nullptr) {
        // First generation: one type per library.
        InsertPluginType(registry, std::make_unique<Module_Info_Plugin>(path, 0));
        return;
    }
    // Indices are queried until the export returns 0 for one, capped at kMaxTypesPerLibrary; each
    // index gets its own entry, which loads the library again for its own query.
    for (int32_t index = 0; index < kMaxTypesPerLibrary; ++index) {
        ModuleProperties properties{};
        if (get_properties(index, &properties) == 0) break;
        InsertPluginType(registry, std::make_unique<Module_Info_Plugin>(path, index));
    }
}

}  // namespace md
