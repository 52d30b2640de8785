// The chunk: bytes written out by hand for each magic, presets and banks, the matching of
// stored controls, a round trip through a freshly loaded copy of the patch, and chunks that
// can't be read (truncated, counts beyond the bytes, random bytes) changing nothing.
#include "parameters/patch_chunk.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_parameter.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/message_capture.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t FloatBits(float x) {
    // The float's raw IEEE 754 bits, written as one little-endian 32-bit word like any other le32
    // field.
    return std::bit_cast<uint32_t>(x);
}

template <class T>
T& AddControl(CContainer& into, const char* type, const char* title) {
    // The title is set before the control joins the container; chunks that store controls by name
    // are matched against these titles.
    std::unique_ptr<CDocOb> o = Registry().CreateDocObject(type);
    auto* typed = dynamic_cast<T*>(o.get());
    EXPECT_NE(typed, nullptr) << type;
    typed->set_title(title);
    into.AddChild(std::move(o));
    return *typed;
}

template <class T>
T& AddParameter(CPatchManager& pm, int32_t handle, const char* name) {
    // The handle is set before the manager takes the parameter; the reference returned is to the
    // object the manager now owns.
    auto p = std::make_unique<T>();
    p->set_handle(handle);
    p->name = name;
    return dynamic_cast<T&>(*pm.AddParameter(std::move(p)));
}

// Controls "Cutoff" (numbers), "Wave" (integers), "Label" (texts); patch parameters with
// handles 0 (list), 1 (float) and 3 (text).
struct ChunkPatch {
    // files must be declared before doc, which is initialised from it.
    ApplicationFiles files;
    PatchDocument doc{files};
    CContainer* root = nullptr;
    CPatchManager* pm = nullptr;
    Ctl_Slider* cutoff = nullptr;
    Ctl_Combo* wave = nullptr;
    Ctl_Text* label = nullptr;
    PatchParameter_list* choice = nullptr;
    PatchParameter_float* level = nullptr;
    PatchParameter_text* name = nullptr;

    // Order matters: the loading constructor finds the controls as children 0, 1, 2 and the
    // parameters by handles 0, 1, 3, and by-id chunks use ids 0, 1, 2 for the same three controls.
    ChunkPatch() {
        std::unique_ptr<CDocOb> r = Registry().CreateDocObject("Container");
        doc.set_root(std::unique_ptr<CContainer>(static_cast<CContainer*>(r.release())));
        Bind();
        pm = &root->EnsurePatchManager();
        cutoff = &AddControl<Ctl_Slider>(*root, "Slider", "Cutoff");
        wave = &AddControl<Ctl_Combo>(*root, "List Entry", "Wave");
        label = &AddControl<Ctl_Text>(*root, "Text Entry", "Label");
        choice = &AddParameter<PatchParameter_list>(*pm, 0, "Choice");
        level = &AddParameter<PatchParameter_float>(*pm, 1, "Level");
        name = &AddParameter<PatchParameter_text>(*pm, 3, "Name");
    }
    // A copy of the patch loaded from `archive`.
    explicit ChunkPatch(const Bytes& archive) {
        LoadOptions options;
        options.plugin_mode = false;
        EXPECT_TRUE(doc.LoadFromBytes(archive, options)) << doc.error();
        Bind();
        pm = root->patch_manager();
        const auto& c = root->children();
        cutoff = dynamic_cast<Ctl_Slider*>(c.at(0).get());
        wave = dynamic_cast<Ctl_Combo*>(c.at(1).get());
        label = dynamic_cast<Ctl_Text*>(c.at(2).get());
        // dynamic_cast gives nullptr when no parameter has that handle or it has another type.
        choice = dynamic_cast<PatchParameter_list*>(pm->FindParameter(0));
        level = dynamic_cast<PatchParameter_float*>(pm->FindParameter(1));
        name = dynamic_cast<PatchParameter_text*>(pm->FindParameter(3));
    }
    void Bind() { root = doc.root(); }

