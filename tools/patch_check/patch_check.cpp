/*
 * Checks a loaded patch document and lists the libraries it would load. CheckPatch has a Checker
 * walk the root container and its sub-containers in document order. For each module it records
 * unknown types, missing module libraries, unsupported or mismatched engine units, missing data
 * files and missing hosted plug-in libraries, and for each connection a wiring fault. It then
 * builds the whole audio graph with a temporary message sink, so the build's messages become
 * findings too. ListPatchLibraries joins the module libraries with the hosted plug-in libraries,
 * found by the same search the Checker uses, and marks which of them consent allows.
 * PatchLibrary::Line formats one library for a report.
 */
#include "tools/patch_check/patch_check.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "document/connection.h"
#include "document/container.h"
#include "document/data_file.h"
#include "document/module.h"
#include "document/module_info.h"
#include "document/patch_document.h"
#include "document/plug.h"
#include "document/sha256.h"
#include "document/user_settings.h"
#include "engine/graph_builder.h"
#include "engine/md_audio_master.h"
#include "engine/module_plug_check.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "extmodule/plugin_doc.h"
#include "hostedvst/library_search.h"
#include "hostedvst/vst_plugin_doc.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace md {

namespace {

// The comparison is case-sensitive, so a name ending in ".MDM" is not counted as a module library.
bool IsModuleLibrary(std::string_view file_name) {
    const std::string_view extension = platform::ExtensionOf(file_name);
    return extension == "mdm" || extension == "mdp";
}

// The module libraries the plug-in would register: the embedded ones, then the others in the
// data folder, by name.
std::vector<PatchLibrary> ModuleLibraries(const PatchDocument& doc,
                                          const PatchCheckOptions& options) {
    // Embedded libraries come first and are recorded by file name without folder, so a data-folder
    // file with the same name is skipped. Data-folder names are sorted to keep the output stable.
    // An unreadable file gets an empty hash, which Line reports as "can't be read".
    std::vector<PatchLibrary> out;
    std::set<std::string> embedded;
    for (const EmbeddedFile& f : doc.files()) {
        const std::string name(platform::FileNamePart(f.name));
        if (!IsModuleLibrary(name)) continue;
        embedded.insert(name);
        out.push_back(
            {name, LibraryKind::kModule, "embedded in the patch", "", Sha256HexOf(f.data)});
    }
    if (!options.library_data_folder.empty()) {
        std::vector<std::string> names = platform::FileNamesIn(options.library_data_folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (!IsModuleLibrary(name) || embedded.count(name) > 0) continue;
            const std::string path = platform::JoinPath(options.library_data_folder, name);
            out.push_back({name, LibraryKind::kModule,
                           "in the data folder " + options.library_data_folder, "",
                           Sha256HexOfFile(path).value_or("")});
        }
    }
    return out;
}

// Where the plug-in would find the library a hosted plug-in module names: the patch's
// embedded files stand for the carried ones (the plug-in writes them to the data folder), then
// the data folder, the plug-in's folder and the user's folders.
FoundLibrary FindHostedForCheck(std::string_view stored_name, const PatchDocument& doc,
                                const PatchCheckOptions& options) {
    // Embedded file names go both into carried_files and into the existence test below, so a path
    // naming an embedded file counts as present without a disk lookup. The search order is the
    // data folder, the plug-in folder, then the user folders. patch_folders is set to 1 only when
    // the data folder was pushed first.
    LibrarySearchPlaces places;
    std::set<std::string> embedded;
    for (const EmbeddedFile& f : doc.files()) {
        places.carried_files.push_back(f.name);
        embedded.insert(f.name);
    }
    if (!options.library_data_folder.empty()) {
        places.folders.push_back(options.library_data_folder);
        places.patch_folders = 1;
    }
    if (!options.plugin_folder.empty()) places.folders.push_back(options.plugin_folder);
    for (std::string& folder : UserLibraryFolders()) places.folders.push_back(std::move(folder));
    return FindLibrary(stored_name, places, [&embedded](const std::string& path) {
        return embedded.count(path) > 0 || platform::FileExists(path);
    });
}

// Gathers findings and data-file uses during one walk. Take and TakeFiles move their vectors out,
// so each should be called once, after the walk.
class Checker {
public:
    // carries_modules_ is computed once. It is true when any module library is embedded or sits in
    // the data folder.
    Checker(PatchDocument& doc, const PatchCheckOptions& options)
        : doc_(doc), options_(options), carries_modules_(!ModuleLibraries(doc, options).empty()) {}

