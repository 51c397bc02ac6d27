// The plug-in base class: storing values, programs with lock groups, value texts, the MIDI input store,
// the diagnostic line and the host requests. What the next block does (a reset, the events it sees) is
// watched through the record, as a host drives the plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/test_plugin.h"

namespace {

using zel::test::TestPlugin;
using zel::test::TestPluginOptions;
using namespace zel::test;

// A plug-in with no host around it, for tests that look only at its own state. Anything that needs
// a block played, such as a pending reset, goes through FakeHost instead.
std::unique_ptr<TestPlugin> makePlugin() { return std::make_unique<TestPlugin>(); }

// Whether the plug-in resets before the next block the host plays, as it does after a change that is
// not automation (a program, a state).
bool resetsBeforeNextBlock(FakeHost& host) {
    // Earlier calls are dropped so that only this block counts. Playing the block also uses up a
    // pending reset, so asking twice in a row gives true and then false; tests lean on that to
    // start from a state with nothing pending.
    host.plugin().calls.clear();
    host.processBlock();
    const std::vector<std::string>& calls = host.plugin().calls;
    return std::find(calls.begin(), calls.end(), "reset") != calls.end();
}

void expectPlain(const TestPlugin& plugin, int index, float expected, const std::string& context) {
    // The tolerance is absolute up to a magnitude of 1 and relative above it: 0.001 for a value of
    // 0.5, but 1.0 for 1000. Values pass through a normalised float on the way, so large ones
    // cannot be expected back to a fixed number of digits.
    EXPECT_NEAR(plugin.plain(index), expected, 1e-3f * std::fmax(1.0f, std::fabs(expected)))
        << context << ", parameter " << plugin.params[static_cast<size_t>(index)].id;
}

// set(): clamp, store, hook with the mapped plain value; invalid indices change nothing.
TEST(PluginSet, StoresTheMappedValueAndTellsThePlugin) {
    // The cell and the hook see different roundings. For 2.6 steps the cell keeps the unrounded
    // 0.26, while the hook receives the whole number 3; for slope 1.4 they are 0.7 and 1.
    // Out-of-range input is clamped before both, so a gain of 30 arrives as 1.0 and 24.
    struct Case {
        int index;
        float plainValue;
        float normalised;
        float hookValue;
    };
    const std::vector<Case> cases{
        {kGain, 30.0f, 1.0f, 24.0f},         {kGain, -99.0f, 0.0f, -24.0f}, {kGain, 12.0f, 0.75f, 12.0f},
        {kSteps, 2.6f, 0.26f, 3.0f},         {kSlope, 1.4f, 0.7f, 1.0f},    {kSwitch, 0.7f, 1.0f, 1.0f},
        {kFreq, 632.4555f, 0.5f, 632.4555f},
    };
    for (const Case& c : cases) {
        // A new host for each row, so exactly one change is recorded and no reset is left pending
        // by the row before.
        FakeHost host;
        TestPlugin* plugin = &host.plugin();
        plugin->set(c.index, c.plainValue);
        EXPECT_NEAR(plugin->normalised(c.index), c.normalised, 1e-6f) << c.index << " " << c.plainValue;
        ASSERT_EQ(plugin->changes.size(), 1u);
        EXPECT_EQ(plugin->changes[0].first, c.index);
        EXPECT_NEAR(plugin->changes[0].second, c.hookValue, 1e-3f);
        // Setting a single parameter is treated like automation and must not reset the sound,
        // unlike loading a program.
        EXPECT_FALSE(resetsBeforeNextBlock(host));
    }

    auto plugin = makePlugin();
    const float before = plugin->normalised(0);
    // One below the first index, one past the last, and one far outside. Parameter 0 is the one
    // compared afterwards, as it is where an index of -1 would land if it were clamped.
    for (int index : {-1, static_cast<int>(kParamCount), 1 << 30}) plugin->set(index, 1.0f);
    EXPECT_TRUE(plugin->changes.empty());
    EXPECT_EQ(plugin->normalised(0), before);
}

TEST(PluginSet, StoreNormalisedClampsAndMapsNaNToZero) {
    auto plugin = makePlugin();
    plugin->storeNormalised(kGain, 1.7f);
    EXPECT_EQ(plugin->normalised(kGain), 1.0f);
    plugin->storeNormalised(kGain, -0.2f);
    EXPECT_EQ(plugin->normalised(kGain), 0.0f);
    plugin->storeNormalised(kGain, std::nanf(""));
    EXPECT_EQ(plugin->normalised(kGain), 0.0f);
    // Storing a normalised value also calls the hook, and the hook gets the plain value of what
    // was really stored: NaN became 0, which is -24 on the gain range.
    EXPECT_EQ(plugin->changes.back().second, -24.0f);
}

// The program holds plain values, not normalised ones, which is why they can be compared directly
// with plain(). Reading them from the plug-in keeps the expectations in step with its program
// table.
const std::vector<float>& wideValues(const TestPlugin& plugin) { return plugin.programs[1].values; }

// setProgram(1) with the lock toggles in every state: which parameters keep their values.
TEST(PluginPrograms, LockGroupsKeepTheirParameters) {
    struct Case {
        const char* what;
        bool mpe;
        bool lock1On;
        bool lock2On;
        // Parameters expected to keep their value. The toggles themselves are in none of the sets:
        // the program overwrites them, yet their state before the load decides what is kept.
        std::set<int> kept;
    };
    const std::set<int> group1{kMpeZone, kMpeMembers, kMpeBend};
    const std::vector<Case> cases{
        {"both toggles off", true, false, false, {}},
        {"group 1 on", true, true, false, group1},
        {"group 2 on", true, false, true, {kTone}},
        {"both on", true, true, true, {kMpeZone, kMpeMembers, kMpeBend, kTone}},
        {"no MPE support: toggles ignored", false, true, true, {}},
    };
    for (const Case& c : cases) {
        FakeHost host(c.mpe ? kEntryWith<> : kEntryWith<TestPluginOptions{.mpe = false}>);
        TestPlugin* plugin = &host.plugin();
        plugin->set(kMpeOn, c.lock1On ? 1.0f : 0.0f);
        plugin->set(kLock2, c.lock2On ? 1.0f : 0.0f);
        std::vector<float> before;
        for (int i = 0; i < kParamCount; ++i) before.push_back(plugin->plain(i));
        // The two toggle changes above were recorded as well and would otherwise appear among the
        // hooks of the program load.
        plugin->changes.clear();

        host.dispatch(zel::vst2::effSetProgram, 0, 1);

        EXPECT_EQ(host.dispatch(zel::vst2::effGetProgram), 1) << c.what;
        std::vector<int> hooked;
        for (const auto& change : plugin->changes) hooked.push_back(change.first);
        std::vector<int> expectedHooks;
        for (int i = 0; i < kParamCount; ++i) {
            if (c.kept.count(i)) {
                expectPlain(*plugin, i, before[static_cast<size_t>(i)], c.what);
            } else {
                expectPlain(*plugin, i, wideValues(*plugin)[static_cast<size_t>(i)], c.what);
                expectedHooks.push_back(i);
            }
        }
        // Comparing the lists, not just their contents, checks three things: parameters load in
        // ascending index order, each loaded one is announced once, and a kept one is not
        // announced at all.
        EXPECT_EQ(hooked, expectedHooks) << c.what;
        EXPECT_TRUE(resetsBeforeNextBlock(host)) << c.what;
    }
}

TEST(PluginPrograms, AShortProgramLoadsOnlyItsValues) {
    auto plugin = makePlugin();
    // Values set by hand, so that a load which returned the uncovered parameters to their defaults
    // would show; steps, for instance, starts at 5.
    plugin->set(kSteps, 9.0f);
    plugin->set(kTail, 77.0f);
    plugin->changes.clear();

    plugin->setProgram(2);

    EXPECT_EQ(plugin->currentProgram, 2);
    expectPlain(*plugin, kGain, -3.0f, "short");
    expectPlain(*plugin, kFreq, 100.0f, "short");
    expectPlain(*plugin, kSteps, 9.0f, "short");
    expectPlain(*plugin, kTail, 77.0f, "short");
    // The program holds two values, and the parameters beyond them are neither stored again nor
    // announced.
    ASSERT_EQ(plugin->changes.size(), 2u);
    EXPECT_EQ(plugin->changes[0].first, kGain);
    EXPECT_EQ(plugin->changes[1].first, kFreq);
}

TEST(PluginPrograms, InvalidNumbersAndMissingProgramsChangeNothing) {
    // With no programs even number 0 is invalid. The current program reads 0 either way, so the
    // missing hooks and the missing reset are what prove that nothing was loaded.
    FakeHost without(kEntryWith<TestPluginOptions{.programs = false}>);
    without.plugin().setProgram(0);
    EXPECT_EQ(without.plugin().currentProgram, 0);
    EXPECT_TRUE(without.plugin().changes.empty());
    EXPECT_FALSE(resetsBeforeNextBlock(without));

    FakeHost host;
    TestPlugin& plugin = host.plugin();
    plugin.setProgram(1);
    // Besides checking the valid load, this block uses up its reset, so the final check can only
    // see a reset caused by the invalid numbers.
    EXPECT_TRUE(resetsBeforeNextBlock(host));
    plugin.changes.clear();
    // Programs 0 to 2 exist, so 3 is the first number past the end. The current program must stay
    // at 1, which rules out clamping to either end.
    for (int program : {-1, 3, 1 << 30}) plugin.setProgram(program);
    EXPECT_EQ(plugin.currentProgram, 1);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_FALSE(resetsBeforeNextBlock(host));
}

TEST(PluginDisplayText, OffersThePluginTextFirstAndFallsBackToTheDescriptor) {
    auto plugin = makePlugin();
    plugin->set(kGain, 6.0f);
    // The gain text comes from the plug-in itself. The others show the descriptor's format for a
    // float with two decimals, a choice label, a switch and a whole number.
    EXPECT_EQ(plugin->displayText(kGain), "gain 6.0");
    EXPECT_EQ(plugin->displayText(kFreq), "1000.00");
    EXPECT_EQ(plugin->displayText(kSlope), "24 dB/oct");
    EXPECT_EQ(plugin->displayText(kSwitch), "Off");
    EXPECT_EQ(plugin->displayText(kSteps), "5");
}

// --- MIDI input store -------------------------------------------------------------------------------

// The events the host hands over through effProcessEvents, as the next block sees them (sorted by offset,
// stable). The block is long enough that no offset is clamped.
std::vector<zel::MidiEvent> nextBlockEvents(FakeHost& host) {
    host.processBlock(2048);
    return host.plugin().lastMidi;
}

TEST(PluginMidiIn, StoresAtMost1024EventsAndDropsTheRest) {
    FakeHost host;
    MidiInput input(1500);
    // Each event has its own offset, so the survivors can be identified: offsets 0 to 1023 mean
    // that the earliest events were kept and the later ones dropped.
    for (int i = 0; i < 1500; ++i) input.add(i, 0x90, static_cast<uint8_t>(i & 0x7F), 100);
    host.sendEvents(input.events());
    // A full store takes nothing from later lists either.
    MidiInput more;
    // Had this been accepted, its small offset would sort it near the front, where both the offset
    // and the status checks below would catch it.
    more.add(5, 0x80);
    host.sendEvents(more.events());

    const std::vector<zel::MidiEvent> seen = nextBlockEvents(host);
    ASSERT_EQ(seen.size(), 1024u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].deltaFrames, static_cast<int32_t>(i));
        EXPECT_EQ(seen[i].data[0], 0x90) << i;
    }
}

