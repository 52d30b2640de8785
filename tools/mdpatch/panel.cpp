// mdpatch panel FILE -o OUT.png [--size WxH]: paints a patch's front panel off screen, as the
// plug-in's editor shows it (same view, same tiles, same skins), and saves it as a PNG. No
// display is needed.
#include <cstdio>
#include <cstring>
#include <string>

#include "document/patch_document.h"
#include "gui/image_codec.h"
#include "gui/panel_image.h"
#include "platform/files.h"
#include "tools/mdpatch/cli.h"

namespace mdpatch {
namespace {

constexpr const char* kUsage = "panel FILE -o OUT.png [--size WxH]";

bool ParseSize(const char* text, int& width, int& height) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text, "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) {
        return false;
    }
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    width = w;
    height = h;
    return true;
}

}  // namespace

int RunPanel(Args args) {
    // --size is taken out here; the rest is the usual FILE -o OUT.
    std::vector<const char*> rest;
    int width = 0, height = 0;
    bool sized = false;  // width and height given
    for (size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--size") == 0) {
            if (i + 1 >= args.size() || !ParseSize(args[i + 1], width, height)) {
                return Usage(kUsage);
            }
            sized = true;
            ++i;
        } else {
            rest.push_back(args[i]);
        }
    }
    const std::optional<CommandLine> cl = ParseCommandLine(rest);
    if (!cl || cl->inputs.size() != 1 || !cl->out) return Usage(kUsage);
    const std::string& file = cl->inputs[0];

    md::ApplicationFiles app;
    md::PatchDocument doc(app);
    std::string problem;
    if (!LoadPatchFile(file, doc, problem)) return Fail("panel", file, problem);
    const auto image = md::PaintPatchPanel(doc, app, width, height, &problem);
    if (!image) {
        return Fail("panel", file,
                    problem + (sized ? "" : " (give --size WxH to paint one at a size)"));
    }
    const std::vector<uint8_t> png =
        md::EncodePng(static_cast<uint32_t>(image->width), static_cast<uint32_t>(image->height),
                      image->pixels, false);
    if (png.empty() || !md::platform::WriteWholeFile(*cl->out, png)) {
        return Fail("panel", *cl->out, "cannot write the image");
    }
    return 0;
}

}  // namespace mdpatch