    // Connections are checked against c. Each module is checked, and a module that is itself a
    // container is then walked with its title added to the path, for example "Root/Voice".
    void Container(const CContainer& c, const std::string& path) {
        for (const auto& child : c.children()) {
            if (const auto* line = dynamic_cast<const CLine2*>(child.get())) {
                Connection(*line, c, path);
            } else if (const auto* m = dynamic_cast<const CUG*>(child.get())) {
                Module(*m, path);
                if (const auto* sub = dynamic_cast<const CContainer*>(m)) {
                    Container(*sub, path + "/" + sub->title());
                }
            }
        }
    }

    std::vector<PatchFinding> Take() { return std::move(findings_); }
    std::vector<DataFileUse> TakeFiles() { return std::move(files_); }
    void Add(std::string where, std::string problem) {
        findings_.push_back({std::move(where), std::move(problem)});
    }

private:
    // For example, the path "Root/Voice" and the title "VCA" give "Root/Voice/VCA (" followed by
    // the report type name and ")".
    static std::string Name(const CUG& m, const std::string& path) {
        return path + "/" + m.title() + " (" + TypeNameForReport(m) + ")";
    }

    void Module(const CUG& m, const std::string& path) {
        const std::string where = Name(m, path);
        const Module_Info* type = m.type();
        if (type == nullptr) {
            Add(where, "type \"" + m.type_id() +
                           "\" is not known here (the module library that provides it is "
                           "missing?)");
            return;
        }
        if (const auto* plugin = dynamic_cast<const CPlugin*>(&m);
            plugin != nullptr && type->GetId() != plugin->plugin_id()) {
            // The built-in "Plugin" type stands in: the record is kept, nothing runs. When
            // the patch carries module libraries, the type may well be one of theirs, which
            // the check doesn't load: those are listed with the libraries instead.
            if (carries_modules_) return;
            Add(where, "the module library that provides type \"" + plugin->plugin_id() +
                           "\" is missing or doesn't load");
            return;
        }
        if (!m.IsDisabled()) Unit(m, *type, where);
        for (const auto& p : m.plugs()) {
            // Only file-name plugs with a value are looked up, so an empty file setting is not a
            // finding.
            if (p->IsFileName() && !p->value().empty()) {
                File(where, p->value(), p->GetFileExtension(), "\"" + p->GetName() + "\"");
            }
        }
        if (const auto* vst = dynamic_cast<const Ctl_VST_Plugin*>(&m);
            vst != nullptr && !vst->library_name.empty()) {
            // Each hosted library is recorded in files_ whether or not it is found; only a miss
            // adds a finding.
            if (FoundLibrary found = FindHostedForCheck(vst->library_name, doc_, options_);
                !found.path.empty()) {
                files_.push_back({where, vst->library_name, "the hosted plug-in",
                                  "library search", std::move(found.path)});
            } else {
                // Neither embedded (under its name or the name it maps to) nor where the
                // module looks for it.
                files_.push_back(
                    {where, vst->library_name, "the hosted plug-in", "not found", ""});
                Add(where, "file \"" + vst->library_name +
                               "\" (named by the hosted plug-in) is neither embedded nor found");
            }
        }
    }

    // The unit the graph would make of `m`, and whether the module's plugs fit it.
    void Unit(const CUG& m, const Module_Info& type, const std::string& where) {
        // CreateDspObject is called through a const_cast, and the unit it makes is used only to
        // compare plug descriptors. A type with no unit and an empty dsp_class has no engine unit,
        // so nothing is reported for it.
        std::unique_ptr<ug_base> unit = const_cast<Module_Info&>(type).CreateDspObject();
        if (!unit) {
            if (!type.dsp_class().empty()) Add(where, "not supported by this version");
            return;
        }
        if (std::string why = PlugMismatch(m, UnitDescriptors(*unit, type)); !why.empty()) {
            Add(where, "its plugs don't match its type (" + why + ")");
        }
    }

