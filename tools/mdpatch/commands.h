// The commands of mdpatch, one source file each.
#pragma once

#include <span>
#include <string>

namespace mdpatch {

using Args = std::span<const char* const>;  // the arguments after the command name

// Each returns the process exit status: 0 on success, 1 for bad input (after one line on
// stderr naming the file and the problem), 2 for wrong usage.
int RunTypes(Args args);
int RunNew(Args args);
int RunDump(Args args);
int RunBuild(Args args);
int RunPack(Args args);
int RunCheck(Args args);
int RunPanel(Args args);

// Writes the module reference into `folder` (made when missing): one Markdown page per
// registered type and README.md, the index by category. Pages an earlier run wrote that no
// type writes now are removed; other files are left alone. Returns the exit status, after one
// line on stderr on failure.
int WriteModuleReference(const std::string& folder);

}  // namespace mdpatch
