// SoundFont 2 banks (RIFF form "sfbk"): the file's records, the bank in memory with every
// preset flattened into playable zones, the preset each MIDI channel plays, and the panel's
// bank and preset lists.
//
// A SoundFontData is made on the setup or GUI thread (Load) and is immutable afterwards, so
// any number of units may read it from the audio thread. The per-channel selection
// (SoundFontSlots) belongs to one unit and is changed on the audio thread only; selecting a
// preset looks it up, it never allocates.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace md {

class DataFile;

// Generator numbers (SoundFont 2 numbering) this system reads.
namespace sf_gen {
inline constexpr int kStartOffset = 0;
inline constexpr int kEndOffset = 1;
inline constexpr int kLoopStartOffset = 2;
inline constexpr int kLoopEndOffset = 3;
inline constexpr int kStartCoarseOffset = 4;
inline constexpr int kInitialFilterFc = 8;
inline constexpr int kEndCoarseOffset = 12;
inline constexpr int kAttackVolEnv = 34;
inline constexpr int kDecayVolEnv = 36;
inline constexpr int kSustainVolEnv = 37;
inline constexpr int kReleaseVolEnv = 38;
inline constexpr int kInstrument = 41;
inline constexpr int kKeyRange = 43;
inline constexpr int kVelRange = 44;
inline constexpr int kLoopStartCoarseOffset = 45;
inline constexpr int kKeynum = 46;
inline constexpr int kVelocity = 47;
inline constexpr int kLoopEndCoarseOffset = 50;
inline constexpr int kCoarseTune = 51;
inline constexpr int kFineTune = 52;
inline constexpr int kSampleId = 53;
inline constexpr int kSampleModes = 54;
inline constexpr int kScaleTuning = 56;
inline constexpr int kOverridingRootKey = 58;
inline constexpr int kCount = 60;  // generators below this number are kept in a zone
}  // namespace sf_gen

// Sample type bits.
namespace sf_sample_type {
inline constexpr uint16_t kMono = 0x1;
inline constexpr uint16_t kRight = 0x2;
inline constexpr uint16_t kLeft = 0x4;
inline constexpr uint16_t kRom = 0x8000;
}  // namespace sf_sample_type

// ---- records, little-endian fixed layouts -------------------------------------------------

// A 20-byte name field: the text up to its first NUL.
std::string_view SfName(const std::array<char, 20>& field);

struct SfPresetHeader {  // "phdr"
    static constexpr size_t kSize = 38;
    std::array<char, 20> name{};
    uint16_t preset = 0;
    uint16_t bank = 0;
    uint16_t bag_index = 0;
    uint32_t library = 0;
    uint32_t genre = 0;
    uint32_t morphology = 0;
};

struct SfBag {  // "pbag", "ibag"
    static constexpr size_t kSize = 4;
    uint16_t generator_index = 0;
    uint16_t modulator_index = 0;
};

struct SfModulator {  // "pmod", "imod"
    static constexpr size_t kSize = 10;
    uint16_t source = 0;
    uint16_t destination = 0;
    int16_t amount = 0;
    uint16_t amount_source = 0;
    uint16_t transform = 0;
};

struct SfGenerator {  // "pgen", "igen"
    static constexpr size_t kSize = 4;
    uint16_t oper = 0;
    int16_t amount = 0;  // ranges: low limit in the low byte, high limit in the high byte
};

struct SfInstrument {  // "inst"
    static constexpr size_t kSize = 22;
    std::array<char, 20> name{};
    uint16_t bag_index = 0;
};

struct SfSampleHeader {  // "shdr"
    static constexpr size_t kSize = 46;
    std::array<char, 20> name{};
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint32_t sample_rate = 0;
    uint8_t original_pitch = 0;
    int8_t pitch_correction = 0;  // cents
    uint16_t sample_link = 0;
    uint16_t sample_type = 0;
};

