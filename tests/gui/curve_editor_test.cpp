// The wave shapers' panels: the point list read and written back, the drag rules (half speed,
// points kept in order, end points at the edges, y within +-5 V), dragging with the mouse
// writing the module's "shape" (and through it the running unit's curve), and the curve drawn
// in dark green.
#include "gui/curve_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/module.h"
#include "document/plug.h"
#include "gui/paint_context.h"
#include "media/shape_points.h"
#include "modules/wave_shaper.h"
#include "support/offline_engine.h"

namespace md {
namespace {

const std::string kDefault(ug_wave_shaper::kDefaultShape);

TEST(ShapePoints, ReadAndWrittenInPanelUnits) {
    ShapePoints s;
    s.Parse(kDefault);
    for (int i = 0; i < ShapePoints::kCount; ++i) {
        EXPECT_DOUBLE_EQ(s.points()[i].x, 10.0 * i);
        EXPECT_DOUBLE_EQ(s.points()[i].y, 100.0 - 10.0 * i);
    }
    EXPECT_EQ(s.Text(), kDefault);

    s.Parse("(-5.0,5.0) (5.0,-5.0)");
    EXPECT_DOUBLE_EQ(s.points()[1].x, 100.0);
    EXPECT_DOUBLE_EQ(s.points()[1].y, 100.0);
    EXPECT_DOUBLE_EQ(s.points()[2].x, 0.0) << "points not given stay at 0";
    EXPECT_EQ(s.Text().substr(0, 22), "(-5.0,5.0)(5.0,-5.0)(-");
}

TEST(ShapePoints, DragRules) {
    struct Case {
        const char* name;
        int index;
        int dx, dy;  // pixels, in a 200 x 200 area: 4 pixels move a point 1 unit
        double x, y;  // panel units afterwards
    };
    const Case cases[] = {
        {"half speed", 5, 8, -12, 52.0, 47.0},
        {"first point sideways stays at the left edge", 0, 40, 0, 0.0, 100.0},
        {"last point sideways stays at the right edge", 10, -40, 0, 100.0, 0.0},
        {"not past the next point", 5, 400, 0, 59.0, 50.0},
        {"not past the previous point", 5, -400, 0, 41.0, 50.0},
        {"above the top: +5 V", 3, 0, -1000, 30.0, 0.0},
        {"below the bottom: -5 V", 3, 0, 1000, 30.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapePoints s;
        s.Parse(kDefault);
        s.Drag(c.index, c.dx, c.dy, 200, 200);
        EXPECT_DOUBLE_EQ(s.points()[c.index].x, c.x);
        EXPECT_DOUBLE_EQ(s.points()[c.index].y, c.y);
    }
    ShapePoints s;
    s.Parse(kDefault);
    s.Drag(0, 100, -1000, 200, 200);
    EXPECT_EQ(s.Text().substr(0, 10), "(-5.0,5.0)") << "x -5 V, y +5.0";
}

TEST(ShapePoints, HitTestFromTheLastPoint) {
    ShapePoints s;
    s.Parse("(-5,0)(-5,0)(5,0)");  // points 0 and 1 on top of each other
    // In 100 x 100 pixels point 0 and 1 lie at (0, 50): the square runs from -3 to 2.
    EXPECT_EQ(s.HitTest(0, 50, 100, 100), 1);
    EXPECT_EQ(s.HitTest(2, 52, 100, 100), 1);
    EXPECT_EQ(s.HitTest(3, 50, 100, 100), -1) << "the square ends 3 pixels right of the point";
    EXPECT_EQ(s.HitTest(99, 49, 100, 100), 2);
    EXPECT_EQ(s.HitTest(50, 50, 100, 100), -1);
}

TEST(CurveEditor, DraggingAPointWritesTheShape) {
    CPlug2 shape(0, kDefault);
    CMyCurveEditor editor(nullptr, Rect{0, 0, 200, 200}, CMyCurveEditor::Kind::kPoints, shape);
    editor.OnButtonDown({100, 100}, 0);  // point 5, at the centre
    EXPECT_EQ(editor.selected(), 5);
    editor.OnMouseMove({104, 60}, 0);
    editor.OnButtonUp({104, 60}, 0);
    EXPECT_EQ(editor.selected(), -1);
    std::string expected = kDefault;
    expected.replace(expected.find("(0.0,0.0)"), 9, "(0.1,1.0)");
    EXPECT_EQ(shape.GetValueText(), expected);

    shape.SetValueText("(-5.0,5.0)(5.0,-5.0)");
    EXPECT_NEAR(editor.CurveAt(-2.5), 2.5, 1e-9) << "follows its shape";
    editor.OnButtonDown({150, 150}, 0);  // no point there
    editor.OnMouseMove({160, 160}, 0);
    EXPECT_EQ(shape.GetValueText(), "(-5.0,5.0)(5.0,-5.0)");
}

// A point dragged on the panel of a running "WaveShaper" changes what its unit puts out.
TEST(CurveEditor, ADraggedPointReachesTheRunningUnit) {
    test::OfflineEngine e(64);
    ASSERT_TRUE(e.LoadTextAsFile(R"(root "Container" title "Root" {
  module s "WaveShaper" title "S" panel 0 0 100 100
  set s."Signal In" = "0"
})")) << e.error();
    ASSERT_TRUE(e.Start()) << e.error();
    std::unique_ptr<CVisualOb> panel = MakeWaveShapePanel(*e.Module("S"), Rect{0, 0, 100, 100});
    auto* editor = dynamic_cast<CMyCurveEditor*>(panel.get());
    ASSERT_NE(editor, nullptr);
    UPlug* out = e.Plug("S", "Signal Out");
    e.Record(out);
    e.AtTime(500, [editor](test::OfflineEngine&) {
        editor->OnButtonDown({50, 50}, 0);  // the point at 0 V
        editor->OnMouseMove({50, 30}, 0);   // 20 pixels up: +1 V
        editor->OnButtonUp({50, 30}, 0);
    });
    e.Run(1000);
    const std::vector<float>& y = e.Recorded(out);
    EXPECT_NEAR(y[499] * 10.0, 0.0, 1e-5);
    EXPECT_NEAR(y[500] * 10.0, 1.0, 1e-5) << "0 V in: the dragged point's 1 V out";
    EXPECT_NEAR(y.back() * 10.0, 1.0, 1e-5);
}

TEST(CurveEditor, DrawsTheCurveInDarkGreen) {
    struct Case {
        CMyCurveEditor::Kind kind;
        const char* shape;
        int column;
        int row;  // where the curve crosses the column, in a 101 x 101 editor
    };
    const Case cases[] = {
        {CMyCurveEditor::Kind::kPoints, "(-5,5)(5,-5)", 25, 25},
        {CMyCurveEditor::Kind::kPoints, "(-5,-5)(5,5)", 25, 75},
        {CMyCurveEditor::Kind::kFormula, "x*x/5", 10, 18},  // x = -4: 3.2 V
        {CMyCurveEditor::Kind::kFormula, "0-x", 80, 80},    // x = 3: -3 V
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        CPlug2 shape(0, c.shape);
        CMyCurveEditor editor(nullptr, Rect{0, 0, 101, 101}, c.kind, shape);
        ScratchTile tile;
        {
            PaintContext pc(tile);
            editor.Paint(pc);
        }
        auto green = [&](int row) {
            const uint32_t px = tile.row(row)[c.column];
            const uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            return g < 0xE0 && g > r + 16 && g > b + 16;
        };
        bool near = false;
        for (int row = c.row - 1; row <= c.row + 1; ++row) near = near || green(row);
        EXPECT_TRUE(near) << "on the curve";
        EXPECT_FALSE(green(c.row > 50 ? 10 : 90)) << "away from it";
    }
}

}  // namespace
}  // namespace md
