// A parameter list that would lose values is refused by the LV2 binding's instantiate as by VSTPluginMain,
// with the same log line.
#include <gtest/gtest.h>

#include <string>

#include <zel/lv2/binding.h>

namespace {

class RepeatedIdPlugin : public zel::Plugin {
public:
    RepeatedIdPlugin() {
        name = "Broken";
        addParam(zel::choiceParam("mode", "Mode", {"A", "B"}, 0));
        addParam(zel::choiceParam("mode", "Mode again", {"A", "B"}, 0));
    }
    void process(zel::ProcessContext& /*context*/) override {}
};

class GoodPlugin : public zel::Plugin {
public:
    GoodPlugin() { addParam(zel::choiceParam("mode", "Mode", {"A", "B"}, 0)); }
    void process(zel::ProcessContext& /*context*/) override {}
};

TEST(Lv2Rules, ABrokenParameterListIsRefusedWithItsLogLine) {
    testing::internal::CaptureStderr();
    LV2_Handle broken = zel::lv2::instantiate<RepeatedIdPlugin>(nullptr, 48000.0, "", nullptr);
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[plugin] Broken: refused to start: parameter 1 \"mode\": the id repeats that of parameter 0\n");

    LV2_Handle good = zel::lv2::instantiate<GoodPlugin>(nullptr, 48000.0, "", nullptr);
    ASSERT_NE(good, nullptr);
    zel::lv2::cleanup(good);
}

}  // namespace
