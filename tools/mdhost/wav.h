// WAV files through libsndfile: reading any file it knows as float samples, writing 32-bit
// float WAV block by block. One thread per object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct sf_private_tag;

namespace mdhost {

struct Audio {
    double sample_rate = 0;
    std::vector<std::vector<float>> channels;  // all the same length

    size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

// The whole file, one vector per channel. Throws HostError.
Audio ReadAudioFile(const std::string& path);

// A 32-bit float WAV file written as it goes; the header is completed when the writer closes.
class WavWriter {
public:
    // Throws HostError.
    WavWriter(const std::string& path, int channels, double sample_rate);

    // `frames` samples of every channel, from one buffer per channel.
    void Write(std::span<const float* const> channels, size_t frames);
    // Flushes and closes; throws HostError when the file could not be completed.
    void Close();

private:
    struct Closer {
        void operator()(sf_private_tag* file) const;
    };
    std::string path_;
    int channels_;
    std::unique_ptr<sf_private_tag, Closer> file_;
    std::vector<float> interleaved_;
};

}  // namespace mdhost
