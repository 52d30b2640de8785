// Commands started with posix_spawn: the child gets its working directory through the spawn's
// file actions (or, where the C library lacks them, through the shell's cd), so the parent's
// current directory is never touched. A first shell puts the command in the background and
// exits at once; the parent reaps that shell, and the command itself is left to init.

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace md::platform {

namespace {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define MD_SPAWN_CHDIR 1
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define MD_SPAWN_CLOSEFROM 1
#endif

bool Spawn(const std::vector<std::string>& args, std::string_view working_directory,
           std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard streams to /dev/null; nothing else of ours reaches the child.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#ifdef MD_SPAWN_CLOSEFROM
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    const std::string dir(working_directory);
#ifdef MD_SPAWN_CHDIR
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
#endif
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = "could not start it in \"" + dir + "\": " + std::strerror(rc);
        return false;
    }
    // The launching shell exits as soon as the command is in the background.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = "the folder \"" + dir + "\" could not be entered";
        return false;
    }
    return true;
}

// The launching shell's script: $1 is the folder (used only without spawn's chdir), $2 the
// command line, run by a shell of its own in the background.
std::vector<std::string> LaunchArgs(std::string_view command_line, std::string_view folder) {
#ifdef MD_SPAWN_CHDIR
    const char* script = "/bin/sh -c \"$2\" & exit 0";
#else
    const char* script = "cd -- \"$1\" || exit 1; /bin/sh -c \"$2\" & exit 0";
#endif
    return {"sh", "-c", script, "md-command", std::string(folder), std::string(command_line)};
}

}  // namespace

bool StartCommand(std::string_view command_line, std::string_view working_directory,
                  std::string* error) {
    if (command_line.find('\0') != std::string_view::npos) {
        if (error) *error = "the command contains a zero byte";
        return false;
    }
    return Spawn(LaunchArgs(command_line, working_directory), working_directory, error);
}

bool OpenWithVerb(std::string_view file, std::string_view verb,
                  std::string_view working_directory, std::string* error) {
    if (!CanOpenWithVerb(verb)) {
        if (error) *error = "the action \"" + std::string(verb) + "\" is not available here";
        return false;
    }
    // xdg-open gets the file as one argument, never through the shell's word splitting.
    const std::vector<std::string> args = {
        "sh", "-c",
#ifdef MD_SPAWN_CHDIR
        "xdg-open \"$2\" & exit 0",
#else
        "cd -- \"$1\" || exit 1; xdg-open \"$2\" & exit 0",
#endif
        "md-open", std::string(working_directory), std::string(file)};
    return Spawn(args, working_directory, error);
}

bool CanOpenWithVerb(std::string_view verb) {
    return verb.empty() || verb == "open" || verb == "edit" || verb == "explore";
}

std::string OpenerCommandLine(std::string_view file) {
    std::string line = "xdg-open '";
    for (char c : file) {
        if (c == '\'') {
            line += "'\\''";
        } else {
            line += c;
        }
    }
    line += '\'';
    return line;
}

std::string FolderOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace md::platform
