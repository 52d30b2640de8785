#include "modules/envelope_shape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "document/module.h"

namespace md {

namespace {

// Closes every point array: the envelope falls to 0 after the editor's points.
constexpr EnvelopeSegmentPoint kClosingSegment{0.0f, 10.0f, EnvelopeSegmentPoint::kLast};

}  // namespace

std::vector<EnvelopeEditorPoint> ParseEnvelopePoints(std::string_view text) {
    std::vector<EnvelopeEditorPoint> points;
    float last_time = 0.0f;
    while (!text.empty() && points.size() < kMaxEnvelopePoints) {
        const size_t end = text.find(';');
        std::string entry(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        float time = 0.0f, level = 0.0f;
        int kind = 0;
        if (std::sscanf(entry.c_str(), "%f %f %d", &time, &level, &kind) != 3) continue;
        if (!std::isfinite(time) || !std::isfinite(level)) continue;
        time = std::clamp(time, last_time, 100.0f);
        level = std::clamp(level, -1.0f, 1.0f);
        kind = std::clamp(kind, 0, 2);
        points.push_back({time, level, kind});
        last_time = time;
    }
    return points;
}

std::string EnvelopePointsText(std::span<const EnvelopeEditorPoint> points) {
    std::string text;
    for (const EnvelopeEditorPoint& p : points) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s%.6g %.6g %d", text.empty() ? "" : ";",
                      static_cast<double>(p.time), static_cast<double>(p.level),
                      static_cast<int>(p.kind));
        text += entry;
    }
    return text;
}

EnvelopePointVersion::EnvelopePointVersion(std::vector<EnvelopeSegmentPoint> points)
    : points_(std::move(points)) {
    points_.push_back(kClosingSegment);
    const auto last = std::find_if(points_.begin(), points_.end(), [](const auto& p) {
        return p.kind == EnvelopeSegmentPoint::kLast;
    });
    end_ = static_cast<int16_t>(last - points_.begin());
    sustain_ = end_;
    for (int16_t i = 0; i < end_; ++i) {
        if (points_[static_cast<size_t>(i)].kind == EnvelopeSegmentPoint::kSustain) sustain_ = i;
    }
}

EnvelopeShape::EnvelopeShape() {
    Install(std::make_unique<EnvelopePointVersion>(std::vector<EnvelopeSegmentPoint>{}));
}

EnvelopeShape::~EnvelopeShape() = default;

void EnvelopeShape::Publish(std::span<const EnvelopeEditorPoint> points) {
    std::vector<EnvelopeSegmentPoint> segments;
    segments.reserve(points.size() + 1);
    float time = 0.0f;
    float level = 0.0f;
    for (const EnvelopeEditorPoint& p : points) {
        const float span = std::max(std::fabs(p.time - time), 0.0001f);
        segments.push_back({p.level, std::fabs(p.level - level) / span, p.kind});
        time = p.time;
        level = p.level;
    }
    Install(std::make_unique<EnvelopePointVersion>(std::move(segments)));
}

bool EnvelopeShape::PublishText(std::string_view text) {
    if (text_published_ && text == published_text_) return false;
    // An empty text on a shape no text reached yet is what the shape already holds, or what
    // its owner published directly.
    if (!text_published_ && text.empty()) {
        text_published_ = true;
        return false;
    }
    const std::vector<EnvelopeEditorPoint> points = ParseEnvelopePoints(text);
    Publish(points);
    published_text_.assign(text);
    text_published_ = true;
    return true;
}

void EnvelopeShape::Install(std::unique_ptr<EnvelopePointVersion> version) {
    EnvelopePointVersion* fresh = version.get();
    versions_.push_back(std::move(version));
    newest_.store(fresh, std::memory_order_seq_cst);
    // A unit that starts taking a version after this point finds the fresh one. One that is
    // between its load and its count may hold an older pointer, so nothing is freed then;
    // the next publication tries again.
    if (acquiring_.load(std::memory_order_seq_cst) != 0) return;
    std::erase_if(versions_, [fresh](const std::unique_ptr<EnvelopePointVersion>& v) {
        return v.get() != fresh && v->users.load(std::memory_order_acquire) == 0;
    });
}

const EnvelopePointVersion* EnvelopeShape::Acquire() {
    acquiring_.fetch_add(1, std::memory_order_seq_cst);
    EnvelopePointVersion* v = newest_.load(std::memory_order_seq_cst);
    v->users.fetch_add(1, std::memory_order_seq_cst);
    acquiring_.fetch_sub(1, std::memory_order_seq_cst);
    return v;
}

void EnvelopeShape::Release(const EnvelopePointVersion* version) {
    if (version) version->users.fetch_sub(1, std::memory_order_release);
}

namespace {

struct ShapeRegistry {
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<EnvelopeShape>> shapes;  // by document handle
};

ShapeRegistry& Shapes() {
    static ShapeRegistry registry;
    return registry;
}

}  // namespace

std::shared_ptr<EnvelopeShape> EnvelopeShapeOf(const CUG& module) {
    ShapeRegistry& r = Shapes();
    std::lock_guard lock(r.mutex);
    // Handles are not reused, so a shape whose module is gone is only garbage; units that
    // still hold it keep it alive through their own reference.
    std::erase_if(r.shapes, [](const auto& entry) {
        return ui_msg_target::FromHandle(entry.first) == nullptr;
    });
    std::shared_ptr<EnvelopeShape>& s = r.shapes[module.handle()];
    if (!s) s = std::make_shared<EnvelopeShape>();
    return s;
}

}  // namespace md
