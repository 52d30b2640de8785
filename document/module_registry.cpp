/*
 * Keeps every module type in a map owned by the registry and keyed by id, so lookups and iteration
 * run in byte-wise id order. The constructor fills the fixed file-type table and, for kBuiltIn,
 * registers the built-in types. FindModule tries the exact id first and only then the legacy
 * "BI<n>" form. The data folder is worked out lazily on the first call that needs it and copied
 * into every file-type entry, while module libraries reach the registry only through a reader
 * function installed from outside.
 */
#include "document/module_registry.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "document/it_enum_list.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/module_path.h"

namespace md {

namespace {

constexpr std::string_view kLegacyPrefix = "BI";

// Atomic so the reader can be installed from any thread; it stays null, and library files are
// skipped, until InstallModuleLibraryReader runs.
std::atomic<ModuleLibraryReader> g_library_reader{nullptr};

}  // namespace

ModuleRegistry::ModuleRegistry(Contents contents)
    : file_types_{{
          {"*", "default", ""},
          {"wav", "Wave Files", ""},
          {"md1", "Modara Files", ""},
          {"mid", "MIDI Files", ""},
          {"sf2", "SoundFont Files", ""},
          {"dll", "Plugin", ""},
          {"fxb", "VST Bank", ""},
          {"fxp", "VST Inst", ""},
          {"bmp", "Image Files", ""},
          {"png", "Image Files", ""},
          {"*", "Embeddable Files", ""},
          {"", "", ""},
      }} {
    // Registering here seals the process's class catalogue, so classes must be installed before
    // the first kBuiltIn registry is built.
    if (contents == Contents::kBuiltIn) RegisterBuiltInModuleTypes(*this);
}

ModuleRegistry::~ModuleRegistry() = default;

bool ModuleRegistry::RegisterModule(std::unique_ptr<Module_Info> info) {
    if (info == nullptr) return false;
    std::string id = info->GetId();
    if (id.empty()) return false;
    const auto it = modules_.find(id);
    if (it == modules_.end()) {
        modules_.emplace(std::move(id), std::move(info));
        return true;
    }
    platform::ShowMessage("RegisterModule Error. Module found twice. " + id,
                          platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    // The duplicate info is destroyed when it leaves scope here, and because the result is still
    // true, callers cannot tell a duplicate from a success.
    return true;
}

Module_Info* ModuleRegistry::FindModule(std::string_view id) const {
    if (const auto it = modules_.find(id); it != modules_.end()) return it->second.get();
    if (!id.starts_with(kLegacyPrefix)) return nullptr;
    // For example "BI12" reads 12 and finds "SV Filter"; "BI" with no digits reads 0 and matches a
    // type registered with legacy number 0.
    const int32_t number = ReadDecimalPrefix(id.substr(kLegacyPrefix.size()));
    for (const auto& entry : modules_) {
        if (entry.second->legacy_number() == number) return entry.second.get();
    }
    return nullptr;
}

void ModuleRegistry::RegisterPluginFile(std::string_view folder, std::string_view file_name,
                                        std::string_view full_path) {
    const std::string_view extension = platform::ExtensionOf(file_name);
    if (extension == "md1" || extension == "dll") {
        files_.push_back(platform::JoinPath(folder, file_name));
        return;
    }
    if (extension != "mdp" && extension != "mdm") return;
    if (full_path.empty()) return;  // the file could not be written out

    // Loaded once into a local, so the null check and the call use the same pointer.
    if (const ModuleLibraryReader read = g_library_reader.load()) read(*this, full_path);
}

void InstallModuleLibraryReader(ModuleLibraryReader reader) {
    g_library_reader.store(reader);
}

const std::string& ModuleRegistry::DataFolder() {
    if (!data_folder_known_) {
        data_folder_ = platform::DataFolderFor(platform::OwnModulePath());
        data_folder_known_ = true;
        ApplyDataFolder();
    }
    return data_folder_;
}

void ModuleRegistry::SetDataFolder(std::string folder) {
    data_folder_ = std::move(folder);
    data_folder_known_ = true;
    ApplyDataFolder();
}

void ModuleRegistry::ApplyDataFolder() {
    for (FileType& type : file_types_) type.folder = data_folder_;
}

const std::array<FileType, kFileTypeCount>& ModuleRegistry::file_types() {
    DataFolder();
    return file_types_;
}

const std::string& ModuleRegistry::FolderFor(std::string_view extension) {
    DataFolder();
    for (const FileType& type : file_types_) {
        if (type.extension == extension) return type.folder;
    }
    // Entry 0, the "*" default, when no extension matches.
    return file_types_.front().folder;
}

ModuleRegistry& Registry() {
    static ModuleRegistry registry;
    return registry;
}

std::string DescribeModuleType(const Module_Info& info) {
    char flags[16];
    // Flags print as at least four hex digits, e.g. 0x108 gives "0x0108"; even a full 32-bit value
    // fits the 16-byte buffer.
    std::snprintf(flags, sizeof flags, "0x%04x", static_cast<unsigned>(info.flags()));
    const std::string dsp = info.dsp_factory() != nullptr ? info.dsp_class() : std::string("-");
    return info.GetId() + '\t' + std::to_string(info.legacy_number()) + '\t' +
           std::to_string(info.name_number()) + '\t' + std::to_string(info.group_number()) + '\t' +
           flags + '\t' + info.doc_class() + '\t' + dsp + '\t' +
           std::to_string(info.plugs().size());
}

}  // namespace md
