/*
 * Loads a SoundFont 2 bank from a DataFile or an in-memory byte span into an immutable
 * SoundFontData, then flattens every preset into Jzone records that can be looked up by key and
 * velocity. LoadFrom walks the RIFF chunks with CRiffFile and decodes each record chunk through
 * the per-layout readers. It reads the sample chunk straight into a zero-guarded int16 array and
 * finally calls Flatten, which calls FlattenInstrument for each instrument generator it meets.
 * After loading, PresetZones, FindPreset, PresetStatus and SampleOf read the zones and headers,
 * and the list functions build the panel's strings from PresetStatus. SoundFontSlots keeps
 * per-channel bank and preset numbers, resolves them to a header index with FindPreset, and
 * FindZone uses that index.
 */
#include "media/soundfont.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "document/data_file.h"
#include "media/little_endian.h"
#include "media/riff_file.h"

namespace md {

namespace {

// Copies the fixed 20 bytes as they are, adding no NUL; SfName later stops at the first NUL or at
// the field's end.
std::array<char, 20> Name20(const uint8_t* p) {
    std::array<char, 20> name{};
    std::memcpy(name.data(), p, name.size());
    return name;
}

// The generator values a zone starts from before its own generators apply.
Jzone DefaultZone() {
    // Jzone value-initialises its array, so every generator not set below starts at 0, and v[0] is
    // left for FlattenInstrument to fill.
    Jzone z;
    z.set_gen(sf_gen::kInitialFilterFc, 13500);
    // Each generator number listed here starts at -12000 instead of 0.
    for (int g : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) z.set_gen(g, -12000);
    // Ranges pack the low limit in the low byte and the high limit in the high byte, so 127 << 8
    // is 0x7F00: low 0, high 127.
    z.set_gen(sf_gen::kKeyRange, 127 << 8);  // 0..127
    z.set_gen(sf_gen::kVelRange, 127 << 8);
    z.set_gen(sf_gen::kKeynum, -1);
    z.set_gen(sf_gen::kVelocity, -1);
    // SampleOf uses the overriding root key only when it is >= 0, so -1 leaves the sample's own
    // pitch in force.
    z.set_gen(sf_gen::kOverridingRootKey, -1);
    z.set_gen(sf_gen::kScaleTuning, 100);
    return z;
}

// Decodes a copied record chunk into records; a partial record at the end is dropped.
template <class Record, Record (*Read)(std::span<const uint8_t, Record::kSize>)>
std::vector<Record> Decode(const CRiffFile::riff_match& m) {
    std::vector<Record> out;
    // Integer division drops the remainder: a 10-byte chunk of 4-byte records gives n = 2, and the
    // last 2 bytes are ignored.
    const size_t n = m.data.size() / Record::kSize;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Each record is handed over as a fixed-extent span of exactly kSize bytes, so the
        // reader's constant offsets stay inside it.
        out.push_back(Read(std::span<const uint8_t, Record::kSize>(m.data.data() + i * Record::kSize,
                                                                   Record::kSize)));
    }
    return out;
}

// The two overloads let LoadFrom read the sample chunk from either source type with one call; this
// form leaves bounds and failure to DataFile::ReadAt.
bool ReadSource(const DataFile& file, uint64_t offset, std::span<uint8_t> out) {
    return file.ReadAt(offset, out);
}

bool ReadSource(std::span<const uint8_t> bytes, uint64_t offset, std::span<uint8_t> out) {
    // The offset is tested first so that bytes.size() - offset cannot wrap; for example, size 100,
    // offset 90 and a 16-byte read fails because 16 > 10.
    if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
    std::memcpy(out.data(), bytes.data() + offset, out.size());
    return true;
}

// A range of records [first, last) taken from two consecutive index fields, checked against
// the array it indexes; false when it runs backwards or past the end.
bool RecordRange(uint32_t first, uint32_t last, size_t size) {
    // First 3 and last 3 is an empty range and is accepted; first 4 with last 3, or a last beyond
    // size, is refused.
    return first <= last && last <= size;
}

// A name for the panel's list: text up to the NUL, list separators blanked.
std::string ListName(const std::array<char, 20>& field) {
    std::string name(SfName(field));
    // The replacement works on the copy and keeps its length; the list format puts ',' between
    // entries and '=' before each value.
    std::replace_if(name.begin(), name.end(), [](char c) { return c == ',' || c == '='; }, ' ');
    return name;
}

}  // namespace

