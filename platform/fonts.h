// The font families installed on the system.
#pragma once

#include <string>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;

namespace md::platform {

// The names of the installed font families, sorted, without duplicates. Enumerated once, on
// the first call; later calls return the same list. Any thread.
const std::vector<std::string>& InstalledFontFamilies();

enum class FontWeight { Normal, Light, Bold };

// A Cairo font face for `family` at the given weight and slant: the installed font that
// matches best, as Cairo's own matching would choose it, so an unknown family still draws (in
// the system's substitute). Asked again for the same font, in this load of the plug-in or a
// later one, Cairo gives the same face. The caller owns the returned reference (release it
// with cairo_font_face_destroy); null only when out of memory. Any thread.
cairo_font_face_t* CreateFontFace(const std::string& family, FontWeight weight, bool italic);

}  // namespace md::platform
