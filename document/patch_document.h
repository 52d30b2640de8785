// The patch document: finds the patch bytes, reads the header, the embedded files and skins
// and the object tree whose root is a CContainer; and writes them back as an archive.
//
// User-interface (setup) thread only; the load runs before the sound engine starts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/archive.h"
#include "document/data_file.h"
#include "document/embedded_file.h"

namespace md {

class CContainer;
class SkinInfo;
class SoundEngineSwitch;

// The header settings a patch stores (the document header of the archive).
struct DocumentHeader {
    int32_t version = kArchiveVersion;  // as read; the load version
    std::string plugin_id;              // 4-character plug-in identifier
    bool option_flag = false;
    std::string option_text;
    bool can_mono = true;
    int32_t panel_width = 0;
    int32_t panel_height = 0;
    int32_t vst_flags = 0;  // bit 0 instrument, 1 stereo output pairs, 2 own branding, 3 host time
    int32_t program_count = 16;
    std::string vendor_text;
    // Kept only when not loading in plug-in mode.
    std::string document_text;
    bool document_flag = false;
    bool global_flag = false;
    std::string text2;
    std::string text3;
    std::string product_text;
};

// Bits of DocumentHeader::vst_flags.
namespace vst_flag {
inline constexpr int32_t kInstrument = 0x1;
inline constexpr int32_t kStereoPairs = 0x2;
inline constexpr int32_t kOwnBranding = 0x4;
inline constexpr int32_t kWantsHostTime = 0x8;
}  // namespace vst_flag

// What the application keeps for the life of the process, shared with the documents it loads.
struct ApplicationFiles {
    // The embedded media files (mid, wav, sf2) that stay in memory, once a load has set them.
    std::vector<EmbeddedFile> embedded;
    bool embedded_set = false;
    // The skins installed so far.
    std::vector<std::unique_ptr<SkinInfo>> skins;

    ApplicationFiles();
    ~ApplicationFiles();
    ApplicationFiles(ApplicationFiles&&) noexcept;
    ApplicationFiles& operator=(ApplicationFiles&&) noexcept;

    // The skin named `name`, ignoring case; null when there is none.
    SkinInfo* FindSkin(std::string_view name) const;
};

// The exact user-facing texts of loading.
namespace load_message {
// printf format: the version multiplied by 0.01.
inline constexpr const char* kNewerVersion =
    "Load Cancelled.  File created by a newer version of Modara (V%.2f). See Modara web site "
    "for latest version.";
// printf format: data file name without folder and extension, then its full path.
inline constexpr const char* kNoDataFile = "%s: Can't find plugin data file. (%s)";
// The same arguments: the data file is there but can't be read, or is a folder.
inline constexpr const char* kDataFileUnreadable = "%s: Can't read plugin data file. (%s)";
inline constexpr const char* kDataFileIsFolder =
    "%s: The plugin data file is a folder, not a file. (%s)";
}  // namespace load_message

// A message for the user during a patch load: shown once per load however often a load step
// asks (a patch with several modules of one missing library tells it once); outside a load,
// every time. Setup thread.
void ShowLoadMessage(const std::string& text);

struct LoadOptions {
    // Plug-in mode drops the header texts the runtime doesn't use, writes the non-media
    // embedded files to the data folder and registers them, and registers the module libraries
    // in the data folder (all before the object tree is read); module libraries only with the
    // user's word (see library_consent.h). Off (tools), every embedded file stays in the
    // document and nothing is written to disk.
    bool plugin_mode = true;
    // The plug-in's data folder (ends with a separator); used in plug-in mode.
    std::string data_folder;
    // The plug-in library, whose last-write time decides whether extracted files are renewed.
    std::string library_path;
};

class PatchDocument {
public:
    explicit PatchDocument(ApplicationFiles& app);
    ~PatchDocument();
    PatchDocument(const PatchDocument&) = delete;
    PatchDocument& operator=(const PatchDocument&) = delete;