    // Everything patch n holds, as one text.
    std::string Patch(int n) const {
        // All of patch n as one text, so patches compare by string equality; std::to_string prints
        // six decimals, so finer differences in cutoff or level don't show here.
        return pm->GetPatchName(n) + "|" + std::to_string(cutoff->DoubleValue(n)) + "|" +
               std::to_string(wave->IntValue(n)) + "|" + label->TextValue(n) + "|" +
               std::to_string(choice->value(n)) + "|" + std::to_string(level->value(n)) + "|" +
               name->value(n);
    }
    // The whole bank (preset false), used both as the output under test and as a snapshot of the
    // patch state.
    Bytes Bank() const { return WritePatchChunk(*root, false); }
};

// A chunk written by hand: by default two patches of the fixture's controls and parameters.
struct HandChunk {
    // The default chunk: with-parameters magic, three controls, handles 0, 1, 3 and two patches,
    // which is what ChunkPatch expects.
    int32_t magic = kChunkWithParameters;
    std::vector<std::string> control_names = {"Cutoff", "Wave", "Label"};
    std::vector<int32_t> ids = {0, 1, 2};
    std::vector<int32_t> handles = {0, 1, 3};
    std::vector<std::string> patch_names = {"One", "Two"};
    // One vector per control, one text per patch: Cutoff 1.5 and 2.5, Wave 1 and 2, Label a and b.
    std::vector<std::vector<std::string>> texts = {{"1.5", "2.5"}, {"1", "2"}, {"a", "b"}};
    std::vector<int16_t> choices = {5, 6};
    std::vector<float> levels = {0.25f, 0.75f};
    std::vector<std::string> names = {"x", "y"};
    // Counts written instead of the true ones.
    std::optional<uint32_t> control_count, parameter_count, patch_count, value_count;

    // Layout in order: magic; control count; parameter count (with parameters only); control names
    // or ids; handles (with parameters only); patch count; patch names; each control's texts over
    // all patches; then, with parameters, each handle's value count and values. Any magic other
    // than by-name writes ids, so both id forms share one layout.
    Bytes bytes() const {
        const bool by_name = magic == kChunkControlsByName;
        const bool with_parameters = magic == kChunkWithParameters;
        test::ArchiveBytes b;
        b.le32(static_cast<uint32_t>(magic));
        // An override replaces only the count word; the items after it are written as usual, so
        // the count and the bytes disagree.
        b.le32(control_count.value_or(by_name ? control_names.size() : ids.size()));
        if (with_parameters) b.le32(parameter_count.value_or(handles.size()));
        if (by_name) {
            for (const auto& n : control_names) b.text(n);
        } else {
            for (int32_t id : ids) b.le32(static_cast<uint32_t>(id));
        }
        if (with_parameters) {
            for (int32_t h : handles) b.le32(static_cast<uint32_t>(h));
        }
        b.le32(patch_count.value_or(patch_names.size()));
        for (const auto& n : patch_names) b.text(n);
        for (const auto& control : texts) {
            for (const auto& t : control) b.text(t);
        }
        if (!with_parameters) return b.bytes();
        // A handle's value type follows the fixture: handle 0 as 16-bit list values, 1 as float
        // bits, any other as texts.
        for (int32_t h : handles) {
            if (h == 0) {
                b.le32(value_count.value_or(choices.size()));
                for (int16_t v : choices) b.le16(static_cast<uint16_t>(v));
            } else if (h == 1) {
                b.le32(value_count.value_or(levels.size()));
                for (float v : levels) b.le32(FloatBits(v));
            } else {
                b.le32(value_count.value_or(names.size()));
                for (const auto& v : names) b.text(v);
            }
        }
        return b.bytes();
    }
};

