/*
 * Reads a RIFF container from either a borrowed DataFile or an in-memory byte span, with
 * SourceSize and ReadAt hiding which one is in use. Open must run first: it checks the 12-byte
 * RIFF header and records the form type and the end of the RIFF data in riff_end_, which Walk
 * depends on. Walk then steps through the sub-chunks with an explicit stack of LIST levels,
 * matching each data chunk against the caller's table and optionally copying its bytes. Every
 * failure goes through Fail, which stores the message that error() returns.
 */
#include "media/riff_file.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "document/data_file.h"
#include "media/little_endian.h"

namespace md {

namespace {

constexpr FourCC kRiff = MakeFourCC("RIFF");
constexpr FourCC kList = MakeFourCC("LIST");
constexpr uint64_t kHeaderSize = 8;  // id and size

}  // namespace

// Takes the bytes low byte first, so the text reads in file order: MakeFourCC("RIFF") comes back
// as "RIFF".
std::string FourCCText(FourCC code) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>((code >> (8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) text[static_cast<size_t>(i)] = c;
    }
    return text;
}

CRiffFile::CRiffFile(const DataFile& file) : file_(&file) {}

CRiffFile::CRiffFile(std::span<const uint8_t> bytes) : bytes_(bytes) {}

uint64_t CRiffFile::SourceSize() const {
    return file_ != nullptr ? file_->size() : bytes_.size();
}

bool CRiffFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    if (file_ != nullptr) return file_->ReadAt(offset, out);
    // The offset is tested first so that bytes_.size() - offset cannot wrap; a zero-byte read at
    // exactly the end succeeds.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

bool CRiffFile::Fail(std::string why) {
    error_ = std::move(why);
    return false;
}

std::optional<FourCC> CRiffFile::Open() {
    // Clearing riff_end_ first means a failed reopen leaves Walk refusing, with this call's
    // message.
    riff_end_ = 0;
    error_.clear();
    std::array<uint8_t, 12> head{};
    if (SourceSize() < head.size() || !ReadAt(0, head)) {
        Fail("too short for a RIFF header");
        return std::nullopt;
    }
    if (Le32(head.data()) != kRiff) {
        Fail("the first chunk is '" + FourCCText(Le32(head.data())) + "', not 'RIFF'");
        return std::nullopt;
    }
    const uint64_t size = Le32(head.data() + 4);
    if (size < 4) {
        Fail("the RIFF chunk has no room for its form type");
        return std::nullopt;
    }
    // The subtraction cannot wrap, since the source holds at least 12 bytes here; a 100-byte
    // source allows a size of up to 92, form type included.
    if (size > SourceSize() - kHeaderSize) {
        Fail("the RIFF chunk claims " + std::to_string(size) + " bytes, the file holds " +
             std::to_string(SourceSize() - kHeaderSize));
        return std::nullopt;
    }
    form_ = Le32(head.data() + 8);
    // At least 12, so 0 keeps meaning not open.
    riff_end_ = kHeaderSize + size;
    return form_;
}

bool CRiffFile::Walk(std::span<riff_match> matches) {
    // Keeps Open's own message, if it left one, instead of replacing it with "not open".
    if (riff_end_ == 0) return Fail(error_.empty() ? "not open" : error_);

    // The LIST levels entered: where each one's data ends, its list type, and where the chunk
    // after it starts (past its pad byte).
    struct Level {
        uint64_t end;
        FourCC type;
        uint64_t next;
    };
    std::vector<Level> levels;
    levels.reserve(kMaxDepth);
    // The bottom level is the RIFF chunk itself; its next equals its end, so popping it ends the
    // loop.
    levels.push_back({riff_end_, form_, riff_end_});
    uint64_t at = 12;  // after the RIFF header and form type

    while (!levels.empty()) {
        const Level level = levels.back();
        // Fewer bytes than a chunk header left (a pad byte, or slack at the end): the level
        // is done.
        if (at >= level.end || level.end - at < kHeaderSize) {
            at = level.next;
            levels.pop_back();
            continue;
        }
        std::array<uint8_t, 8> header{};
        if (!ReadAt(at, header)) return Fail("read error at offset " + std::to_string(at));
        const FourCC id = Le32(header.data());
        const uint32_t size = Le32(header.data() + 4);
        const uint64_t data = at + kHeaderSize;
        // Checked against the bytes left in the enclosing level, so a child cannot pass its
        // parent's end; data <= level.end holds because at + 8 <= level.end here.
        if (size > level.end - data) {
            return Fail("chunk '" + FourCCText(id) + "' at offset " + std::to_string(at) +
                        " claims " + std::to_string(size) + " bytes, " +
                        std::to_string(level.end - data) + " are left");
        }

        if (id == kList) {
            if (size < 4)
                return Fail("a LIST chunk at offset " + std::to_string(at) + " has no list type");
            // The RIFF level counts, so at most kMaxDepth - 1 LISTs nest.
            if (static_cast<int>(levels.size()) >= kMaxDepth) {
                return Fail("LIST chunks nest deeper than " + std::to_string(kMaxDepth));
            }
            std::array<uint8_t, 4> type{};
            if (!ReadAt(data, type)) return Fail("read error at offset " + std::to_string(data));
            // The level's end excludes the pad byte and next includes it: a LIST at offset 12 with
            // size 7 gives data 20, end 27, next 28.
            levels.push_back({data + size, Le32(type.data()), data + size + (size & 1)});
            at = data + 4;
            continue;
        }

        // From the last entry back, so of two entries with the same list type and id only the
        // later is filled.
        for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
            if (m->list_type != level.type || m->chunk_id != id) continue;
            m->found = true;
            // An element_size of 0 counts as 1; a size of 10 with element_size 4 gives a count of
            // 2, the 2 leftover bytes dropped.
            m->count = size / std::max<uint32_t>(m->element_size, 1);
            m->offset = data;
            m->size = size;
            if (m->copy_data) {
                try {
                    m->data.assign(size, 0);
                } catch (const std::bad_alloc&) {
                    m->data.clear();
                    return Fail("no memory for the " + std::to_string(size) + " bytes of '" +
                                FourCCText(id) + "'");
                }
                if (!ReadAt(data, m->data)) {
                    return Fail("read error in chunk '" + FourCCText(id) + "'");
                }
            }
            break;
        }
        // An odd chunk ending exactly at level.end puts at one past it, which the at >= level.end
        // test then takes as the level's end.
        at = data + size + (size & 1);
    }
    return true;
}

}  // namespace md
