// zel response draws what the plug-in does: a dynamic band held by a tone as a render of that tone
// measures it, a band on one channel or on the mid or side where it acts, and dynamic curves only for
// shapes whose gain moves.
#include "zel_tool_fixture.h"

namespace {

using namespace zeltest;

// The response CSV by column name.
struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<double>> rows;

    bool has(const std::string& name) const { return std::find(columns.begin(), columns.end(), name) != columns.end(); }
    // A column at hz, interpolated between its rows on a logarithmic frequency axis.
    double at(const std::string& name, double hz) const {
        const auto c = static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
        EXPECT_LT(c, columns.size()) << name;
        if (c >= columns.size()) return std::nan("");
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i][0] >= hz) {
                const double t = std::log(hz / rows[i - 1][0]) / std::log(rows[i][0] / rows[i - 1][0]);
                return rows[i - 1][c] + t * (rows[i][c] - rows[i - 1][c]);
            }
        return rows.back()[c];
    }
};

Table readTable(const std::string& path) {
    Table t;
    std::ifstream f(path);
    std::string header;
    std::getline(f, header);
    std::stringstream names(header);
    for (std::string name; std::getline(names, name, ',');) t.columns.push_back(name);
    t.rows = readCsv(path);
    return t;
}

// The amplitude of the sine at hz in one channel, over a Hann window on the second half of the file.
double sineAmplitude(const Wave& w, int channel, double hz) {
    const int64_t from = w.info.frames / 2, n = w.info.frames - from;
    std::complex<double> sum = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n));
        const double v = w.samples[size_t((from + i) * w.info.channels + channel)];
        sum += v * window * std::polar(1.0, -2 * std::numbers::pi * hz * double(from + i) / w.info.samplerate);
    }
    return 4.0 * std::abs(sum) / double(n);
}

// A -12 dB dynamic bell held by a tone at its frequency: the held curve gives the level a render of the
// same tone measures, and stays between the curves at rest and at full range everywhere.
TEST_F(ZelTool, HeldCurveIsWhatARenderOfTheToneMeasures) {
    struct Case {
        double hz, levelDb;
    } const cases[] = {{40, -6}, {100, -6}, {1000, -6}, {10000, -6}, {40, -20}, {1000, -20}};
    for (const auto& c : cases) {
        const std::string hz = std::to_string(c.hz), level = std::to_string(c.levelDb);
        SCOPED_TRACE(hz + " Hz at " + level + " dBFS");
        const std::vector<std::string> settings = {"--set", "b4_freq=" + hz, "--set", "b4_drange=-12"};
        std::vector<std::string> response = {"response", kOrvane, "--level", level, "--csv", path("r.csv")};
        response.insert(response.end(), settings.begin(), settings.end());
        const Result r = zel(response);
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(zel({"generate", path("tone.wav"), "--signal", "sine", "--freq", hz, "--level", level, "--seconds",
                       "4", "-c", "2"})
                      .code,
                  0);
        std::vector<std::string> render = {"render", kOrvane, path("tone.wav"), path("out.wav")};
        render.insert(render.end(), settings.begin(), settings.end());
        ASSERT_EQ(zel(render).code, 0);
        const double rendered = 20 * std::log10(sineAmplitude(readWave(path("out.wav")), 0, c.hz) /
                                                sineAmplitude(readWave(path("tone.wav")), 0, c.hz));
        const Table t = readTable(path("r.csv"));
        char column[64];
        std::snprintf(column, sizeof column, "out1_level_%g_db", c.levelDb);
        EXPECT_NEAR(t.at(column, c.hz), rendered, 0.1);
        if (c.levelDb == -6) {
            EXPECT_NEAR(rendered, -12.0, 0.1);  // 18 dB above the threshold: all of the range
        }
        for (const auto& row : t.rows) {
            const double rest = t.at("out1_db", row[0]), full = t.at("out1_full_db", row[0]);
            EXPECT_GE(t.at(column, row[0]), std::min(rest, full) - 0.05) << row[0] << " Hz";
            EXPECT_LE(t.at(column, row[0]), std::max(rest, full) + 0.05) << row[0] << " Hz";
        }
    }
}

