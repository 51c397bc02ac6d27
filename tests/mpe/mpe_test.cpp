// The MPE extension through the 'MPEs' vendor-specific request and the capability strings: reading and
// writing the configuration, clamping, the automation messages the host receives, and plug-ins that
// have no MPE or name a parameter that does not exist.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "OrvaneEq.h"
#include "plugin_instance.h"

namespace {

using zeltest::Automation;
using zeltest::PluginInstance;
using Record = zel::MpeVendorRecord;

// Values are positions in the parameter list, so their order must match the addParam calls in the
// MpePlugin constructor. kCount equals the list length, 7, and is itself already past the last
// valid index.
enum Index { kOn, kZone, kMembers, kBend, kLock1, kLock2, kGain, kCount };

// The id doubles as the display name. Ranges and defaults are plain values, while the host side of
// these tests works with normalised ones.
zel::Param intParam(const char* id, float min, float max, float def) {
    zel::Param p;
    p.kind = zel::Param::Int;
    p.id = p.name = id;
    p.min = min;
    p.max = max;
    p.defaultValue = def;
    return p;
}

zel::Param boolParam(const char* id) {
    // A switch is built as an integer parameter over 0 to 1 that starts at 0, then only its kind
    // is changed.
    zel::Param p = intParam(id, 0.0f, 1.0f, 0.0f);
    p.kind = zel::Param::Bool;
    return p;
}

// A plug-in that keeps its MPE configuration in its parameters. The ranges are wider than MPE allows,
// so reading shows values as they are and writing shows the clamping.
class MpePlugin : public zel::Plugin {
public:
    // Parameters are added in Index order, then the extension is pointed at them by index. Moving
    // an addParam call without moving its enumerator would make the extension drive the wrong
    // parameter.
    MpePlugin() {
        addParam(boolParam("mpe"));
        addParam(intParam("zone", 0.0f, 2.0f, 0.0f));
        addParam(intParam("members", 0.0f, 20.0f, 15.0f));
        addParam(intParam("bend", -10.0f, 120.0f, 48.0f));
        addParam(boolParam("lock1"));
        addParam(boolParam("lock2"));
        zel::Param gain = intParam("gain", -30.0f, 30.0f, 0.0f);
        gain.kind = zel::Param::Float;
        addParam(gain);
        mpeEnabledParam = kOn;
        mpeZoneParam = kZone;
        mpeMemberChannelsParam = kMembers;
        mpePitchBendRangeParam = kBend;
        lockGroup1Param = kLock1;
        lockGroup2Param = kLock2;
        // One entry per parameter, in Index order. The four MPE parameters belong to lock group 1,
        // while the two toggles and the gain belong to no group. The state load test depends on
        // this split.
        paramLockGroups = {1, 1, 1, 1, 0, 0, 0};
    }
    // Counts resets so that a test can prove that a pushed configuration did not cause one.
    void reset() override { ++resets; }
    void process(zel::ProcessContext&) override {}
    // Keeps the indices in call order, so tests can check the sequence of changes as well as the
    // set.
    void parameterChanged(int index, float) override { changed.push_back(index); }
    std::vector<int> changed;
    int resets = 0;
};

// The same plug-in with one of its extension's indices pointing past the parameter list.
template <int32_t zel::Plugin::*Member>
class WrongIndex : public MpePlugin {
public:
    // Runs after the MpePlugin constructor has stored valid indices, so exactly one is wrong. The
    // value is 10, while the list ends at index 6.
    WrongIndex() { this->*Member = kCount + 3; }
};

constexpr intptr_t kMpeCode = zel::vst2::fourCC('M', 'P', 'E', 's');

// The 0xAB fill makes every field non-zero, so a field the request fails to write is noticed, as
// is a byte it writes without permission. The size argument is only what the record claims about
// itself: the object is a full Record whatever the value.
Record filledRecord(int32_t size = 64) {
    Record r;
    std::memset(&r, 0xAB, sizeof r);
    r.size = size;
    return r;
}

// The request travels in the dispatcher's ordinary arguments: the extension code as index, the
// request type as value and the record as pointer.
template <class P>
intptr_t request(PluginInstance<P>& host, intptr_t type, void* record) {
    return host.dispatch(zel::vst2::effVendorSpecific, static_cast<int32_t>(kMpeCode), type, record);
}

// setParameter takes the normalised value, so the parameter's own range does the conversion. This
// acts as a change made by the host, and the get test shows that it leaves the automation list
// empty.
template <class P>
void setPlain(PluginInstance<P>& host, int index, float plainValue) {
    host.setParameter(index, host.plugin().params[static_cast<size_t>(index)].toNormalised(plainValue));
}

// A snapshot of all normalised values. Tests compare two of them exactly to show that a request
// changed nothing.
template <class P>
std::vector<float> values(PluginInstance<P>& host) {
    std::vector<float> v;
    for (int i = 0; i < host.plugin().numParams(); ++i) v.push_back(host.getParameter(i));
    return v;
}

template <class P>
intptr_t canDo(PluginInstance<P>& host, const char* text) {
    return host.dispatch(zel::vst2::effCanDo, 0, 0, const_cast<char*>(text));
}

TEST(MpeCapability, AnsweredByWhetherThePluginHasMpe) {
    PluginInstance<MpePlugin> mpe;
    PluginInstance<OrvaneEq> eq;
    for (const char* text : {"MPE", "zelMPESettings"}) {
        EXPECT_EQ(canDo(mpe, text), 1) << text;
        EXPECT_EQ(canDo(eq, text), 0) << text;
    }
}

TEST(MpeGet, ReportsTheZoneAsChannelNumbers) {
    struct Case {
        float zone, members, bend;
        int32_t upperZone, first, last, bendOut;
    };
    // Channel numbers count from 0. The lower zone starts at 1 and ends at the member count. The
    // upper zone ends at 14 and starts at 15 minus the count, so four members give 11 to 14 and
    // fifteen give 0 to 14.
    const Case cases[] = {
        {0, 15, 48, 0, 1, 15, 48},    // lower zone, all channels
        {1, 15, 48, 1, 0, 14, 48},    // upper zone, all channels
        {1, 4, 48, 1, 11, 14, 48},    // upper zone, four channels
        {0, 0, 48, 0, 1, 1, 48},      // no channels read as one
        {0, 20, 48, 0, 1, 15, 48},    // too many read as fifteen
        {2, 3, 48, 0, 1, 3, 48},      // a zone other than 1 is the lower zone
        {0, 15, 120, 0, 1, 15, 120},  // the bend range is reported unclamped
        {0, 15, -10, 0, 1, 15, -10},
    };
    for (const Case& c : cases) {
        PluginInstance<MpePlugin> host;
        setPlain(host, kOn, 1);
        setPlain(host, kZone, c.zone);
        setPlain(host, kMembers, c.members);
        setPlain(host, kBend, c.bend);
        // Taken after the setup, so the later comparison covers the get request alone.
        const std::vector<float> before = values(host);
        // A size above 64 is accepted and must come back as the caller wrote it.
        Record r = filledRecord(100);
        ASSERT_EQ(request(host, zel::kMpeGet, &r), 1);
        EXPECT_EQ(r.size, 100);
        EXPECT_EQ(r.version, 1);
        EXPECT_EQ(r.enabled, 1);
        EXPECT_EQ(r.upperZone, c.upperZone) << c.zone;
        EXPECT_EQ(r.firstMemberChannel, c.first) << c.zone << " " << c.members;
        EXPECT_EQ(r.lastMemberChannel, c.last) << c.zone << " " << c.members;
        EXPECT_EQ(r.pitchBendRange, c.bendOut);
        // These held the fill pattern before the call, so zeros prove that the request cleared
        // them.
        for (int32_t reserved : r.reserved) EXPECT_EQ(reserved, 0);
        EXPECT_EQ(values(host), before);
        EXPECT_TRUE(host.automations.empty());
    }
}

TEST(MpeGet, MatchesTheSettingsReadByThePlugin) {
    PluginInstance<MpePlugin> host;
    const zel::MpeSettings defaults = host.plugin().mpe();
    EXPECT_FALSE(defaults.enabled);
    EXPECT_EQ(defaults.zone, 0);
    EXPECT_EQ(defaults.memberChannels, 15);
    EXPECT_EQ(defaults.pitchBendRange, 48);
    Record r = filledRecord();
    ASSERT_EQ(request(host, zel::kMpeGet, &r), 1);
    EXPECT_EQ(r.enabled, 0);
    // Zero members is where the two views differ: the record reports a zone of at least one
    // channel, but mpe() returns the stored 0.
    setPlain(host, kMembers, 0);
    EXPECT_EQ(host.plugin().mpe().memberChannels, 0);  // the settings are read unclamped
}

TEST(MpeSet, TurnsTheRecordIntoClampedSettings) {
    struct Case {
        const char* what;
        int32_t enabled, upperZone, first, last, bend;
        float zone, members, bendOut;
    };
    // The count comes from one bound only: last in the lower zone, 15 minus first in the upper,
    // then limited to 1 to 15. First 11 gives 4, and first 15 gives 0, which becomes 1. The 99s
    // sit in the bound that must be ignored. INT_MIN is there because 15 minus it does not fit in
    // 32 bits.
    const Case cases[] = {
        {"lower zone from last", 1, 0, 99, 7, 24, 0, 7, 24},
        {"upper zone from first", 1, 1, 11, 99, 24, 1, 4, 24},
        {"zone 2 is the lower zone", 1, 2, 3, 5, 24, 0, 5, 24},
        {"upper, first 15 clamps to one", 1, 1, 15, 0, 24, 1, 1, 24},
        {"upper, first 0 gives fifteen", 1, 1, 0, 0, 24, 1, 15, 24},
        {"upper, most negative first", 1, 1, INT_MIN, 0, 24, 1, 15, 24},
        {"upper, largest first", 1, 1, INT_MAX, 0, 24, 1, 1, 24},
        {"lower, last 20 clamps to fifteen", 1, 0, 0, 20, 24, 0, 15, 24},
        {"lower, last -3 clamps to one", 1, 0, 0, -3, 24, 0, 1, 24},
        {"bend 120 clamps to 96", 1, 0, 1, 15, 120, 0, 15, 96},
        {"negative bend clamps to 0", 1, 0, 1, 15, -5, 0, 15, 0},
        {"any non-zero enabled is on", -7, 0, 1, 15, 48, 0, 15, 48},
    };
    for (const Case& c : cases) {
        PluginInstance<MpePlugin> host;
        Record r = filledRecord();
        r.enabled = c.enabled;
        r.upperZone = c.upperZone;
        r.firstMemberChannel = c.first;
        r.lastMemberChannel = c.last;
        r.pitchBendRange = c.bend;
        const Record sent = r;
        ASSERT_EQ(request(host, zel::kMpeSet, &r), 1) << c.what;
        // A set request only reads the record, so clamped values are not written back to the
        // caller.
        EXPECT_EQ(std::memcmp(&r, &sent, sizeof r), 0) << c.what;
        const zel::Plugin& p = host.plugin();
        EXPECT_EQ(p.plain(kOn), 1.0f) << c.what;
        EXPECT_EQ(p.plain(kZone), c.zone) << c.what;
        EXPECT_EQ(p.plain(kMembers), c.members) << c.what;
        EXPECT_EQ(p.plain(kBend), c.bendOut) << c.what;
        // Switching MPE on also switches on the lock toggle of group 1.
        EXPECT_EQ(p.plain(kLock1), 1.0f) << c.what;
    }
}

TEST(MpeSet, TellsTheHostOfEveryChangedParameterInOrder) {
    PluginInstance<MpePlugin> host;
    Record r = filledRecord();
    r.enabled = 1;
    r.upperZone = 1;
    // In the upper zone this gives 15 - 10 = 5 members. The last channel keeps its fill pattern,
    // since that zone does not use it. All five affected parameters end up different from their
    // defaults, so each must be reported.
    r.firstMemberChannel = 10;
    r.pitchBendRange = 12;
    ASSERT_EQ(request(host, zel::kMpeSet, &r), 1);
    std::vector<Automation> expected;
    // Automation carries the normalised value, so the expected values are read back through the
    // host after the request.
    for (int index : {kOn, kZone, kMembers, kBend, kLock1}) expected.push_back({index, host.getParameter(index)});
    EXPECT_EQ(host.automations, expected);
    EXPECT_EQ(host.plugin().changed, (std::vector<int>{kOn, kZone, kMembers, kBend, kLock1}));
    EXPECT_EQ(host.plugin().mpe().memberChannels, 5);
    EXPECT_EQ(host.plugin().mpe().zone, 1);

    // The same configuration again stores nothing and tells the host nothing.
    host.automations.clear();
    // Both logs are emptied, otherwise the entries of the first request would hide whether the
    // second one did anything.
    host.plugin().changed.clear();
    ASSERT_EQ(request(host, zel::kMpeSet, &r), 1);
    EXPECT_TRUE(host.automations.empty());
    EXPECT_TRUE(host.plugin().changed.empty());
}

TEST(MpeSet, SwitchingOnAloneMovesTheSwitchAndTheLockToggle) {
    PluginInstance<MpePlugin> host;
    Record r = filledRecord();
    r.enabled = 1;
    r.upperZone = 0;
    // Zone, channels and bend range all repeat the defaults, leaving the switch and its lock
    // toggle as the only differences.
    r.lastMemberChannel = 15;
    r.pitchBendRange = 48;
    ASSERT_EQ(request(host, zel::kMpeSet, &r), 1);
    EXPECT_EQ(host.automations, (std::vector<Automation>{{kOn, 1.0f}, {kLock1, 1.0f}}));

    host.automations.clear();
    // The lock toggle follows the switch in both directions, so switching off releases the lock
    // too.
    r.enabled = 0;
    ASSERT_EQ(request(host, zel::kMpeSet, &r), 1);
    EXPECT_EQ(host.automations, (std::vector<Automation>{{kOn, 0.0f}, {kLock1, 0.0f}}));
}

TEST(MpeSet, NeedsNoHostCallbackAndSchedulesNoReset) {
    PluginInstance<MpePlugin> host(false);
    Record r = filledRecord();
    r.enabled = 1;
    r.upperZone = 0;
    r.lastMemberChannel = 3;
    r.pitchBendRange = 2;
    ASSERT_EQ(request(host, zel::kMpeSet, &r), 1);
    EXPECT_EQ(host.plugin().mpe().memberChannels, 3);
    // A block is processed before the check because a reset that was merely scheduled would not
    // show up in the counter until then.
    host.processBlock();
    EXPECT_EQ(host.plugin().resets, 0);
}

TEST(MpeSet, PushedConfigurationSurvivesAStateLoad) {
    PluginInstance<MpePlugin> host;
    const std::vector<uint8_t> saved = host.saveChunk();  // MPE off, 15 channels
    Record r = filledRecord();
    r.enabled = 1;
    r.upperZone = 0;
    r.lastMemberChannel = 6;
    r.pitchBendRange = 48;
    ASSERT_EQ(request(host, zel::kMpeSet, &r), 1);
    // The gain is in no lock group. Its return to 0 shows that the state really was loaded, so the
    // surviving MPE values are due to the lock, even though the saved state has the toggle off.
    setPlain(host, kGain, 12.0f);
    ASSERT_EQ(host.loadChunk(saved), 1);
    EXPECT_EQ(host.plugin().mpe().memberChannels, 6);
    EXPECT_TRUE(host.plugin().mpe().enabled);
    EXPECT_EQ(host.plugin().plain(kGain), 0.0f);
}

TEST(MpeSettings, SetMpeClampsAndSkipsUnchangedParameters) {
    PluginInstance<MpePlugin> host;
    // 40 members clamp to 15, which is already stored, and a bend of -4 clamps to 0. Only the
    // switch, the zone and the bend range change, hence three automation messages.
    host.plugin().setMpe({true, 1, 40, -4});
    const zel::MpeSettings s = host.plugin().mpe();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.zone, 1);
    EXPECT_EQ(s.memberChannels, 15);
    EXPECT_EQ(s.pitchBendRange, 0);
    // Members stayed at 15, the lock toggle is not setMpe's business.
    EXPECT_EQ(host.automations.size(), 3u);
    EXPECT_EQ(host.plugin().plain(kLock1), 0.0f);
}