TEST(PluginMidiIn, KeepsOnlyMidiEventsAndAccumulatesAcrossLists) {
    FakeHost host;
    MidiInput first;
    first.add(3, 0x90, 60, 100);
    first.addOther(6, 1);  // SysEx
    first.addNull();
    first.add(-7, 0xB0, 7, 64);
    first.addOther(2, 0);  // another kind of event
    host.sendEvents(first.events());
    MidiInput second;
    second.add(1, 0xC5, 12, 0x7F);
    host.sendEvents(second.events());

    const std::vector<zel::MidiEvent> seen = nextBlockEvents(host);
    // Of the five entries in the first list only the two MIDI events survive, and the second list
    // adds one. The event sent at -7 comes first, because its offset has become 0 before the sort.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].deltaFrames, 0);  // negative offsets become 0
    EXPECT_EQ(seen[0].data[0], 0xB0);
    // Bytes beyond the size are kept as sent.
    EXPECT_EQ(seen[1].deltaFrames, 1);
    EXPECT_EQ(seen[1].size, 2);
    EXPECT_EQ(seen[1].data[2], 0x7F);
    EXPECT_EQ(seen[2].deltaFrames, 3);
    EXPECT_EQ(seen[2].data[1], 60);
}

TEST(PluginMidiIn, IgnoresEmptyAndMissingLists) {
    FakeHost host;
    host.sendEvents(nullptr);
    MidiInput input;
    input.add(0, 0x90);
    // The list still holds a pointer to a real event, so only the count says that it is empty. A
    // negative count must be handled the same way and not be turned into a huge unsigned one.
    input.list().numEvents = 0;
    host.sendEvents(input.events());
    input.list().numEvents = -3;
    host.sendEvents(input.events());
    EXPECT_TRUE(nextBlockEvents(host).empty());
}