std::string_view SfName(const std::array<char, 20>& field) {
    // A field with no NUL yields all 20 characters.
    const auto end = std::find(field.begin(), field.end(), '\0');
    return {field.data(), static_cast<size_t>(end - field.begin())};
}

// ---- records ---------------------------------------------------------------------------------

SfPresetHeader ReadSfPresetHeader(std::span<const uint8_t, SfPresetHeader::kSize> b) {
    SfPresetHeader r;
    r.name = Name20(b.data());
    // Offsets follow the 38-byte layout: the name at 0..19, three 16-bit fields from 20 and three
    // 32-bit fields from 26.
    r.preset = Le16(&b[20]);
    r.bank = Le16(&b[22]);
    r.bag_index = Le16(&b[24]);
    r.library = Le32(&b[26]);
    r.genre = Le32(&b[30]);
    r.morphology = Le32(&b[34]);
    return r;
}

SfBag ReadSfBag(std::span<const uint8_t, SfBag::kSize> b) {
    return {Le16(&b[0]), Le16(&b[2])};
}

SfModulator ReadSfModulator(std::span<const uint8_t, SfModulator::kSize> b) {
    // The amount is stored unsigned and reinterpreted as signed; for example, bytes 0xFF 0xFF give
    // -1.
    return {Le16(&b[0]), Le16(&b[2]), static_cast<int16_t>(Le16(&b[4])), Le16(&b[6]),
            Le16(&b[8])};
}

SfGenerator ReadSfGenerator(std::span<const uint8_t, SfGenerator::kSize> b) {
    // Range amounts travel in this signed field too; users cast back to uint16_t before splitting
    // the bytes.
    return {Le16(&b[0]), static_cast<int16_t>(Le16(&b[2]))};
}

SfInstrument ReadSfInstrument(std::span<const uint8_t, SfInstrument::kSize> b) {
    SfInstrument r;
    r.name = Name20(b.data());
    r.bag_index = Le16(&b[20]);
    return r;
}

SfSampleHeader ReadSfSampleHeader(std::span<const uint8_t, SfSampleHeader::kSize> b) {
    SfSampleHeader r;
    r.name = Name20(b.data());
    r.start = Le32(&b[20]);
    r.end = Le32(&b[24]);
    r.loop_start = Le32(&b[28]);
    r.loop_end = Le32(&b[32]);
    r.sample_rate = Le32(&b[36]);
    // Single bytes: the pitch is read unsigned, and the correction is read as signed cents.
    r.original_pitch = b[40];
    r.pitch_correction = static_cast<int8_t>(b[41]);
    r.sample_link = Le16(&b[42]);
    r.sample_type = Le16(&b[44]);
    return r;
}

// ---- loading ---------------------------------------------------------------------------------

std::shared_ptr<const SoundFontData> SoundFontData::Load(const DataFile& file, std::string& error) {
    // Both Load overloads go through the same template; only the ReadSource overload picked for
    // the sample read differs.
    return LoadFrom(file, error);
}

std::shared_ptr<const SoundFontData> SoundFontData::Load(std::span<const uint8_t> bytes,
                                                         std::string& error) {
    return LoadFrom(bytes, error);
}