    // Loads the plug-in's patch: the "MD1"/165 resource of the library (unscrambled), else the
    // ".dat" file beside it. False, with the message of the failure shown, when there is none
    // or it doesn't load.
    bool Load(const std::string& library_path);
    // Loads an archive held in memory; true when a root container was read. A malformed archive
    // leaves the document without a root and gives the reason in error().
    bool LoadFromBytes(std::span<const uint8_t> bytes, const LoadOptions& options);

    // The archive of the document as it stands (version kArchiveVersion).
    std::vector<uint8_t> Save() const;

    CContainer* root() const { return root_.get(); }
    void set_root(std::unique_ptr<CContainer> root);
    DocumentHeader& header() { return header_; }
    const DocumentHeader& header() const { return header_; }
    // Embedded files kept with the document (all of them outside plug-in mode).
    std::vector<EmbeddedFile>& files() { return files_; }
    const std::vector<EmbeddedFile>& files() const { return files_; }
    ApplicationFiles& app() const { return app_; }
    // The folder relative data file names resolve against (ends with a separator, or empty).
    const std::string& data_folder() const { return folders_.data; }
    // Where data files are looked for: the data folder, the plug-in's folder and the user's
    // search folders. A load sets the first two (the plug-in's folder from the library
    // path); Load also reads the search folders from the user's settings and environment.
    // Tools and tests may set their own.
    const DataFileFolders& file_folders() const { return folders_; }
    void set_file_folders(DataFileFolders folders) { folders_ = std::move(folders); }
    // Why the last load failed; empty after a successful one.
    const std::string& error() const { return error_; }
    // The patch's name as the user knows it: the title of the patch container (the root's
    // first container), else the root's title; empty without a root.
    std::string PatchName() const;
    // The host renders offline while the patch loads: no one is asked about the libraries
    // the patch carries; they are refused with a message that says how to allow them.
    void set_renders_offline(bool offline) { renders_offline_ = offline; }

    // Opens a data file by name (FindDataFile, in the document's folders and its embedded
    // files).
    std::optional<DataFile> OpenDataFile(std::string_view name,
                                         std::string_view default_extension) const;
    DataFileLookup FindDataFile(std::string_view name, std::string_view default_extension) const;

    // Outside plug-in mode: the folder the module libraries a patch carries are written to so
    // that the types they offer can be registered (tools and tests set a scratch folder of
    // their own); empty, the default, registers none.
    const std::string& module_folder() const { return module_folder_; }
    void set_module_folder(std::string folder) { module_folder_ = std::move(folder); }
    // Writes the module libraries (extensions "mdm", "mdp") among files() into module_folder()
    // and registers the types they offer (RegisterPluginFile); a file whose bytes are there
    // already is not written again. Nothing without a folder. The load calls it; so do
    // builders that add files to a document.
    void RegisterModuleLibraries();

    SoundEngineSwitch* engine_switch() const { return engine_switch_; }
    void set_engine_switch(SoundEngineSwitch* s) { engine_switch_ = s; }

private:
    // The load proper, on the stack LoadFromBytes gives it; throws ArchiveError.
    bool ReadArchive(std::span<const uint8_t> bytes, const LoadOptions& options, int max_depth);
    void SerializeHeader(Archive& ar, std::unique_ptr<CContainer>* root,
                         std::vector<EmbeddedFile>& files, const LoadOptions& options);
    void TakeEmbeddedFiles(std::vector<EmbeddedFile> files, const LoadOptions& options);

    ApplicationFiles& app_;
    DocumentHeader header_;
    std::unique_ptr<CContainer> root_;
    std::vector<EmbeddedFile> files_;
    // Objects the archive made that no record took; kept so references to them stay valid.
    std::vector<std::unique_ptr<ArchObject>> loose_;
    DataFileFolders folders_;
    std::string module_folder_;
    std::string error_;
    bool renders_offline_ = false;
    SoundEngineSwitch* engine_switch_ = nullptr;
};

}  // namespace md
