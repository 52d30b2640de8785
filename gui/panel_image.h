// A patch's front panel painted off screen, exactly as the editor paints it in a window (same
// view, tiles and skins); for tools and tests. No display is needed.
//
// User-interface (setup) thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace md {

class PatchDocument;
struct ApplicationFiles;

struct PanelImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top
};

// Paints the panel of the patch in `doc` (whose skins `files` holds) at the size the patch
// gives, or at width × height when both are above 0. Nullopt, with the reason in *problem,
// when the patch has no container or no panel.
std::optional<PanelImage> PaintPatchPanel(const PatchDocument& doc, const ApplicationFiles& files,
                                          int width, int height, std::string* problem);

}  // namespace md