TEST(PatchChunk, EachMagicIsReadIntoTheStoredPatches) {
    const struct {
        const char* what;
        int32_t magic;
    } cases[] = {
        {"controls by name", kChunkControlsByName},
        {"controls by id", kChunkControlsById},
        {"controls by id (second form)", kChunkControlsById2},
        {"with patch parameters", kChunkWithParameters},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkPatch patch;
        // Patch 2 is not in the chunk, so reading must leave it as it was.
        const std::string untouched = patch.Patch(2);
        HandChunk chunk;
        chunk.magic = c.magic;
        // Collects the messages shown during the read; a chunk whose controls all match shows
        // none.
        test::MessageCapture messages;
        ASSERT_TRUE(ReadPatchChunk(*patch.root, chunk.bytes(), false));
        EXPECT_TRUE(messages.texts().empty());

        EXPECT_EQ(patch.pm->GetPatchName(0), "One");
        EXPECT_EQ(patch.pm->GetPatchName(1), "Two");
        EXPECT_EQ(patch.cutoff->DoubleValue(1), 2.5);
        EXPECT_EQ(patch.wave->IntValue(0), 1);
        EXPECT_EQ(patch.label->TextValue(1), "b");
        const bool parameters = c.magic == kChunkWithParameters;
        // Without patch parameters in the chunk, they keep their starting values 0, 0 and "".
        EXPECT_EQ(patch.choice->value(1), parameters ? 6 : 0);
        EXPECT_EQ(patch.level->value(0), parameters ? 0.25f : 0.0f);
        EXPECT_EQ(patch.name->value(1), parameters ? "y" : "");
        // Patch 0 is the current one: its values are shown.
        EXPECT_EQ(patch.choice->variable().get(), parameters ? 5 : 0);
        EXPECT_EQ(patch.Patch(2), untouched);
    }
}

TEST(PatchChunk, APresetHoldsTheCurrentPatchAndIsReadIntoTheCurrentPatchOnly) {
    ChunkPatch written;
    // The preset is written from patch 5, made current here.
    written.root->SelectProgram(5);
    written.pm->SetPatchName("Five", 5);
    written.cutoff->SetDoubleValue(5, 3.25);
    written.wave->SetIntValue(5, 4);
    written.label->SetTextValue(5, "five");
    written.choice->set_value(5, 7);
    written.level->set_value(5, 0.5f);
    written.name->set_value(5, "p5");
    written.level->set_value(4, 9.0f);  // other patches stay out of it

    HandChunk expected;
    expected.patch_names = {"Five"};
    expected.texts = {{"3.25"}, {"4"}, {"five"}};
    expected.choices = {7};
    expected.levels = {0.5f};
    expected.names = {"p5"};
    const Bytes preset = WritePatchChunk(*written.root, true);
    // A preset has the with-parameters layout of the hand chunk cut down to one patch: ids 0, 1,
    // 2, handles 0, 1, 3, then the patch's name and values.
    EXPECT_EQ(preset, expected.bytes());

    ChunkPatch read;
    // The reading side's current patch is 9, so the preset lands there and not in 5, where it was
    // written.
    read.root->SelectProgram(9);
    std::vector<std::string> before;
    // Snapshot of all 128 patches to check that nothing but patch 9 changes.
    for (int n = 0; n < 128; ++n) before.push_back(read.Patch(n));
    ASSERT_TRUE(ReadPatchChunk(*read.root, preset, true));
    for (int n = 0; n < 128; ++n) {
        if (n != 9) {
            EXPECT_EQ(read.Patch(n), before[static_cast<size_t>(n)]) << n;
        }
    }
    EXPECT_EQ(read.Patch(9), written.Patch(5));
    EXPECT_EQ(read.level->variable().get(), 0.5f) << "the current patch is shown";
}

TEST(PatchChunk, ABankHoldsAll128PatchesWithTheirNames) {
    ChunkPatch patch;
    patch.pm->SetPatchName("First", 0);
    patch.pm->SetPatchName("Last", 127);
    const Bytes bank = patch.Bank();

    Archive ar = Archive::ForLoading(bank);
    int32_t v = 0;
    for (int i = 0; i < 9; ++i) ar.Int32(v);  // magic, C, P, 3 ids, 3 handles
    ar.Int32(v);
    ASSERT_EQ(v, 128);
    std::vector<std::string> names(128);
    for (auto& n : names) ar.Text(n);
    EXPECT_EQ(names[0], "First");
    // Unnamed patches get "Patch " and a one-based number right-aligned in three columns: index 1
    // is "Patch   2", index 99 "Patch 100".
    EXPECT_EQ(names[1], "Patch   2");
    EXPECT_EQ(names[99], "Patch 100");
    EXPECT_EQ(names[127], "Last");
}

