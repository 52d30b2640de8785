// Starting other programs on behalf of a patch.
//
// Threads: the application thread (or any thread but the audio thread): starting a process
// forks and may wait a few milliseconds for the shell that launches it. Never call these
// from the audio thread.
#pragma once

#include <string>
#include <string_view>

namespace md::platform {

// Starts `command_line` through the system shell with `working_directory` as the child's
// current directory; the caller's own directory never changes. Does not wait for the
// command: it runs detached (no zombie is left), with its standard streams on /dev/null and
// none of the caller's other open files. False, with the reason in *error, when it could not
// be started (the folder doesn't exist, no shell).
bool StartCommand(std::string_view command_line, std::string_view working_directory,
                  std::string* error);

// Opens `file` the way the desktop opens it for `verb`: "open", "edit", "explore" (or an
// empty verb) hand it to xdg-open, the desktop's opener for files and folders alike; other
// verbs have no equivalent here and are refused with a reason in *error.
bool OpenWithVerb(std::string_view file, std::string_view verb, std::string_view working_directory,
                  std::string* error);
// Whether OpenWithVerb can perform `verb`. Pure.
bool CanOpenWithVerb(std::string_view verb);
// The command line OpenWithVerb runs for `file`, as shown to the user ("xdg-open 'file'",
// quoted for a shell). Pure.
std::string OpenerCommandLine(std::string_view file);

// The folder part of a path ("/a/b/c.so" -> "/a/b"); "." when it has none. Pure.
std::string FolderOf(std::string_view path);

}  // namespace md::platform
