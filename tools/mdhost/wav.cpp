/*
 * Reads audio files and writes 32-bit float WAV files through libsndfile. Reading loads every
 * frame, then splits the interleaved samples into one vector per channel. WavWriter checks the
 * format and opens the file. Write interleaves per-channel buffers and appends them, and Close
 * closes the file and reports any error.
 */
#include "tools/mdhost/wav.h"

#include <sndfile.h>

#include "tools/mdhost/error.h"

namespace mdhost {

void WavWriter::Closer::operator()(SNDFILE* file) const {
    sf_close(file);
}

Audio ReadAudioFile(const std::string& path) {
    SF_INFO info{};
    // The handle is closed on every exit, including the throws below.
    std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(path.c_str(), SFM_READ, &info),
                                                       &sf_close);
    if (!file) throw HostError("cannot read " + path + ": " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0) {
        throw HostError(path + ": no channels or no sample rate");
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) *
                                   static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), info.frames);
    // A short read fails the whole call.
    if (got != info.frames) throw HostError(path + ": " + sf_strerror(file.get()));

    Audio audio;
    audio.sample_rate = info.samplerate;
    const auto channels = static_cast<size_t>(info.channels);
    audio.channels.assign(channels, std::vector<float>(static_cast<size_t>(got)));
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
        // Splits the interleaved samples: with 2 channels, frame 3 of channel 1 is interleaved[7].
        for (size_t c = 0; c < channels; ++c) audio.channels[c][i] = interleaved[i * channels + c];
    }
    return audio;
}

WavWriter::WavWriter(const std::string& path, int channels, double sample_rate)
    : path_(path), channels_(channels) {
    SF_INFO info{};
    info.channels = channels;
    // The rate is truncated to an int: 44100.5 becomes 44100.
    info.samplerate = static_cast<int>(sample_rate);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The format is checked before the file is opened, so an invalid channel count or rate fails
    // with a clear message.
    if (!sf_format_check(&info)) {
        throw HostError("cannot write " + path + ": " + std::to_string(channels) + " channels at " +
                        std::to_string(info.samplerate) + " Hz is no valid WAV format");
    }
    file_.reset(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file_) throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
}

// The caller must supply at least channels_ pointers, each with at least `frames` samples. The
// interleave buffer is reused across calls.
void WavWriter::Write(std::span<const float* const> channels, size_t frames) {
    const auto n = static_cast<size_t>(channels_);
    interleaved_.resize(frames * n);
    for (size_t i = 0; i < frames; ++i) {
        for (size_t c = 0; c < n; ++c) interleaved_[i * n + c] = channels[c][i];
    }
    const auto count = static_cast<sf_count_t>(frames);
    if (sf_writef_float(file_.get(), interleaved_.data(), count) != count) {
        throw HostError("cannot write " + path_ + ": " + sf_strerror(file_.get()));
    }
}

// A second Close does nothing.
void WavWriter::Close() {
    if (!file_) return;
    // The handle is released before sf_close, so the deleter never closes the file a second time;
    // the file is closed even when this throws.
    const int error = sf_close(file_.release());
    if (error != 0) throw HostError("cannot complete " + path_ + ": " + sf_error_number(error));
}

}  // namespace mdhost
