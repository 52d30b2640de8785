// The skins of the process: where controls get their images and text styles.
//
// A skin is a folder under the skins root ("<root><skin>/"), or a skin a patch carried. The
// manager finds skins by name (ignoring case, falling back to "default" or the first skin),
// loads images on request and keeps them in the skin's cache while referenced, parses each
// skin's "global.txt" text styles, keeps a small font cache and draws styled text through
// Cairo on a PaintContext.
//
// Threading: one manager per process, shared by every plug-in instance, so every member may
// be called from any thread; the skin list, the bitmap caches and the root are guarded by one
// mutex. Skins are never removed (until ResetForTests), so a Skin& stays valid; a skin's text
// styles don't change after it is listed, so a style reference stays valid too. A bitmap is
// immutable while a BitmapRef holds it. Messages are shown after the mutex is released.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "document/archive.h"
#include "gui/font_cache.h"
#include "gui/paint_context.h"
#include "gui/skin_bitmap.h"
#include "gui/skin_records.h"

namespace md {

class SkinManager;

// One skin: its name, its place in the list, its text styles and its bitmap cache.
class Skin {
public:
    const std::string& name() const { return name_; }
    int index() const { return index_; }
    // In file order, then the styles a patch carried.
    const std::vector<SkinFontInfo>& styles() const { return styles_; }

private:
    friend class SkinManager;
    struct CacheEntry {
        std::unique_ptr<SkinBitmap> bitmap;
        int32_t references = 0;
        bool pinned = false;  // carried by a patch: kept for the life of the process
    };

    std::string name_;
    int index_ = 0;
    std::vector<SkinFontInfo> styles_;
    std::vector<CacheEntry> cache_;  // guarded by the manager's mutex
};

// One reference to a cached bitmap; released when the handle goes. Move-only. Any thread;
// one handle is used by one thread at a time.
class BitmapRef {
public:
    BitmapRef() = default;
    ~BitmapRef() { reset(); }
    BitmapRef(BitmapRef&& other) noexcept;
    BitmapRef& operator=(BitmapRef&& other) noexcept;
    BitmapRef(const BitmapRef&) = delete;
    BitmapRef& operator=(const BitmapRef&) = delete;

    const SkinBitmap* get() const { return bitmap_; }
    const SkinBitmap& operator*() const { return *bitmap_; }
    const SkinBitmap* operator->() const { return bitmap_; }
    explicit operator bool() const { return bitmap_ != nullptr; }
    // Releases the reference now.
    void reset();

private:
    friend class SkinManager;
    BitmapRef(SkinManager* manager, Skin* skin, const SkinBitmap* bitmap)
        : manager_(manager), skin_(skin), bitmap_(bitmap) {}

    SkinManager* manager_ = nullptr;
    Skin* skin_ = nullptr;
    const SkinBitmap* bitmap_ = nullptr;
};

// Horizontal text alignment; kTextFromStyle takes it from the style (by category) or is left
// (by name).
enum TextAlign : int { kTextFromStyle = -1, kTextLeft = 0, kTextCentre = 1, kTextRight = 2 };

struct TextSize {
    int32_t width = 0;   // advance width of the text
    int32_t height = 0;  // the font's character height (ascent + descent)
};

class SkinManager {
public:
    // The process's manager, made on first use.
    static SkinManager& Instance();
    // Tests only: forgets every skin, cached font, root and missing-skin note. No BitmapRef
    // and no Skin& from before may be used afterwards.
    static void ResetForTests();

    SkinManager(const SkinManager&) = delete;
    SkinManager& operator=(const SkinManager&) = delete;

    // The skins root folder; empty (the default) means the current folder. A separator is
    // added when missing.
    void set_root(std::string root);
    std::string root() const;

    // The skin named `name`, ignoring case. A folder of that name under the root that isn't
    // listed yet is listed now. Otherwise the fallback: the last listed skin called "default",
    // else "default" from the root, else the first skin. Never fails: with no skins at all, an
    // (empty) "default" skin is listed. A missing name is noted (see missing_skin_note).
    Skin& FindSkin(std::string_view name);
    // The names of the listed skins, in list order.
    std::vector<std::string> SkinNames() const;
    // "Can't find skin '<requested>'. Using <fallback>" for the last missing skin asked for;
    // empty when none was. Shown nowhere; kept for diagnostics.
    std::string missing_skin_note() const;

    // Adds the skins a patch carried, copying what they hold (the manager outlives the patch).
    // A skin whose name is already listed (ignoring case) is skipped. Each new skin gets its
    // "global.txt" styles, then the patch's styles, and the patch's bitmaps decoded into its
    // cache, where they are found before any file.
    void AddPatchSkins(const std::vector<std::unique_ptr<SkinInfo>>& skins);

    // The bitmap `name` (extension ignored) of `skin` in `pixel_mode` (0: 0xTTRRGGBB, 1: grey),
    // with one more reference; null when it couldn't be loaded. A bitmap not cached yet is
    // loaded from "<root><skin>/<name>" (".png", then ".bmp", appended when needed) with its
    // ".txt" description, else from the skin "default"; when that fails too, "Error Loading
    // Image.  Check this file exists: <path>" is shown. A failed load is cached too, so it is
    // neither retried nor reported again. An image the caller can do without (a panel
    // background, say) asks with kOptional: its absence isn't reported, a damaged file still is.
    enum class Need { kRequired, kOptional };
    BitmapRef GetBitmap(Skin& skin, std::string_view name, int pixel_mode,
                        Need need = Need::kRequired);
    // The references held on the cached bitmap `name` of `skin`; -1 when it isn't cached.
    int32_t References(const Skin& skin, std::string_view name) const;

    // The first style of `skin` named `name` exactly, else DefaultTextStyle(). Never null.
    const SkinFontInfo& TextStyle(const Skin& skin, std::string_view name) const;
    // The style of a category number (0 … 6, others as 0), by its name.
    const SkinFontInfo& TextStyle(const Skin& skin, int category) const;

    // The font for the style's family and size, through the cache.
    Font GetFont(const SkinFontInfo& style);
    FontCache& fonts() { return fonts_; }

    // Draws one line of 8-bit text with its top at `at.y`; `at.x` is the left end, the middle
    // or the right end by the alignment. Text colour from the style; by category, a style
    // background of 0 or more fills the text's box first, otherwise (and always by name) the
    // background is left as it is. The thread painting with `pc`.
    void DrawTextAt(PaintContext& pc, const SkinFontInfo& style, std::string_view text, Point at,
                    int alignment, bool by_category);
    // The same inside `box`: aligned horizontally in it, centred vertically, clipped to it.
    void DrawText(PaintContext& pc, const SkinFontInfo& style, std::string_view text,
                  const Rect& box, int alignment, bool by_category);
    // The size DrawTextAt covers for `text` in `style`.
    TextSize MeasureText(const SkinFontInfo& style, std::string_view text);

private:
    SkinManager();
    ~SkinManager();

    // With mutex_ held.
    Skin* FindListed(std::string_view name) const;
    Skin& AddSkin(std::string name);
    Skin& FindSkinLocked(std::string_view name);
    std::string SkinFolder(const Skin& skin) const;
    void Release(Skin* skin, const SkinBitmap* bitmap);
    friend class BitmapRef;

    mutable std::mutex mutex_;
    std::string root_;
    std::vector<std::unique_ptr<Skin>> skins_;
    std::string last_missing_;
    std::string missing_note_;
    FontCache fonts_;
};

}  // namespace md
