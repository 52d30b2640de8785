/*
 * The application object the effect owns: it loads the patch document through a loader, settles
 * the patch's name, adds the patch's skins to the process-wide list, and hands module
 * registration, host time and host calls through to its MdVst. Every live application sits in one
 * process-wide list under one mutex, which lets the single "System Command2" runner find the
 * application whose document root holds the asking module. Each file action is prepared under that
 * mutex and run outside it. Destruction leaves the list before the engine stops and the document
 * goes.
 */
#include "plugin/vst_application.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "document/container.h"
#include "document/data_file.h"
#include "engine/command_permission.h"
#include "gui/skin_manager.h"
#include "gui/ui_logic_modules.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/message_log.h"
#include "platform/message_window.h"
#include "platform/module_path.h"
#include "platform/threads.h"
#include "plugin/md_vst.h"

namespace md {

namespace {

// The live application objects: "System Command2" has one process-wide runner, which hands a
// request to the application whose document holds the module. The lock is held while the
// request is performed, so the application cannot go meanwhile.
std::mutex& ApplicationsMutex() {
    // Function-local statics are built on first use, so any instance's registration finds them
    // ready whatever the order of static initialisation.
    static std::mutex m;
    return m;
}

std::vector<CModaraAppVST*>& LiveApplications() {
    static std::vector<CModaraAppVST*> apps;
    return apps;
}

void RunSystemCommand(const ui_system_command& module, const std::string& verb,
                      const std::string& file) {
    // The match is by document root, so a module nested at any depth of containers still finds its
    // application.
    const CDocOb* top = &module;
    while (top->parent()) top = top->parent();
    std::optional<CModaraAppVST::FileAction> action;
    {
        std::lock_guard lock(ApplicationsMutex());
        for (CModaraAppVST* app : LiveApplications()) {
            // Only the first matching application prepares the action; with no match the action
            // stays empty and nothing runs.
            if (app->document() && app->document()->root() == top) {
                action = app->PrepareFileAction(verb, file);
                break;
            }
        }
    }
    // Outside the lock: the question may stay open for long, and other instances come and go
    // meanwhile.
    if (action) action->Run();
}

void Register(CModaraAppVST* app) {
    std::lock_guard lock(ApplicationsMutex());
    // The runner is installed only when the list goes from empty to one entry, and removed again
    // below when the last entry leaves, so it never points past the last application.
    if (LiveApplications().empty()) ui_system_command::SetRunner(&RunSystemCommand);
    LiveApplications().push_back(app);
}

void Unregister(CModaraAppVST* app) {
    std::lock_guard lock(ApplicationsMutex());
    auto& apps = LiveApplications();
    // Erase-remove drops every entry equal to this pointer; an absent pointer leaves the list
    // unchanged.
    apps.erase(std::remove(apps.begin(), apps.end(), app), apps.end());
    if (apps.empty()) ui_system_command::SetRunner(nullptr);
}

}  // namespace

PatchLoader LoadFromOwnLibrary() {
    return [](PatchDocument& document) { return document.Load(platform::OwnModulePath()); };
}

void InstallPluginMessageSinks() {
    // A static local: the sinks are built once per process on the first call, and later calls do
    // nothing.
    static const platform::UserMessageSinks sinks([] {
        platform::UserSinkOptions options;
        std::array<char, 32> value{};
        // Messages go to windows unless the variable exists, its value fits the 32-byte buffer and
        // it equals kMessagesToStderr.
        options.windows = !(platform::EnvironmentValue("MD_VST_MESSAGES", value) &&
                            std::string_view(value.data()) == kMessagesToStderr);
        options.log_path = platform::MessageLog::DefaultPath();
        return options;
    }());
}

CModaraAppVST::CModaraAppVST(MdVst& effect) : effect_(effect) {
    Register(this);
}

CModaraAppVST::~CModaraAppVST() {
    Unregister(this);
    DeleteDocument();
}

bool CModaraAppVST::RendersOffline() {
    return CallHost(vst::audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f) ==
           vst::kVstProcessLevelOffline;
}

CModaraAppVST::FileAction CModaraAppVST::PrepareFileAction(std::string_view verb,
                                                           std::string_view file_name) {
    PatchRequest request;
    request.kind = PatchRequest::Kind::kFileAction;
    request.patch = patch_name();
    request.verb = verb;
    request.file = DataFilePath(file_name, document_ ? document_->data_folder() : std::string());
    request.folder = command_folder();
    // Asked of the host now, when the action is prepared, not when it runs.
    request.offline = RendersOffline();
    return {&command_permission(), pending_requests(), std::move(request)};
}

RequestState CModaraAppVST::FileAction::Run() const {
    return pending->Submit(*permission, request);
}

bool CModaraAppVST::InitInstance(const PatchLoader& loader) {
    // OnApplicationThread later compares callers against the thread that ran this load.
    application_thread_ = platform::CurrentThreadId();
    // Messages of the load name the library until the patch's own name is known.
    const std::string library_name(platform::StemOf(platform::OwnModulePath()));
    const platform::PatchScope loading(library_name);
    document_ = std::make_unique<PatchDocument>(files_);
    document_->set_renders_offline(RendersOffline());
    // On failure document_ stays set; the destructor's DeleteDocument drops it.
    if (!loader || !loader(*document_) || document_->root() == nullptr) return false;
    if (!has_patch_name()) {
        std::string name;
        // The name is the title of the root's first container child: children [module, container
        // titled "Synth"] give "Synth"; an empty title or no container falls back to the library
        // name.
        for (const auto& child : document_->root()->children()) {
            if (const auto* c = dynamic_cast<const CContainer*>(child.get())) {
                name = c->title();
                break;
            }
        }
        set_patch_name(name.empty() ? library_name : name);
    }
    effect_.SetMessagePatchName(patch_name());
    // The panel finds the patch's skins through the process-wide skin list.
    SkinManager::Instance().AddPatchSkins(files_.skins);
    return true;
}

void CModaraAppVST::DeleteDocument() {
    // The graph points into the document: it goes first.
    StopEngine();
    document_.reset();
}

bool CModaraAppVST::OnApplicationThread() const {
    return platform::CurrentThreadId() == application_thread_;
}

void CModaraAppVST::SetInputModule(ug_vst_in* module) {
    effect_.SetInputModule(module);
}

void CModaraAppVST::SetOutputModule(ug_vst_out* module) {
    effect_.SetOutputModule(module);
}

bool CModaraAppVST::IsReplacing() const {
    return effect_.replacing();
}

const vst::VstTimeInfo* CModaraAppVST::GetHostTime(int32_t filter) {
    return effect_.GetHostTime(filter);
}

intptr_t CModaraAppVST::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
    return effect_.CallHost(opcode, index, value, ptr, opt);
}

}  // namespace md
