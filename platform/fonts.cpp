#include "platform/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace md::platform {

namespace {

std::vector<std::string> EnumerateFamilies() {
    std::vector<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            // A font may list several family names (localised ones); each counts.
            FcChar8* family = nullptr;
            for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) ==
                            FcResultMatch;
                 ++k) {
                names.emplace_back(reinterpret_cast<const char*>(family));
            }
        }
        FcFontSetDestroy(fonts);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

const std::vector<std::string>& InstalledFontFamilies() {
    // Thread-safe initialisation; the list never changes afterwards.
    static const std::vector<std::string> families = EnumerateFamilies();
    return families;
}

cairo_font_face_t* CreateFontFace(const std::string& family, FontWeight weight, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    const int fc_weight = weight == FontWeight::Bold    ? FC_WEIGHT_BOLD
                          : weight == FontWeight::Light ? FC_WEIGHT_LIGHT
                                                        : FC_WEIGHT_REGULAR;
    FcPatternAddInteger(pattern, FC_WEIGHT, fc_weight);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Matched here, as Cairo would match it when drawing: a face made from an installed font
    // file is the one Cairo keeps for that file, so the faces (and the sized fonts Cairo keeps
    // for them) are the same each time the plug-in is loaded again, instead of new ones piling
    // up in Cairo's caches. A pattern that matches nothing is left for Cairo to substitute.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* matched = FcFontMatch(nullptr, pattern, &result)) {
        FcPatternDestroy(pattern);
        pattern = matched;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);  // the face keeps its own copy
    if (face != nullptr && cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    return face;
}

}  // namespace md::platform