TEST(MpeRequest, RejectedRequestsAnswerZeroAndTouchNothing) {
    PluginInstance<MpePlugin> host;
    const std::vector<float> before = values(host);
    for (intptr_t type : {zel::kMpeGet, zel::kMpeSet}) {
        // One byte below the smallest accepted size. Enabled is set to 1 because the switch starts
        // off, so a set request that got through would show in the parameter values.
        Record small = filledRecord(63);
        small.enabled = 1;
        const Record sent = small;
        EXPECT_EQ(request(host, type, &small), 0) << type;
        EXPECT_EQ(std::memcmp(&small, &sent, sizeof small), 0) << type;
        EXPECT_EQ(request(host, type, nullptr), 0) << type;
    }
    // Values that are neither a get nor a set request, each sent with a record that is otherwise
    // acceptable.
    for (intptr_t type : {0, 3, -1, 1000}) {
        Record r = filledRecord();
        r.enabled = 1;
        const Record sent = r;
        EXPECT_EQ(request(host, type, &r), 0) << type;
        EXPECT_EQ(std::memcmp(&r, &sent, sizeof r), 0) << type;
    }
    EXPECT_EQ(values(host), before);
    EXPECT_TRUE(host.automations.empty());
}

template <class P>
void expectNoMpeRequests(PluginInstance<P>& host) {
    const std::vector<float> before = values(host);
    for (intptr_t type : {0, 1, 2, 3, -1}) {
        // An accepted size, one that is too short and one larger than the record. None may change
        // the answer when the plug-in has no MPE.
        for (int32_t size : {64, 63, 1000}) {
            Record r = filledRecord(size);
            r.enabled = 1;
            const Record sent = r;
            EXPECT_EQ(request(host, type, &r), 0) << type;
            EXPECT_EQ(std::memcmp(&r, &sent, sizeof r), 0) << type;
        }
    }
    EXPECT_EQ(values(host), before);
    EXPECT_TRUE(host.automations.empty());
}

