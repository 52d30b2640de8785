// The host never gets a sample that is not a finite number: a "Divide" by 0 V or a hosted
// library's NaN or infinity reaches the host as silence (added as nothing when the host
// accumulates), and the user is told once per engine start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "plugin/vst_io_modules.h"
#include "support/message_capture.h"
#include "support/vst_test_host.h"

namespace md::test {
namespace {

constexpr int kBlock = 256;

// Sets environment variables for its scope.
class Environment {
public:
    explicit Environment(std::vector<std::pair<std::string, std::string>> values)
        : values_(std::move(values)) {
        for (const auto& [name, value] : values_) setenv(name.c_str(), value.c_str(), 1);
    }
    ~Environment() {
        for (const auto& [name, value] : values_) unsetenv(name.c_str());
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

std::string Patch(const std::string& body) {
    return "root \"Container\" title \"Root\" {\n"
           "  container patch \"Container\" title \"P\" {\n" +
           body + "  }\n}\n";
}

const std::string kDivideByZero = Patch(
    "    module div \"Divide\" title \"Div\"\n"
    "    set div.\"Input 1\" = \"5\"\n"
    "    set div.\"Input 2\" = \"0\"\n"
    "    connect div.\"Output\" -> io.\"Spare\"\n"
    "    connect div.\"Output\" -> io.\"Spare\"\n");

const std::string kHostedLibrary = Patch(
    "    module vst \"VST Plugin\" title \"Host\" library \"hosted_midi_spray_fixture.dll\"\n"
    "    connect vst.#5 -> io.\"Spare\"\n"
    "    connect vst.#6 -> io.\"Spare\"\n");

bool Contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts) {
        if (t.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(FiniteOutput, NonFiniteSamplesReachTheHostAsSilenceAndAreToldOncePerStart) {
    struct Case {
        const char* what;
        const std::string& patch;
        const char* library_output;  // MD_SPRAY_OUTPUT
        bool adding;
    };
    const Case cases[] = {
        {"Divide by 0 V", kDivideByZero, "", false},
        {"Divide by 0 V, the host accumulating", kDivideByZero, "", true},
        {"a library's NaN", kHostedLibrary, "nan", false},
        {"a library's infinity", kHostedLibrary, "inf", false},
        {"a library's infinity, the host accumulating", kHostedLibrary, "inf", true},
    };
    const std::string folder =
        std::filesystem::path(HOSTED_MIDI_SPRAY_FIXTURE).parent_path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Environment env({{"VST_PATH", folder},
                         {"MD_SPRAY_EVENTS", "0"},
                         {"MD_SPRAY_OUTPUT", c.library_output}});
        TestHost host;
        MessageCapture messages;
        EffectUnderTest e(c.patch);
        ASSERT_TRUE(e.ok());
        e.Start(44100.0f, kBlock);
        std::vector<std::vector<float>> in(2, std::vector<float>(kBlock));
        const float before = c.adding ? 0.25f : 7.0f;  // what the host's buffers held
        for (int call = 0; call < 4; ++call) {
            std::vector<std::vector<float>> out(2, std::vector<float>(kBlock, before));
            e.Run(in, out, kBlock, c.adding);
            for (const auto& channel : out) {
                for (float v : channel) ASSERT_EQ(v, c.adding ? before : 0.0f) << "call " << call;
            }
            e.Dispatch(vst::effIdle);
        }
        const auto told = messages.texts();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(Contains(told, "not numbers or are infinite")) << told[0];

        // A new start of the engine tells again.
        e.Dispatch(vst::effMainsChanged, 0, 0);
        e.Dispatch(vst::effMainsChanged, 0, 1);
        std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
        e.Run(in, out, kBlock, c.adding);
        e.Dispatch(vst::effIdle);
        EXPECT_EQ(messages.texts().size(), 2u);
    }
}

// Samples far beyond any signal but finite (1e37) go out as they are, and nobody is told: the
// quick check over the block may suspect them, the copy finds nothing to replace.
TEST(FiniteOutput, HugeFiniteSamplesPassUnchangedAndUntold) {
    // Each "Multiply" gives 10 x its two inputs: 10 V x 10 V = 10.0, then squares and products.
    std::string body =
        "    module m1 \"Multiply\" title \"M1\"\n"
        "    set m1.\"Input 1\" = \"10\"\n"
        "    set m1.\"Input 2\" = \"10\"\n";
    const char* const steps[][3] = {
        {"m2", "m1", "m1"},  // 1e3
        {"m3", "m2", "m2"},  // 1e7
        {"m4", "m3", "m3"},  // 1e15
        {"m5", "m4", "m4"},  // 1e31
        {"m6", "m5", "m2"},  // 1e35
        {"m7", "m6", "m1"},  // 1e37
    };
    for (const auto& s : steps) {
        body += std::string("    module ") + s[0] + " \"Multiply\" title \"" + s[0] + "\"\n" +
                "    connect " + s[1] + ".\"Output\" -> " + s[0] + ".\"Input 1\"\n" +
                "    connect " + s[2] + ".\"Output\" -> " + s[0] + ".\"Input 2\"\n";
    }
    body += "    connect m7.\"Output\" -> io.\"Spare\"\n";
    TestHost host;
    MessageCapture messages;
    EffectUnderTest e(Patch(body));
    ASSERT_TRUE(e.ok());
    e.Start(44100.0f, kBlock);
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock));
    std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
    for (int call = 0; call < 3; ++call) e.Run(in, out, kBlock);
    e.Dispatch(vst::effIdle);
    for (float v : out[0]) ASSERT_NEAR(v / 1e37f, 1.0f, 1e-4f);
    EXPECT_TRUE(messages.texts().empty());
}

// The passes the output copies with, the one every processor runs and this processor's: over
// buffers of every length up to a few vectors, a sample that is not finite is found wherever
// it lies (in the vectors or in the rest), the extremes of finite samples are not taken for
// one, and the copy is the input bit for bit.
TEST(FiniteOutput, ThePassesFindASampleThatIsNotFiniteWhereverItIs) {
    const float odd[] = {
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    const float fine[] = {0.0f,
                          -0.0f,
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min(),
                          0.5f};
    const struct {
        const char* what;
        FinitePasses passes;
    } kinds[] = {{"every processor's", BaselineFinitePasses()},
                 {"this processor's", FinitePassesForThisProcessor()}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        for (int n = 0; n <= 41; ++n) {
            const size_t size = static_cast<size_t>(n);
            for (int at = 0; at < n; ++at) {
                for (const float* values : {odd, fine}) {
                    const bool expected = values == odd;
                    const size_t count = expected ? std::size(odd) : std::size(fine);
                    for (size_t v = 0; v < count; ++v) {
                        std::vector<float> x(size, 0.25f);
                        std::vector<float> out(size, 9.0f);
                        x[static_cast<size_t>(at)] = values[v];
                        ASSERT_EQ(kind.passes.copy(out.data(), x.data(), n), expected)
                            << n << " samples, " << values[v] << " at " << at;
                        ASSERT_EQ(kind.passes.check(nullptr, x.data(), n), expected);
                        ASSERT_EQ(std::memcmp(out.data(), x.data(), size * sizeof(float)), 0);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace md::test