template <class Source>
std::shared_ptr<const SoundFontData> SoundFontData::LoadFrom(const Source& source,
                                                             std::string& error) {
    constexpr FourCC kSdta = MakeFourCC("sdta");
    constexpr FourCC kPdta = MakeFourCC("pdta");
    CRiffFile riff(source);
    // Open yields the form type, or nothing with riff.error() set.
    const std::optional<FourCC> form = riff.Open();
    if (!form) {
        error = riff.error();
        return nullptr;
    }
    if (*form != MakeFourCC("sfbk")) {
        error = "the RIFF form is '" + FourCCText(*form) + "', not 'sfbk'";
        return nullptr;
    }
    // The enum order must match the rows of matches, because each row is reached through these
    // indices.
    enum { kSmpl, kPhdr, kPbag, kPmod, kPgen, kInst, kIbag, kImod, kIgen, kShdr, kMatchCount };
    // The sample data is read straight into the sample array below, not copied here.
    CRiffFile::riff_match matches[kMatchCount] = {
        {"Sample Data", kSdta, MakeFourCC("smpl"), 2, false},
        {"Preset Headers", kPdta, MakeFourCC("phdr"), 38, true},
        {"Preset Bag Headers", kPdta, MakeFourCC("pbag"), 4, true},
        {"Preset Layer Modulators", kPdta, MakeFourCC("pmod"), 10, true},
        {"Preset Layers", kPdta, MakeFourCC("pgen"), 4, true},
        {"Instruments", kPdta, MakeFourCC("inst"), 22, true},
        {"Inst Splits", kPdta, MakeFourCC("ibag"), 4, true},
        {"Inst Split Modulators", kPdta, MakeFourCC("imod"), 10, true},
        {"Inst Split Split Gens", kPdta, MakeFourCC("igen"), 4, true},
        {"Sample Headers", kPdta, MakeFourCC("shdr"), 46, true},
    };
    // The sample row is used below only through found, offset and count; the other rows are
    // decoded from their data.
    if (!riff.Walk(matches)) {
        error = riff.error();
        return nullptr;
    }
    // pmod, imod and smpl are not required; a missing sample chunk gives n = 0 below.
    for (int i : {kPhdr, kPbag, kPgen, kInst, kIbag, kIgen, kShdr}) {
        if (!matches[i].found) {
            error = "no " + std::string(matches[i].description) + " chunk";
            return nullptr;
        }
    }

    // Plain new is used because the constructor is private, where make_shared could not reach it.
    std::shared_ptr<SoundFontData> data(new SoundFontData);
    // Every allocation below, including the record vectors, the sample array and the zones Flatten
    // builds, can throw bad_alloc, which turns into an error string instead of escaping.
    try {
        data->phdr_ = Decode<SfPresetHeader, ReadSfPresetHeader>(matches[kPhdr]);
        data->pbag_ = Decode<SfBag, ReadSfBag>(matches[kPbag]);
        data->pmod_ = Decode<SfModulator, ReadSfModulator>(matches[kPmod]);
        data->pgen_ = Decode<SfGenerator, ReadSfGenerator>(matches[kPgen]);
        data->inst_ = Decode<SfInstrument, ReadSfInstrument>(matches[kInst]);
        data->ibag_ = Decode<SfBag, ReadSfBag>(matches[kIbag]);
        data->imod_ = Decode<SfModulator, ReadSfModulator>(matches[kImod]);
        data->igen_ = Decode<SfGenerator, ReadSfGenerator>(matches[kIgen]);
        data->shdr_ = Decode<SfSampleHeader, ReadSfSampleHeader>(matches[kShdr]);

        const CRiffFile::riff_match& smpl = matches[kSmpl];
        const size_t n = smpl.found ? *smpl.count : 0;
        // make_unique_for_overwrite leaves the elements uninitialised, so only the two guards are
        // zeroed, since the body is read over. With n = 1000 the array holds 1016 samples, and the
        // body starts at index 8.
        data->samples_ = std::make_unique_for_overwrite<int16_t[]>(n + 2 * kGuardSamples);
        data->sample_count_ = n;
        int16_t* all = data->samples_.get();
        std::fill_n(all, kGuardSamples, int16_t{0});
        std::fill_n(all + kGuardSamples + n, kGuardSamples, int16_t{0});
        int16_t* body = all + kGuardSamples;
        // The read is 2 * n bytes because each sample is two bytes; n > 0 keeps an absent chunk's
        // offset from being used.
        if (n > 0 && !ReadSource(source, *smpl.offset,
                                 std::span<uint8_t>(reinterpret_cast<uint8_t*>(body), 2 * n))) {
            error = "read error in the sample data";
            return nullptr;
        }
        // The file is little-endian, so on a big-endian host the two bytes of each sample are
        // swapped; for example, 0x3412 becomes 0x1234.
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < n; ++i) {
                const auto u = static_cast<uint16_t>(body[i]);
                body[i] = static_cast<int16_t>(static_cast<uint16_t>(u << 8 | u >> 8));
            }
        }
        // Flatten reads the decoded record arrays, so it must run after every Decode above.
        if (!data->Flatten(error)) return nullptr;
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the bank";
        return nullptr;
    }
    return data;
}

