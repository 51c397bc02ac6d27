// The SDK tool requests through the 'ZEls' vendor-specific request: the JSON descriptor, read back with a
// real JSON parser, and the bulk plain-value set and get.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OrvaneEq.h"
#include "decimal_comma_locale.h"
#include "plugin_instance.h"
#include "support/test_access.h"
#include "support/unchecked_entry.h"

namespace {

using nlohmann::json;
using zeltest::PluginInstance;

constexpr int32_t kToolsCode = zel::vst2::fourCC('Z', 'E', 'l', 's');

// The 'ZEls' code travels as the index, the command as the value and the record as the pointer.
// The result depends on the command: the text length for a describe, the number of values for a
// get or set, and 0 for a refused request.
template <class P>
intptr_t tool(PluginInstance<P>& host, intptr_t command, void* data) {
    return host.dispatch(zel::vst2::effVendorSpecific, kToolsCode, command, data);
}

template <class P>
std::string describe(PluginInstance<P>& host) {
    // The plug-in stores the address of its own text here, so the caller frees nothing. The
    // returned copy stays valid when another describe replaces that text.
    const char* text = nullptr;
    const intptr_t length = tool(host, zel::kSdkToolDescribe, &text);
    // A fatal ASSERT needs a function returning void, so a missing text is recorded here and then
    // answered with an empty string.
    EXPECT_NE(text, nullptr);
    if (!text) return {};
    EXPECT_EQ(text[length], '\0');
    return std::string(text, static_cast<size_t>(length));
}

const char* kindName(zel::Param::Kind kind) {
    // A kind other than these three reads as "float", the word for a continuous parameter.
    switch (kind) {
    case zel::Param::Int: return "int";
    case zel::Param::Bool: return "bool";
    case zel::Param::Choice: return "choice";
    default: return "float";
    }
}

// Compares the parsed document with the live plug-in member by member. A failed ASSERT leaves just
// this helper, and the calling test carries on.
void expectMatchesDescriptors(const json& doc, const zel::Plugin& p) {
    EXPECT_EQ(doc["sdkTools"], 1);
    EXPECT_EQ(doc["name"], p.name);
    EXPECT_EQ(doc["vendor"], p.vendor);
    // The id is signed in the plug-in but unsigned in the JSON: -2 appears as 4294967294.
    EXPECT_EQ(doc["uniqueId"].get<uint32_t>(), static_cast<uint32_t>(p.uniqueId));
    EXPECT_EQ(doc["version"], p.version);
    EXPECT_EQ(doc["isInstrument"], p.isInstrument);
    // A negative parameter index means the plug-in has no MPE switch.
    EXPECT_EQ(doc["mpe"], p.mpeEnabledParam >= 0);
    EXPECT_EQ(doc["numInputs"], p.numInputs);
    EXPECT_EQ(doc["numOutputs"], p.numOutputs);
    const json& params = doc["params"];
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(params.size(), p.params.size());
    for (size_t i = 0; i < p.params.size(); ++i) {
        const zel::Param& d = p.params[i];
        const json& o = params[i];
        // The checks below cover twelve members, so a member added to the JSON fails here until it
        // is checked too.
        ASSERT_EQ(o.size(), 12u);
        EXPECT_EQ(o["index"], i);
        EXPECT_EQ(o["id"], d.id);
        EXPECT_EQ(o["name"], d.name);
        EXPECT_EQ(o["unit"], d.unit);
        EXPECT_EQ(o["kind"], kindName(d.kind));
        // Nine significant digits bring every float back exactly.
        EXPECT_EQ(o["min"].get<float>(), d.min) << d.id;
        EXPECT_EQ(o["max"].get<float>(), d.max) << d.id;
        EXPECT_EQ(o["default"].get<float>(), d.defaultValue) << d.id;
        EXPECT_EQ(o["skew"].get<float>(), d.skew) << d.id;
        EXPECT_EQ(o["log"], d.log);
        EXPECT_EQ(o["decimals"], d.decimals);
        EXPECT_EQ(o["choices"].get<std::vector<std::string>>(), d.choices);
    }
    const json& programs = doc["programs"];
    ASSERT_EQ(programs.size(), p.programs.size());
    for (size_t k = 0; k < p.programs.size(); ++k) {
        EXPECT_EQ(programs[k]["name"], p.programs[k].name);
        EXPECT_EQ(programs[k]["values"].get<std::vector<float>>(), p.programs[k].values);
    }
}

// Strings that need every escape, numbers with fractions, a choice and two programs.
class Awkward : public zel::Plugin {
public:
    Awkward() {
        name = "Say \"hi\"";
        vendor = "Back\\slash/Slash";
        uniqueId = -2;
        version = 7;
        isInstrument = true;
        numInputs = 0;
        numOutputs = 6;
        zel::Param a;
        // The control bytes 01 and 1f must be escaped in JSON, while 7f and the two-byte UTF-8
        // letter may stand as they are.
        a.id = std::string("ctl\x01\x1f\x7f", 6) + "\xc3\xa9";
        // The explicit length keeps the zero byte and what follows it; without it the string would
        // end at "nul".
        a.name = std::string("nul\0in", 6);
        a.unit = "\t";
        a.min = 0.1f;
        a.max = 1e20f;
        // Negative zero has to keep its sign in the text, as "-0".
        a.defaultValue = -0.0f;
        a.skew = 0.25f;
        a.log = true;
        a.decimals = -3;
        a.kind = zel::Param::Int;
        addParam(a);
        // Nine plain parameters move the choice to index 10 and the toggle to 11, so indices of
        // two digits are covered as well.
        for (int i = 1; i < 10; ++i) {
            zel::Param plain;
            plain.id = "p" + std::to_string(i);
            addParam(plain);
        }
        addParam(zel::choiceParam("mode", "Line\nbreak", {"Up", "Do\"wn"}, 1));
        zel::Param toggle;
        toggle.kind = zel::Param::Bool;
        toggle.id = "toggle";
        addParam(toggle);
        // Three values for twelve parameters, then none: a program's list is written at its own
        // length, without padding.
        programs.push_back({"First", {0.1f, 0.25f, -3.0f}});
        programs.push_back({"", {}});
    }
    void process(zel::ProcessContext&) override {}
};

class Empty : public zel::Plugin {
public:
    // Sets no channel counts, instrument flag or parameters, so the EmptyPlugin test also pins the
    // defaults of the base class: two inputs, two outputs and no instrument.
    Empty() {
        name = "E";
        vendor = "V";
        uniqueId = zel::vst2::fourCC('A', 'B', 'C', 'D');
        version = 1;
    }
    void process(zel::ProcessContext&) override {}
};

// Parameters that count their hook calls and resets.
class Counting : public zel::Plugin {
public:
    Counting() {
        zel::Param gain;
        gain.id = "gain";
        gain.min = -30.0f;
        gain.max = 30.0f;
        addParam(gain);
        // Starts as a copy of the gain, so the id, kind and range must all be replaced. Together
        // the three parameters cover a continuous, a stepped and a choice mapping.
        zel::Param steps = gain;
        steps.id = "steps";
        steps.kind = zel::Param::Int;
        steps.min = 0.0f;
        steps.max = 10.0f;
        addParam(steps);
        addParam(zel::choiceParam("mode", "Mode", {"A", "B", "C"}, 0));
    }
    void process(zel::ProcessContext&) override { calls += 'p'; }
    void reset() override { calls += 'r'; }
    void parameterChanged(int index, float plainValue) override { changes.push_back({index, plainValue}); }
    // One letter per call in the order they happen, so a test can check when a reset came and not
    // merely that it came.
    std::string calls;
    // Index and plain value as the hook received them, after clamping and snapping.
    std::vector<std::pair<int, float>> changes;
};

// The exact opening of the equaliser's text, up to the index of its second parameter. It fixes
// member order and number format, which a comparison of parsed JSON would not notice.
const std::string kEqBegin =
    "{\"sdkTools\":1,\"name\":\"Orvane\",\"vendor\":\"Tessaly\",\"uniqueId\":" +
    std::to_string(static_cast<uint32_t>(zel::vst2::fourCC('O', 'v', 'E', 'q'))) +
    ",\"version\":1000,\"isInstrument\":false,\"mpe\":false,\"numInputs\":2,\"numOutputs\":2,\"params\":[{\"index\":0,"
    "\"id\":\"out\",\"name\":\"Output\",\"unit\":\"dB\",\"kind\":\"float\",\"min\":-24,\"max\":24,\"default\":0,"
    "\"skew\":1,\"log\":false,\"decimals\":1,\"choices\":[]},{\"index\":1,";
const std::string kEqEnd = "],\"programs\":[]}";

TEST(SdkToolsDescribe, EqualiserText) {
    PluginInstance<OrvaneEq> host;
    const char* text = nullptr;
    const intptr_t length = tool(host, zel::kSdkToolDescribe, &text);
    ASSERT_NE(text, nullptr);
    // Equal lengths also show that no raw zero byte sits inside the text.
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(text));
    const std::string s(text);
    // The text is the plug-in's own, still there after other requests.
    host.display(1);
    host.saveChunk();
    EXPECT_EQ(std::string(text), s);
    EXPECT_EQ(s.substr(0, kEqBegin.size()), kEqBegin);
    // Without this check a shorter text would make the unsigned subtraction below wrap round.
    ASSERT_GE(s.size(), kEqEnd.size());
    EXPECT_EQ(s.substr(s.size() - kEqEnd.size()), kEqEnd);
    // Written back without whitespace and in member order, the parsed text is the text itself.
    EXPECT_EQ(nlohmann::ordered_json::parse(s).dump(), s);
    EXPECT_NE(s.find("\"choices\":[\"Bell\",\"Low Shelf\",\"High Shelf\",\"Low Cut\",\"High Cut\",\"Notch\",\"Band "
                     "Pass\",\"Tilt\"]"),
              std::string::npos);
    expectMatchesDescriptors(json::parse(s), host.plugin());
}

