// The interface records as bytes: each field written at its documented offset (the 32-bit
// offsets are the interface's; a 64-bit build widens pointer-sized fields) reads back through
// the header's structures. The static assertions of the header pin the same numbers at
// compile time; this runs them in whichever build the tests are.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "extmodule/module_interface.h"

namespace md {
namespace {

// True only in a 32-bit build. At picks each field's offset from it.
constexpr bool k32 = sizeof(void*) == 4;

// An offset by build: the interface's 32-bit one, or the 64-bit one.
constexpr size_t At(size_t offset32, size_t offset64) {
    return k32 ? offset32 : offset64;
}

class Bytes {
public:
    // Every byte starts as 0xEE, so padding and any field not Put keep that filler rather than
    // zero.
    explicit Bytes(size_t size) : bytes_(size, 0xEE) {}
    template <class T>
    Bytes& Put(size_t offset, T value) {
        // Writes the value in the machine's own byte order at the given offset. Put returns the
        // buffer so the writes chain.
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
        return *this;
    }
    // The four bytes of a magic word, in file order.
    Bytes& Magic(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
        const uint8_t bytes[4] = {b0, b1, b2, b3};
        std::memcpy(bytes_.data(), bytes, sizeof bytes);
        return *this;
    }
    template <class Record>
    Record As() const {
        // The buffer size must equal the record's size. This pins each record's total size,
        // padding included, in both builds.
        EXPECT_EQ(bytes_.size(), sizeof(Record));
        Record r;
        std::memcpy(&r, bytes_.data(), sizeof r);
        return r;
    }

private:
    std::vector<uint8_t> bytes_;
};

void* Address(uintptr_t a) {
    return reinterpret_cast<void*>(a);
}

TEST(ModuleInterfaceLayout, RecordsReadFieldsAtTheirOffsets) {
    // Addresses that use every byte of a pointer-sized field.
    const uintptr_t p1 = static_cast<uintptr_t>(0x8765432112345678ull);
    const uintptr_t p2 = static_cast<uintptr_t>(0x1122334455667788ull);

    // On 64-bit, three 8-byte pointers take bytes 0 to 23, the three int32 fields take 24 to 35,
    // and 4 bytes of padding bring the size to 40. On 32-bit everything is 4 bytes wide: 0 to 20,
    // total 24.
    const auto properties = Bytes(At(24, 40))
                                .Put(0, Address(p1))
                                .Put(At(4, 8), Address(p2))
                                .Put(At(8, 16), Address(p1))
                                .Put(At(12, 24), int32_t{0x200})
                                .Put(At(16, 28), int32_t{0x180})
                                .Put(At(20, 32), int32_t{2080})
                                .As<ModuleProperties>();
    EXPECT_EQ(properties.name, Address(p1));
    EXPECT_EQ(properties.id, Address(p2));
    EXPECT_EQ(properties.about, Address(p1));
    EXPECT_EQ(properties.unit_flags, 0x200);
    EXPECT_EQ(properties.registry_flags, 0x180);
    EXPECT_EQ(properties.version, 2080);

    // Bytes 7B 50 44 4D: the magic read as a little-endian word.
    const auto instance = Bytes(At(48, 72))
                              .Magic(0x7B, 0x50, 0x44, 0x4D)
                              .Put(4, int32_t{1})
                              .Put(8, Address(p1))
                              .Put(At(12, 16), Address(p2))
                              .Put(At(16, 24), int32_t{0})
                              .Put(At(20, 32), Address(p1))
                              .Put(At(24, 40), Address(p2))
                              .Put(At(28, 48), Address(p1))
                              .As<ModuleInstance>();
    EXPECT_EQ(instance.magic, MD_MODULE_MAGIC);
    EXPECT_EQ(instance.layout, 1);
    EXPECT_EQ(instance.host_handle, Address(p1));
    EXPECT_EQ(instance.module_object, Address(p2));
    EXPECT_EQ(instance.zero, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance.dispatcher), p1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance.process), p2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance.event), p1);

    // Bytes 4 to 7 are left unwritten in both builds; dispatcher starts at 8.
    const auto gui = Bytes(At(16, 24))
                         .Magic(0x4D, 0x50, 0x44, 0x4D)
                         .Put(8, Address(p1))
                         .Put(At(12, 16), Address(p2))
                         .As<ModuleGuiInstance>();
    EXPECT_EQ(gui.magic, MD_MODULE_GUI_MAGIC);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(gui.dispatcher), p1);
    EXPECT_EQ(gui.host_handle, Address(p2));

    // Here the magic is written with Put as a word, not byte by byte, and only the magic and the
    // pointer fields are checked.
    const auto legacy = Bytes(At(48, 64))
                            .Put(0, MD_MODULE_MAGIC)
                            .Put(At(4, 8), Address(p1))
                            .Put(At(24, 32), Address(p2))
                            .Put(At(44, 56), Address(p1))
                            .As<LegacyModuleInstance>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(legacy.dispatcher), p1);
    EXPECT_EQ(legacy.host_handle, Address(p2));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(legacy.process), p1);

    // On 64-bit, direction moves from 4 to 8 after the 8-byte variable pointer, and data_type
    // follows at 12, leaving the pointers 8-aligned from 16. The last int32, written as 0, is not
    // read back.
    const auto pin = Bytes(At(32, 48))
                         .Put(0, Address(p1))
                         .Put(At(4, 8), int32_t{1})
                         .Put(At(8, 12), int32_t{5})
                         .Put(At(12, 16), Address(p2))
                         .Put(At(16, 24), Address(p1))
                         .Put(At(20, 32), Address(p2))
                         .Put(At(24, 40), int32_t{0x208})
                         .Put(At(28, 44), int32_t{0})
                         .As<PinProperties>();
    EXPECT_EQ(pin.variable, Address(p1));
    EXPECT_EQ(pin.direction, 1);
    EXPECT_EQ(pin.data_type, 5);
    EXPECT_EQ(pin.name, Address(p2));
    EXPECT_EQ(pin.default_value, Address(p1));
    EXPECT_EQ(pin.meta, Address(p2));
    EXPECT_EQ(pin.flags, 0x208);

    // The four int32 fields sit at the same offsets in both builds, and ptr at 16 is already
    // 8-aligned. Only the trailing field and the total size differ. The -5 checks that a negative
    // time reads back signed.
    const auto event = Bytes(At(24, 32))
                           .Put(0, int32_t{-5})
                           .Put(4, int32_t{2})
                           .Put(8, int32_t{0x7F3C90})
                           .Put(12, int32_t{3})
                           .Put(16, Address(p1))
                           .Put(At(20, 24), int32_t{0})
                           .As<ModuleEvent>();
    EXPECT_EQ(event.time, -5);
    EXPECT_EQ(event.type, 2);
    EXPECT_EQ(event.value1, 0x7F3C90);
    EXPECT_EQ(event.value2, 3);
    EXPECT_EQ(event.ptr, Address(p1));

    // value is pointer-sized and starts at 8 in both builds. On 64-bit, opt at 24 leaves 4 bytes
    // of padding up to the size of 32.
    const auto call = Bytes(At(20, 32))
                          .Put(0, int32_t{7})
                          .Put(4, int32_t{-1})
                          .Put(8, static_cast<intptr_t>(p2))
                          .Put(At(12, 16), Address(p1))
                          .Put(At(16, 24), 0.5f)
                          .As<VstHostCall>();
    EXPECT_EQ(call.opcode, 7);
    EXPECT_EQ(call.index, -1);
    EXPECT_EQ(call.value, static_cast<intptr_t>(p2));
    EXPECT_EQ(call.ptr, Address(p1));
    EXPECT_EQ(call.opt, 0.5f);
}

}  // namespace
}  // namespace md