TEST(PluginMidiIn, SizeFollowsTheStatusByte) {
    // Channel messages are sized by the upper half of the status byte: 0xCn and 0xDn take two
    // bytes, the rest three. From 0xF0 on the size depends on the whole byte. A value below 0x80
    // is not a status byte and is given three.
    const std::vector<std::pair<uint8_t, uint8_t>> cases{
        {0x80, 3}, {0x93, 3}, {0xAF, 3}, {0xB0, 3}, {0xC5, 2}, {0xC0, 2}, {0xD0, 2}, {0xDF, 2},
        {0xE0, 3}, {0xEF, 3}, {0x40, 3}, {0x00, 3}, {0xF0, 1}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2},
        {0xF4, 1}, {0xF6, 1}, {0xF7, 1}, {0xF8, 1}, {0xFE, 1}, {0xFF, 1},
    };
    FakeHost host;
    MidiInput input(cases.size());
    // All events share offset 0, so the stable sort leaves them in the order sent and result i
    // belongs to row i.
    for (const auto& c : cases) input.add(0, c.first, 1, 2);
    host.sendEvents(input.events());
    const std::vector<zel::MidiEvent> seen = nextBlockEvents(host);
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(seen[i].size, cases[i].second) << std::hex << int(cases[i].first);
}