TEST(SdkToolsDescribe, EscapesAndNumbers) {
    PluginInstance<Awkward> host;
    const std::string s = describe(host);
    // Each piece is searched for on its own, so a failure names the one that is missing. 0.1f is
    // really 0.10000000149, which nine digits write as 0.100000001; 1e20f likewise becomes
    // 1.00000002e+20.
    for (const char* piece : {
             "\"name\":\"Say \\\"hi\\\"\"",
             "\"vendor\":\"Back\\\\slash/Slash\"",
             "\"uniqueId\":4294967294,",
             "\"isInstrument\":true,\"mpe\":false,\"numInputs\":0,\"numOutputs\":6,",
             "\"id\":\"ctl\\u0001\\u001f\x7f\xc3\xa9\"",
             "\"name\":\"nul\\u0000in\"",
             "\"unit\":\"\\u0009\"",
             "\"kind\":\"int\",\"min\":0.100000001,\"max\":1.00000002e+20,\"default\":-0,\"skew\":0.25,\"log\":true,"
             "\"decimals\":-3,\"choices\":[]}",
             "{\"index\":10,\"id\":\"mode\",\"name\":\"Line\\u000abreak\",\"unit\":\"\",\"kind\":\"choice\",\"min\":0,"
             "\"max\":1,\"default\":1,",
             "\"choices\":[\"Up\",\"Do\\\"wn\"]}",
             "{\"index\":11,\"id\":\"toggle\",\"name\":\"\",\"unit\":\"\",\"kind\":\"bool\"",
             "\"programs\":[{\"name\":\"First\",\"values\":[0.100000001,0.25,-3]},{\"name\":\"\",\"values\":[]}]}",
         })
        EXPECT_NE(s.find(piece), std::string::npos) << piece << "\nin " << s;
    expectMatchesDescriptors(json::parse(s), host.plugin());
}

