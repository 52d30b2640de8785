/*
 * Reads and writes the four bank and program file forms, using a big-endian read cursor and an
 * appending big-endian writer. Reader methods do not check bounds, so each caller checks Has or
 * compares a count with remaining before reading. ReadFxFile checks the 28-byte common header and
 * then dispatches on the form id. Parameter forms go through ReadProgramBlock once per program,
 * and chunk forms copy the chunk bytes. WriteFxFile builds the same layouts and leaves the
 * byte-size field zero.
 */
#include "hostedvst/fx_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace md {

namespace {

constexpr int32_t kCcnK = FourCC("CcnK");
constexpr int32_t kFxCk = FourCC("FxCk");
constexpr int32_t kFxBk = FourCC("FxBk");
constexpr int32_t kFPCh = FourCC("FPCh");
constexpr int32_t kFBCh = FourCC("FBCh");
constexpr size_t kNameField = 28;

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t remaining() const { return bytes_.size() - at_; }
    bool Has(size_t n) const { return n <= remaining(); }
    // Decodes the next four bytes with the most significant byte first; for example, 00 00 01 00
    // gives 256.
    int32_t Int() {
        const uint8_t* p = bytes_.data() + at_;
        at_ += 4;
        return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                    (uint32_t{p[2]} << 8) | uint32_t{p[3]});
    }
    // The integer's bits are reused unchanged as an IEEE float.
    float Float() { return std::bit_cast<float>(Int()); }
    // Consumes the whole field. The string ends at the first zero byte or at the field's end,
    // whichever comes first.
    std::string Name(size_t field) {
        const char* p = reinterpret_cast<const char*>(bytes_.data() + at_);
        at_ += field;
        return std::string(p, strnlen(p, field));
    }
    void Skip(size_t n) { at_ += n; }
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out(bytes_.begin() + static_cast<ptrdiff_t>(at_),
                                 bytes_.begin() + static_cast<ptrdiff_t>(at_ + n));
        at_ += n;
        return out;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

class Writer {
public:
    void Int(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
    }
    void Float(float f) { Int(std::bit_cast<int32_t>(f)); }
    // The name cut to `keep` bytes, zero-filled to `field`.
    void Name(const std::string& name, size_t field, size_t keep) {
        const size_t n = std::min(name.size(), keep);
        out.insert(out.end(), name.begin(), name.begin() + static_cast<ptrdiff_t>(n));
        // `n` never exceeds `keep`, so `keep` must not exceed `field` for this count to stay
        // non-negative.
        out.insert(out.end(), field - n, 0);
    }
    void Zeros(size_t n) { out.insert(out.end(), n, 0); }
    void Bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    void Common(int32_t form, const FxFile& f) {
        Int(kCcnK);
        Int(0);  // byte size: readers don't use it
        Int(form);
        Int(1);
        Int(f.fx_id);
        Int(f.fx_version);
    }
    std::vector<uint8_t> out;
};

bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// One 'FxCk' block, its 'CcnK' already checked by the caller or not.
bool ReadProgramBlock(Reader& r, FxFile& f, bool first, std::string& error) {
    // 56 bytes cover the seven header integers and the 28-byte name, so every fixed read below
    // stays in bounds.
    if (!r.Has(kFxProgramHeaderSize)) return Fail(error, "The file is cut short.");
    if (r.Int() != kCcnK) return Fail(error, "This is not a bank or program file.");
    r.Skip(4);
    if (r.Int() != kFxCk) return Fail(error, "A program of the bank is not in parameter form.");
    r.Skip(4);
    const int32_t id = r.Int();
    const int32_t version = r.Int();
    // A program file takes its id and version from this block. A bank keeps the ones from its own
    // header.
    if (first) {
        f.fx_id = id;
        f.fx_version = version;
    }
    const int32_t count = r.Int();
    FxProgram p;
    p.fx_id = id;
    p.name = r.Name(kNameField);
    // Negative counts are rejected. The 64-bit product cannot overflow: at most 2^31-1 times 4.
    if (count < 0 || static_cast<uint64_t>(count) * 4 > r.remaining()) {
        return Fail(error, "The file is cut short.");
    }
    p.values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) p.values.push_back(r.Float());
    f.programs.push_back(std::move(p));
    return true;
}

}  // namespace