// Every preset header but the terminal one is flattened into its zones: for each preset bag,
// its generators from the last to the first; an instrument appends that instrument's zones, a
// key or velocity range then narrows every zone appended since that instrument. Other
// preset-level generators and all modulators are not used.
bool SoundFontData::Flatten(std::string& error) {
    // The last preset header only marks where the previous preset's bags end, so n headers give n
    // - 1 presets, and an empty phdr gives none.
    const size_t presets = phdr_.empty() ? 0 : phdr_.size() - 1;
    // Each preset starts with an empty range, which it keeps when its bags are invalid and the
    // loop continues.
    preset_zones_.assign(presets, ZoneRange{});
    for (size_t p = 0; p < presets; ++p) {
        // All presets append to one shared zone vector, so a preset's range runs from the size now
        // to the size after its bags.
        const auto first_zone = static_cast<uint32_t>(zones_.size());
        const uint32_t bag_first = phdr_[p].bag_index;
        const uint32_t bag_last = phdr_[p + 1].bag_index;
        // Each bag's generators end where the next bag's begin, so the last bag needs one more.
        if (pbag_.empty() || !RecordRange(bag_first, bag_last, pbag_.size() - 1)) continue;
        for (uint32_t b = bag_first; b < bag_last; ++b) {
            const uint32_t gen_first = pbag_[b].generator_index;
            const uint32_t gen_last = pbag_[b + 1].generator_index;
            if (!RecordRange(gen_first, gen_last, pgen_.size())) continue;
            // since starts at the current end, so a range met before any instrument in this
            // reverse walk (after it in file order) narrows nothing.
            size_t since = zones_.size();
            // Walking backwards handles the instrument before the ranges that precede it in the
            // bag: [keyRange 36..60, instrument 5] becomes instrument 5 first, and then the key
            // range narrows the zones it appended.
            for (uint32_t g = gen_last; g-- > gen_first;) {
                const SfGenerator& gen = pgen_[g];
                if (gen.oper == sf_gen::kInstrument) {
                    since = zones_.size();
                    // FlattenInstrument fails only at kMaxZones, which is why its false becomes
                    // this message.
                    if (!FlattenInstrument(static_cast<uint16_t>(gen.amount), static_cast<int>(p))) {
                        error = "the bank has more than " + std::to_string(kMaxZones) + " zones";
                        return false;
                    }
                } else if (gen.oper == sf_gen::kKeyRange || gen.oper == sf_gen::kVelRange) {
                    // For example, amount 0x3C24 gives lo 36 and hi 60.
                    const int lo = static_cast<uint16_t>(gen.amount) & 0xFF;
                    const int hi = static_cast<uint16_t>(gen.amount) >> 8;
                    for (size_t z = since; z < zones_.size(); ++z) {
                        Jzone& zone = zones_[z];
                        // Intersects with the zone's own range: zone 0..127 and preset 36..60 give
                        // 36..60. Disjoint ranges such as 70..80 give lo 70 and hi 60, which
                        // Contains never matches.
                        const int new_lo = std::max(zone.low(gen.oper), lo);
                        const int new_hi = std::min(zone.high(gen.oper), hi);
                        zone.set_gen(gen.oper, static_cast<int16_t>(new_lo | new_hi << 8));
                    }
                }
            }
        }
        preset_zones_[p] = {first_zone, static_cast<uint32_t>(zones_.size())};
    }
    return true;
}