TEST(SdkToolsDescribe, EmptyPlugin) {
    PluginInstance<Empty> host;
    // The id is 'ABCD' with the first letter in the highest byte: 0x41424344 is 1094861636.
    EXPECT_EQ(describe(host),
              "{\"sdkTools\":1,\"name\":\"E\",\"vendor\":\"V\",\"uniqueId\":1094861636,\"version\":1,"
              "\"isInstrument\":false,\"mpe\":false,\"numInputs\":2,\"numOutputs\":2,\"params\":[],\"programs\":[]}");
}

// JSON cannot carry infinities or NaN; a descriptor holding one still gives a text a parser accepts. The
// SDK's entry point refuses such a list, so the plug-in is built as one without that check would be.
class NonFinite : public Empty {
public:
    NonFinite() {
        zel::Param p;
        p.id = "x";
        p.max = std::numeric_limits<float>::infinity();
        p.defaultValue = std::nanf("");
        addParam(p);
    }
};

TEST(SdkToolsDescribe, NonFiniteNumbersAreNull) {
    PluginInstance<NonFinite> host(true, &zeltest::uncheckedEntry<NonFinite>);
    ASSERT_NE(host.effect(), nullptr);
    const std::string s = describe(host);
    // printf's "inf" and "nan" are not JSON tokens, so null takes the place of both.
    EXPECT_NE(s.find("\"max\":null,\"default\":null,"), std::string::npos) << s;
    EXPECT_TRUE(json::accept(s));
    EXPECT_TRUE(json::parse(s)["params"][0]["max"].is_null());
}