TEST(PluginMidiIn, ResumeDiscardsStoredEvents) {
    FakeHost host;
    MidiInput input;
    input.add(0, 0x90);
    host.sendEvents(input.events());
    host.resume();
    EXPECT_TRUE(nextBlockEvents(host).empty());
}

// --- Diagnostics ------------------------------------------------------------------------------------

TEST(PluginLog, WritesOnePrefixedLine) {
    // Google Test allows one stderr capture at a time, so each must be collected before the next
    // begins.
    testing::internal::CaptureStderr();
    zel::log("%d", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[plugin] 5\n");

    // Long enough to show that the line is not cut to a small fixed buffer: the text after the
    // 3000 characters and the line end must still arrive.
    const std::string longText(3000, 'x');
    testing::internal::CaptureStderr();
    zel::log("%s and %s", longText.c_str(), "more");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[plugin] " + longText + " and more\n");
}

// --- Host requests ----------------------------------------------------------------------------------

// Without a callback nothing goes out; with one, every request names the instance's record.
TEST(PluginHostRequests, GoOutOnlyWithACallbackAndNameTheRecord) {
    FakeHost silent(kEntryWith<>, false);
    silent.plugin().hostAutomate(kGain, 0.25f);
    zel::vst2::VstTimeInfo info{};
    EXPECT_FALSE(silent.plugin().hostTimeInfo(info));

    FakeHost host;
    host.plugin().hostAutomate(kTone, 0.75f);
    ASSERT_EQ(host.automated.size(), 1u);
    EXPECT_EQ(host.automated[0], std::make_pair(static_cast<int>(kTone), 0.75f));
    // The list holds exactly one entry, so the single automation call made a single request.
    EXPECT_EQ(host.requestRecords, std::vector<zel::vst2::AEffect*>{host.record()});
}

}  // namespace