// Appends the zones of instrument `instrument` tagged with the preset header index. A bag whose
// last generator is the sample is a zone; any other bag is a global zone whose values become the
// defaults of the bags after it. False when the zone limit is reached.
bool SoundFontData::FlattenInstrument(int instrument, int preset_index) {
    const auto k = static_cast<size_t>(instrument);
    if (k + 1 >= inst_.size()) return true;  // no such instrument (the last record ends the list)
    const uint32_t bag_first = inst_[k].bag_index;
    const uint32_t bag_last = inst_[k + 1].bag_index;
    // As with presets, the last instrument bag only marks the end of the one before it, hence
    // size() - 1.
    if (ibag_.empty() || !RecordRange(bag_first, bag_last, ibag_.size() - 1)) return true;
    Jzone defaults = DefaultZone();
    // v[0] reaches every zone of this instrument because each bag starts as a copy of defaults.
    defaults.v[0] = static_cast<int16_t>(preset_index);
    for (uint32_t b = bag_first; b < bag_last; ++b) {
        const uint32_t gen_first = ibag_[b].generator_index;
        const uint32_t gen_last = ibag_[b + 1].generator_index;
        if (!RecordRange(gen_first, gen_last, igen_.size())) continue;
        // Each bag starts from the defaults, which an earlier global bag of this instrument may
        // have replaced.
        Jzone zone = defaults;
        for (uint32_t g = gen_first; g < gen_last; ++g) {
            // Generator numbers at or above kCount have no slot in a Jzone and are dropped; a
            // repeated generator keeps its last value.
            if (igen_[g].oper < sf_gen::kCount) zone.set_gen(igen_[g].oper, igen_[g].amount);
        }
        // A bag with no generators is not a zone, and assigning it to defaults changes nothing.
        if (gen_last > gen_first && igen_[gen_last - 1].oper == sf_gen::kSampleId) {
            // Checked before push_back, so the total never exceeds kMaxZones; zones already
            // appended stay, and Flatten then fails the whole load.
            if (zones_.size() >= kMaxZones) return false;
            zones_.push_back(zone);
        } else {
            // A bag without a sample replaces the defaults for the bags after it, wherever it lies
            // in the instrument.
            defaults = zone;
        }
    }
    return true;
}

// ---- presets ---------------------------------------------------------------------------------

SoundFontData::ZoneRange SoundFontData::PresetZones(int index) const {
    // Negative indices, including -1 from FindPreset, give {0, 0}, which callers loop over as no
    // zones.
    if (index < 0 || static_cast<size_t>(index) >= preset_zones_.size()) return {};
    return preset_zones_[static_cast<size_t>(index)];
}

int SoundFontData::FindPreset(int bank, int preset) const {
    // Bounding the search by preset_zones_.size() leaves the terminal header out; when a bank
    // repeats a preset number, the first header wins.
    for (size_t i = 0; i < preset_zones_.size(); ++i) {
        if (phdr_[i].preset == preset && phdr_[i].bank == bank) return static_cast<int>(i);
    }
    return -1;
}

int SoundFontData::PresetStatus(int bank, int preset) const {
    // An unknown preset maps through -1 to an empty range, so the loop is skipped and 1 is
    // returned.
    const ZoneRange r = PresetZones(FindPreset(bank, preset));
    bool rom = false;
    for (uint32_t z = r.first; z < r.last; ++z) {
        // Zones whose sample id lies past the headers are skipped; the first RAM sample returns 0
        // at once, and otherwise any ROM sample makes the result 2.
        const auto id = static_cast<uint16_t>(zones_[z].gen(sf_gen::kSampleId));
        if (id >= shdr_.size()) continue;
        if ((shdr_[id].sample_type & sf_sample_type::kRom) == 0) return 0;
        rom = true;
    }
    return rom ? 2 : 1;
}

