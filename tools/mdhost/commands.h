// The mdhost commands. Each takes the arguments after its name, returns the exit status and
// throws HostError for anything the user must fix (reported by main).
#pragma once

#include <span>
#include <string_view>

namespace mdhost {

using CommandArgs = std::span<const std::string_view>;

int RunInfo(CommandArgs args);
int RunRender(CommandArgs args);
int RunChunk(CommandArgs args);
int RunTorture(CommandArgs args);
int RunEdit(CommandArgs args);

}  // namespace mdhost
