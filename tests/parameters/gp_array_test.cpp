// Value arrays of patch evolution: storage by data type, randomising, breeding with the
// run-time generator, and giving a value back to the parameter.
#include "parameters/gp_array.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    std::srand(11);
    number.RandomiseArray(*a);
    std::srand(11);
    number.RandomiseArray(*b);
    EXPECT_EQ(Elements(*a), Elements(*b));
    for (double v : Elements(*a)) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 10.0);
    }
    EXPECT_NE(a->NumberAt(0), a->NumberAt(1));

    TextParameter list(PT_ENUM, "a,b,c", "0");
    std::unique_ptr<gp_array> l = list.CreateArray(2);
    l->SetElement(0, 2);
    list.RandomiseArray(*l);
    EXPECT_EQ(Elements(*l), (std::vector<double>{2.0, 0.0}));
}

// The draws a breed makes, replayed from the same seed: which parent, then (numbers) the
// offset; a list breed draws a second number it doesn't use.
struct Replay {
    explicit Replay(unsigned seed) {
        std::srand(seed);
        pick = RandomInt15() / 32767.0;
        second = RandomInt15() / 32767.0;
        third = RandomInt15();
    }
    double pick, second;
    int third;
};

TEST(GpArray, BreedingANumberTakesOneParentAndMovesItSlightly) {
    TextParameter p(PT_DOUBLE, "", "0");
    std::unique_ptr<gp_array> a = p.CreateArray(3);
    a->SetElement(0, 3.0);
    a->SetElement(1, 7.0);
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        const Replay r(seed);
        std::srand(seed);
        a->Breed(2, 0, 1);
        const double parent = r.pick > 0.5 ? 3.0 : 7.0;
        EXPECT_DOUBLE_EQ(a->NumberAt(2), parent + (r.second - 0.5) * 0.005) << seed;
        EXPECT_EQ(RandomInt15(), r.third) << "a number breed draws two numbers";
    }
}

TEST(GpArray, BreedingAListValueCopiesOneParentAndDrawsTwice) {
    TextParameter p(PT_ENUM, "a,b,c,d,e", "0");
    std::unique_ptr<gp_array> a = p.CreateArray(3);
    a->SetElement(0, 2);
    a->SetElement(1, 4);
    bool saw_a = false, saw_b = false;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const Replay r(seed);
        std::srand(seed);
        a->Breed(2, 0, 1);
        EXPECT_EQ(a->NumberAt(2), r.pick > 0.5 ? 2.0 : 4.0) << seed;
        EXPECT_EQ(RandomInt15(), r.third) << "the second draw is made and dropped";
        (r.pick > 0.5 ? saw_a : saw_b) = true;
    }
    EXPECT_TRUE(saw_a && saw_b);

    const double before = a->NumberAt(2);
    std::srand(3);
    const int first = RandomInt15();
    std::srand(3);
    a->Breed(2, 9, 0);  // a parent out of range: nothing, and no number drawn
    EXPECT_EQ(a->NumberAt(2), before);
    EXPECT_EQ(RandomInt15(), first);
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
