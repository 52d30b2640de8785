// mdhost chunk get|set: a plug-in's whole state as the opaque bytes it hands a host.

#include <cstdio>
#include <string>

#include "platform/vst2_abi.h"
#include "tools/mdhost/args.h"
#include "tools/mdhost/commands.h"
#include "tools/mdhost/error.h"
#include "tools/mdhost/file_bytes.h"
#include "tools/mdhost/plugin.h"

namespace mdhost {

// Takes exactly three positionals, action, plug-in path and file, and no options, so any dash
// argument that is not a number is refused as an unknown option.
int RunChunk(CommandArgs args) {
    const Args a = Args::Parse(args, {}, 3, 3);
    const std::string& action = a.positional()[0];
    const std::string& path = a.positional()[1];
    const std::string& file = a.positional()[2];
    if (action != "get" && action != "set") {
        throw HostError("chunk wants get or set, not '" + action + "'");
    }

    // The input file is read before the plug-in is loaded, so a missing file fails first.
    const auto bytes = action == "set" ? ReadFileBytes(file) : std::vector<uint8_t>{};
    Host host;
    const auto plugin = Plugin::Load(path, host);
    if (action == "get") {
        const auto chunk = plugin->GetChunk(false);
        WriteFileBytes(file, chunk);
        std::printf("chunk: %zu bytes written to %s\n", chunk.size(), file.c_str());
        return 0;
    }
    plugin->SetChunk(bytes, false);
    // The chunk is read straight back and compared byte for byte with what was set. The outcome is
    // only printed, and the exit status stays 0 in every case.
    const auto back = plugin->GetChunk(false);
    std::printf("chunk: %zu bytes set\n", bytes.size());
    std::printf("read back: %zu bytes, %s\n", back.size(),
                back == bytes                 ? "identical"
                : back.size() == bytes.size() ? "same size, different bytes"
                                              : "different size");
    return 0;
}

}  // namespace mdhost
