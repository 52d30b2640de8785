/*
 * Paints a patch's panel off screen. It finds the panel container, settles the size, adds the
 * patch's skins, then builds a PanelView and renders it into a pixel vector.
 */
#include "gui/panel_image.h"

#include "document/container.h"
#include "document/patch_document.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"

namespace md {

std::optional<PanelImage> PaintPatchPanel(const PatchDocument& doc, const ApplicationFiles& files,
                                          int width, int height, std::string* problem) {
    CContainer* top = doc.root() ? PanelContainerOf(*doc.root()) : nullptr;
    if (!top) {
        *problem = "the patch has no container to show";
        return std::nullopt;
    }
    // A non-positive width or height falls back to the stored panel size, or else the extent of
    // the container's children, as PanelSizeOf computes it.
    if (width <= 0 || height <= 0) {
        const PanelSize size = PanelSizeOf(doc.header().panel_width, doc.header().panel_height, *top);
        if (size.width <= 0 || size.height <= 0) {
            *problem = "the patch has no panel";
            return std::nullopt;
        }
        width = size.width;
        height = size.height;
    }
    // The patch's skins are added before the view is built and rendered, so image lookups by skin
    // name can find them.
    SkinManager::Instance().AddPatchSkins(files.skins);
    PanelView view(top, width, height);
    view.BuildPanel();
    return PanelImage{width, height, view.Render()};
}

}  // namespace md
