// The LV2 binding in-process: a parameter list that would lose values is refused by instantiate as by
// VSTPluginMain, with the same log line, and a block takes its transport from no other format's host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include <zel/lv2/binding.h>

#include "support/test_plugin.h"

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

TEST(Lv2Binding, ABlockAsksNoVst2HostForTransport) {
    auto owned = std::make_unique<zel::test::TestPlugin>();
    zel::test::TestPlugin& plugin = *owned;
    zel::test::Vst2CallbackSpy vst2Host;  // would see a transport request, were one made
    vst2Host.attach(plugin);
    zel::lv2::Instance instance(std::move(owned));
    instance.run(32);
    ASSERT_EQ(plugin.calls.back(), "process 32");
    EXPECT_EQ(vst2Host.requests, 0);
    EXPECT_FALSE(plugin.lastContext.hasTimeInfo);
}

}  // namespace
