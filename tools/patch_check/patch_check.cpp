#include "tools/patch_check/patch_check.h"

#include <memory>

#include "document/connection.h"
#include "document/container.h"
#include "document/data_file.h"
#include "document/module.h"
#include "document/module_info.h"
#include "document/patch_document.h"
#include "document/plug.h"
#include "engine/graph_builder.h"
#include "engine/md_audio_master.h"
#include "engine/module_plug_check.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "extmodule/plugin_doc.h"
#include "hostedvst/library_search.h"
#include "hostedvst/vst_plugin_doc.h"
#include "platform/message_box.h"

namespace md {

namespace {

class Checker {
public:
    Checker(PatchDocument& doc, const PatchCheckOptions& options)
        : doc_(doc), options_(options) {}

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
            // The built-in "Plugin" type stands in: the record is kept, nothing runs.
            Add(where, "the module library that provides type \"" + plugin->plugin_id() +
                           "\" is missing or doesn't load");
            return;
        }
        if (!m.IsDisabled()) Unit(m, *type, where);
        for (const auto& p : m.plugs()) {
            if (p->IsFileName() && !p->value().empty()) {
                File(where, p->value(), p->GetFileExtension(), "\"" + p->GetName() + "\"");
            }
        }
        if (const auto* vst = dynamic_cast<const Ctl_VST_Plugin*>(&m);
            vst != nullptr && !vst->library_name.empty()) {
            if (std::string found = FindHostedLibrary(vst->library_name); !found.empty()) {
                files_.push_back({where, vst->library_name, "the hosted plug-in", "library search",
                                  std::move(found)});
            } else {
                // Not where the module looks for it: perhaps the patch carries it.
                File(where, vst->library_name, "", "the hosted plug-in");
            }
        }
    }

    // The unit the graph would make of `m`, and whether the module's plugs fit it.
    void Unit(const CUG& m, const Module_Info& type, const std::string& where) {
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
        const CPlug2* from = line.from();
        const CPlug2* to = line.to();
        if (!from || !to || !from->owner() || !to->owner()) {
            Add(path, "a connection with a missing end");
            return;
        }
        const std::string what = "connection " + from->owner()->title() + ".\"" +
                                 from->GetName() + "\" -> " + to->owner()->title() + ".\"" +
                                 to->GetName() + "\"";
        if (from->owner()->parent() != &c || to->owner()->parent() != &c) {
            Add(path, what + " reaches outside its container");
            return;
        }
        const Direction a = from->GetDirection();
        const Direction b = to->GetDirection();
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
    std::vector<PatchFinding> findings_;
    std::vector<DataFileUse> files_;
};

}  // namespace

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
    auto previous = platform::SetMessageSink([&shown](const platform::Message& m) {
        shown.push_back(m.text);
        return platform::MessageResult::Ok;
    });
    {
        MdAudioMaster engine(nullptr, 128, 44100.0f);
        std::string error;
        if (!BuildGraph(*root, engine, &error) && !error.empty()) shown.push_back(error);
    }
    platform::SetMessageSink(std::move(previous));
    for (std::string& text : shown) {
        for (char& ch : text) {
            if (ch == '\n') ch = ' ';
        }
        checker.Add(root->title(), text);
    }
    return checker.Take();
}

}  // namespace md
