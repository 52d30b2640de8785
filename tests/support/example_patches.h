// The bundled example patches, for tests that play what a user of the README plays.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace md::test {

// The text of a bundled example patch, "poly_synth" for examples/poly_synth.txt; empty when
// it can't be read.
inline std::string ExampleText(std::string_view name) {
    const auto bytes = platform::ReadWholeFile(std::string(MD_SOURCE_DIR) + "/examples/" +
                                               std::string(name) + ".txt");
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace md::test
