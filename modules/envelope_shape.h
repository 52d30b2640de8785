// The segment points of a "Multistage Env": drawn in the panel's envelope editor, published
// as immutable versions, and read by every voice of the module's DSP side.
//
// Threads: the GUI thread publishes (Publish); the DSP side takes the newest version
// (Acquire) at Open and on the "points edited" notification, on the audio thread, and gives
// it back (Release) when it switches or closes. Neither side waits for the other: the
// publisher frees a superseded version only once no unit holds it and no unit is in the
// middle of taking one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace md {

class CUG;

// One segment: ramp to `level` at `rate` per second.
struct EnvelopeSegmentPoint {
    enum Kind : int32_t { kOrdinary = 0, kSustain = 1, kLast = 2 };
    float level = 0.0f;  // sample units (1.0 = 10 V)
    float rate = 0.0f;   // level change per second
    int32_t kind = kOrdinary;
};

// A point as the editor places it.
struct EnvelopeEditorPoint {
    float time = 0.0f;   // seconds from the note's start
    float level = 0.0f;  // sample units
    int32_t kind = EnvelopeSegmentPoint::kOrdinary;
};

// The points as the envelope control stores them (one text per patch): "time level kind"
// triples separated by ';', times in seconds, levels in sample units, kind 0 ordinary, 1
// sustain, 2 last. Reading is forgiving: a malformed entry is skipped, numbers are limited
// (times 0..100 s and never going back, levels -1..1), and at most kMaxEnvelopePoints are
// taken, so any stored text gives a shape the engine can play.
inline constexpr size_t kMaxEnvelopePoints = 64;
std::vector<EnvelopeEditorPoint> ParseEnvelopePoints(std::string_view text);
std::string EnvelopePointsText(std::span<const EnvelopeEditorPoint> points);

// One published version: the editor's points as segments, then the closing segment
// {0, 10, kLast}.
class EnvelopePointVersion {
public:
    explicit EnvelopePointVersion(std::vector<EnvelopeSegmentPoint> points);

    std::span<const EnvelopeSegmentPoint> points() const { return points_; }
    // The last sustain point before the first kLast point (the end segment when there is
    // none), the first kLast point, and the segment count (end + 1).
    int16_t sustain_segment() const { return sustain_; }
    int16_t end_segment() const { return end_; }
    int16_t segment_count() const { return static_cast<int16_t>(end_ + 1); }

    // Units holding this version.
    mutable std::atomic<int32_t> users{0};

private:
    std::vector<EnvelopeSegmentPoint> points_;
    int16_t sustain_ = 0;
    int16_t end_ = 0;
};

class EnvelopeShape {
public:
    // Starts with no editor points: a single closing segment.
    EnvelopeShape();
    // Any thread, once no unit uses the shape any more.
    ~EnvelopeShape();
    EnvelopeShape(const EnvelopeShape&) = delete;
    EnvelopeShape& operator=(const EnvelopeShape&) = delete;

    // GUI thread. Segment rates come from consecutive points: |level - previous level| /
    // max(|time - previous time|, 0.0001), the first measured from (time 0, level 0). Units
    // pick the new version up when they are notified (notification kind 7).
    void Publish(std::span<const EnvelopeEditorPoint> points);
    // Setup or GUI thread. Publishes the points of a stored text; false (nothing published)
    // when it is the text published last.
    bool PublishText(std::string_view text);

    // Audio thread (or setup): the newest version, counted as held. Never null.
    const EnvelopePointVersion* Acquire();
    // Audio thread (or setup): gives back a version from Acquire. Null is ignored.
    static void Release(const EnvelopePointVersion* version);

private:
    void Install(std::unique_ptr<EnvelopePointVersion> version);

    std::atomic<EnvelopePointVersion*> newest_{nullptr};
    std::atomic<int32_t> acquiring_{0};  // units between loading newest_ and counting it
    std::vector<std::unique_ptr<EnvelopePointVersion>> versions_;  // publisher's side
    std::string published_text_;
    bool text_published_ = false;
};

// The shape of a "Multistage Env" document module, shared by the document side and every
// voice of the module; made on first request. Shapes are kept by the module's handle, and
// those of modules that no longer exist are dropped here too. Setup and GUI thread (locks a
// mutex).
std::shared_ptr<EnvelopeShape> EnvelopeShapeOf(const CUG& module);

}  // namespace md