    void File(const std::string& where, const std::string& name, const std::string& extension,
              const std::string& named_by) {
        // Every lookup goes into files_ with where the file was found, or with an empty path; only
        // a lookup that finds nothing adds a finding.
        DataFileFolders folders;
        folders.data = options_.data_folder;
        folders.plugin = options_.plugin_folder;
        folders.search = options_.search_folders;
        const DataFileLookup found = FindDataFile(name, extension, folders, doc_.files());
        files_.push_back({where, name, named_by, std::string(DataFileOriginText(found.origin)),
                          found.file ? found.file->name() : std::string()});
        if (found.file) return;
        Add(where, "file \"" + name + "\" (named by " + named_by +
                       ") is neither embedded nor found");
    }

    // A stored connection the rules for connecting plugs would not make, or one the graph
    // can't follow.
    void Connection(const CLine2& line, const CContainer& c, const std::string& path) {
        // The checks run in order and stop at the first failure: missing ends, an end outside c,
        // direction, data type, then panel side versus sound side.
        const CPlug2* from = line.from();
        const CPlug2* to = line.to();
        if (!from || !to || !from->owner() || !to->owner()) {
            Add(path, "a connection with a missing end");
            return;
        }
        const std::string what = "connection " + from->owner()->title() + ".\"" +
                                 from->GetName() + "\" -> " + to->owner()->title() + ".\"" +
                                 to->GetName() + "\"";
        // Both owners must sit directly in c, the container whose children hold the line.
        if (from->owner()->parent() != &c || to->owner()->parent() != &c) {
            Add(path, what + " reaches outside its container");
            return;
        }
        const Direction a = from->GetDirection();
        const Direction b = to->GetDirection();
        // Connections with a container pin at either end skip the direction and type rules.
        // Otherwise the checks allow output to input, output to setting and setting to input, but
        // reject a setting joined to a setting.
        if (a != DR_CONTAINER_IO && b != DR_CONTAINER_IO) {
            if (a == b || a == DR_IN || b == DR_OUT) {
                Add(path, what + " doesn't run from an output to an input");
            } else if (from->GetDataType() != to->GetDataType()) {
                Add(path, what + " joins plugs of different types");
            } else if (from->IsGuiSide() != to->IsGuiSide()) {
                Add(path, what + " joins a panel plug to a sound plug");
            }
        }
    }

    PatchDocument& doc_;
    const PatchCheckOptions& options_;
    const bool carries_modules_;  // the patch carries or finds module libraries
    std::vector<PatchFinding> findings_;
    std::vector<DataFileUse> files_;
};

// The hosted plug-in modules of `c` and its containers, in document order, with their names
// as findings give them.
void HostedModules(const CContainer& c, const std::string& path,
                   std::vector<std::pair<const Ctl_VST_Plugin*, std::string>>& out) {
    // The walk goes into containers but not into hosted modules. Names are built the same way as
    // Checker::Name, so the library list and the findings agree.
    for (const auto& child : c.children()) {
        if (const auto* vst = dynamic_cast<const Ctl_VST_Plugin*>(child.get())) {
            out.emplace_back(vst, path + "/" + vst->title() + " (" + TypeNameForReport(*vst) + ")");
        } else if (const auto* sub = dynamic_cast<const CContainer*>(child.get())) {
            HostedModules(*sub, path + "/" + sub->title(), out);
        }
    }
}

}  // namespace

// A null root gives no findings and leaves *files untouched. The file uses are taken before the
// graph build, which adds findings only.
std::vector<PatchFinding> CheckPatch(PatchDocument& doc, const PatchCheckOptions& options,
                                     std::vector<DataFileUse>* files) {
    Checker checker(doc, options);
    CContainer* root = doc.root();
    if (root == nullptr) return {};
    checker.Container(*root, root->title());
    if (files != nullptr) *files = checker.TakeFiles();

    // The whole graph: feedback paths and misplaced note sources show only there. Messages
    // the build would show go into the findings, not to a message box.
    std::vector<std::string> shown;
    // The previous sink is kept and put back below. Every message is answered Ok, so nothing waits
    // for a user.
    auto previous = platform::SetMessageSink([&shown](const platform::Message& m) {
        shown.push_back(m.text);
        return platform::MessageResult::Ok;
    });
    {
        // The braces end the engine's lifetime before the old sink is restored, so any messages
        // raised while it is destroyed are captured as well.
        MdAudioMaster engine(nullptr, 128, 44100.0f);
        std::string error;
        // A failed build adds its error only when it gives one, in addition to any messages
        // already captured.
        if (!BuildGraph(*root, engine, &error) && !error.empty()) shown.push_back(error);
    }
    platform::SetMessageSink(std::move(previous));
    // Line breaks become spaces so each finding stays on one line. Every build message is reported
    // against the root.
    for (std::string& text : shown) {
        for (char& ch : text) {
            if (ch == '\n') ch = ' ';
        }
        checker.Add(root->title(), text);
    }
    return checker.Take();
}