ZoneSample SoundFontData::SampleOf(const Jzone& zone) const {
    ZoneSample out;
    // The generator is signed, so the cast turns -1 into 65535, which lies past the headers and
    // leaves status kNoSample.
    const auto id = static_cast<uint16_t>(zone.gen(sf_gen::kSampleId));
    if (id >= shdr_.size()) return out;
    const SfSampleHeader* primary = &shdr_[id];
    if (primary->sample_type & sf_sample_type::kRom) {
        out.status = ZoneSample::kRom;
        return out;
    }
    const SfSampleHeader* partner = nullptr;
    // A partner is taken only for a non-mono sample whose link names a valid, different header.
    if ((primary->sample_type & sf_sample_type::kMono) == 0 && primary->sample_link < shdr_.size() &&
        primary->sample_link != id) {
        partner = &shdr_[primary->sample_link];
        if (partner->sample_type & sf_sample_type::kRom) partner = nullptr;  // no data to play
        // The primary plays "Right"; a left sample hands that role to its partner.
        if (partner != nullptr && (primary->sample_type & sf_sample_type::kLeft)) {
            std::swap(primary, partner);
        }
    }
    // A zero rate gives kNoSample; the check runs after any swap, so it tests the sample that
    // plays as primary.
    if (primary->sample_rate == 0) return out;

    const auto n = static_cast<int64_t>(sample_count_);
    // Fine offsets add as they are, and each coarse step is 32768 samples: base 1000, fine 10 and
    // coarse 1 give 33778. Using int64 keeps negative offsets from wrapping.
    const auto at = [&zone](uint32_t base, int fine, int coarse) {
        return static_cast<int64_t>(base) + zone.gen(fine) + 32768 * static_cast<int64_t>(zone.gen(coarse));
    };
    // start and end are clamped to 0..n, which are positions in samples() rather than in the
    // guarded array; loop points are tested below instead of clamped.
    const int64_t start = std::clamp<int64_t>(at(primary->start, sf_gen::kStartOffset, sf_gen::kStartCoarseOffset), 0, n);
    const int64_t end = std::clamp<int64_t>(at(primary->end, sf_gen::kEndOffset, sf_gen::kEndCoarseOffset), 0, n);
    // A stretch that is empty or reversed after clamping leaves status kNoSample.
    if (end <= start) return out;
    const int64_t loop_start = at(primary->loop_start, sf_gen::kLoopStartOffset, sf_gen::kLoopStartCoarseOffset);
    const int64_t loop_end = at(primary->loop_end, sf_gen::kLoopEndOffset, sf_gen::kLoopEndCoarseOffset);

    out.status = ZoneSample::kPlayable;
    out.start = static_cast<uint32_t>(start);
    out.end = static_cast<uint32_t>(end);
    // Only the low two bits select the mode.
    out.mode = zone.gen(sf_gen::kSampleModes) & 3;
    if (out.mode == 2) out.mode = 0;  // the unused mode plays without a loop
    // A loop that does not lie inside the sample is not played: the sample plays once.
    if ((out.mode & 1) && start <= loop_start && loop_start < loop_end && loop_end <= end) {
        out.loop_start = static_cast<uint32_t>(loop_start);
        out.loop_end = static_cast<uint32_t>(loop_end);
    } else {
        // Without a loop the loop points equal the bounds, so loop_end == end, as ZoneSample
        // states.
        out.mode = 0;
        out.loop_start = out.start;
        out.loop_end = out.end;
    }
    if (partner != nullptr) {
        // The partner reuses the primary's adjusted start and end, shifted by the difference of
        // the header starts, so the zone's offsets apply to both channels: primary start 1000 and
        // partner start 5000 give offset 4000.
        const int64_t offset = static_cast<int64_t>(partner->start) - primary->start;
        // The partner plays the same stretch shifted; it must lie inside the data too.
        if (start + offset >= 0 && end + offset <= n) {
            out.stereo = true;
            out.partner_offset = offset;
        }
    }
    out.sample_rate = primary->sample_rate;
    const int overriding = zone.gen(sf_gen::kOverridingRootKey);
    // An original pitch above 127 marks an unpitched sample, played as key 60.
    out.root_key = overriding >= 0 ? overriding : (primary->original_pitch <= 127 ? primary->original_pitch : 60);
    out.correction = primary->pitch_correction;
    return out;
}

// ---- lists -----------------------------------------------------------------------------------