TEST(PatchChunk, ABankReadIntoAFreshCopyOfThePatchWritesTheSameBytes) {
    ChunkPatch patch;
    // Saved before any value changes, so the copy starts from the defaults; the ASSERT_NE below
    // makes sure the later equality comes from the read.
    const Bytes archive = patch.doc.Save();
    for (int n = 0; n < 128; ++n) {
        patch.pm->SetPatchName("P" + std::to_string(n * 7), n);
        // n / 3.0 has no short decimal text, so the bytes only match if the cutoff texts keep full
        // precision; the DoubleValue check confirms it for patch 64.
        patch.cutoff->SetDoubleValue(n, 0.1 + n / 3.0);  // no short decimal text
        patch.wave->SetIntValue(n, -n);
        patch.label->SetTextValue(n, std::string(static_cast<size_t>(n % 5), 'z'));
        patch.choice->set_value(n, static_cast<int16_t>(n * 100));
        patch.level->set_value(n, 1.0f / static_cast<float>(n + 3));
        patch.name->set_value(n, "file" + std::to_string(n) + ".wav");
    }
    // Patch 7 is made current; a bank holds all patches either way.
    patch.root->SelectProgram(7);
    const Bytes bank = patch.Bank();

    ChunkPatch copy(archive);
    ASSERT_NE(copy.level, nullptr);
    ASSERT_NE(copy.Bank(), bank);
    ASSERT_TRUE(ReadPatchChunk(*copy.root, bank, false));
    EXPECT_EQ(copy.Bank(), bank);
    EXPECT_EQ(copy.cutoff->DoubleValue(64), patch.cutoff->DoubleValue(64)) << "no rounding";
}

TEST(PatchChunk, StoredControlsGoToTheNextControlElseToTheFirstThatMatches) {
    ApplicationFiles files;
    PatchDocument doc(files);
    std::unique_ptr<CDocOb> r = Registry().CreateDocObject("Container");
    doc.set_root(std::unique_ptr<CContainer>(static_cast<CContainer*>(r.release())));
    CContainer& root = *doc.root();
    auto& knob1 = AddControl<Ctl_Combo>(root, "List Entry", "Knob");
    auto& knob2 = AddControl<Ctl_Combo>(root, "List Entry", "Knob");
    auto& wave = AddControl<Ctl_Combo>(root, "List Entry", "Wave");

    // First case, texts 1 to 4: the first "Knob" goes to knob1, the second to knob2 as the next
    // control, "Gone" nowhere (hence the message), "Wave" to wave. Second case: "Wave" takes 1,
    // and "Knob", with no control after wave, falls back to knob1, leaving knob2 at 0. Third: ids
    // 2 and 0 go to wave and knob1; id 7 matches nothing.
    const struct {
        const char* what;
        int32_t magic;
        std::vector<std::string> names;
        std::vector<int32_t> ids;
        int knob1, knob2, wave;  // the values each control ends with
        bool message;
    } cases[] = {
        {"equal names in order",
         kChunkControlsByName,
         {"Knob", "Knob", "Gone", "Wave"},
         {},
         1,
         2,
         4,
         true},
        {"back to the first match", kChunkControlsByName, {"Wave", "Knob"}, {}, 2, 0, 1, false},
        {"ids", kChunkControlsById, {}, {2, 0, 7}, 2, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset so each case starts from zero values in patch 0.
        for (auto* k : {&knob1, &knob2, &wave}) k->SetIntValue(0, 0);
        HandChunk chunk;
        chunk.magic = c.magic;
        chunk.control_names = c.names;
        chunk.ids = c.ids;
        chunk.patch_names = {"Only"};
        chunk.texts.clear();
        const size_t stored = c.names.empty() ? c.ids.size() : c.names.size();
        // One text per stored control, numbered from 1, so each control's end value names the
        // stored entry it took.
        for (size_t i = 0; i < stored; ++i) chunk.texts.push_back({std::to_string(i + 1)});
        test::MessageCapture messages;
        ASSERT_TRUE(ReadPatchChunk(root, chunk.bytes(), false));
        EXPECT_EQ(knob1.IntValue(0), c.knob1);
        EXPECT_EQ(knob2.IntValue(0), c.knob2);
        EXPECT_EQ(wave.IntValue(0), c.wave);
        EXPECT_EQ(messages.texts(), c.message ? std::vector<std::string>{kSomeParametersNotLoaded}
                                              : std::vector<std::string>{});
    }
}

TEST(PatchChunk, ValuesOfAnUnknownHandleAndAfterItAreDropped) {
    ChunkPatch patch;
    HandChunk chunk;
    // Handle 2 is unknown: handle 0 before it is read, handle 3 after it is dropped.
    chunk.handles = {0, 2, 3};
    test::MessageCapture messages;
    ASSERT_TRUE(ReadPatchChunk(*patch.root, chunk.bytes(), false));
    EXPECT_EQ(patch.choice->value(1), 6) << "before the unknown handle";
    EXPECT_EQ(patch.name->value(1), "") << "after it";
    EXPECT_EQ(patch.label->TextValue(1), "b") << "controls are read";
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kSomeParametersNotLoaded});
}

