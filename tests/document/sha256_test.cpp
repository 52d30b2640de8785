// The content hash of allowed libraries, against the standard's test vectors, fed whole and
// in pieces, and read from a file.
#include "document/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"

namespace md {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Vector {
    std::string message;
    const char* digest;
};

// FIPS 180-4 examples: empty, one block, padding that spills into a second block (56 and 112
// bytes), and a million bytes (a whole number of blocks).
const std::vector<Vector>& Vectors() {
    static const std::vector<Vector> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    return vectors;
}

TEST(Sha256, StandardVectors) {
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.message.size());
        EXPECT_EQ(Sha256HexOf(Bytes(v.message)), v.digest);
    }
}

// Pieces that end inside a block, on its end and across several blocks give the same digest.
TEST(Sha256, PiecesOfAnySizeHashAsTheWhole) {
    for (const Vector& v : Vectors()) {
        for (const size_t piece :
             {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
            SCOPED_TRACE(testing::Message() << v.message.size() << " bytes in pieces of " << piece);
            Sha256 hash;
            std::span<const uint8_t> rest = Bytes(v.message);
            while (!rest.empty()) {
                const size_t n = std::min(piece, rest.size());
                hash.Update(rest.first(n));
                rest = rest.subspan(n);
            }
            EXPECT_EQ(Sha256Hex(hash.Finish()), v.digest);
        }
    }
}

TEST(Sha256, AFileHashesAsItsBytes) {
    test::TempFolder folder;
    const std::string path = folder / "million.bin";
    const Vector& million = Vectors().back();
    const auto bytes = Bytes(million.message);
    ASSERT_TRUE(platform::WriteWholeFile(path, bytes));
    EXPECT_EQ(Sha256HexOfFile(path), million.digest);
    EXPECT_FALSE(Sha256HexOfFile(folder / "missing.bin").has_value());
    EXPECT_FALSE(Sha256HexOfFile(folder.path().string()).has_value()) << "a folder";
}

}  // namespace
}  // namespace md