TEST(MpeRequest, EqualiserAnswersEveryRequestWithZero) {
    PluginInstance<OrvaneEq> eq;
    expectNoMpeRequests(eq);
    // Calling setMpe directly is harmless without MPE parameters: nothing is stored or announced,
    // and mpe() still reports the extension as off.
    eq.plugin().setMpe({true, 1, 4, 12});
    EXPECT_TRUE(eq.automations.empty());
    EXPECT_FALSE(eq.plugin().mpe().enabled);
}

// A plug-in that names a parameter that does not exist is treated as having no MPE, instead of reading
// and writing outside its parameter list.
TEST(MpeRequest, WrongParameterIndexAnswersZero) {
    // Each instance has a different bad index and the other indices valid. One bad index is enough
    // to turn off the whole extension, and the lock toggle's index counts as much as the four MPE
    // ones.
    PluginInstance<WrongIndex<&zel::Plugin::mpeEnabledParam>> on;
    PluginInstance<WrongIndex<&zel::Plugin::mpeZoneParam>> zone;
    PluginInstance<WrongIndex<&zel::Plugin::mpeMemberChannelsParam>> members;
    PluginInstance<WrongIndex<&zel::Plugin::mpePitchBendRangeParam>> bend;
    PluginInstance<WrongIndex<&zel::Plugin::lockGroup1Param>> lock;
    expectNoMpeRequests(on);
    expectNoMpeRequests(zone);
    expectNoMpeRequests(members);
    expectNoMpeRequests(bend);
    expectNoMpeRequests(lock);
    // The same check guards the direct call: the switch has a valid index here, yet it must stay
    // off because the zone's index is wrong.
    zone.plugin().setMpe({true, 1, 4, 12});
    EXPECT_TRUE(zone.automations.empty());
    EXPECT_FALSE(zone.plugin().mpe().enabled);
}

}  // namespace
