// The event list against a plain model of it (a vector kept in order by a walk): random
// insertions, removals from the front and from the middle, moves of the first event into
// another list and raised times, near the wrap of the sample clock, must leave both in the
// same order after every step.
#include "engine/event_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/engine_core.h"

namespace md {
namespace {

struct Model {
    struct Entry {
        uint32_t time;
        int id;
    };
    std::vector<Entry> entries;

    void Insert(uint32_t time, int id) {
        auto it = entries.begin();
        while (it != entries.end() && Ahead(it->time, time) <= 0) ++it;
        entries.insert(it, {time, id});
    }
    void RaiseTimesTo(uint32_t time) {
        for (Entry& e : entries) {
            if (Ahead(e.time, time) < 0) e.time = time;
        }
    }
};

std::vector<std::pair<uint32_t, int>> Contents(const EventList& list) {
    std::vector<std::pair<uint32_t, int>> out;
    for (const UEvent& e : list) out.push_back({e.time, e.a});
    return out;
}

std::vector<std::pair<uint32_t, int>> Contents(const Model& model) {
    std::vector<std::pair<uint32_t, int>> out;
    for (const Model::Entry& e : model.entries) out.push_back({e.time, e.id});
    return out;
}

TEST(EventList, StaysInTheOrderOfAPlainWalkThroughEveryOperation) {
    struct Case {
        const char* what;
        uint32_t base;  // the clock around which the times lie
        uint32_t span;  // times base .. base + span
        int steps;
    };
    const Case cases[] = {
        {"few distinct times, many equal ones", 1000, 8, 4000},
        {"many distinct times", 1000, 100000, 4000},
        {"across the wrap of the clock", 0xFFFFF000u, 0x2000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineCore engine;  // the lists' records come from its pool
        EventList list{EventAllocator<UEvent>(&engine)};
        Model model;
        std::mt19937 random(7);
        auto time = [&] { return c.base + random() % c.span; };
        int id = 0;
        for (int step = 0; step < c.steps; ++step) {
            const uint32_t choice = random() % 16;
            if (choice < 9 || list.empty()) {
                // Mostly in time order, as events come; sometimes anywhere.
                uint32_t t = time();
                if (choice < 5 && !list.empty()) t = list.back().time + random() % 3;
                list.Insert(UEvent(t, 100, id));
                model.Insert(t, id);
                ++id;
            } else if (choice < 12) {
                list.erase(list.begin());
                model.entries.erase(model.entries.begin());
            } else if (choice < 13) {
                const size_t k = random() % model.entries.size();
                auto it = list.begin();
                for (size_t i = 0; i < k; ++i) ++it;
                list.erase(it);
                model.entries.erase(model.entries.begin() + static_cast<std::ptrdiff_t>(k));
            } else if (choice < 14) {
                // The first event handed over in a list of its own, as some units handle it.
                EventList one(list.get_allocator());
                one.splice(one.begin(), list, list.begin());
                ASSERT_EQ(one.size(), 1u);
                EXPECT_EQ(one.front().a, model.entries.front().id);
                model.entries.erase(model.entries.begin());
            } else if (choice < 15) {
                // Taken out to be handled while more events arrive at its time.
                const EventList::Taken e = list.TakeFront();
                EXPECT_EQ(e->a, model.entries.front().id);
                model.entries.erase(model.entries.begin());
                list.Insert(UEvent(e->time, 100, id));
                model.Insert(e->time, id);
                ++id;
            } else {
                const uint32_t t = time();
                list.RaiseTimesTo(t);
                model.RaiseTimesTo(t);
            }
            ASSERT_EQ(list.size(), model.entries.size()) << "step " << step;
            ASSERT_EQ(Contents(list), Contents(model)) << "step " << step;
        }
        list.clear();
        EXPECT_TRUE(list.empty());
    }
}

TEST(EventList, RecordsGoBackToThePool) {
    EngineCore engine;
    engine.event_pool().Reserve(256);
    const size_t free_blocks = engine.event_pool().free_count();
    {
        EventList list{EventAllocator<UEvent>(&engine)};
        for (uint32_t t = 0; t < 64; ++t) list.Insert(UEvent(100 - t, 100));
        list.RaiseTimesTo(80);
        for (int i = 0; i < 10; ++i) list.erase(list.begin());
    }
    EXPECT_EQ(engine.event_pool().free_count(), free_blocks);
}

}  // namespace
}  // namespace md
