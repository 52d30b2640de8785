// mdpatch types [--reference DIR]: the registered module types, one tab-separated line each, or
// (with --reference) the module reference written into DIR.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "document/module_registry.h"
#include "tools/mdpatch/cli.h"
#include "tools/mdpatch/commands.h"

namespace mdpatch {

int RunTypes(Args args) {
    constexpr const char* kUsage = "types [--reference DIR]";
    std::optional<std::string> reference;
    for (size_t i = 0; i < args.size(); ++i) {
        if (std::string_view(args[i]) != "--reference" || reference || i + 1 == args.size() ||
            *args[i + 1] == '\0') {
            return Usage(kUsage);
        }
        reference = args[++i];
    }
    if (reference) return WriteModuleReference(*reference);
    for (const auto& [id, info] : md::Registry().modules()) {
        std::printf("%s\n", md::DescribeModuleType(*info).c_str());
    }
    return 0;
}

}  // namespace mdpatch
