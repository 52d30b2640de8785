// The point list of a "WaveShaper" curve: 11 points "(x,y)" in volts (-5 … +5), held in panel
// units (X 0 … 100 left to right, Y 0 … 100 top to bottom: X = (x + 5) × 10, Y = (5 − y) × 10),
// read from and written back to the module's "shape" text, and moved by the panel's drags.
//
// Any thread; one object is used by one thread at a time.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace md {

class ShapePoints {
public:
    static constexpr int kCount = 11;
    struct Point {
        double x = 0.0;  // panel units
        double y = 0.0;
    };

    // Reads the text: repeatedly the numbers between '(' and ',' and between ',' and ')'; the
    // first 11 points count, points not given stay at (0, 0). Allocates nothing.
    void Parse(std::string_view text);
    // The text of all 11 points, each "(%3.1f,%3.1f)" in volts.
    std::string Text() const;

    // The point the mouse hits at pixel (px, py) of a width × height area: the last point
    // whose 6 × 6 square (from 3 pixels left of and above the point) holds it; -1 none.
    int HitTest(int px, int py, int width, int height) const;
    // Moves point `index` by a mouse move of (dx, dy) pixels at half the mouse's speed: X stays
    // between its neighbours' X (one unit away), the first point's X at 0 and the last's at
    // 100, Y within 0 … 100.
    void Drag(int index, int dx, int dy, int width, int height);

    const std::array<Point, kCount>& points() const { return points_; }
    std::array<Point, kCount>& points() { return points_; }

private:
    std::array<Point, kCount> points_{};
};

}  // namespace md
