// The command-line help the tools share: which mistyped name is taken for which, and the
// shape of a command's help.
#include "tools/cli_help.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace md::cli {
namespace {

TEST(CliNearMiss, FindsTheNameAMistypeWasMeantAs) {
    constexpr std::string_view kCommands[] = {"types", "new",   "dump", "build",
                                              "check", "panel", "pack"};
    constexpr std::string_view kOptions[] = {"-o",         "--in",      "--midi",
                                             "--midi-out", "--seconds", "--size"};
    struct Case {
        std::string_view typed;
        bool options;
        std::optional<std::string_view> meant;
    };
    const Case cases[] = {
        {"bulid", false, "build"},    // two letters swapped: one edit
        {"BUILD", false, "build"},    // case
        {"chek", false, "check"},     // a letter left out
        {"typse", false, "types"},    //
        {"dumpp", false, "dump"},     // a letter too many
        {"nwe", false, "new"},        // a swap in a short name
        {"pac", false, "pack"},       // short names forgive one edit
        {"pa", false, std::nullopt},  // "pack" and "panel" both start so, too little typed
        {"frobnicate", false, std::nullopt},
        {"panels", false, "panel"},
        {"--secnds", true, "--seconds"},
        {"--sec", true, "--seconds"},  // the only option it begins
        {"--mid", true, "--midi"},     // one edit from "--midi", though it begins two
        {"--midi-ot", true, "--midi-out"},
        {"--szie", true, "--size"},
        {"--out", true, std::nullopt},   // not close to "-o"
        {"--size", true, std::nullopt},  // nothing is mistyped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        const auto names = c.options ? std::span<const std::string_view>(kOptions)
                                     : std::span<const std::string_view>(kCommands);
        EXPECT_EQ(NearMiss(c.typed, names), c.meant);
    }
}

TEST(CliNearMiss, EquallyCloseNamesGiveNoGuessButTheList) {
    constexpr std::string_view kNames[] = {"get", "set"};
    EXPECT_EQ(NearMiss("bet", kNames), std::nullopt);
    EXPECT_EQ(WhatWasMeant("bet", kNames), "expected one of: get, set");
    EXPECT_EQ(WhatWasMeant("gte", kNames), "did you mean 'get'?");
}

TEST(CliHelp, ACommandsHelpHasItsUsageSummaryAndAlignedOptions) {
    constexpr OptionHelp kOptions[] = {
        {"-o", "OUT.png", "the image to write"},
        {"--size", "WxH", "paint at this size"},
        {"--quiet", "", "say nothing"},
    };
    const CommandHelp panel{"panel", "FILE -o OUT.png [--size WxH]", "paint the panel",
                            "More about it.\n", kOptions};
    EXPECT_EQ(CommandHelpText("mdpatch", panel),
              "usage: mdpatch panel FILE -o OUT.png [--size WxH]\n"
              "\n"
              "paint the panel\n"
              "\n"
              "More about it.\n"
              "\n"
              "options:\n"
              "  -o OUT.png  the image to write\n"
              "  --size WxH  paint at this size\n"
              "  --quiet     say nothing\n");
}

TEST(CliHelp, ALongSynopsisContinuesUnderItsFirstLine) {
    const CommandHelp render{"render", "PLUGIN -o OUT\n[--seconds S]", "render it", "", {}};
    EXPECT_EQ(UsageLine("mdhost", render),
              "usage: mdhost render PLUGIN -o OUT\n"
              "                     [--seconds S]\n");
    const CommandHelp commands[] = {render};
    const ToolHelp tool{"mdhost", "A host.", commands, "Exit status: 0."};
    EXPECT_NE(ToolHelpText(tool).find("  render PLUGIN -o OUT\n"
                                      "         [--seconds S]\n"
                                      "      render it\n"),
              std::string::npos)
        << ToolHelpText(tool);
}

}  // namespace
}  // namespace md::cli