std::string SoundFontBankList(const SoundFontData* data) {
    std::string list;
    if (data != nullptr) {
        // Banks 0..128 are scanned, kDrumBank included; a bank is listed when some preset 0..127
        // has status 0.
        for (int b = 0; b <= 128; ++b) {
            bool any = false;
            // The inner loop stops at the first playable preset; each PresetStatus call runs a
            // linear FindPreset.
            for (int p = 0; p < 128 && !any; ++p) any = data->PresetStatus(b, p) == 0;
            if (!any) continue;
            char entry[32];
            // Bank 5 gives "Bank   5=5": the shown number is padded to three places, and the value
            // after '=' is the plain number.
            std::snprintf(entry, sizeof entry, "Bank %3d=%d", b, b);
            if (!list.empty()) list += ',';
            list += entry;
        }
    }
    // With no bank, or no playable bank, the list still has one entry.
    return list.empty() ? "Bank 0" : list;
}

std::string SoundFontPatchList(const SoundFontData* data, int bank) {
    std::string list;
    if (data != nullptr) {
        for (int p = 0; p < 128; ++p) {
            // Status 0 means FindPreset found the preset, so the index used below is never -1.
            if (data->PresetStatus(bank, p) != 0) continue;
            const std::string name =
                ListName(data->preset_headers()[static_cast<size_t>(data->FindPreset(bank, p))].name);
            char entry[64];
            // The shown number is 1-based and the value stays 0-based, so preset 0 named Piano
            // gives "  1 - Piano=0"; snprintf cuts an entry at 63 characters.
            std::snprintf(entry, sizeof entry, "%3d - %s=%d", p + 1, name.c_str(), p);
            if (!list.empty()) list += ',';
            list += entry;
        }
    }
    return list.empty() ? "<none>" : list;
}

// ---- slots -----------------------------------------------------------------------------------

void SoundFontSlots::Find(const SoundFontData* data, Slot& s) {
    // flag is set on every lookup, whether or not a preset is found.
    s.flag = 1;
    // Presets 128..255, kNone among them, and a null bank give -1, so FindZone then returns null.
    s.preset_index = data != nullptr && s.preset < 128 ? data->FindPreset(s.bank, s.preset) : -1;
}

void SoundFontSlots::SelectPatch(const SoundFontData* data, int slot, int preset) {
    if (slot < 0 || slot >= kSlotCount || preset < 0 || preset > 255) return;
    Slot& s = slots_[static_cast<size_t>(slot)];
    // An unchanged preset does no lookup and leaves flag as it is.
    if (s.preset == preset) return;
    s.preset = static_cast<uint8_t>(preset);
    Find(data, s);
}

void SoundFontSlots::SelectBank(const SoundFontData* data, int slot, int bank) {
    if (slot < 0 || slot >= kSlotCount || bank < 0 || bank > 255) return;
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (s.bank == bank) return;
    s.bank = static_cast<uint8_t>(bank);
    // With no preset selected (128 or more), only the bank is stored, and a later SelectPatch or
    // Resolve does the lookup.
    if (s.preset < 128) Find(data, s);
}

void SoundFontSlots::Resolve(const SoundFontData* data) {
    // Every slot is looked up again even when unchanged, because preset_index is a header index of
    // the previous bank.
    for (Slot& s : slots_) Find(data, s);
}

const Jzone* SoundFontSlots::FindZone(const SoundFontData& data, int slot, int key,
                                      int velocity) const {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    // The stored index is a header index in the bank it was resolved against, so data must be that
    // bank; -1 gives an empty range.
    const SoundFontData::ZoneRange r = data.PresetZones(slots_[static_cast<size_t>(slot)].preset_index);
    const std::span<const Jzone> zones = data.zones();
    // Scanning from the last zone down returns the last match in flattened order: with zones for
    // keys 0..127 and then 36..60, key 40 gets the second.
    for (uint32_t z = r.last; z-- > r.first;) {
        if (zones[z].Contains(key, velocity)) return &zones[z];
    }
    return nullptr;
}

}  // namespace md
