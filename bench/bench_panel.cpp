// Painting the example instrument's panel (examples/panel_synth.txt, 440 × 220, its skin's
// tiled background, two group boxes, four knobs with titles and readouts) off screen through
// the tile scheme, as the editor paints its window: the whole panel, one group title's area,
// and one knob's area (what turning it repaints); then the same panel with its skin loaded from
// the example skin folder on disk instead of the patch: the whole panel and one group box's
// area. Counter: tiles per paint.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "document/container.h"
#include "document/patch_document.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "platform/files.h"
#include "tools/patch_text/patch_text.h"

namespace {

struct ExamplePanel {
    md::ApplicationFiles files;
    md::PatchDocument doc{files};
    std::unique_ptr<md::PanelView> view;

    // `skin_from_disk`: the skin comes from examples/skins, not from the patch.
    explicit ExamplePanel(bool skin_from_disk) {
        // Each benchmark starts with no skins, so the two kinds don't mix.
        md::SkinManager::ResetForTests();
        const std::string folder = std::string(MD_SOURCE_DIR) + "/examples/";
        const auto text = md::platform::ReadWholeFile(folder + "panel_synth.txt");
        md::patch_text::Error e;
        const auto beside = [&](const std::string& path) {
            return md::platform::ReadWholeFile(folder + path);
        };
        if (!text || !md::patch_text::BuildText(std::string(text->begin(), text->end()), doc,
                                                beside, &e)) {
            return;
        }
        if (skin_from_disk) {
            md::SkinManager::Instance().set_root(folder + "skins/");
        } else {
            md::SkinManager::Instance().AddPatchSkins(files.skins);
        }
        md::CContainer* top = md::PanelContainerOf(*doc.root());
        const md::PanelSize size =
            md::PanelSizeOf(doc.header().panel_width, doc.header().panel_height, *top);
        view = std::make_unique<md::PanelView>(top, size.width, size.height);
        view->BuildPanel();
    }
};

void Paint(benchmark::State& state, const md::Rect& area, bool skin_from_disk = false) {
    ExamplePanel panel(skin_from_disk);
    if (!panel.view) {
        state.SkipWithError("the example patch doesn't build");
        return;
    }
    // The window's copy: each tile's pixels go somewhere, as CopyPixels puts them.
    std::vector<uint32_t> screen(static_cast<size_t>(panel.view->width()) * panel.view->height());
    const int w = panel.view->width();
    const auto sink = [&](const md::ScratchTile& tile, const md::Rect& part, int x, int y) {
        for (int r = part.top; r < part.bottom; ++r) {
            std::copy(tile.row(r) + part.left, tile.row(r) + part.right,
                      screen.begin() + static_cast<ptrdiff_t>(y + r - part.top) * w + x);
        }
    };
    panel.view->PaintArea(area, sink);  // images decoded, fonts made
    const int tiles_before = panel.view->tile_count();
    for (auto _ : state) {
        panel.view->PaintArea(area, sink);
        benchmark::DoNotOptimize(screen.data());
    }
    // The time per paint is the benchmark's own time column.
    state.counters["tiles"] =
        (panel.view->tile_count() - tiles_before) / static_cast<double>(state.iterations());
}

void BM_FullPanel(benchmark::State& state) { Paint(state, {0, 0, 440, 220}); }
BENCHMARK(BM_FullPanel)->Unit(benchmark::kMillisecond);

void BM_GroupTitle(benchmark::State& state) { Paint(state, {226, 0, 330, 32}); }
BENCHMARK(BM_GroupTitle)->Unit(benchmark::kMicrosecond);

// One knob's area (the "Cutoff" knob, 48 × 48), as a turn of it repaints.
void BM_KnobRepaint(benchmark::State& state) { Paint(state, {46, 56, 94, 104}); }
BENCHMARK(BM_KnobRepaint)->Unit(benchmark::kMicrosecond);

void BM_FullPanelDiskSkin(benchmark::State& state) {
    Paint(state, {0, 0, 440, 220}, true);
}
BENCHMARK(BM_FullPanelDiskSkin)->Unit(benchmark::kMillisecond);

// The "Tone" group box's area, as a change of its title repaints it.
void BM_GroupBoxDiskSkin(benchmark::State& state) {
    Paint(state, {16, 12, 214, 200}, true);
}
BENCHMARK(BM_GroupBoxDiskSkin)->Unit(benchmark::kMicrosecond);

}  // namespace

MD_BENCHMARK_MAIN()
