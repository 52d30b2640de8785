// Where a hosted plug-in library named in a patch is looked for on this system.
//
// A patch names its library by the file name it had when the patch was saved, often a
// Windows name such as "C:\\Plugins\\3BandEQ-vst.dll". Here that name is mapped as follows:
//   1. only the file-name part counts (text after the last '\\' or '/');
//   2. its extension, whatever it is, is replaced by ".so" ("3BandEQ-vst.dll" ->
//      "3BandEQ-vst.so"); a name without extension gets ".so" appended;
//   3. the libraries the patch itself carries (the registry's file list) are tried first,
//      comparing file names without regard to case, the stored name and the mapped one;
//   4. then the mapped name is looked for, exactly as spelled, in these folders in order: the
//      plug-in's data folder, the folder of the plug-in library itself, each folder of
//      VST_PATH, then of LXVST_PATH (both ':'-separated), ~/.vst, /usr/lib/vst,
//      /usr/local/lib/vst, /usr/lib/lxvst.
// The first file that exists wins.
//
// A library found in step 3 or in the data folder is the patch's (the patch's embedded files
// are written to the data folder): it loads only with the user's word (library_consent.h).
// The folder of the plug-in itself and the others are the user's: a patch writes nothing
// there (only the file-name part of an embedded file's name is used, inside the data
// folder), so what lies there the user put there, and it loads without asking.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace md {

struct LibrarySearchPlaces {
    std::vector<std::string> carried_files;  // full paths of the libraries the patch carries
    std::vector<std::string> folders;        // searched in order for the mapped name
    // The first this many of `folders` are the patch's (the data folder).
    size_t patch_folders = 0;
};

// Where a library was found: among the files the patch carries, in a folder of the patch
// (both need the user's word), or in one of the user's.
enum class LibraryPlace { kCarried, kPatchFolder, kUserFolder };

struct FoundLibrary {
    std::string path;  // empty: not found
    LibraryPlace place = LibraryPlace::kUserFolder;
    bool needs_consent() const { return !path.empty() && place != LibraryPlace::kUserFolder; }
};

// The file name a stored library name maps to (steps 1 and 2 above). Pure.
std::string MappedLibraryName(std::string_view stored_name);

// The search of steps 3 and 4 over `places`, with `exists` telling which files exist. Pure
// apart from `exists`.
FoundLibrary FindLibrary(std::string_view stored_name, const LibrarySearchPlaces& places,
                         const std::function<bool(const std::string&)>& exists);

// The user's folders searched after the plug-in's own: each folder of VST_PATH, then of
// LXVST_PATH, ~/.vst, /usr/lib/vst, /usr/local/lib/vst, /usr/lib/lxvst. Any thread; the
// process must not change its environment meanwhile.
std::vector<std::string> UserLibraryFolders();

// The places of this process: the registry's file list and data folder, the plug-in's
// folder, then UserLibraryFolders. Setup (GUI) thread.
LibrarySearchPlaces SystemSearchPlaces();

// FindLibrary over SystemSearchPlaces with the real file system. Setup (GUI) thread.
FoundLibrary LocateHostedLibrary(std::string_view stored_name);
// Only the path of LocateHostedLibrary (empty when not found). Setup (GUI) thread.
std::string FindHostedLibrary(std::string_view stored_name);

// The library to load for a stored name: LocateHostedLibrary's, when it is the user's or the
// user allowed it; empty when it is not found or not allowed (the user is asked, see
// LibraryConsent::MayLoad). Setup (GUI) thread.
std::string HostedLibraryToLoad(std::string_view stored_name);

}  // namespace md