// A +6 dB bell at 1 kHz shows on the curves of where it is placed, and nowhere else.
TEST_F(ZelTool, EachPlacementDrawsWhereTheBandActs) {
    struct Case {
        const char* placement;
        std::vector<std::string> lifted, flat, absent;
    } const cases[] = {
        {"Stereo", {"out1_db", "out2_db"}, {}, {"mid_db", "side_db"}},
        {"Left", {"out1_db"}, {"out2_db"}, {"mid_db", "side_db"}},
        {"Right", {"out2_db"}, {"out1_db"}, {"mid_db", "side_db"}},
        {"Mid", {"mid_db"}, {"side_db"}, {"out1_db", "out2_db"}},
        {"Side", {"side_db"}, {"mid_db"}, {"out1_db", "out2_db"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement);
        const Result r = zel({"response", kOrvane, "--set", "b4_gain=6", "--set",
                              std::string("b4_stereo=") + c.placement, "--csv", path("r.csv")});
        ASSERT_EQ(r.code, 0) << r.err;
        const Table t = readTable(path("r.csv"));
        for (const auto& name : c.lifted)
            for (double hz : {250.0, 1000.0, 4000.0}) EXPECT_NEAR(t.at(name, hz), bellDb(hz, 1000, 1, 6, 48000), 0.05);
        for (const auto& name : c.flat) EXPECT_NEAR(t.at(name, 1000), 0.0, 0.01) << name;
        for (const auto& name : c.absent) EXPECT_FALSE(t.has(name)) << name;
    }
    // A band on the left and one on the side: both outputs and the mid and side each show their part.
    const Result both = zel({"response", kOrvane, "--set", "b4_gain=6", "--set", "b4_stereo=Left", "--set", "b6_on=on",
                             "--set", "b6_gain=-6", "--set", "b6_stereo=Side", "--csv", path("r.csv")});
    ASSERT_EQ(both.code, 0) << both.err;
    const Table t = readTable(path("r.csv"));
    for (const char* name : {"out1_db", "out2_db", "mid_db", "side_db"}) EXPECT_TRUE(t.has(name)) << name;
    EXPECT_GT(std::fabs(t.at("out1_db", 1000) - t.at("out2_db", 1000)), 1.0);
    EXPECT_GT(std::fabs(t.at("mid_db", 1000) - t.at("side_db", 1000)), 0.3);
}

// A dynamic band on the right: the summary gives the second output in every state.
TEST_F(ZelTool, SummaryShowsEveryOutputInEveryState) {
    const Result r = zel({"response", kOrvane, "--set", "b4_drange=-12", "--set", "b4_stereo=Right", "--level", "-6",
                          "--csv", path("r.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* column : {"out 1", "out 1 full", "out 2 full", "out 2 -6 dBFS"})
        EXPECT_NE(r.out.find(column), std::string::npos) << column << " in\n" << r.out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line) && line.compare(0, 7, "1000 Hz") != 0) {}
    std::istringstream cells(line.substr(9));
    std::vector<double> values;
    for (std::string cell; cells >> cell && cell != "dB";) values.push_back(std::strtod(cell.c_str(), nullptr));
    // out 1 at rest, full and held, then out 2 the same.
    ASSERT_EQ(values.size(), 6u) << line;
    EXPECT_NEAR(values[0], 0.0, 0.01);
    EXPECT_NEAR(values[2], 0.0, 0.01);
    EXPECT_NEAR(values[4], -12.0, 0.01);
    EXPECT_NEAR(values[5], -12.0, 0.1);
}

// Dyn Range moves only bells, shelves and tilts; the other shapes draw no dynamic curve.
TEST_F(ZelTool, DynamicCurvesOnlyForShapesThatMove) {
    struct Case {
        const char* shape;
        bool dynamic;
    } const cases[] = {{"Bell", true},   {"Low Shelf", true}, {"High Shelf", true}, {"Tilt", true},
                       {"Notch", false}, {"Low Cut", false},  {"High Cut", false},  {"Band Pass", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const Result r = zel({"response", kOrvane, "--set", std::string("b4_shape=") + c.shape, "--set",
                              "b4_drange=-12", "--level", "-6", "--csv", path("r.csv")});
        ASSERT_EQ(r.code, 0) << r.err;
        const Table t = readTable(path("r.csv"));
        EXPECT_EQ(t.has("out1_full_db"), c.dynamic);
        EXPECT_EQ(t.has("out1_level_-6_db"), c.dynamic);
        EXPECT_EQ(r.out.find("full") != std::string::npos, c.dynamic) << r.out;
    }
}

}  // namespace