TEST(SdkToolsDescribe, RepeatedRequestReplacesTheText) {
    PluginInstance<OrvaneEq> host;
    const std::string first = describe(host);
    // A describe that appended to the earlier text would return it twice over.
    EXPECT_EQ(describe(host), first);
}

TEST(SdkToolsDescribe, SameTextUnderADecimalCommaLocale) {
    PluginInstance<Awkward> awkward;
    PluginInstance<OrvaneEq> eq;
    // The reference texts must be taken before the locale changes. The awkward plug-in supplies
    // the fractions in which a comma would show.
    const std::string awkwardText = describe(awkward), eqText = describe(eq);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!zeltest::useDecimalCommaLocale()) GTEST_SKIP() << "no German locale";
    const std::string awkwardComma = describe(awkward), eqComma = describe(eq);
    // Put back before the checks, since the locale is shared by the whole process.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(awkwardComma, awkwardText);
    EXPECT_EQ(eqComma, eqText);
}

TEST(SdkToolsValues, GetReturnsEveryPlainValue) {
    PluginInstance<OrvaneEq> host;
    // Steps of 0.37 wrapped at 1 spread the values over the range, for example 0.11 for index 3,
    // so neighbouring parameters differ and a shifted read would show.
    for (int i = 0; i < 97; ++i) host.setParameter(i, std::fmod(0.37f * static_cast<float>(i), 1.0f));
    std::vector<float> values(97, -1.0f);
    EXPECT_EQ(tool(host, zel::kSdkToolGetPlainValues, values.data()), 97);
    for (int i = 0; i < 97; ++i) EXPECT_EQ(values[static_cast<size_t>(i)], host.plugin().plain(i)) << i;
}

TEST(SdkToolsValues, SetStoresClampedNormalisedValuesAndResetsBeforeTheNextBlock) {
    PluginInstance<Counting> host;
    host.processBlock();
    // Emptied after a first block, so the log checked at the end holds just what follows the set
    // request.
    host.plugin().calls.clear();
    const zel::Plugin& p = host.plugin();
    // A record as a tool may hand it over: not aligned for its integer and floats.
    const int32_t count = 3;
    const float plainValues[] = {6.25f, 3.4f, 1.6f};
    // The record is a 32-bit count followed by that many floats. The spare byte in front moves all
    // of it off its natural alignment: 1 + 4 + 12 = 17 bytes.
    std::vector<uint8_t> record(1 + sizeof count + sizeof plainValues);
    std::memcpy(record.data() + 1, &count, sizeof count);
    std::memcpy(record.data() + 1 + sizeof count, plainValues, sizeof plainValues);
    EXPECT_EQ(tool(host, zel::kSdkToolSetPlainValues, record.data() + 1), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host.getParameter(i), p.params[static_cast<size_t>(i)].toNormalised(plainValues[i])) << i;
    // 6.25 is stored normalised as a float and may not come back exactly, so the expected value
    // makes the same round trip.
    const float gainBack = p.params[0].toPlain(p.params[0].toNormalised(6.25f));
    // One notification per parameter, in index order, with the plain value in use: 3.4 steps
    // become 3, and choice 1.6 becomes 2.
    EXPECT_EQ(host.plugin().changes, (std::vector<std::pair<int, float>>{{0, gainBack}, {1, 3.0f}, {2, 2.0f}}));
    // The values came from the host's side, so the plug-in must not report them back as
    // automation.
    EXPECT_TRUE(host.automations.empty());

    // Read back through the descriptors: steps snap, choices round.
    std::vector<uint8_t> out(1 + sizeof plainValues);
    EXPECT_EQ(tool(host, zel::kSdkToolGetPlainValues, out.data() + 1), 3);
    float back[3];
    std::memcpy(back, out.data() + 1, sizeof back);
    EXPECT_EQ(back[0], gainBack);
    EXPECT_EQ(back[1], 3.0f);
    EXPECT_EQ(back[2], 2.0f);

    host.processBlock();
    host.processBlock();
    // One reset ahead of the first block and none ahead of the second: the request for it is used
    // up once.
    EXPECT_EQ(host.plugin().calls, "rpp");
}

