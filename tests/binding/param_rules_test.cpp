// Parameter lists that would lose values are refused at the entry point, each with its own log line;
// a list that keeps every rule starts as before.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <zel/vst2/binding.h>

namespace {

using zel::Param;

// The list the next ListPlugin is built from (createEffect constructs with the default constructor).
std::vector<Param> gList;

// Starts a plug-in made from an arbitrary parameter list by calling createEffect in the test
// program itself, then looks at whether an effect came back and at what was printed to stderr. The
// list travels through a global, so startWith must set it before each start and starts cannot
// overlap. Each refusal case takes a fresh valid list, damages it and compares the complete
// output, so an extra line fails as surely as a wrong one. The closing test holds values at their
// limits and expects silence.
class ListPlugin : public zel::Plugin {
public:
    ListPlugin() {
        name = "Broken";
        for (const Param& p : gList) addParam(p);
    }
    // No test here runs audio, so there is nothing to process.
    void process(zel::ProcessContext& /*context*/) override {}
};

// A list that keeps every rule: one parameter of each kind.
std::vector<Param> goodList() {
    Param gain;
    gain.id = "gain";
    gain.min = -24.0f;
    gain.max = 24.0f;
    Param steps;
    steps.kind = Param::Int;
    steps.id = "steps";
    steps.max = 10.0f;
    Param on;
    on.kind = Param::Bool;
    on.id = "on";
    // The order matters: the cases below address parameters by position, and the log lines repeat
    // those numbers. 0 is gain, 1 steps, 2 on and 3 mode.
    return {gain, steps, on, zel::choiceParam("mode", "Mode", {"A", "B"}, 0)};
}

struct Start {
    bool started = false;
    std::string log;
};

// Starts one plug-in from the list and reports whether it came up and what it logged. An effect
// that did start is closed here, so callers have nothing to release.
Start startWith(const std::vector<Param>& list) {
    gList = list;
    // Must come before createEffect, because the refusal is printed during that call.
    testing::internal::CaptureStderr();
    // A null host callback is accepted by the entry point, so a null result points to the list and
    // not to the host.
    zel::vst2::AEffect* e = zel::detail::createEffect<ListPlugin>(nullptr);
    // Keeps only whether the pointer was set, because the effect is closed on the next line and
    // must not be used after that. Fetching the text also ends the capture.
    Start result{e != nullptr, testing::internal::GetCapturedStderr()};
    if (e) e->dispatcher(e, zel::vst2::effClose, 0, 0, nullptr, 0.0f);
    return result;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RuleCase {
    const char* rule;
    // A std::function rather than a plain function pointer, because the long id case captures a
    // local string.
    std::function<void(std::vector<Param>&)> breakIt;
    const char* line;  // the log line after "[plugin] Broken: refused to start: "
};

TEST(ParamRules, EachBrokenRuleRefusesTheStartWithItsOwnLine) {
    // 300 bytes is over the 255 limit, and long enough that the log line shortens the id with dots
    // while still giving its full length. It is declared before the table because a lambda refers
    // to it.
    const std::string longId(300, 'x');
    const std::vector<RuleCase> cases{
        {"empty id", [](auto& l) { l[1].id.clear(); }, "parameter 1 \"\": the id is empty"},
        {"id over 255 bytes", [&](auto& l) { l[0].id = longId; },
         "parameter 0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\": the id is 300 bytes long, more than the 255 a "
         "state chunk keeps"},
        {"repeated id", [](auto& l) { l[3].id = "gain"; }, "parameter 3 \"gain\": the id repeats that of parameter 0"},
        {"repeated id, the third of three", [](auto& l) { l[1].id = l[2].id = "x"; },
         "parameter 2 \"x\": the id repeats that of parameter 1"},
        {"skew 0", [](auto& l) { l[0].skew = 0.0f; }, "parameter 0 \"gain\": skew 0 is not a finite number above 0"},
        {"skew below 0", [](auto& l) { l[0].skew = -1.0f; },
         "parameter 0 \"gain\": skew -1 is not a finite number above 0"},
        {"skew not a number", [](auto& l) { l[2].skew = kNaN; },
         "parameter 2 \"on\": skew nan is not a finite number above 0"},
        {"skew infinite", [](auto& l) { l[0].skew = kInf; },
         "parameter 0 \"gain\": skew inf is not a finite number above 0"},
        {"inverted range", [](auto& l) { l[1].min = 10.0f, l[1].max = 0.0f; },
         "parameter 1 \"steps\": range 10 .. 0 is inverted (min above max)"},
        {"infinite bound", [](auto& l) { l[0].max = kInf; }, "parameter 0 \"gain\": range -24 .. inf is not finite"},
        {"bound not a number", [](auto& l) { l[0].min = kNaN; }, "parameter 0 \"gain\": range nan .. 24 is not finite"},
        {"choice without labels", [](auto& l) { l[3].choices.clear(); },
         "parameter 3 \"mode\": a choice parameter has no labels"},
        {"the first broken parameter is named", [](auto& l) { l[2].skew = 0.0f, l[3].choices.clear(); },
         "parameter 2 \"on\": skew 0 is not a finite number above 0"},
        {"control characters in the id are shown as ?",
         [](auto& l) {
             // A raw newline would split the log entry in two. The line must show ? in its place,
             // while the reason it reports is the skew set next.
             l[1].id = "a\nb";
             l[1].skew = -2.0f;
         },
         "parameter 1 \"a?b\": skew -2 is not a finite number above 0"},
    };
    for (const RuleCase& c : cases) {
        // A new valid list for each case, so the damage from one case cannot carry over to the
        // next.
        std::vector<Param> list = goodList();
        c.breakIt(list);
        const Start start = startWith(list);
        EXPECT_FALSE(start.started) << c.rule;
        // Compares everything that was printed, including the final newline: exactly one line,
        // naming one parameter and one reason.
        EXPECT_EQ(start.log, std::string("[plugin] Broken: refused to start: ") + c.line + "\n") << c.rule;
    }
}

TEST(ParamRules, ListsAtTheEdgeOfEveryRuleStartSilently) {
    std::vector<Param> list = goodList();
    // Exactly at the limit: 255 bytes is accepted, whereas the 300 bytes above are not.
    list[0].id = std::string(255, 'y');
    // Any finite skew above 0 is allowed, however small.
    list[0].skew = 1e-6f;
    // Inverted means min above max, so equal bounds pass.
    list[1].min = list[1].max = 3.0f;  // a range of one value
    list[2].skew = 5.0f;
    // One label is enough; only an empty list of choices is refused.
    list[3].choices = {"Only"};
    const Start start = startWith(list);
    EXPECT_TRUE(start.started);
    EXPECT_EQ(start.log, "");
    // The unchanged list must be silent as well, which confirms that the refusals above come from
    // the damage and not from the starting list.
    EXPECT_EQ(startWith(goodList()).log, "");
    EXPECT_TRUE(startWith({}).started);  // no parameters at all
}

}  // namespace
