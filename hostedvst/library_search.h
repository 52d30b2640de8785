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
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace md {

struct LibrarySearchPlaces {
    std::vector<std::string> carried_files;  // full paths of the libraries the patch carries
    std::vector<std::string> folders;        // searched in order for the mapped name
};

// The file name a stored library name maps to (steps 1 and 2 above). Pure.
std::string MappedLibraryName(std::string_view stored_name);

// The search of steps 3 and 4 over `places`, with `exists` telling which files exist; empty
// when nothing matches. Pure apart from `exists`.
std::string FindLibrary(std::string_view stored_name, const LibrarySearchPlaces& places,
                        const std::function<bool(const std::string&)>& exists);

// The places of this process: the registry's file list and data folder, the plug-in's
// folder, the environment's and the usual folders. Setup (GUI) thread.
LibrarySearchPlaces SystemSearchPlaces();

// FindLibrary over SystemSearchPlaces with the real file system. Setup (GUI) thread.
std::string FindHostedLibrary(std::string_view stored_name);

}  // namespace md