// One reader per layout; `bytes` holds exactly kSize bytes.
SfPresetHeader ReadSfPresetHeader(std::span<const uint8_t, SfPresetHeader::kSize> bytes);
SfBag ReadSfBag(std::span<const uint8_t, SfBag::kSize> bytes);
SfModulator ReadSfModulator(std::span<const uint8_t, SfModulator::kSize> bytes);
SfGenerator ReadSfGenerator(std::span<const uint8_t, SfGenerator::kSize> bytes);
SfInstrument ReadSfInstrument(std::span<const uint8_t, SfInstrument::kSize> bytes);
SfSampleHeader ReadSfSampleHeader(std::span<const uint8_t, SfSampleHeader::kSize> bytes);

// ---- zones ---------------------------------------------------------------------------------

// A playable zone: [0] the index of the preset header it was flattened for, [1 + g] the value
// of generator g.
struct Jzone {
    std::array<int16_t, 1 + sf_gen::kCount> v{};

    int preset_index() const { return v[0]; }
    int16_t gen(int g) const { return v[static_cast<size_t>(1 + g)]; }
    void set_gen(int g, int16_t value) { v[static_cast<size_t>(1 + g)] = value; }
    // Key or velocity range generators: low limit, high limit.
    int low(int g) const { return static_cast<uint16_t>(gen(g)) & 0xFF; }
    int high(int g) const { return static_cast<uint16_t>(gen(g)) >> 8; }
    bool Contains(int key, int velocity) const {
        return key >= low(sf_gen::kKeyRange) && key <= high(sf_gen::kKeyRange) &&
               velocity >= low(sf_gen::kVelRange) && velocity <= high(sf_gen::kVelRange);
    }
};

// Where a zone's sample lies in the sample data and how it plays, checked against the data.
struct ZoneSample {
    enum Status { kPlayable, kRom, kNoSample };
    Status status = kNoSample;
    // Sample indices into SoundFontData::samples(): start <= loop_start < loop_end <= end
    // when looping, loop_end == end otherwise.
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    int mode = 0;  // 0 no loop, 1 loop, 3 loop until release
    // Stereo: the partner (left) plays at position + partner_offset.
    bool stereo = false;
    int64_t partner_offset = 0;
    // Of the primary (right or mono) sample.
    uint32_t sample_rate = 0;
    int root_key = 60;    // overriding root key, else the sample's original pitch
    int correction = 0;   // cents
};

// ---- the bank ------------------------------------------------------------------------------

class SoundFontData {
public:
    // Flattening stops a bank from growing beyond this many zones (a damaged bank could
    // otherwise multiply presets by instruments into any number).
    static constexpr size_t kMaxZones = 1u << 18;
    // Zero samples kept before and after the sample data, so that interpolation around any
    // position inside the data reads inside the array.
    static constexpr size_t kGuardSamples = 8;

    // Setup or GUI thread: reads an "sfbk" file (disk or embedded). Null, with `error` set,
    // when it is not a RIFF "sfbk" file, a chunk is damaged, a record chunk is missing or
    // memory runs out.
    static std::shared_ptr<const SoundFontData> Load(const DataFile& file, std::string& error);
    static std::shared_ptr<const SoundFontData> Load(std::span<const uint8_t> bytes,
                                                     std::string& error);

    // The 16-bit sample data (little-endian in the file, native here).
    std::span<const int16_t> samples() const { return {samples_.get() + kGuardSamples, sample_count_}; }

    // The record arrays; their sizes are the record counts.
    const std::vector<SfPresetHeader>& preset_headers() const { return phdr_; }
    const std::vector<SfBag>& preset_bags() const { return pbag_; }
    const std::vector<SfModulator>& preset_modulators() const { return pmod_; }
    const std::vector<SfGenerator>& preset_generators() const { return pgen_; }
    const std::vector<SfInstrument>& instruments() const { return inst_; }
    const std::vector<SfBag>& instrument_bags() const { return ibag_; }
    const std::vector<SfModulator>& instrument_modulators() const { return imod_; }
    const std::vector<SfGenerator>& instrument_generators() const { return igen_; }
    const std::vector<SfSampleHeader>& sample_headers() const { return shdr_; }