// A value that is not a finite number is never stored: its patch keeps what it had, the rest
// is read and the user is told that some values were not loaded.
TEST(PatchChunk, ValuesThatAreNotFiniteNumbersAreDropped) {
    ChunkPatch patch;
    patch.level->set_value(0, 0.5f);
    patch.cutoff->SetDoubleValue(1, 3.0);
    HandChunk c;
    // Patch 0's level is NaN and patch 1's cutoff text is "inf"; each is dropped alone while the
    // other values, 0.75 and 1.5, are stored.
    c.levels = {std::numeric_limits<float>::quiet_NaN(), 0.75f};
    c.texts[0] = {"1.5", "inf"};
    test::MessageCapture messages;
    ASSERT_TRUE(ReadPatchChunk(*patch.root, c.bytes(), false));
    EXPECT_EQ(patch.level->value(0), 0.5f);
    EXPECT_EQ(patch.level->value(1), 0.75f);
    EXPECT_EQ(patch.cutoff->DoubleValue(0), 1.5);
    EXPECT_EQ(patch.cutoff->DoubleValue(1), 3.0);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kSomeParametersNotLoaded});
}

// A chunk that can't be read changes nothing and shows nothing.
void ExpectRefused(ChunkPatch& patch, const Bytes& bytes, bool preset, const std::string& what) {
    // Compares the whole bank's bytes, so a change in any patch shows.
    const Bytes before = patch.Bank();
    test::MessageCapture messages;
    EXPECT_FALSE(ReadPatchChunk(*patch.root, bytes, preset)) << what;
    EXPECT_EQ(patch.Bank(), before) << what;
    EXPECT_TRUE(messages.texts().empty()) << what;
}

TEST(PatchChunkSafety, EveryTruncationIsRefused) {
    ChunkPatch patch;
    // Patch 3 is made current so a preset read targets a patch other than 0.
    patch.root->SelectProgram(3);
    std::vector<Bytes> chunks;
    for (int32_t magic :
         {kChunkControlsByName, kChunkControlsById, kChunkControlsById2, kChunkWithParameters}) {
        HandChunk c;
        c.magic = magic;
        chunks.push_back(c.bytes());
    }
    // Besides the four hand chunks, a written bank and a written preset are cut too.
    chunks.push_back(patch.Bank());
    chunks.push_back(WritePatchChunk(*patch.root, true));
    for (const Bytes& whole : chunks) {
        // Every prefix from zero bytes up to one byte short, read both as bank and as preset.
        for (size_t n = 0; n < whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            for (bool preset : {false, true}) {
                ExpectRefused(patch, cut, preset,
                              std::to_string(n) + " of " + std::to_string(whole.size()) + " bytes");
            }
        }
    }
}