std::optional<FxFile> ReadFxFile(std::span<const uint8_t> bytes, std::string& error) {
    Reader r(bytes);
    // 28 bytes hold the seven integers read below: magic, size, form, version, plug-in id, plug-in
    // version and count.
    if (!r.Has(28)) {
        error = "The file is cut short.";
        return std::nullopt;
    }
    if (r.Int() != kCcnK) {
        error = "This is not a bank or program file.";
        return std::nullopt;
    }
    r.Skip(4);
    const int32_t form = r.Int();
    r.Skip(4);
    FxFile f;
    f.fx_id = r.Int();
    f.fx_version = r.Int();
    const int32_t count = r.Int();
    bool ok = true;
    if (form == kFxCk) {
        f.form = FxFile::Form::kProgram;
        // ReadProgramBlock checks 'CcnK' and the form again and reads the id and version itself,
        // so it needs the block's first byte.
        Reader block(bytes);  // the block is the whole file: read it from its start
        ok = ReadProgramBlock(block, f, true, error);
    } else if (form == kFxBk) {
        f.form = FxFile::Form::kBank;
        f.program_count = count;
        // A bank needs its 128 header bytes past the first 28. Each program then needs at least 56
        // bytes: three programs need 168 bytes after a 156-byte header.
        if (!r.Has(kFxBankHeaderSize - 28)) {
            ok = Fail(error, "The file is cut short.");
        } else if (count < 0 || static_cast<uint64_t>(count) * kFxProgramHeaderSize >
                                    r.remaining() - (kFxBankHeaderSize - 28)) {
            ok = Fail(error, "The file is cut short.");
        } else {
            r.Skip(kFxBankHeaderSize - 28);
            // Reading stops at the first block that fails, and its error is kept.
            for (int32_t i = 0; ok && i < count; ++i) ok = ReadProgramBlock(r, f, false, error);
        }
    } else if (form == kFPCh || form == kFBCh) {
        const bool bank = form == kFBCh;
        f.form = bank ? FxFile::Form::kBankChunk : FxFile::Form::kProgramChunk;
        const size_t header = bank ? kFxBankChunkHeaderSize : kFxProgramChunkHeaderSize;
        if (!r.Has(header - 28)) {
            ok = Fail(error, "The file is cut short.");
        } else {
            if (bank) {
                f.program_count = count;
                // Skips 160-28-4 = 128 bytes, which leaves the 4-byte chunk size at offset 156.
                r.Skip(header - 28 - 4);
            } else {
                // In a program chunk the count field is not used, and the 28-byte name at 28 ends
                // where the size at 56 begins.
                f.chunk_name = r.Name(kNameField);
            }
            const int32_t size = r.Int();
            // A negative size, or one larger than what is left, is rejected before any bytes are
            // copied.
            if (size < 0 || static_cast<uint64_t>(size) > r.remaining()) {
                ok = Fail(error, "The file's chunk is larger than the file.");
            } else {
                f.chunk = r.Bytes(static_cast<size_t>(size));
            }
        }
    } else {
        ok = Fail(error, "This is not a bank or program file.");
    }
    if (!ok) return std::nullopt;
    return f;
}

std::vector<uint8_t> WriteFxFile(const FxFile& f) {
    Writer w;
    auto program_block = [&](const FxProgram& p) {
        w.Common(kFxCk, f);
        w.Int(static_cast<int32_t>(p.values.size()));
        w.Name(p.name, kNameField, kNameField);
        for (float v : p.values) w.Float(v);
    };
    switch (f.form) {
        case FxFile::Form::kProgram:
            // A program file with no programs writes no bytes.
            if (!f.programs.empty()) program_block(f.programs.front());
            break;
        case FxFile::Form::kBank:
            w.Common(kFxBk, f);
            w.Int(static_cast<int32_t>(f.programs.size()));
            // 28 header bytes plus 128 zeros make the 156-byte bank header.
            w.Zeros(128);
            for (const FxProgram& p : f.programs) program_block(p);
            break;
        case FxFile::Form::kProgramChunk:
            w.Common(kFPCh, f);
            w.Int(1);
            // The name is cut to 20 bytes and zero-filled to 28.
            w.Name(f.chunk_name, kNameField, 20);
            w.Int(static_cast<int32_t>(f.chunk.size()));
            w.Bytes(f.chunk);
            break;
        case FxFile::Form::kBankChunk:
            w.Common(kFBCh, f);
            // The chunk bank's count comes from program_count, not from the size of `programs`.
            w.Int(f.program_count);
            // 128 zeros place the chunk size at offset 156.
            w.Zeros(kFxBankChunkHeaderSize - 28 - 4);
            w.Int(static_cast<int32_t>(f.chunk.size()));
            w.Bytes(f.chunk);
            break;
    }
    return std::move(w.out);
}

}  // namespace md