    // Every zone of every preset; each preset's zones lie together, in the order flattened.
    std::span<const Jzone> zones() const { return zones_; }
    struct ZoneRange {
        uint32_t first = 0;
        uint32_t last = 0;  // one past
    };
    // The zones of preset header `index` (an empty range for an index out of range).
    ZoneRange PresetZones(int index) const;
    // The first preset header (the terminal one aside) with this bank and preset number; -1
    // when there is none. Any thread; no allocation.
    int FindPreset(int bank, int preset) const;

    // 1 when there is no such preset or no zone of it has a sample; 0 when some zone plays a
    // sample held in RAM; 2 when all its samples are ROM samples.
    int PresetStatus(int bank, int preset) const;

    // A zone's sample set-up, checked against the sample data (see ZoneSample). Any thread.
    ZoneSample SampleOf(const Jzone& zone) const;

private:
    SoundFontData() = default;
    template <class Source>
    static std::shared_ptr<const SoundFontData> LoadFrom(const Source& source, std::string& error);
    bool Flatten(std::string& error);
    bool FlattenInstrument(int instrument, int preset_index);

    std::unique_ptr<int16_t[]> samples_;  // guard, data, guard
    size_t sample_count_ = 0;
    std::vector<SfPresetHeader> phdr_;
    std::vector<SfBag> pbag_;
    std::vector<SfModulator> pmod_;
    std::vector<SfGenerator> pgen_;
    std::vector<SfInstrument> inst_;
    std::vector<SfBag> ibag_;
    std::vector<SfModulator> imod_;
    std::vector<SfGenerator> igen_;
    std::vector<SfSampleHeader> shdr_;
    std::vector<Jzone> zones_;
    std::vector<ZoneRange> preset_zones_;  // by preset header
};

// The panel's choices, from a bank (null: no bank loaded). Setup or GUI thread.
//   Banks: "Bank %3d=%d" for every bank 0..128 with a preset that plays a RAM sample, joined
//   with ","; "Bank 0" when there is none.
//   Presets of `bank`: "%3d - %s=%d" (number + 1, name, number) for every preset 0..127 of
//   the bank that plays a RAM sample, joined with ","; "<none>" when there is none. A ',' or
//   '=' in a name would split the list, so each becomes a blank.
std::string SoundFontBankList(const SoundFontData* data);
std::string SoundFontPatchList(const SoundFontData* data, int bank);

// ---- the preset each channel plays -----------------------------------------------------------

// Sixteen slots, one per MIDI channel, each selecting a bank and preset of a bank. Owned by one
// unit. Audio thread (or setup); no allocation.
class SoundFontSlots {
public:
    static constexpr int kSlotCount = 16;
    static constexpr int kNone = 255;
    // MIDI channel 10 plays the drum bank.
    static constexpr int kDrumSlot = 9;
    static constexpr int kDrumBank = 128;

    struct Slot {
        uint8_t preset = kNone;
        uint8_t bank = kNone;
        uint8_t flag = 1;         // set when the selection changed; the panel clears it
        int32_t preset_index = -1;  // the preset header in the bank, -1 for none
    };

    // Stores the preset (0..255) of the slot and, when it changed, finds it in `data`.
    void SelectPatch(const SoundFontData* data, int slot, int preset);
    // Stores the bank (0..255); when it changed and the preset is below 128, finds the
    // preset again. Values outside 0..255 and slots outside 0..15 are ignored.
    void SelectBank(const SoundFontData* data, int slot, int bank);
    // A new bank: every slot keeps its selection and finds it in `data`.
    void Resolve(const SoundFontData* data);
    // The zone for the key and velocity: the last of the slot's zones whose key and
    // velocity ranges hold them (inclusive); null for none.
    const Jzone* FindZone(const SoundFontData& data, int slot, int key, int velocity) const;

    const Slot& slot(int i) const { return slots_[static_cast<size_t>(i & 15)]; }

private:
    void Find(const SoundFontData* data, Slot& s);

    std::array<Slot, kSlotCount> slots_{};
};

}  // namespace md