TEST(PatchChunkSafety, CountsBeyondTheBytesAndUnknownMagicsAreRefused) {
    // Builds the default hand chunk after applying one change to it.
    const auto with = [](auto change) {
        HandChunk c;
        change(c);
        return c.bytes();
    };
    Bytes huge_text = with([](HandChunk&) {});
    // The first patch name ("One") gets a 32-bit length prefix of 0x7FFFFFF0.
    const size_t name_at = 4 * 9 + 4;
    // name_at is 40: nine words (magic, two counts, three ids, three handles) and the patch count
    // come first, so the four bytes removed are where the first patch name begins.
    huge_text.erase(huge_text.begin() + name_at, huge_text.begin() + name_at + 4);
    const uint8_t long_prefix[] = {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F};
    huge_text.insert(huge_text.begin() + name_at, std::begin(long_prefix), std::end(long_prefix));

    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"unknown magic", with([](HandChunk& c) { c.magic = 0x000D00CC; })},
        {"no bytes", {}},
        {"huge control count", with([](HandChunk& c) { c.control_count = 0x7FFFFFFF; })},
        {"negative control count", with([](HandChunk& c) { c.control_count = 0xFFFFFFFF; })},
        {"huge name count", with([](HandChunk& c) {
             c.magic = kChunkControlsByName;
             c.control_count = 0x40000000;
         })},
        {"huge parameter count", with([](HandChunk& c) { c.parameter_count = 0x7FFFFFFF; })},
        {"huge patch count", with([](HandChunk& c) { c.patch_count = 0x7FFFFFFF; })},
        {"negative patch count", with([](HandChunk& c) { c.patch_count = 0x80000000; })},
        {"more patches than texts", with([](HandChunk& c) { c.patch_count = 3; })},
        {"huge value count", with([](HandChunk& c) { c.value_count = 0x7FFFFFFF; })},
        {"negative value count", with([](HandChunk& c) { c.value_count = 0xFFFFFFFF; })},
        {"a text longer than the chunk", huge_text},
    };
    for (const auto& c : cases) {
        for (bool preset : {false, true}) {
            // A fresh patch for each case and mode, so no read can affect the next.
            ChunkPatch patch;
            ExpectRefused(patch, c.bytes, preset, c.what);
        }
    }
}

TEST(PatchChunkSafety, RandomAndMutatedBytesAreEitherReadOrChangeNothing) {
    ChunkPatch patch;
    const Bytes valid = HandChunk().bytes();
    // A fixed seed makes every run see the same bytes.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    test::MessageCapture messages;  // a chunk read with dropped controls may show one
    for (int round = 0; round < 4000; ++round) {
        Bytes bytes;
        // Even rounds are random bytes of length 0 to 255; odd rounds are the valid chunk with one
        // to four bytes replaced at random positions.
        if (round % 2 == 0) {
            bytes.resize(static_cast<size_t>(byte(random)));
            for (auto& b : bytes) b = static_cast<uint8_t>(byte(random));
            // Mostly a known magic, so that the reading goes further than the first field.
            if (bytes.size() >= 4 && round % 8 != 0) {
                const int32_t magics[] = {kChunkControlsByName, kChunkControlsById,
                                          kChunkControlsById2, kChunkWithParameters};
                const auto m = static_cast<uint32_t>(magics[(round / 2) % 4]);
                // Writes the magic little-endian over the first four bytes, cycling through the
                // four magics; rounds divisible by 8 keep a random first word.
                for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = uint8_t(m >> (8 * i));
            }
        } else {
            bytes = valid;
            const int flips = 1 + byte(random) % 4;
            for (int i = 0; i < flips; ++i) {
                bytes[static_cast<size_t>(byte(random)) % bytes.size()] =
                    static_cast<uint8_t>(byte(random));
            }
        }
        // Every third round reads as a preset.
        const bool preset = round % 3 == 0;
        // Taken each round because an accepted read may change the bank.
        const Bytes before = patch.Bank();
        // A read that succeeds may change the patch, so only refused reads must leave the bank
        // unchanged.
        if (!ReadPatchChunk(*patch.root, bytes, preset)) {
            ASSERT_EQ(patch.Bank(), before) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace md
