// Tables shared by every unit in the process: pitch, interpolation, wavetables, curves.
//
// A table is found by (name, key, kind). Rate-dependent tables use RateKey(rate) as the key,
// so two engines at different sample rates get two tables. A table, once filled, is never
// rebuilt or reallocated: an engine may be reading it on its audio thread while another
// engine starts.
//
// Filling protocol (setup only, never the audio thread):
//     auto* t = static_cast<ULookup*>(CreateSharedLookupTable("name", key, kLookupFloat));
//     if (!t->filled) { t->Resize(n); ...write t->data()...; t->filled = true; }
// (or, in one call, SharedTable<ULookup>("name", key, fill) below). The first caller to see a
// table unfilled is its filler; any other thread asking for the same table meanwhile waits
// until `filled` is set, so no table is filled twice or read half made. Reading a filled
// table (Lookup, data()) is safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace md {

class LookupTable {
public:
    virtual ~LookupTable();

    int32_t size = 0;  // number of entries
    // Set by the filler once the data is complete (a release store: readers on other threads
    // see the whole table).
    std::atomic<bool> filled{false};
};

// A float table read with linear interpolation.
class ULookup : public LookupTable {
public:
    float* data() { return data_.data(); }
    const float* data() const { return data_.data(); }
    // Sets `size` to n (at least 1) and allocates n zeroed entries. Filler only, before
    // `filled` is set.
    void Resize(int n);
    // Linear interpolation at index 512 * x (a 514-entry table covers 0 <= x <= 1). Reads are
    // clamped to the table: x below 0 (or NaN) reads entry 0, beyond the end the last entry.
    // Inline: sample loops call it once or twice a sample.
    float Lookup(float x) const {
        if (size < 1) return 0.0f;
        // Index 512 * x, the layout of every table of the system; reads stop at the last
        // entry so that an input beyond the table cannot read past it.
        float pos = 512.0f * x;
        if (!(pos > 0.0f)) pos = 0.0f;  // also catches NaN
        const float* d = data_.data();
        const float last = static_cast<float>(size - 1);
        if (pos >= last) return d[size - 1];
        const auto i = static_cast<size_t>(pos);
        const float frac = pos - static_cast<float>(i);
        return d[i] + frac * (d[i + 1] - d[i]);
    }

private:
    std::vector<float> data_;
};

// A table of integers (bit patterns, indices).
class ULookup_Integer : public LookupTable {
public:
    uint32_t* data() { return data_.data(); }
    const uint32_t* data() const { return data_.data(); }
    // Sets `size` to n (at least 1) and allocates n zeroed entries. Filler only, before
    // `filled` is set.
    void Resize(int n);

private:
    std::vector<uint32_t> data_;
};

enum LookupKind : int { kLookupFloat = 0, kLookupInteger = 1 };

// Answers the table for (name, key, kind), creating it empty the first time (kind 0 a
// ULookup, 1 a ULookup_Integer). See the filling protocol above. Setup only; may block while
// another thread fills the same table.
LookupTable* CreateSharedLookupTable(std::string_view name, int32_t key, int kind);

// Gives up filling a table this thread got unfilled (an error path), so that another thread
// may fill it. Setup only.
void AbandonSharedLookupTable(LookupTable* table);

// The integer part of `sample_rate`: the key for tables that depend on the rate.
int32_t RateKey(float sample_rate);

// The filling protocol in one call: answers the table of (name, key), running `fill(table)`
// first when this thread is the one to fill it (fill sizes the table and writes every entry).
// Setup only.
template <class Table, class Fill>
Table* SharedTable(std::string_view name, int32_t key, Fill&& fill) {
    constexpr int kind = std::is_same_v<Table, ULookup_Integer> ? kLookupInteger : kLookupFloat;
    auto* t = static_cast<Table*>(CreateSharedLookupTable(name, key, kind));
    if (!t->filled.load(std::memory_order_acquire)) {
        try {
            fill(*t);
        } catch (...) {
            AbandonSharedLookupTable(t);
            throw;
        }
        t->filled.store(true, std::memory_order_release);
    }
    return t;
}

}  // namespace md
