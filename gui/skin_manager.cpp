/*
 * Lists skins and keeps each skin's bitmap cache under one mutex. A skin is listed when a name
 * matches a folder under the root, as the "default" fallback, or from a patch; listing reads its
 * "global.txt" text styles. GetBitmap looks in the skin's cache by name without extension and
 * loads a missing bitmap from the skin's folder, then from "default". It caches the result even
 * when loading fails and hands out a BitmapRef whose release lowers the entry's count; an unpinned
 * entry is erased at zero. Messages are gathered while the lock is held and shown afterwards.
 */
#include "gui/skin_manager.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "gui/skin_text_styles.h"
#include "gui/text_compare.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/message_box.h"

namespace md {

namespace {

// Compared ignoring case, both when searching the list and in GetBitmap.
constexpr std::string_view kDefaultSkin = "default";
// The pseudo-skin that stands for the skins root itself.
constexpr std::string_view kGlobalSkin = "global";

// Same rule as for skin files: "knob.png" gives "knob", so every extension of one name shares a
// cache entry.
std::string_view WithoutExtension(std::string_view name) {
    const std::string_view ext = platform::ExtensionOf(name);
    return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

std::string MissingImageText(const std::string& path) {
    return "Error Loading Image.  Check this file exists: " + path;
}

}  // namespace

// ---- BitmapRef ----

BitmapRef::BitmapRef(BitmapRef&& other) noexcept
    : manager_(std::exchange(other.manager_, nullptr)),
      skin_(std::exchange(other.skin_, nullptr)),
      bitmap_(std::exchange(other.bitmap_, nullptr)) {}

// A self-move does nothing; otherwise the reference held now is released before the other's is
// taken, so none is lost or counted twice.
BitmapRef& BitmapRef::operator=(BitmapRef&& other) noexcept {
    if (this != &other) {
        reset();
        manager_ = std::exchange(other.manager_, nullptr);
        skin_ = std::exchange(other.skin_, nullptr);
        bitmap_ = std::exchange(other.bitmap_, nullptr);
    }
    return *this;
}

void BitmapRef::reset() {
    // manager_ is used only when a bitmap is held, so a default or moved-from handle does nothing
    // here.
    if (bitmap_ != nullptr) manager_->Release(skin_, bitmap_);
    manager_ = nullptr;
    skin_ = nullptr;
    bitmap_ = nullptr;
}

// ---- SkinManager ----

SkinManager::SkinManager() = default;
SkinManager::~SkinManager() = default;

SkinManager& SkinManager::Instance() {
    // A function-local static, so creation on first use is thread-safe by the language's rules.
    static SkinManager manager;
    return manager;
}

void SkinManager::ResetForTests() {
    SkinManager& m = Instance();
    {
        std::lock_guard lock(m.mutex_);
        m.skins_.clear();
        m.root_.clear();
        m.last_missing_.clear();
        m.missing_note_.clear();
    }
    // The font cache isn't guarded by mutex_, so it is cleared outside the lock.
    m.fonts_.Clear();
}

void SkinManager::set_root(std::string root) {
    // Either slash counts as a separator; an empty root stays empty, leaving paths relative to the
    // current folder.
    if (!root.empty() && root.back() != '/' && root.back() != '\\') {
        root += platform::kPathSeparator;
    }
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
}

std::string SkinManager::root() const {
    std::lock_guard lock(mutex_);
    return root_;
}

// No fallback and no listing: an unlisted name gives null.
Skin* SkinManager::FindListed(std::string_view name) const {
    for (const auto& s : skins_) {
        if (EqualsIgnoringCase(s->name_, name)) return s.get();
    }
    return nullptr;
}

Skin& SkinManager::AddSkin(std::string name) {
    auto skin = std::make_unique<Skin>();
    skin->name_ = std::move(name);
    // The index is the skin's position in the list; skins are never removed, so it stays correct.
    skin->index_ = static_cast<int>(skins_.size());

    std::string styles_path = root_ + skin->name_ + "/global.txt";
    // A skin without its own "global.txt" takes default's; when neither can be read its style list
    // stays empty.
    if (!platform::FileExists(styles_path)) styles_path = root_ + "default/global.txt";
    if (const auto text = platform::ReadWholeFile(styles_path)) {
        skin->styles_ = ParseTextStyles(
            std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
            platform::InstalledFontFamilies());
    }
    skins_.push_back(std::move(skin));
    // skins_ holds unique_ptrs, so a later push_back doesn't move this Skin and the reference
    // stays valid.
    return *skins_.back();
}

Skin& SkinManager::FindSkinLocked(std::string_view name) {
    Skin* fallback = nullptr;
    for (const auto& s : skins_) {
        if (EqualsIgnoringCase(s->name_, name)) return *s;
        // The loop runs to the end for an unlisted name, so the fallback is the last "default" in
        // the list.
        if (EqualsIgnoringCase(s->name_, kDefaultSkin)) fallback = s.get();
    }
    // An empty name never lists a folder, since that would be the root itself.
    if (!name.empty() && platform::IsDirectory(root_ + std::string(name))) {
        return AddSkin(std::string(name));
    }
    // When the list is empty a "default" skin is listed even without its folder, so front() below
    // always has a skin.
    if (fallback == nullptr &&
        (skins_.empty() || platform::IsDirectory(root_ + std::string(kDefaultSkin)))) {
        fallback = &AddSkin(std::string(kDefaultSkin));
    }
    if (fallback == nullptr) fallback = skins_.front().get();

    // The note is rewritten only when a different name goes missing, so asking again for the same
    // one keeps it.
    if (name != last_missing_) {
        last_missing_ = std::string(name);
        missing_note_ = "Can't find skin '" + last_missing_ + "'. Using " + fallback->name_;
    }
    return *fallback;
}

Skin& SkinManager::FindSkin(std::string_view name) {
    std::lock_guard lock(mutex_);
    return FindSkinLocked(name);
}

std::vector<std::string> SkinManager::SkinNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& s : skins_) names.push_back(s->name_);
    return names;
}

