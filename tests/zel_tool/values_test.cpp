// Values as users type them into zel: a number with a unit of the parameter's own quantity or nothing
// else, in --set, automation files and JSON presets; automation files in the forms spreadsheets write;
// and the documented ends of a range taken without a warning.
#include "zel_tool_fixture.h"

namespace {

using namespace zeltest;

class ZelValues : public ZelTool {
protected:
    // The plain value a setting gives, as a saved JSON preset holds it; null when zel refused it.
    nlohmann::json savedValue(const std::string& setting, Result& r) const {
        r = zel({"preset", "save", kOrvane, path("p.json"), "--set", setting});
        if (r.code != 0) return nullptr;
        const std::string id = setting.substr(0, setting.find('='));
        return nlohmann::json::parse(slurp(path("p.json")))["values"][id];
    }

    // The level in dB of channel 0 around a time, against the input's 0.1 peak sine.
    static double gainAround(const Wave& w, double seconds) {
        double sum = 0;
        const int rate = w.info.samplerate, from = static_cast<int>(seconds * rate) - 480, to = from + 960;
        for (int i = from; i < to; ++i) {
            const double v = w.samples[static_cast<size_t>(i * w.info.channels)];
            sum += v * v;
        }
        return 10 * std::log10(sum / (to - from)) - 20 * std::log10(0.1 / std::sqrt(2.0));
    }

