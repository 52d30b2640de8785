// Value arrays of patch evolution: storage by data type, randomising, breeding from a
// generator of the owner's, and giving a value back to the parameter.
#include "parameters/gp_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "tests/parameters/param_test_types.h"

namespace md {
namespace {

using test::TextParameter;

std::vector<double> Elements(const gp_array& a) {
    std::vector<double> v;
    for (int i = 0; i < a.size(); ++i) v.push_back(a.NumberAt(i));
    return v;
}

TEST(GpArray, StoresElementsAsItsParametersDataTypeHolds) {
    struct Case {
        DataType type;
        double set;
        double stored;
    };
    for (const Case& c :
         {Case{PT_ENUM, 3.7, 3.0}, Case{PT_ENUM, 1e9, 32767.0}, Case{PT_DOUBLE, 3.7, 3.7},
          Case{PT_BOOL, 3.7, 1.0}, Case{PT_AUDIO, 0.25, 0.25}, Case{PT_TEXT, 3.7, 0.0},
          Case{PT_MIDI, 3.7, 0.0}}) {
        TextParameter p(c.type, "", "0");
        std::unique_ptr<gp_array> a = p.CreateArray(3);
        ASSERT_EQ(a->size(), 3);
        EXPECT_EQ(a->data_type(), c.type);
        EXPECT_EQ(a->parameter(), &p);
        a->SetElement(1, c.set);
        a->SetElement(7, c.set);  // ignored
        EXPECT_DOUBLE_EQ(a->NumberAt(1), c.stored) << c.type;
        EXPECT_DOUBLE_EQ(a->NumberAt(0), 0.0) << c.type;
    }
}

TEST(GpArray, RandomisingRepeatsForASeedAndLeavesOtherTypesAlone) {
    TextParameter number(PT_DOUBLE, "", "0");
    std::unique_ptr<gp_array> a = number.CreateArray(8);
    std::unique_ptr<gp_array> b = number.CreateArray(8);
    Rand15 first(11);
    number.RandomiseArray(*a, first);
    Rand15 again(11);
    number.RandomiseArray(*b, again);
    EXPECT_EQ(Elements(*a), Elements(*b));
    for (double v : Elements(*a)) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 10.0);
    }
    EXPECT_NE(a->NumberAt(0), a->NumberAt(1));

    TextParameter list(PT_ENUM, "a,b,c", "0");
    std::unique_ptr<gp_array> l = list.CreateArray(2);
    l->SetElement(0, 2);
    Rand15 random(11);
    list.RandomiseArray(*l, random);
    EXPECT_EQ(Elements(*l), (std::vector<double>{2.0, 0.0}));
    EXPECT_EQ(random.Next(), Rand15(11).Next()) << "nothing drawn for a list";
}

// The draws a breed makes, replayed from a copy of its generator: which parent, then
// (numbers) the offset; a list breed draws a second number it doesn't use.
struct Replay {
    explicit Replay(Rand15 copy) {
        pick = copy.Next01();
        second = copy.Next01();
        third = copy.Next();
    }
    double pick, second;
    int third;
};

TEST(GpArray, BreedingANumberTakesOneParentAndMovesItSlightly) {
    TextParameter p(PT_DOUBLE, "", "0");
    std::unique_ptr<gp_array> a = p.CreateArray(3);
    a->SetElement(0, 3.0);
    a->SetElement(1, 7.0);
    Rand15 random(7);
    for (int i = 0; i < 6; ++i) {
        const Replay r(random);
        a->Breed(2, 0, 1, random);
        const double parent = r.pick > 0.5 ? 3.0 : 7.0;
        EXPECT_DOUBLE_EQ(a->NumberAt(2), parent + (r.second - 0.5) * 0.005) << i;
        EXPECT_EQ(random.Next(), r.third) << "a number breed draws two numbers";
    }
}