std::string SkinManager::missing_skin_note() const {
    std::lock_guard lock(mutex_);
    return missing_note_;
}

void SkinManager::AddPatchSkins(const std::vector<std::unique_ptr<SkinInfo>>& skins) {
    std::lock_guard lock(mutex_);
    for (const auto& record : skins) {
        // Null records and duplicate names are skipped, so a patch's skin never replaces a folder
        // skin already listed.
        if (!record || FindListed(record->name()) != nullptr) continue;
        Skin& skin = AddSkin(record->name());
        for (const auto& font : record->fonts()) skin.styles_.push_back(*font);
        for (const auto& b : record->bitmaps()) {
            Skin::CacheEntry entry;
            entry.bitmap = std::make_unique<SkinBitmap>(BitmapFromRecord(*b));
            // Pinned entries keep zero references; Release never erases them, and GetBitmap finds
            // them before trying any file.
            entry.pinned = true;
            skin.cache_.push_back(std::move(entry));
        }
    }
}

std::string SkinManager::SkinFolder(const Skin& skin) const {
    // Root "skins/" gives "skins/" for the global pseudo-skin and "skins/dark/" for a skin "dark".
    if (EqualsIgnoringCase(skin.name_, kGlobalSkin)) return root_;
    return root_ + skin.name_ + "/";
}

