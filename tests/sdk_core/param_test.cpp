// Parameter descriptors: the two mappings, the generic value text, choice descriptors and addParam.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/test_plugin.h"
#include "support/test_access.h"

namespace {

using zel::Param;

// Leaves id, name, unit and defaultValue at the descriptor's own defaults, so a range such as 20
// to 20000 gets a default of 0 that lies below its minimum. Tests that read the default back
// therefore see the lower bound.
Param floatParam(float min, float max, float skew = 1.0f, bool log = false, int decimals = 2) {
    Param p;
    p.min = min;
    p.max = max;
    p.skew = skew;
    p.log = log;
    p.decimals = decimals;
    return p;
}

// Only the kind separates this from a float descriptor. The two decimals it inherits must not show
// up in the value text, which the display table checks with "3" for 2.5.
Param intParam(float min, float max) {
    Param p = floatParam(min, max);
    p.kind = Param::Int;
    return p;
}

// Relies on the default range of 0 to 1, which ParamDefaults pins below.
Param boolParam() {
    Param p;
    p.kind = Param::Bool;
    return p;
}

// The range is not passed in: choiceParam derives it from the label count, so three labels span
// the plain values 0 to 2 and one label gives a range of zero width.
Param choices(std::vector<std::string> labels) { return zel::choiceParam("c", "Choice", std::move(labels), 0); }

// Three labels sit at the normalised values 0, 0.5 and 1, so the rounding boundaries between them
// fall at 0.25 and 0.75. The table probes 0.25, 0.74 and 0.76 for that reason.
const std::vector<std::string> kSlopes{"12 dB/oct", "24 dB/oct", "48 dB/oct"};

enum class Direction { ToPlain, ToNormalised };

// One row of the mapping table. The descriptor is held by value, so a row can adjust its own copy
// without touching the others.
struct MappingCase {
    const char* what;
    Param param;
    Direction direction;
    // A normalised value when the direction is ToPlain, a plain value when it is ToNormalised. The
    // expected result is in the opposite unit.
    float argument;
    float expected;
    // Zero demands the exact float. It is used where the result is a bound, a whole number or an
    // exact fraction; rows that go through a logarithm or a power get a small allowance.
    float tolerance;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ParamMapping, Table) {
    using D = Direction;
    // The logarithmic midpoint is the geometric mean: 20 * 1000^0.5 = 632.4555, where a linear
    // range would give 10010.
    const Param logHz = floatParam(20.0f, 20000.0f, 1.0f, true);
    const Param gain = floatParam(-24.0f, 24.0f);
    // The skew rows follow normalised = proportion^skew. With skew 2, 0.5 becomes 0.25; with skew
    // 0.5 on 0 to 100, the way back gives 100 * 0.5^2 = 25. A reversed range runs downwards, so
    // 0.25 on 10 to 0 is 7.5 and values past the larger bound normalise to 0. Whole numbers round
    // halves away from zero: -5 + 0.25 * 10 = -2.5 becomes -3.
    const std::vector<MappingCase> cases{
        {"log mid", logHz, D::ToPlain, 0.5f, 632.455532f, 1e-3f},
        {"log mid back", logHz, D::ToNormalised, 632.456f, 0.5f, 1e-6f},
        {"log below range", logHz, D::ToNormalised, 5.0f, 0.0f, 0.0f},
        {"log above range", logHz, D::ToNormalised, 30000.0f, 1.0f, 0.0f},
        {"log ends", logHz, D::ToPlain, 1.0f, 20000.0f, 1e-2f},
        {"log argument below 0", logHz, D::ToPlain, -0.5f, 20.0f, 1e-4f},
        {"linear argument above 1", gain, D::ToPlain, 1.2f, 24.0f, 0.0f},
        {"linear centre", gain, D::ToNormalised, 0.0f, 0.5f, 0.0f},
        {"linear quarter", gain, D::ToPlain, 0.25f, -12.0f, 0.0f},
        {"skew 2 forward", floatParam(0.0f, 1.0f, 2.0f), D::ToNormalised, 0.5f, 0.25f, 1e-7f},
        {"skew 2 back", floatParam(0.0f, 1.0f, 2.0f), D::ToPlain, 0.25f, 0.5f, 1e-7f},
        {"skew 0.5 gives the low end more room", floatParam(0.0f, 100.0f, 0.5f), D::ToPlain, 0.5f, 25.0f, 1e-4f},
        {"log with min 0 is linear", floatParam(0.0f, 100.0f, 1.0f, true), D::ToPlain, 0.5f, 50.0f, 0.0f},
        {"log with negative min takes the power path", floatParam(-1.0f, 1.0f, 2.0f, true), D::ToNormalised, 0.0f,
         0.25f, 1e-7f},
        {"min = max maps to min", floatParam(5.0f, 5.0f), D::ToPlain, 0.7f, 5.0f, 0.0f},
        {"min = max normalises to 0", floatParam(5.0f, 5.0f), D::ToNormalised, 9.0f, 0.0f, 0.0f},
        {"min > max forward", floatParam(10.0f, 0.0f), D::ToPlain, 0.25f, 7.5f, 0.0f},
        {"min > max back", floatParam(10.0f, 0.0f), D::ToNormalised, 7.5f, 0.25f, 0.0f},
        {"min > max above the larger bound", floatParam(10.0f, 0.0f), D::ToNormalised, 20.0f, 0.0f, 0.0f},
        {"min > max below the smaller bound", floatParam(10.0f, 0.0f), D::ToNormalised, -5.0f, 1.0f, 0.0f},
        {"NaN argument maps to min", gain, D::ToPlain, kNaN, -24.0f, 0.0f},
        {"NaN plain value normalises to 0", gain, D::ToNormalised, kNaN, 0.0f, 0.0f},

        {"int half rounds up", intParam(0.0f, 10.0f), D::ToPlain, 0.25f, 3.0f, 0.0f},
        {"int below half", intParam(0.0f, 10.0f), D::ToPlain, 0.24f, 2.0f, 0.0f},
        {"int negative half rounds away from zero", intParam(-5.0f, 5.0f), D::ToPlain, 0.25f, -3.0f, 0.0f},
        {"int normalised is not rounded", intParam(0.0f, 10.0f), D::ToNormalised, 2.5f, 0.25f, 0.0f},
        {"int above range", intParam(0.0f, 10.0f), D::ToNormalised, 20.0f, 1.0f, 0.0f},
        {"int ignores skew and log",
         [] {
             // 51 is halfway between 1 and 101, hence 0.5. Had the skew of 3 been applied the
             // result would be 0.125, and the logarithmic mapping would give about 0.85, so either
             // one leaking into whole-number parameters fails the row.
             Param p = intParam(1.0f, 101.0f);
             p.skew = 3.0f;
             p.log = true;
             return p;
         }(),
         D::ToNormalised, 51.0f, 0.5f, 0.0f},
        {"int min = max", intParam(3.0f, 3.0f), D::ToPlain, 0.9f, 3.0f, 0.0f},
        // Bounds that are not whole: plain values round into the range the host's integer range reports.
        {"int lower bound not whole", intParam(-24.9f, 24.9f), D::ToPlain, 0.0f, -24.0f, 0.0f},
        {"int upper bound not whole", intParam(-24.9f, 24.9f), D::ToPlain, 1.0f, 24.0f, 0.0f},
        {"int inside a range not whole", intParam(-24.9f, 24.9f), D::ToPlain, 0.51f, 0.0f, 0.0f},
        {"int positive bounds not whole", intParam(2.5f, 7.5f), D::ToPlain, 0.0f, 3.0f, 0.0f},
        {"int range without a whole number rounds", intParam(0.2f, 0.8f), D::ToPlain, 1.0f, 1.0f, 0.0f},
        {"int beyond the 32-bit range", intParam(-5e9f, 5e9f), D::ToPlain, 1.0f, 5e9f, 0.0f},

        {"choice below the middle", choices(kSlopes), D::ToPlain, 0.74f, 1.0f, 0.0f},
        {"choice above the middle", choices(kSlopes), D::ToPlain, 0.76f, 2.0f, 0.0f},
        {"choice half rounds up", choices(kSlopes), D::ToPlain, 0.25f, 1.0f, 0.0f},
        {"choice last", choices(kSlopes), D::ToNormalised, 2.0f, 1.0f, 0.0f},
        {"choice not rounded", choices(kSlopes), D::ToNormalised, 1.4f, 0.7f, 1e-7f},
        {"choice below 0", choices(kSlopes), D::ToNormalised, -1.0f, 0.0f, 0.0f},
        {"choice beyond the labels", choices(kSlopes), D::ToNormalised, 5.0f, 1.0f, 0.0f},
        {"one label forward", choices({"Only"}), D::ToPlain, 0.9f, 0.0f, 0.0f},
        {"one label back", choices({"Only"}), D::ToNormalised, 5.0f, 0.0f, 0.0f},
        {"no labels", choices({}), D::ToPlain, 1.0f, 0.0f, 0.0f},

        {"bool below half", boolParam(), D::ToPlain, 0.49f, 0.0f, 0.0f},
        {"bool half", boolParam(), D::ToPlain, 0.5f, 1.0f, 0.0f},
        {"bool plain half", boolParam(), D::ToNormalised, 0.5f, 1.0f, 0.0f},
        {"bool plain below half", boolParam(), D::ToNormalised, 0.49f, 0.0f, 0.0f},
    };
    for (const MappingCase& c : cases) {
        const float got =
            c.direction == Direction::ToPlain ? c.param.toPlain(c.argument) : c.param.toNormalised(c.argument);
        // The row's name is the only clue to which case failed, since the loop reports the same
        // source line for all of them.
        EXPECT_NEAR(got, c.expected, c.tolerance) << c.what;
    }
}

TEST(ParamMapping, FloatMappingsInvertEachOther) {
    // The four descriptors cover the logarithmic, linear and skewed mappings, and a reversed range
    // with a skew. The step of 1/16 is exact in binary, so the loop lands on 1.0 itself and tests
    // both ends as well as the points between. The minimum differs in each descriptor and so
    // identifies it in a failure.
    const std::vector<Param> descriptors{floatParam(20.0f, 20000.0f, 1.0f, true), floatParam(-24.0f, 24.0f),
                                         floatParam(0.0f, 10.0f, 0.3f), floatParam(1.0f, 0.0f, 2.5f)};
    for (const Param& p : descriptors)
        for (float n = 0.0f; n <= 1.0f; n += 0.0625f) EXPECT_NEAR(p.toNormalised(p.toPlain(n)), n, 2e-6f) << p.min;
}

struct DisplayCase {
    Param param;
    // A plain value, which may lie outside the descriptor's range. Choices clamp it to a label,
    // while numbers are printed as given: -2.5 on a 0 to 10 range reads "-3".
    float value;
    const char* expected;
};

TEST(ParamDisplay, Table) {
    // A minus sign must not survive when the printed digits are all zero: -0.04 with one decimal
    // reads "0.0", whereas -0.06 rounds to "-0.1" and keeps its sign. The same holds for whole
    // numbers, where -0.4 reads "0".
    const std::vector<DisplayCase> cases{
        {choices(kSlopes), 1.6f, "48 dB/oct"},
        {choices(kSlopes), -3.0f, "12 dB/oct"},
        {choices(kSlopes), 99.0f, "48 dB/oct"},
        {choices(kSlopes), 1.0f, "24 dB/oct"},
        {choices({"Only"}), 0.0f, "Only"},
        {choices({}), 0.0f, ""},
        {boolParam(), 0.5f, "On"},
        {boolParam(), 0.2f, "Off"},
        {intParam(0.0f, 10.0f), -2.5f, "-3"},
        {intParam(0.0f, 10.0f), 2.5f, "3"},
        {intParam(0.0f, 10.0f), 7.4f, "7"},
        {intParam(0.0f, 10.0f), -0.4f, "0"},
        // Exact beyond the 32-bit range: every float is a whole number there.
        {intParam(-5e9f, 5e9f), 5e9f, "5000000000"},
        {intParam(-5e9f, 5e9f), -5e9f, "-5000000000"},
        {intParam(0.0f, 1.0f), 1e20f, "100000002004087734272"},
        {floatParam(-1.0f, 1.0f, 1.0f, false, 1), -0.04f, "0.0"},
        {floatParam(-1.0f, 1.0f, 1.0f, false, 1), -0.06f, "-0.1"},
        {floatParam(-1.0f, 1.0f, 1.0f, false, 0), -0.4f, "0"},
        {floatParam(-1.0f, 1.0f, 1.0f, false, 0), -0.5f, "0"},  // %.0f rounds half to even: "-0"
        {floatParam(-1.0f, 1.0f, 1.0f, false, 3), -0.0f, "0.000"},
        {floatParam(0.0f, 1.0f), 3.14159f, "3.14"},
        {floatParam(0.0f, 1.0f), 1234.5f, "1234.50"},
        {floatParam(0.0f, 1.0f), -7.25f, "-7.25"},
        {floatParam(0.0f, 1.0f, 1.0f, false, -1), 1.5f, "1.500000"},  // negative precision: printf's 6
        {floatParam(0.0f, 1.0f), -std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const DisplayCase& c : cases) EXPECT_EQ(c.param.display(c.value), c.expected) << c.value;
}

TEST(ParamDisplay, FloatTextIsCutTo63Characters) {
    // 3e38 has 39 digits before the point; with 30 decimals the text would be 70 characters long.
    const Param p = floatParam(0.0f, 1.0f, 1.0f, false, 30);
    const std::string text = p.display(3e38f);
    // 39 digits, the point and the first 23 decimals make 63. The point found at index 39 below
    // shows that the cut takes decimals off the end and leaves the whole part intact.
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(text.substr(0, 3), "300");
    EXPECT_EQ(text.substr(39, 1), ".");
}

TEST(ChoiceParam, BuildsACompleteChoiceDescriptor) {
    const Param p = zel::choiceParam("slope", "Slope", kSlopes, 2);
    EXPECT_EQ(p.kind, Param::Choice);
    EXPECT_EQ(p.id, "slope");
    EXPECT_EQ(p.name, "Slope");
    EXPECT_EQ(p.unit, "");
    EXPECT_EQ(p.choices, kSlopes);
    EXPECT_EQ(p.min, 0.0f);
    EXPECT_EQ(p.max, 2.0f);
    EXPECT_EQ(p.defaultValue, 2.0f);
    EXPECT_EQ(p.decimals, 2);
    EXPECT_TRUE(p.automatable);

    // The highest index is the label count minus one, which would be -1 here. The maximum stays at
    // 0 instead, so an empty list has a range of zero width and maps to 0.
    const Param empty = zel::choiceParam("e", "Empty", {}, 7);
    EXPECT_EQ(empty.max, 0.0f);
    EXPECT_EQ(empty.defaultValue, 7.0f);  // accepted unchanged
}

TEST(ParamDefaults, FieldTable) {
    const Param p;
    EXPECT_EQ(p.kind, Param::Float);
    // The numbers and the 4-byte size are pinned as well as the names, so inserting a kind ahead
    // of an existing one or changing the underlying type fails here.
    EXPECT_EQ(static_cast<int>(Param::Float), 0);
    EXPECT_EQ(static_cast<int>(Param::Int), 1);
    EXPECT_EQ(static_cast<int>(Param::Bool), 2);
    EXPECT_EQ(static_cast<int>(Param::Choice), 3);
    EXPECT_EQ(sizeof(Param::Kind), 4u);
    EXPECT_EQ(p.min, 0.0f);
    EXPECT_EQ(p.max, 1.0f);
    EXPECT_EQ(p.defaultValue, 0.0f);
    EXPECT_EQ(p.skew, 1.0f);
    EXPECT_FALSE(p.log);
    EXPECT_EQ(p.decimals, 2);
    EXPECT_TRUE(p.automatable);
    EXPECT_TRUE(p.id.empty() && p.name.empty() && p.unit.empty() && p.choices.empty());
}

// A plug-in with nothing in it, to watch addParam from the start.
class EmptyPlugin : public zel::Plugin {
public:
    void process(zel::ProcessContext&) override {}
};

TEST(AddParam, AppendsDescriptorAndCellAtTheNextIndex) {
    auto plugin = std::make_unique<EmptyPlugin>();
    EXPECT_EQ(plugin->addParam(floatParam(-24.0f, 24.0f)), 0);
    Param outside = intParam(0.0f, 10.0f);
    // Lies outside 0 to 10 on purpose: the descriptor keeps the 50, but the stored cell has to
    // start at a legal normalised value.
    outside.defaultValue = 50.0f;
    EXPECT_EQ(plugin->addParam(outside), 1);
    ASSERT_EQ(plugin->numParams(), 2);
    EXPECT_EQ(plugin->normalised(0), 0.5f);
    EXPECT_EQ(plugin->normalised(1), 1.0f);  // the default is clamped by toNormalised

    // Values stay where they are while the lists grow.
    plugin->storeNormalised(0, 0.125f);
    for (int i = 0; i < 200; ++i) plugin->addParam(boolParam());
    EXPECT_EQ(plugin->numParams(), 202);
    EXPECT_EQ(plugin->normalised(0), 0.125f);
    EXPECT_EQ(plugin->normalised(201), 0.0f);
}

// plain() takes the plain value its store worked out only for the value that store wrote: a cell written
// any other way (here directly) converts its own value.
TEST(AddParam, PlainValueFollowsTheStoredValue) {
    auto plugin = std::make_unique<EmptyPlugin>();
    plugin->addParam(floatParam(20.0f, 20000.0f, 1.0f, true));
    const Param& p = plugin->params[0];
    EXPECT_EQ(plugin->plain(0), p.toPlain(p.toNormalised(p.defaultValue)));
    // 1.5 is out of range on both sides of the comparison: the store clamps it to 1 and toPlain
    // clamps its argument, so both give the upper bound.
    for (const float n : {0.0f, 0.3f, 0.7f, 1.0f, 1.5f}) {
        plugin->storeNormalised(0, n);
        EXPECT_EQ(plugin->plain(0), p.toPlain(n)) << n;
        // Writes the cell behind storeNormalised's back. Returning the plain value kept from the
        // previous store would be wrong now; the right answer is 20 * 1000^0.25, about 112.5.
        zel::TestAccess::paramValues(*plugin)[0]->store(0.25f);
        EXPECT_EQ(plugin->plain(0), p.toPlain(0.25f)) << n;
        // plainOf converts the value it is given and ignores the cell, which still holds 0.25 at
        // this point.
        EXPECT_EQ(plugin->plainOf(0, 0.5f), p.toPlain(0.5f)) << n;
    }
}

}  // namespace
