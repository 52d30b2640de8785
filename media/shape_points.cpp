/*
 * Converts between the WaveShaper's "(x,y)" text in volts and eleven points in panel units, and
 * edits those points from mouse hits and drags. Parse and Text share the mapping X = (x + 5) × 10,
 * Y = (5 − y) × 10 and its inverse; HitTest and Drag scale panel units to pixels of the area they
 * are given.
 */
#include "media/shape_points.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace md {

namespace {

// The number at the start of `text` (0 when there is none).
double Number(std::string_view text) {
    // A zeroed copy of at most 63 characters, so strtod stops at the slice's end instead of
    // reading into the rest of the text.
    char buffer[64] = {};
    text.substr(0, sizeof buffer - 1).copy(buffer, sizeof buffer - 1);
    return std::strtod(buffer, nullptr);
}

}  // namespace

void ShapePoints::Parse(std::string_view text) {
    points_.fill(Point{});
    std::string_view rest = text;
    for (Point& p : points_) {
        if (rest.empty()) break;
        const size_t open = rest.find('(');
        if (open == std::string_view::npos) break;
        const size_t comma = rest.find(',', open);
        if (comma == std::string_view::npos) break;
        const size_t close = rest.find(')', comma);
        if (close == std::string_view::npos) break;
        // "(-5,5)" gives (0, 0), the top-left corner; "(5,-5)" gives (100, 100).
        p.x = (Number(rest.substr(open + 1, comma - open - 1)) + 5.0) * 10.0;
        p.y = (5.0 - Number(rest.substr(comma + 1, close - comma - 1))) * 10.0;
        rest = rest.substr(close + 1);
    }
}

std::string ShapePoints::Text() const {
    std::string text;
    for (const Point& p : points_) {
        char item[64];
        std::snprintf(item, sizeof item, "(%3.1f,%3.1f)", p.x * 0.1 - 5.0, 5.0 - p.y * 0.1);
        text += item;
    }
    return text;
}

int ShapePoints::HitTest(int px, int py, int width, int height) const {
    for (int i = kCount - 1; i >= 0; --i) {
        const Point& p = points_[static_cast<size_t>(i)];
        // A point at X 50 in a 200-pixel-wide area sits at pixel 100; its square spans 97 up to
        // 103.
        const double left = p.x * width / 100.0 - 3.0;
        const double top = p.y * height / 100.0 - 3.0;
        if (px >= left && px < left + 6.0 && py >= top && py < top + 6.0) return i;
    }
    return -1;
}

void ShapePoints::Drag(int index, int dx, int dy, int width, int height) {
    if (index < 0 || index >= kCount || width <= 0 || height <= 0) return;
    Point& p = points_[static_cast<size_t>(index)];
    // A 100-pixel-wide area has 1 pixel per unit, so a 10-pixel move adds 10 / 2 = 5 units, half
    // the mouse's distance.
    p.x += dx / (width * 0.02);
    p.y += dy / (height * 0.02);
    if (index == 0) {
        p.x = 0.0;
    } else if (index == kCount - 1) {
        p.x = 100.0;
    } else {
        const double lo = points_[static_cast<size_t>(index) - 1].x + 1.0;
        const double hi = points_[static_cast<size_t>(index) + 1].x - 1.0;
        // std::max is applied last, so when the neighbours are less than 2 units apart the lower
        // bound wins.
        p.x = std::max(lo, std::min(p.x, hi));
    }
    p.y = std::clamp(p.y, 0.0, 100.0);
}

}  // namespace md
