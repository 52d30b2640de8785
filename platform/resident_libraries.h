// The system libraries the plug-in draws and decodes with stay loaded once the plug-in has
// loaded them.
//
// A host may load and unload a plug-in library many times in one process (scanning, opening
// and closing projects). The plug-in's own code unloads with it: its static objects are
// destroyed and its threads joined. The graphics libraries it brought in would unload with it
// too, unless the host uses them itself, and each of them sets up state when it is loaded that
// it never gives back (font configuration, caches, locks, tables), so every reload would grow
// the process. Kept loaded, they set up once; they hold no pointer into the plug-in's code
// (the X error handler the plug-in installs is put back when its last connection closes).
#pragma once

namespace md::platform {

// Marks Cairo, fontconfig, Xlib, libpng and zlib (and so the libraries they load, FreeType
// and pixman among them) to stay loaded until the process ends. Cheap after the first call;
// any thread. False when one of them could not be found among the loaded libraries.
bool KeepGraphicsLibrariesLoaded();

}  // namespace md::platform
