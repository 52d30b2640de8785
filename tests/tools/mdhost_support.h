// What the tests of the tools share: running a tool (mdhost, mdpatch, mdres), float WAV files
// written and read by hand, and MIDI file bytes.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/smf_bytes.h"

namespace mdhost::test {

// The tools (mdhost, mdpatch, mdres) are built into the folder of the test program.
inline std::string ToolPath(const std::string& tool) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / tool).string();
}

inline std::string MdhostPath() {
    return ToolPath("mdhost");
}

inline bool MdhostBuilt() {
    return access(MdhostPath().c_str(), X_OK) == 0;
}

// mdpatch, from the same folder.
inline std::string MdpatchPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mdpatch").string();
}

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `program` with `args`; `env` is added to this process's environment for the run.
// `foreign_plugin`: the plug-in is not ours, so leaks it may have are not reported by a
// sanitizer build.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const Environment& env = {}, bool foreign_plugin = false) {
    char out_name[] = "/tmp/mdhost-test-out-XXXXXX";
    char err_name[] = "/tmp/mdhost-test-err-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (foreign_plugin) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(out_fd);
    close(err_fd);
    RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out_name),
                     Slurp(err_name)};
    std::remove(out_name);
    std::remove(err_name);
    return result;
}

// Runs mdhost with `args` (see RunProgram).
inline RunResult RunMdhost(const std::vector<std::string>& args, const Environment& env = {},
                           bool foreign_plugin = false) {
    return RunProgram(MdhostPath(), args, env, foreign_plugin);
}

// Runs a tool of the test program's folder (mdhost, mdpatch, mdres) by name.
inline RunResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                         const Environment& env = {}, bool foreign_plugin = false) {
    return RunProgram(ToolPath(tool), args, env, foreign_plugin);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text after "key: " on the first line that starts so, or "" when there is none.
inline std::string Field(const std::string& text, const std::string& key) {
    for (const std::string& line : Lines(text)) {
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    }
    return {};
}

struct Wav {
    uint32_t rate = 0;
    std::vector<std::vector<float>> channels;
};

inline void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
inline void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 32-bit float WAV file of equally long channels.
inline void WriteWav(const std::string& path, const Wav& wav) {
    const auto channels = static_cast<uint32_t>(wav.channels.size());
    const auto frames = static_cast<uint32_t>(wav.channels.at(0).size());
    std::string data;
    for (uint32_t i = 0; i < frames; ++i) {
        for (const auto& c : wav.channels) {
            uint32_t bits = 0;
            std::memcpy(&bits, &c[i], 4);
            Put32(data, bits);
        }
    }
    std::string file = "RIFF";
    Put32(file, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
    file += "WAVEfmt ";
    Put32(file, 16);
    Put16(file, 3);  // IEEE float
    Put16(file, channels);
    Put32(file, wav.rate);
    Put32(file, wav.rate * channels * 4);
    Put16(file, channels * 4);
    Put16(file, 32);
    file += "data";
    Put32(file, static_cast<uint32_t>(data.size()));
    file += data;
    std::ofstream(path, std::ios::binary) << file;
}

// Reads a 32-bit float WAV file, walking its chunks; an empty Wav when it is not one.
inline Wav ReadWav(const std::string& path) {
    const std::string bytes = Slurp(path);
    const auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                     static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Wav wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return wav;
    }
    uint32_t channels = 0;
    bool is_float = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size()) return {};
        if (id == "fmt ") {
            const uint32_t format = u16(body);
            // 3 = float; 0xFFFE = extensible, whose sub-format starts with the same code.
            is_float =
                u16(body + 14) == 32 && (format == 3 || (format == 0xFFFE && u16(body + 24) == 3));
            channels = u16(body + 2);
            wav.rate = u32(body + 4);
        } else if (id == "data" && is_float && channels > 0) {
            const size_t frames = size / (4 * channels);
            wav.channels.assign(channels, std::vector<float>(frames));
            for (size_t i = 0; i < frames; ++i) {
                for (uint32_t c = 0; c < channels; ++c) {
                    const uint32_t bits = u32(body + (i * channels + c) * 4);
                    std::memcpy(&wav.channels[c][i], &bits, 4);
                }
            }
            return wav;
        }
        at = body + size + (size & 1);
    }
    return {};
}

inline double Rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Standard MIDI file bytes.
using md::test::SmfBytes;
using md::test::SmfChunk;
using md::test::Vlq;

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mdhost::test