BitmapRef SkinManager::GetBitmap(Skin& skin, std::string_view name, int pixel_mode, Need need) {
    std::vector<platform::Message> messages;
    BitmapRef ref;
    {
        std::lock_guard lock(mutex_);
        const std::string stem(WithoutExtension(name));
        for (Skin::CacheEntry& e : skin.cache_) {
            if (e.bitmap->name != stem) continue;
            // A cached failed load gives null at once, without retrying the file or repeating the
            // message.
            if (!e.bitmap->has_pixels()) return {};
            ++e.references;
            return BitmapRef(this, &skin, e.bitmap.get());
        }

        // Tries `from`; the path last tried is left in `path`.
        auto load = [&](const Skin& from, SkinBitmap& b, std::string& path) {
            // A full path (a colon, or absolute here) is used as given; a name is looked up
            // without its extension in the skin's folder.
            const std::string native = platform::NativePath(name);
            // A path with a colon, or one that is absolute, keeps its extension; a name is built
            // from the stem in the skin's folder.
            path = name.find(':') != std::string_view::npos || platform::IsAbsolutePath(native)
                       ? native
                       : SkinFolder(from) + platform::NativePath(stem);
            // For stem "knob" in skin "dark" this tries "<root>dark/knob.png" and uses
            // "<root>dark/knob.bmp" when that PNG doesn't exist.
            if (platform::ExtensionOf(path).empty() || !platform::FileExists(path)) {
                const std::string png = path + ".png";
                path = platform::FileExists(png) ? png : path + ".bmp";
            }
            std::optional<ImageLoadError> error = LoadImageWithDescription(path, b);
            // A missing file or a silent PNG failure leaves the text empty and adds no message
            // here.
            if (error && !error->error.empty()) {
                messages.push_back({error->error, platform::MessageIcon::Error,
                                    platform::MessageButtons::Ok, "Error"});
            }
            return !error;
        };

        // Each attempt starts from a new bitmap, so description values from a failed attempt don't
        // carry over to the next.
        auto fresh = [&] {
            auto b = std::make_unique<SkinBitmap>();
            b->name = stem;
            b->pixel_mode = pixel_mode;
            return b;
        };
        std::unique_ptr<SkinBitmap> bitmap = fresh();
        std::string path;
        bool loaded = load(skin, *bitmap, path);
        if (!loaded && !EqualsIgnoringCase(skin.name_, kDefaultSkin)) {
            // This may list "default" or note a missing skin; when it returns the same skin the
            // load isn't retried.
            Skin& fallback = FindSkinLocked(kDefaultSkin);
            if (&fallback != &skin) {
                bitmap = fresh();
                loaded = load(fallback, *bitmap, path);
            }
        }
        if (!loaded) {
            // Whatever was decoded before the failure is dropped: the entry has no pixels.
            bitmap = fresh();
            // The path named is the last one tried, which is the default skin's when that fallback
            // ran.
            if (need == Need::kRequired) {
                messages.push_back({MissingImageText(path), platform::MessageIcon::Warning,
                                    platform::MessageButtons::Ok, {}});
            }
        }

        // A failed entry gets no reference and is never released, so it stays cached and stops
        // later retries.
        Skin::CacheEntry entry;
        entry.bitmap = std::move(bitmap);
        if (loaded) {
            entry.references = 1;
            ref = BitmapRef(this, &skin, entry.bitmap.get());
        }
        skin.cache_.push_back(std::move(entry));
    }
    // Showing messages after the lock lets other threads use the manager while a message box is
    // open.
    for (const platform::Message& m : messages) platform::ShowMessage(m);
    return ref;
}

void SkinManager::Release(Skin* skin, const SkinBitmap* bitmap) {
    std::lock_guard lock(mutex_);
    // Entries are matched by bitmap address; a bitmap not found is ignored.
    auto it = std::find_if(skin->cache_.begin(), skin->cache_.end(),
                           [&](const Skin::CacheEntry& e) { return e.bitmap.get() == bitmap; });
    if (it == skin->cache_.end()) return;
    // Erasing one entry moves the others in the vector, but their bitmaps stay where they are, so
    // other handles stay valid.
    if (--it->references <= 0 && !it->pinned) skin->cache_.erase(it);
}

int32_t SkinManager::References(const Skin& skin, std::string_view name) const {
    std::lock_guard lock(mutex_);
    const std::string_view stem = WithoutExtension(name);
    for (const Skin::CacheEntry& e : skin.cache_) {
        // Stems are compared with exact case here and in GetBitmap, so "Knob" and "knob" are
        // separate entries; a cached failure reports 0.
        if (e.bitmap->name == stem) return e.references;
    }
    return -1;
}

const SkinFontInfo& SkinManager::TextStyle(const Skin& skin, std::string_view name) const {
    for (const SkinFontInfo& s : skin.styles_) {
        // Names match exactly and the first match wins, so a style from "global.txt" hides a patch
        // style of the same name.
        if (s.name == name) return s;
    }
    return DefaultTextStyle();
}

const SkinFontInfo& SkinManager::TextStyle(const Skin& skin, int category) const {
    return TextStyle(skin, StyleCategoryName(category));
}

// The font cache isn't guarded by mutex_.
Font SkinManager::GetFont(const SkinFontInfo& style) { return fonts_.Get(style); }

}  // namespace md