// Module libraries come first, then hosted libraries in document order. Libraries that cannot be
// found are left out here, since CheckPatch reports them.
std::vector<PatchLibrary> ListPatchLibraries(const PatchDocument& doc,
                                             const PatchCheckOptions& options) {
    std::vector<PatchLibrary> out = ModuleLibraries(doc, options);
    std::vector<std::pair<const Ctl_VST_Plugin*, std::string>> hosted;
    if (doc.root() != nullptr) HostedModules(*doc.root(), doc.root()->title(), hosted);
    std::set<std::string> listed;  // a library several modules name is listed once
    for (const auto& [vst, where] : hosted) {
        if (vst->library_name.empty()) continue;
        const FoundLibrary found = FindHostedForCheck(vst->library_name, doc, options);
        // Entries are deduplicated by found path, so named_by is the first module that names the
        // library.
        if (found.path.empty() || !listed.insert(found.path).second) continue;
        PatchLibrary library;
        library.file_name = std::string(platform::FileNamePart(found.path));
        library.kind = LibraryKind::kHostedPlugin;
        library.named_by = where;
        library.needs_consent = found.needs_consent();
        // A carried library's hash comes from its embedded bytes. A library in a folder is hashed
        // from disk, and an unreadable file gets an empty hash.
        switch (found.place) {
            case LibraryPlace::kCarried:
                library.where = "embedded in the patch";
                for (const EmbeddedFile& f : doc.files()) {
                    if (f.name == found.path) library.sha256 = Sha256HexOf(f.data);
                }
                break;
            case LibraryPlace::kPatchFolder:
                library.where =
                    "in the data folder " + std::string(platform::FolderPart(found.path));
                library.sha256 = Sha256HexOfFile(found.path).value_or("");
                break;
            case LibraryPlace::kUserFolder:
                library.where = "in " + std::string(platform::FolderPart(found.path));
                library.sha256 = Sha256HexOfFile(found.path).value_or("");
                break;
        }
        out.push_back(std::move(library));
    }
    // allowed is set only for libraries that need consent and whose hash the consent settings
    // accept. Line checks needs_consent first, so allowed does not matter for other libraries.
    for (PatchLibrary& library : out) {
        library.allowed = library.needs_consent && Consent().IsAllowed(library.sha256);
    }
    return out;
}

// A missing hash stops the line before anything about consent. For example: library "eq.dll"
// (hosted plug-in library, named by Root/EQ (VST Plugin), in /home/x/vst): sha256 ab12…, allowed:
// loads. When no settings path is known, the settings file name alone is shown.
std::string PatchLibrary::Line() const {
    std::string line = "library \"" + file_name + "\" (";
    line += kind == LibraryKind::kModule ? "module library, " : "hosted plug-in library, ";
    if (!named_by.empty()) line += "named by " + named_by + ", ";
    line += where + "): ";
    if (sha256.empty()) return line + "can't be read";
    line += "sha256 " + sha256 + ", ";
    if (!needs_consent) return line + "installed by the user: loads without asking";
    if (allowed) return line + "allowed: loads";
    std::string settings = UserSettings::DefaultPath();
    if (settings.empty()) settings = std::string(UserSettings::kFileName);
    return line + "not allowed: the plug-in asks the user and plays without it meanwhile; to " +
           "allow it, add the line \"" + std::string(kAllowLibraryKey) + " = " + sha256 + " " +
           file_name + "\" to " + settings + " or put the hash in " +
           std::string(kAllowLibrariesVariable);
}

}  // namespace md
