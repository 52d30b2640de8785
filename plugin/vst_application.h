// The plug-in's application object: the engine side of MdApplication plus the patch document
// it loads, the files shared with it, and the thread that counts as the application thread.
// While one exists, "System Command2" requests of its patch are performed by it.
//
// Threads: constructed and used on the host's loading (application) thread; the I/O-module
// calls come from engine setup, which runs with processing stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "document/patch_document.h"
#include "engine/command_permission.h"
#include "engine/host_services.h"
#include "engine/md_application.h"
#include "plugin/vst_io_modules.h"

namespace md {

class MdVst;

// Loads the patch into a document; false when there is none or it doesn't load (the
// message has been shown).
using PatchLoader = std::function<bool(PatchDocument& document)>;

// The plug-in's own loader: the patch embedded in the library this code lives in, else the
// ".dat" file beside it.
PatchLoader LoadFromOwnLibrary();

// Installs, once for the life of the library, where the plug-in's messages and questions go:
// the message window and question windows (stderr, and no questions, without a display, or
// when $MD_VST_MESSAGES is "stderr", as a command-line host sets it), and always the message
// log in the user's state folder. Called by the exported entry; the sinks in place before come
// back when the library is unloaded. Host's loading thread.
void InstallPluginMessageSinks();

// The value of $MD_VST_MESSAGES that keeps the plug-in's messages out of windows.
inline constexpr std::string_view kMessagesToStderr = "stderr";

class CModaraAppVST : public MdApplication, public VstIoOwner, public HostServices {
public:
    explicit CModaraAppVST(MdVst& effect);
    ~CModaraAppVST() override;

    // Records the calling thread as the application thread and loads the document. The
    // patch's name (its container's title, else the library's file name) becomes the name
    // that messages and permission questions give it, unless one was set.
    bool InitInstance(const PatchLoader& loader);
    // Stops any engine, then destroys the document.
    void DeleteDocument();

    PatchDocument* document() const { return document_.get(); }
    MdVst& effect() const { return effect_; }
    bool OnApplicationThread() const;

    // VstIoOwner: forwarded to the effect object.
    void SetInputModule(ug_vst_in* module) override;
    void SetOutputModule(ug_vst_out* module) override;
    bool IsReplacing() const override;

    // Asks the host whether it renders offline (audioMasterGetCurrentProcessLevel).
    bool RendersOffline() override;

    // A "System Command2" request of this application's patch: `file_name` resolved like a
    // data file name (relative names in the plug-in's data folder), `verb` mapped to what this
    // system can do, through the same permission gate as the patch's commands. Prepare takes
    // what the request needs from the application (quick); Run needs the application no more:
    // it asks (without waiting) and leaves a request waiting for the answer with the
    // application's pending requests. GUI thread.
    struct FileAction {
        CommandPermission* permission;
        std::shared_ptr<PendingRequests> pending;
        PatchRequest request;
        RequestState Run() const;
    };
    FileAction PrepareFileAction(std::string_view verb, std::string_view file_name);

    // HostServices: the effect object's host, for the units.
    HostServices* host_services() override { return this; }
    const vst::VstTimeInfo* GetHostTime(int32_t filter) override;
    intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

private:
    MdVst& effect_;
    ApplicationFiles files_;
    std::unique_ptr<PatchDocument> document_;
    uint64_t application_thread_ = 0;
};

}  // namespace md