    // Renders a 1 kHz sine (band 4's frequency) of three seconds with one lane read from csv.
    Result renderWithLane(const std::string& id, const std::string& csv, const std::vector<std::string>& sets) {
        const std::string in = writeSine("in.wav", 1000, 48000, 2, 3 * 48000, 0.1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        std::ofstream(path("lane.csv"), std::ios::binary) << csv;
        std::vector<std::string> args{"render",        kOrvane,      in,
                                      path("out.wav"), "--automate", id + "=" + path("lane.csv")};
        for (const auto& s : sets) args.insert(args.end(), {"--set", s});
        return zel(args);
    }
};

bool oneLine(const std::string& err) { return std::count(err.begin(), err.end(), '\n') == 1; }

// A unit the parameter does not take is refused with the units it does take, never dropped: "1k5" is
// not 1 Hz, "300 ms" is not 300 Hz, "500 us" is not 500 ms. The units come from what the plug-in
// describes and shows (the frequency's display says Hz and kHz, the attack's label says ms).
TEST_F(ZelValues, ValuesTakeOnlyTheUnitsOfTheirParameter) {
    struct Case {
        std::string setting;
        nlohmann::json value;  // null: refused
        std::string takes;     // what a refusal says is taken
    };
    const std::string hz = "alone or with Hz, kHz or k", time = "alone or with ms, s or sec";
    const std::vector<Case> cases{
        {"b4_freq=1.5k", 1500, ""},
        {"b4_freq=1.5 kHz", 1500, ""},
        {"b4_freq=250hz", 250, ""},
        {"b4_freq= 2 KHZ ", 2000, ""},
        {"b4_freq=1e3", 1000, ""},
        {"b4_rel=1.48 sec", 1480, ""},
        {"b4_rel=500ms", 500, ""},
        {"b4_att=0.05 s", 50, ""},
        {"b4_gain=+6 dB", 6, ""},
        {"b4_q=2", 2, ""},
        {"b4_freq=2.5 kH", nullptr, hz},
        {"b4_freq=2 kHzzz", nullptr, hz},
        {"b4_freq=1k5", nullptr, hz},
        {"b4_freq=1.5 k Hz", nullptr, hz},  // a unit is one word: "k Hz" may be a slip for anything
        {"b4_freq=300 ms", nullptr, hz},
        {"b4_freq=3abc", nullptr, hz},
        {"b4_freq=1/2", nullptr, hz},
        {"b4_freq=0x10", nullptr, hz},
        {"b4_freq=nan", nullptr, hz},
        {"b4_freq=inf", nullptr, hz},
        {"b4_freq=1e999", nullptr, hz},
        {"b4_gain=6 Hz", nullptr, "alone or with dB"},
        {"b4_gain=loud", nullptr, "alone or with dB"},
        {"b4_att=0.5 min", nullptr, time},
        {"b4_att=500 us", nullptr, time},
        {"b4_q=2 Hz", nullptr, "a number without a unit"},
    };
    for (const auto& c : cases) {
        Result r;
        const nlohmann::json value = savedValue(c.setting, r);
        EXPECT_EQ(value, c.value) << c.setting << ": " << r.err;
        if (!c.value.is_null()) continue;
        const std::string id = c.setting.substr(0, c.setting.find('='));
        std::string text = c.setting.substr(c.setting.find('=') + 1);
        text = text.substr(text.find_first_not_of(' '));
        EXPECT_NE(r.err.find("'" + text + "' is not a value of '" + id + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.takes), std::string::npos) << c.setting << ": " << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
    }
}

// The same rule holds where values come from files, whose messages say where the value stands, and for
// plug-ins without the SDK's description, whose units come from their labels.
TEST_F(ZelValues, FilesAndOtherPluginsFollowTheSameRule) {
    std::ofstream(path("p.json")) << R"({"values": {"b4_freq": "300 ms"}})";
    const Result json = zel({"preset", "load", kOrvane, path("p.json")});
    EXPECT_EQ(json.code, 1);
    EXPECT_NE(json.err.find("preset '" + path("p.json") + "': '300 ms' is not a value of 'b4_freq'"), std::string::npos)
        << json.err;

    const Result csv = renderWithLane("b4_freq", "0,1 kHz\n1,1k5\n", {});
    EXPECT_EQ(csv.code, 1);
    EXPECT_NE(csv.err.find("lane.csv', line 2: '1k5' is not a value of 'b4_freq'"), std::string::npos) << csv.err;
    EXPECT_TRUE(oneLine(csv.err)) << csv.err;

    if (!exists(kZamEq)) return;
    EXPECT_EQ(zel({"preset", "save", kZamEq, path("z.fxp"), "--set", "Frequency 1=1.5 kHz"}).code, 0);
    const Result other = zel({"preset", "save", kZamEq, path("z.fxp"), "--set", "Frequency 1=300 ms"});
    EXPECT_EQ(other.code, 1);
    EXPECT_NE(other.err.find("it takes a number, alone or with Hz, kHz or k"), std::string::npos) << other.err;
}

// Automation files as spreadsheets and editors write them: a byte-order mark, semicolons, a header under
// a comment. A lane from +12 dB at 0 s to -12 dB at 2 s is at +6 dB at half a second in every form, and
// nothing is dropped without a word.
TEST_F(ZelValues, AutomationFilesInEveryForm) {
    struct Case {
        std::string what, csv;
        std::string error;  // empty: the lane plays
    };
    const std::vector<Case> cases{
        {"commas", "0,+12\n2,-12\n", ""},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "0,+12\n2,-12\n",
         ""},
        {"byte-order mark and header", "\xEF\xBB\xBFtime,value\r\n0,+12\r\n2,-12\r\n", ""},
        {"semicolons", "time;value\n0;+12 dB\n2;-12\n", ""},
        {"header after a comment", "# band 4\n\ntime,value\n0,+12\n2,-12\n", ""},
        {"decimal comma in a semicolon file", "0;+12\n0,5;+6\n", "line 2: the time '0,5' is not a number of seconds"},
        {"mixed separators", "0;+12\n2,-12\n", "line 2: not a 'seconds;value' pair"},
        {"a number first is no header", "0.5\n2,-12\n", "line 1: not a 'seconds,value' pair"},
        {"a second header", "time,value\ngain,db\n0,+12\n", "line 2: the time 'gain' is not a number of seconds"},
        {"a value it cannot read", "0,+12\n2,-12 dBFS\n", "line 2: '-12 dBFS' is not a value of 'b4_gain'"},
    };
    for (const auto& c : cases) {
        const Result r = renderWithLane("b4_gain", c.csv, {});
        if (!c.error.empty()) {
            EXPECT_EQ(r.code, 1) << c.what;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
            EXPECT_TRUE(oneLine(r.err)) << c.what << ": " << r.err;
            continue;
        }
        ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
        EXPECT_NEAR(gainAround(readWave(path("out.wav")), 0.5), 6.0, 0.3) << c.what;
    }
}

// A switch or a choice has nothing between its values: its lane holds each point's value until the next
// point, where a host's lane steps, instead of passing through the choices in between (Bell to Tilt
// would play High Cut at 1 s) or switching at the halfway mark.
TEST_F(ZelValues, SwitchAndChoiceLanesStepAtTheirPoints) {
    struct Case {
        std::string id, csv;
        double seconds, gain;
    };
    const std::vector<Case> cases{
        {"b4_shape", "0,Bell\n2,Tilt\n", 1.0, 12.0},
        {"b4_shape", "0,Bell\n2,Tilt\n", 1.9, 12.0},
        {"b4_on", "0,on\n2,off\n", 1.5, 12.0},
        {"b4_on", "0,on\n2,off\n", 2.5, 0.0},
    };
    for (const auto& c : cases) {
        const Result r = renderWithLane(c.id, c.csv, {"b4_gain=+12"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(gainAround(readWave(path("out.wav")), c.seconds), c.gain, 0.3) << c.id << " at " << c.seconds;
    }
}

// The ends of a range as the documentation gives them (0.1 for Q and attack) are in range: the typed
// number is compared as the float the plug-in keeps, and a range is shown in its shortest text.
TEST_F(ZelValues, DocumentedEndsTakeNoWarning) {
    for (const char* setting : {"b4_q=0.1", "b4_att=0.1", "b4_q=30", "b4_freq=20", "b4_freq=20 kHz", "b4_rel=5"}) {
        Result r;
        EXPECT_FALSE(savedValue(setting, r).is_null()) << setting << ": " << r.err;
        EXPECT_EQ(r.err, "") << setting;
    }
    Result r;
    savedValue("b4_q=0.05", r);
    EXPECT_NE(r.err.find("0.05 is out of range (0.1 .. 30), limited to 0.10"), std::string::npos) << r.err;
    savedValue("b4_att=0.09", r);
    EXPECT_NE(r.err.find("(0.1 .. 100 ms)"), std::string::npos) << r.err;
}

}  // namespace