TEST(GpArray, BreedingAListValueCopiesOneParentAndDrawsTwice) {
    TextParameter p(PT_ENUM, "a,b,c,d,e", "0");
    std::unique_ptr<gp_array> a = p.CreateArray(3);
    a->SetElement(0, 2);
    a->SetElement(1, 4);
    bool saw_a = false, saw_b = false;
    Rand15 random(7);
    for (int i = 0; i < 20; ++i) {
        const Replay r(random);
        a->Breed(2, 0, 1, random);
        EXPECT_EQ(a->NumberAt(2), r.pick > 0.5 ? 2.0 : 4.0) << i;
        EXPECT_EQ(random.Next(), r.third) << "the second draw is made and dropped";
        (r.pick > 0.5 ? saw_a : saw_b) = true;
    }
    EXPECT_TRUE(saw_a && saw_b);

    const double before = a->NumberAt(2);
    const Rand15 untouched = random;
    a->Breed(2, 9, 0, random);  // a parent out of range: nothing, and no number drawn
    EXPECT_EQ(a->NumberAt(2), before);
    EXPECT_EQ(random.Next(), Rand15(untouched).Next());
}

// Each owner's generator is its own: a seed repeats its run whatever the run-time library's
// generator (or another owner's) does meanwhile.
TEST(GpArray, AGeneratorRepeatsItsRunForASeed) {
    Rand15 r1(5);
    Rand15 r2(5);
    Rand15 other(5);
    std::vector<int> first, second;
    for (int i = 0; i < 200; ++i) {
        first.push_back(r1.Next());
        std::srand(static_cast<unsigned>(i));  // no effect on an own generator
        other.Next();
        second.push_back(r2.Next());
    }
    EXPECT_EQ(first, second);
    for (int v : first) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
    EXPECT_NE(Rand15(6).Next(), Rand15(5).Next());
}

// Random values for evolution: numbers uniform within the parameter's range, list values
// among its entries only; other types stay as they are.
TEST(GpArray, EvolvableValuesAreDrawnFromTheParametersRangeOrList) {
    Rand15 random(17);
    TextParameter number(PT_DOUBLE, "", "0");  // the base range: 0..10 V
    std::unique_ptr<gp_array> n = number.CreateArray(400);
    number.RandomiseEvolvable(*n, random);
    double lo = 10, hi = 0;
    for (double v : Elements(*n)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, 0.0);
    EXPECT_LT(lo, 0.2);
    EXPECT_LE(hi, 10.0);
    EXPECT_GT(hi, 9.8);

    TextParameter list(PT_ENUM, "Off=-1,Low=4,High", "0");
    std::unique_ptr<gp_array> l = list.CreateArray(300);
    list.RandomiseEvolvable(*l, random);
    std::map<double, int> seen;
    for (double v : Elements(*l)) ++seen[v];
    ASSERT_EQ(seen.size(), 3u) << "every entry, and only entries";
    EXPECT_GT(seen[-1.0], 60);
    EXPECT_GT(seen[4.0], 60);
    EXPECT_GT(seen[5.0], 60);

    TextParameter flag(PT_BOOL, "", "0");
    std::unique_ptr<gp_array> f = flag.CreateArray(4);
    f->SetElement(1, 1);
    flag.RandomiseEvolvable(*f, random);
    EXPECT_EQ(Elements(*f), (std::vector<double>{0.0, 1.0, 0.0, 0.0}));
}

TEST(GpArray, ApplyGivesListsAndNumbersToTheParameterAsText) {
    TextParameter list(PT_ENUM, "", "0");
    std::unique_ptr<gp_array> l = list.CreateArray(1);
    l->SetElement(0, -4);
    l->Apply(0);
    EXPECT_EQ(list.GetValueText(), "-4");

    TextParameter number(PT_DOUBLE, "", "0");
    std::unique_ptr<gp_array> n = number.CreateArray(1);
    n->SetElement(0, 2.5);
    n->Apply(0);
    EXPECT_EQ(number.GetValueText(), "2.500000");

    TextParameter flag(PT_BOOL, "", "0");
    std::unique_ptr<gp_array> f = flag.CreateArray(1);
    f->SetElement(0, 1);
    f->Apply(0);
    EXPECT_EQ(flag.sets, 0);
}

TEST(GpArray, ForgetsAParameterDestroyedBeforeIt) {
    std::unique_ptr<gp_array> a;
    {
        TextParameter p(PT_DOUBLE, "", "0");
        a = p.CreateArray(1);
    }
    EXPECT_EQ(a->parameter(), nullptr);
    a->Apply(0);  // nothing to give it to
}

}  // namespace
}  // namespace md
