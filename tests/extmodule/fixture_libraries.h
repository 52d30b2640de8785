// The module libraries of tests/extmodule/fixtures as the tests use them: registered with the
// process's registry, and the logs some of them keep (read through a load of our own, which
// shares the library's data with the engine's load).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/module_registry.h"
#include "platform/files.h"
#include "platform/shared_library.h"

namespace md::test {

inline const std::string kTwoTypesLibrary = MD_FIXTURE_TWO_TYPES_MDM;
inline const std::string kLegacyGainLibrary = MD_FIXTURE_LEGACY_GAIN_MDP;
inline const std::string kBadRecordsLibrary = MD_FIXTURE_BAD_RECORDS_MDM;
inline const std::string kNoPropertiesLibrary = MD_FIXTURE_NO_PROPERTIES_MDP;
inline const std::string kRouterLibrary = MD_MROUTER_MDM;

// Registers a library with the process's registry, as a patch that carries it does.
inline void RegisterLibrary(const std::string& path) {
    Registry().RegisterPluginFile("", platform::FileNamePart(path), path);
}

// One call the probe module logged (see two_types.c).
struct ProbeEntry {
    int32_t kind, a, b, c, d;
    intptr_t e;
};

class ProbeLog {
public:
    // `allow_sleep`: whether the probe modules allow sleeping and ask for it in every process
    // call.
    explicit ProbeLog(bool allow_sleep = false)
        : library_(platform::SharedLibrary::Load(kTwoTypesLibrary)) {
        EXPECT_TRUE(library_.IsLoaded()) << library_.error();
        Reset(allow_sleep);
    }
    void Reset(bool allow_sleep = false) {
        library_.Function<void (*)(int32_t)>("fixtureReset")(allow_sleep ? 1 : 0);
    }
    std::vector<ProbeEntry> Entries(char kind = 0) const {
        int32_t count = 0;
        const auto* log = library_.Function<const ProbeEntry* (*)(int32_t*)>("fixtureLog")(&count);
        std::vector<ProbeEntry> out;
        for (int32_t i = 0; i < count; ++i) {
            if (kind == 0 || log[i].kind == kind) out.push_back(log[i]);
        }
        return out;
    }
    // Instances made and not closed yet, of every type of the library.
    int32_t Instances() const { return library_.Function<int32_t (*)()>("fixtureInstances")(); }

private:
    platform::SharedLibrary library_;
};

}  // namespace md::test
