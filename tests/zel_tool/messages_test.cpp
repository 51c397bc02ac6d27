// What zel says when a command line is not what the user meant: one line that names the mistake and
// what to do, and warnings where an option would silently do nothing.
#include "zel_tool_fixture.h"

namespace {

using namespace zeltest;

// Runs zel with one command line after another and checks its exit code and what it prints. The
// first two tests write their input files, then walk a table of cases: mistakes must fail with a
// single line and leave no output behind, while options without effect must still succeed and only
// warn. The other two read standard output, for the response table and for the help texts. The
// class adds nothing to its base; it gives these tests a suite name of their own.
class ZelMessages : public ZelTool {};

TEST_F(ZelMessages, MistakesAreNamedOnOneLine) {
    const std::string in = writeSine("in.wav", 1000, 48000, 2, 4800, 0.1);
    std::ofstream(path("gain.csv")) << "0,-6\n";
    fs::create_directory(path("folder"));
    fs::create_directory(path("folder.wav"));
    // resize_file needs a file that exists, so it is created empty first; 500u << 20 bytes is 500
    // MiB, well past the 64 MiB limit in the messages below.
    std::ofstream(path("big.fxp")).close();
    fs::resize_file(path("big.fxp"), 500u << 20);  // sparse: no room taken, but too large to read
    const std::string lane = "b4_gain=" + path("gain.csv");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // A wrong command or a missing argument exits with 2, a bad option value or file with 1. In
    // the case of two lanes, one says b4_gain and the other 4 Gain: both name the same parameter,
    // so the clash has to be found after names are resolved, not by comparing the text. The two
    // folders, one ending in .wav, show that the extension makes no difference.
    const std::vector<Case> cases{
        {{"rendr"}, 2, "zel: error: unknown command 'rendr'; did you mean 'render'?"},
        {{"preset", "sav"}, 2, "unknown preset command 'sav'; did you mean 'save'?"},
        {{"render", kOrvane}, 2, "IN is required (see 'zel render --help')"},
        {{"render", kOrvane, in, path("o.wav"), "--automate", "b4_gain"}, 1, "is not of the form ID=FILE"},
        {{"render", kOrvane, in, path("o.wav"), "-a", lane, "-a", "4 Gain=" + path("gain.csv")},
         1,
         "two --automate lanes move 'b4_gain'"},
        {{"render", kOrvane, in, path("o.wav"), "-a", lane, "--set", "b4_gain=+3"},
         1,
         "--set 'b4_gain=+3' and an --automate lane both move 'b4_gain'"},
        {{"render", kOrvane, in, path("folder")}, 1, "cannot write '" + path("folder") + "': it is a folder"},
        {{"render", kOrvane, in, path("folder.wav")}, 1, "it is a folder"},
        {{"response", kOrvane, "--png", path("r.jpg")}, 1, "--png writes .png files, not '" + path("r.jpg") + "'"},
        {{"response", kOrvane, "--svg", path("r.png")}, 1, "--svg writes .svg files"},
        {{"preset", "load", kOrvane, path("big.fxp")}, 1, "holds more than 64 MiB: too large for a preset"},
        {{"render", kOrvane, in, path("o.wav"), "--preset", path("big.fxp")}, 1, "too large for a preset"},
    };
    for (const auto& c : cases) {
        const Result r = zel(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.front() << " " << c.message << ": " << r.err;
        // Looked for as a part of the output, so a case need only hold the telling words.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one newline means one finished line, with no usage text or second error after
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Several failing renders name o.wav, so one look after the loop covers them all.
    EXPECT_FALSE(exists(path("o.wav")));
    EXPECT_FALSE(exists(path("r.jpg")));
}

// Options that would do nothing say so, and values a preset carries beyond a range are named as --set
// names them.
TEST_F(ZelMessages, OptionsThatDoNothingWarn) {
    const std::string in = writeSine("in.wav", 1000, 48000, 2, 4800, 0.1);
    std::ofstream(path("p.json")) << R"({"values": {"b4_q": 0.05, "b4_gain": 40}})";
    struct Case {
        std::vector<std::string> args;
        std::string warning;
    };
    // An empty warning means that nothing at all may be printed as an error. Each option that
    // warns is paired with a use where it has an effect: dither with pcm24, a name in an .fxp. The
    // last two cases run the same command, which reports both values, and each looks for one of
    // them: 0.05 is raised to 0.10, 40 lowered to 30.
    const std::vector<Case> cases{
        {{"render", kOrvane, in, path("f.wav"), "-e", "float", "--dither", "tpdf"}, "--dither tpdf does nothing"},
        {{"render", kOrvane, in, path("f.wav"), "-e", "pcm24", "--dither", "tpdf"}, ""},
        {{"preset", "save", kOrvane, path("b.fxb"), "--name", "Warm"}, "--name is not kept: an .fxb bank"},
        {{"preset", "save", kOrvane, path("b.fxp"), "--name", "Warm"}, ""},
        {{"preset", "load", kOrvane, path("p.json"), "--save", path("q.fxp")},
         "preset '" + path("p.json") + "': 'b4_q' (4 Q): 0.05 is out of range (0.1 .. 30), limited to 0.10"},
        {{"preset", "load", kOrvane, path("p.json"), "--save", path("q.fxp")},
         "'b4_gain' (4 Gain): 40 is out of range (-30 .. 30 dB), limited to +30.0 dB"},
    };
    for (const auto& c : cases) {
        const Result r = zel(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        if (c.warning.empty()) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        // rfind with position 0 can match only at the very start, so the first thing printed must
        // be a warning.
        EXPECT_EQ(r.err.rfind("zel: warning: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    }
}

// "--csv -" puts the table on standard output, alone, for a pipe.
TEST_F(ZelMessages, ResponseTableToStandardOutput) {
    const Result r = zel({"response", kOrvane, "--set", "b4_gain=+6", "--csv", "-"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The header has to be the very first bytes, or a program reading the pipe would take other
    // text for the table.
    EXPECT_EQ(r.out.rfind("frequency_hz,out1_db,out2_db\n", 0), 0u) << r.out.substr(0, 200);
    EXPECT_EQ(r.out.find(" dB\n"), std::string::npos);  // no summary mixed in
    // More than 100 newlines means the header and at least 100 rows.
    EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 100);
    // A dash taken for a file name would leave a file in the test's folder or in the working
    // directory, so both are checked.
    EXPECT_FALSE(exists(path("-")));
    EXPECT_FALSE(exists("-"));
}

// Every command that reads a preset lists every form it reads.
TEST_F(ZelMessages, HelpListsEveryPresetForm) {
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"render"}, {"response"}, {"bench"}, {"preset", "save"}, {"preset", "load"}, {"preset", "show"}}) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const Result r = zel(args);
        EXPECT_EQ(r.code, 0) << command.front();
        // The three preset commands are checked separately, as each has its own help text.
        for (const char* form : {".fxp", ".fxb", ".json", ".ttl", "raw"})
            EXPECT_NE(r.out.find(form), std::string::npos) << command.back() << " --help lacks " << form;
    }
}

}  // namespace
