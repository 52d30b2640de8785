#include "modules/lookup_table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace md {

namespace {

struct Entry {
    std::string name;
    int32_t key;
    int kind;
    std::unique_ptr<LookupTable> table;
    std::thread::id filler;  // the thread that got the table unfilled; none once filled
};

// Process-wide and never freed: tables must outlive every engine, including engines torn
// down during static destruction.
struct Registry {
    std::mutex mutex;
    std::condition_variable filled;  // woken by polling; see CreateSharedLookupTable
    std::vector<std::unique_ptr<Entry>> entries;
};

// Destroyed with the library, tables and all: a host unloads and reloads a plug-in many times.
Registry& TheRegistry() {
    static Registry r;
    return r;
}

std::unique_ptr<LookupTable> NewTable(int kind) {
    if (kind == kLookupInteger) return std::make_unique<ULookup_Integer>();
    return std::make_unique<ULookup>();
}

}  // namespace

LookupTable::~LookupTable() = default;

void ULookup::Resize(int n) {
    n = std::max(n, 1);
    data_.assign(static_cast<size_t>(n), 0.0f);
    size = n;
}

void ULookup_Integer::Resize(int n) {
    n = std::max(n, 1);
    data_.assign(static_cast<size_t>(n), 0u);
    size = n;
}

LookupTable* CreateSharedLookupTable(std::string_view name, int32_t key, int kind) {
    if (kind != kLookupInteger) kind = kLookupFloat;
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    // Tables are found by (name, key), not rebuilt for a new key: another engine, at another
    // sample rate, may be reading the old table on its audio thread right now. So a new key
    // makes a new table, and a filled table is never touched again.
    Entry* entry = nullptr;
    for (auto& e : r.entries) {
        if (e->name == name && e->key == key && e->kind == kind) {
            entry = e.get();
            break;
        }
    }
    if (entry == nullptr) {
        auto e = std::make_unique<Entry>();
        e->name = std::string(name);
        e->key = key;
        e->kind = kind;
        e->table = NewTable(kind);
        entry = e.get();
        r.entries.push_back(std::move(e));
    }
    const std::thread::id me = std::this_thread::get_id();
    // Another thread is filling it: wait for its `filled` store. The filler does not notify
    // (it only sets the flag), so waiters look again every millisecond.
    while (!entry->table->filled.load(std::memory_order_acquire) &&
           entry->filler != std::thread::id() && entry->filler != me) {
        r.filled.wait_for(lock, std::chrono::milliseconds(1));
    }
    if (!entry->table->filled.load(std::memory_order_acquire)) entry->filler = me;
    return entry->table.get();
}

void AbandonSharedLookupTable(LookupTable* table) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (auto& e : r.entries) {
        if (e->table.get() == table && e->filler == std::this_thread::get_id()) {
            e->filler = std::thread::id();
        }
    }
}

int32_t RateKey(float sample_rate) {
    return static_cast<int32_t>(sample_rate);
}

}  // namespace md