TEST(SdkToolsValues, OutOfRangeValuesClampToTheEnds) {
    PluginInstance<Counting> host;
    // Four-byte members leave no padding, so the struct has the layout of the record and can be
    // passed directly. Each starts with three values and the matching count.
    struct {
        int32_t count = 3;
        float values[3] = {100.0f, -5.0f, 1e30f};
    } low, high;
    high.values[0] = -100.0f;
    high.values[1] = 50.0f;
    // NaN lies at neither end of the range; it is stored as the low end, 0.
    high.values[2] = std::nanf("");
    EXPECT_EQ(tool(host, zel::kSdkToolSetPlainValues, &low), 3);
    // 100 is above the gain's 30 and gives 1, -5 is below the steps' 0 and gives 0, and 1e30 is
    // above the last choice and gives 1.
    EXPECT_EQ(host.getParameter(0), 1.0f);
    EXPECT_EQ(host.getParameter(1), 0.0f);
    EXPECT_EQ(host.getParameter(2), 1.0f);
    EXPECT_EQ(tool(host, zel::kSdkToolSetPlainValues, &high), 3);
    EXPECT_EQ(host.getParameter(0), 0.0f);
    EXPECT_EQ(host.getParameter(1), 1.0f);
    EXPECT_EQ(host.getParameter(2), 0.0f);
}

// Set requests with a count other than the plug-in's, requests without a record and unknown commands.
template <class P>
void sendBadRequests(PluginInstance<P>& host) {
    const int32_t n = host.effect()->numParams;
    // For the equaliser's 97 parameters these are 96, 98, 0, -1 and -97. A partial set is refused
    // like an oversized or negative one.
    for (int32_t count : {n - 1, n + 1, 0, -1, -n}) {
        // Room for 98 values, so even a set that believed the count of n + 1 would read inside the
        // buffer.
        std::vector<uint8_t> record(4 + 4 * 98, 0);
        std::memcpy(record.data(), &count, 4);
        EXPECT_EQ(tool(host, zel::kSdkToolSetPlainValues, record.data()), 0) << count;
    }
    // The three real commands, each without a data pointer.
    for (intptr_t command : {1, 2, 3}) EXPECT_EQ(tool(host, command, nullptr), 0) << command;
    // Large enough for the equaliser's 97 values, should an unknown command be taken for a get.
    float scratch[128] = {};
    for (intptr_t command : {0, 4, -1, 99}) EXPECT_EQ(tool(host, command, scratch), 0) << command;
}

TEST(SdkToolsValues, WrongCountsAndBadRequestsChangeNothing) {
    PluginInstance<OrvaneEq> host;
    host.processBlock();
    std::vector<float> before;
    // Taken through the host, so the comparison after the bad requests covers what the host can
    // see.
    for (int i = 0; i < 97; ++i) before.push_back(host.getParameter(i));
    sendBadRequests(host);
    for (int i = 0; i < 97; ++i) EXPECT_EQ(host.getParameter(i), before[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(zel::TestAccess::sdkToolText(host.plugin()).empty());  // a describe without a record builds nothing

    PluginInstance<Counting> counting;
    counting.processBlock();
    sendBadRequests(counting);
    counting.processBlock();
    EXPECT_EQ(counting.plugin().calls, "pp");  // no reset between the blocks
    EXPECT_TRUE(counting.plugin().changes.empty());
}

TEST(SdkToolsValues, PluginWithoutParameters) {
    PluginInstance<Empty> host;
    float scratch[4] = {};
    // Here 0 is both the number of parameters and the answer to a refused request, so the return
    // value alone cannot tell the two apart.
    EXPECT_EQ(tool(host, zel::kSdkToolGetPlainValues, scratch), 0);
    // One value for a plug-in with none is a wrong count. No value follows the integer, so the
    // count must be checked before anything after it is read.
    int32_t wrongCount = 1;
    EXPECT_EQ(tool(host, zel::kSdkToolSetPlainValues, &wrongCount), 0);
}

}  // namespace
