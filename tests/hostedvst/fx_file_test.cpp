// Bank and instrument files: each of the four forms read from bytes written out by hand and
// written back to the same bytes; files cut short, of absurd sizes or of another kind refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostedvst/fx_file.h"

namespace md {
namespace {

using Bytes = std::vector<uint8_t>;

// push_back only: GCC 12 misreads range inserts into a growing vector as overflows.
void Put(Bytes& b, const char (&four)[5]) {
    // Only the four letters go out; the literal's terminating zero at index 4 is left behind.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(four[i]));
}
void Zeros(Bytes& b, size_t n) {
    for (size_t i = 0; i < n; ++i) b.push_back(0);
}
void Append(Bytes& b, const Bytes& more) {
    for (uint8_t x : more) b.push_back(x);
}
void Put(Bytes& b, uint32_t v) {
    // Big-endian, most significant byte first: 7 becomes 00 00 00 07, so offset 24 of a block is
    // the top byte of its value count.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
// The name must fit its field, since field - name.size() is the number of padding zeros; "Soft" in
// 28 gets 24 of them.
void Name(Bytes& b, const std::string& name, size_t field) {
    for (char c : name) b.push_back(static_cast<uint8_t>(c));
    Zeros(b, field - name.size());
}

// 1.0f = 0x3F800000, 0.5f = 0x3F000000, 0.25f = 0x3E800000.
Bytes ProgramBlock(const std::string& name, std::vector<uint32_t> value_bits) {
    // The 56-byte header holds the magic, a byte size left at 0, the form, version 1, the plug-in
    // id and its version, the value count at offset 24 and a 28-byte name. Four bytes per value
    // follow.
    Bytes b;
    Put(b, "CcnK");
    Put(b, 0u);
    Put(b, "FxCk");
    Put(b, 1u);
    Put(b, "MDpb");
    Put(b, 7u);
    Put(b, static_cast<uint32_t>(value_bits.size()));
    Name(b, name, 28);
    for (uint32_t v : value_bits) Put(b, v);
    return b;
}

Bytes ParameterBank() {
    // A 28-byte header with a program count of 2 at offset 24, padded by 128 zeros to offset 156.
    // The two program blocks follow, 64 bytes each.
    Bytes b;
    Put(b, "CcnK");
    Put(b, 0u);
    Put(b, "FxBk");
    Put(b, 1u);
    Put(b, "MDpb");
    Put(b, 7u);
    Put(b, 2u);
    Zeros(b, 128);
    const Bytes p0 = ProgramBlock("Soft", {0x3F800000, 0x3F000000});
    const Bytes p1 = ProgramBlock("Hard", {0x3E800000, 0});
    Append(b, p0);
    Append(b, p1);
    return b;
}

Bytes ChunkProgram() {
    // The same 28-byte header with form "FPCh" and a count of 1, then the 28-byte name ending at
    // 56. The chunk size sits at 56, followed by its three bytes: 63 in all.
    Bytes b;
    Put(b, "CcnK");
    Put(b, 0u);
    Put(b, "FPCh");
    Put(b, 1u);
    Put(b, "MDpb");
    Put(b, 7u);
    Put(b, 1u);
    Name(b, "Lead", 28);
    Put(b, 3u);
    Append(b, {9, 8, 7});
    return b;
}

Bytes ChunkBank() {
    // The header claims 3 programs but no program blocks follow. 128 zeros reach offset 156, where
    // the chunk size 2 sits, and the chunk brings the total to 162 bytes.
    Bytes b;
    Put(b, "CcnK");
    Put(b, 0u);
    Put(b, "FBCh");
    Put(b, 1u);
    Put(b, "MDpb");
    Put(b, 7u);
    Put(b, 3u);
    Zeros(b, 128);
    Put(b, 2u);
    Append(b, {0xAB, 0xCD});
    return b;
}

TEST(FxFile, EachFormReadsFromHandWrittenBytesAndWritesThemBack) {
    std::string error;

    const Bytes program = ProgramBlock("Init", {0x3F800000, 0x3F000000, 0x3E800000});
    ASSERT_EQ(program.size(), 56u + 4 * 3);
    auto p = ReadFxFile(program, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->form, FxFile::Form::kProgram);
    EXPECT_EQ(p->fx_id, FourCC("MDpb"));
    EXPECT_EQ(p->fx_version, 7);
    ASSERT_EQ(p->programs.size(), 1u);
    EXPECT_EQ(p->programs[0].name, "Init");
    EXPECT_EQ(p->programs[0].values, (std::vector<float>{1.0f, 0.5f, 0.25f}));
    // Writing back must reproduce the input byte for byte, the zero size field included.
    EXPECT_EQ(WriteFxFile(*p), program);

    const Bytes bank = ParameterBank();
    ASSERT_EQ(bank.size(), 156u + 2 * (56 + 8));
    auto b = ReadFxFile(bank, error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->form, FxFile::Form::kBank);
    EXPECT_EQ(b->program_count, 2);
    ASSERT_EQ(b->programs.size(), 2u);
    EXPECT_EQ(b->programs[1].name, "Hard");
    EXPECT_EQ(b->programs[1].values, (std::vector<float>{0.25f, 0.0f}));
    EXPECT_EQ(b->programs[1].fx_id, FourCC("MDpb"));
    EXPECT_EQ(WriteFxFile(*b), bank);
    // A program naming another plug-in is read as it is; the module decides.
    Bytes mixed = bank;
    // Offset 156 + 64 + 16 is the first byte of the second block's plug-in id, turning "MDpb" into
    // "ZDpb".
    mixed[156 + 56 + 8 + 16] = 'Z';
    auto m = ReadFxFile(mixed, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->programs[1].fx_id, FourCC("ZDpb"));

    const Bytes chunk_program = ChunkProgram();
    ASSERT_EQ(chunk_program.size(), 60u + 3);
    auto cp = ReadFxFile(chunk_program, error);
    ASSERT_TRUE(cp) << error;
    EXPECT_EQ(cp->form, FxFile::Form::kProgramChunk);
    EXPECT_EQ(cp->chunk_name, "Lead");
    EXPECT_EQ(cp->chunk, (Bytes{9, 8, 7}));
    EXPECT_EQ(WriteFxFile(*cp), chunk_program);

    const Bytes chunk_bank = ChunkBank();
    ASSERT_EQ(chunk_bank.size(), 160u + 2);
    auto cb = ReadFxFile(chunk_bank, error);
    ASSERT_TRUE(cb) << error;
    EXPECT_EQ(cb->form, FxFile::Form::kBankChunk);
    // The count is kept from the header even though the chunk form carries no program blocks.
    EXPECT_EQ(cb->program_count, 3);
    EXPECT_EQ(cb->chunk, (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(WriteFxFile(*cb), chunk_bank);
}

TEST(FxFile, ChunkProgramNameIsCutToTwentyCharacters) {
    FxFile f;
    f.form = FxFile::Form::kProgramChunk;
    f.chunk_name = "A name much longer than twenty";
    f.chunk = {1};
    const Bytes b = WriteFxFile(f);
    // 28 header bytes, the 28-byte name field, the 4-byte chunk size and the one chunk byte.
    ASSERT_EQ(b.size(), 61u);
    // Reading from offset 28 up to the first zero shows the name cut to 20 characters, with a zero
    // after it inside its field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 28), "A name much longer t");
}

TEST(FxFile, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes no_magic = ProgramBlock("X", {0});
    no_magic[0] = 'X';
    Bytes unknown_form = ProgramBlock("X", {0});
    // Byte 8 is the first letter of the form tag, so "FxCk" becomes "QxCk".
    unknown_form[8] = 'Q';
    Bytes program_cut = ProgramBlock("X", {0, 0});
    // Two values make 64 bytes; one byte less leaves the last value short.
    program_cut.pop_back();
    Bytes huge_count = ProgramBlock("X", {});
    huge_count[24] = 0x7F;  // two billion values
    Bytes negative_count = ProgramBlock("X", {});
    // A top byte of 0x80 makes the count negative when read as a signed 32-bit number.
    negative_count[24] = 0x80;
    Bytes bank_cut = ParameterBank();
    // Ten bytes fewer cuts into the second program block's values.
    bank_cut.resize(bank_cut.size() - 10);
    Bytes bank_count = ParameterBank();
    bank_count[27] = 3;  // says three programs, holds two
    Bytes chunk_absurd = ChunkBank();
    chunk_absurd[156] = 0x7F;  // a chunk of two gigabytes in a file of 162 bytes
    Bytes chunk_negative = ChunkProgram();
    // Byte 56 is the top byte of the chunk size; 0xFF there makes it negative.
    chunk_negative[56] = 0xFF;
    Bytes chunk_header_cut = ChunkBank();
    // 100 bytes end inside the 128 reserved zeros, before the chunk size at 156.
    chunk_header_cut.resize(100);
    const Case cases[] = {
        {"empty", {}},
        {"no CcnK", no_magic},
        {"unknown form", unknown_form},
        {"program cut short", program_cut},
        {"huge value count", huge_count},
        {"negative value count", negative_count},
        {"bank cut short", bank_cut},
        {"bank counts more programs than it holds", bank_count},
        {"absurd chunk size", chunk_absurd},
        {"negative chunk size", chunk_negative},
        {"chunk header cut short", chunk_header_cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh string per case, so only this case's refusal can fill it.
        std::string error;
        EXPECT_FALSE(ReadFxFile(c.bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace md
