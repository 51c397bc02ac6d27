// Program names with characters beyond ASCII: cut between characters, foreign bytes read as Latin-1,
// and only valid UTF-8 written to JSON and Turtle.
#include "zel_tool_fixture.h"
#include "utf8.h"

namespace {

using namespace zeltest;

// The byte rules of UTF-8, written out here rather than taken from the code under test.
bool isUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80                   ? 1
                         : (b >= 0xC2 && b <= 0xDF) ? 2
                         : (b >= 0xE0 && b <= 0xEF) ? 3
                         : (b >= 0xF0 && b <= 0xF4) ? 4
                                                    : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST(ZelNames, ForeignBytesBecomeValidText) {
    struct Case {
        const char* bytes;
        const char* text;
    } const cases[] = {
        {"Vocal clean", "Vocal clean"},
        {"Voix \xC3\xA9t\xC3\xA9", "Voix \xC3\xA9t\xC3\xA9"},  // UTF-8 kept
        {"Caf\xE9 cr\xE8me", "Caf\xC3\xA9 cr\xC3\xA8me"},      // Latin-1 read as such
        {"Voix \xC3\xA9\xC3", "Voix \xC3\xA9"},                // a character cut at the end
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                      // an overlong form is no character
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},          // nor a surrogate
        {"\xF0\x9F\x8E\xB9 keys", "\xF0\x9F\x8E\xB9 keys"},    // four bytes
    };
    for (const auto& c : cases) EXPECT_EQ(zel::tool::validUtf8(c.bytes), c.text) << c.bytes;
    // Cuts fall between characters.
    EXPECT_EQ(zel::tool::cutUtf8("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(zel::tool::cutUtf8("ab\xC3\xA9", 4), "ab\xC3\xA9");
    EXPECT_EQ(zel::tool::cutUtf8("\xF0\x9F\x8E\xB9", 3), "");
}

// The Turtle parser LV2 hosts build on refuses invalid UTF-8; it checks what zel wrote.
bool turtleParses(const std::string& file) {
    if (!fs::exists("/usr/bin/sordi")) return true;
    return std::system(("/usr/bin/sordi " + quote("file://" + file) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ZelTool, LongNamesAreCutBetweenCharacters) {
    const std::string name = "Voix claire \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const Result s = zel({"preset", "save", kOrvane, path("v.fxp"), "--name", name});
    ASSERT_EQ(s.code, 0) << s.err;
    EXPECT_NE(s.err.find("holds 27 bytes of the name"), std::string::npos) << s.err;
    const std::string stored = slurp(path("v.fxp")).substr(28, 28);
    const std::string kept = stored.substr(0, stored.find('\0'));
    EXPECT_EQ(kept, name.substr(0, 26));  // 12 ASCII bytes and seven whole characters
    ASSERT_EQ(zel({"preset", "load", kOrvane, path("v.fxp"), "--save", path("v.json")}).code, 0);
    EXPECT_EQ(nlohmann::json::parse(slurp(path("v.json")))["name"], kept);
    ASSERT_EQ(zel({"preset", "load", kOrvane, path("v.fxp"), "--save", path("v.ttl")}).code, 0);
    EXPECT_TRUE(isUtf8(slurp(path("v.ttl"))));
    EXPECT_TRUE(turtleParses(path("v.ttl")));
}

// A program file of another host names its program in Latin-1, or was cut inside a character.
TEST_F(ZelTool, ForeignProgramNamesConvert) {
    struct Case {
        std::string stored, shown;
    } const cases[] = {{"Caf\xE9 cr\xE8me", "Caf\xC3\xA9 cr\xC3\xA8me"},
                       {"Voix claire \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3",
                        "Voix claire \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}};
    ASSERT_EQ(zel({"preset", "save", kOrvane, path("base.fxp")}).code, 0);
    for (const auto& c : cases) {
        std::string fxp = slurp(path("base.fxp"));
        fxp.replace(28, 28, std::string(28, '\0'));
        fxp.replace(28, c.stored.size(), c.stored);
        std::ofstream(path("foreign.fxp"), std::ios::binary) << fxp;
        const Result j = zel({"preset", "load", kOrvane, path("foreign.fxp"), "--save", path("f.json")});
        ASSERT_EQ(j.code, 0) << j.err;
        EXPECT_EQ(nlohmann::json::parse(slurp(path("f.json")))["name"], c.shown);
        ASSERT_EQ(zel({"preset", "load", kOrvane, path("foreign.fxp"), "--save", path("f.ttl")}).code, 0);
        EXPECT_TRUE(isUtf8(slurp(path("f.ttl"))));
        EXPECT_TRUE(turtleParses(path("f.ttl")));
        const Result shown = zel({"preset", "show", path("foreign.fxp")});
        EXPECT_NE(shown.out.find("name: " + c.shown + "\n"), std::string::npos) << shown.out;
    }
}

// An error quotes what a file holds; a Latin-1 byte there comes out as a character, not a broken one.
TEST_F(ZelTool, MessagesAreValidText) {
    std::ofstream(path("lane.csv")) << "0,Caf\xE9\n";
    ASSERT_EQ(zel({"generate", path("in.wav"), "--seconds", "0.1"}).code, 0);
    const Result r =
        zel({"render", kOrvane, path("in.wav"), path("out.wav"), "--automate", "b4_shape=" + path("lane.csv")});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("Caf\xC3\xA9"), std::string::npos) << r.err;
    EXPECT_TRUE(isUtf8(r.err)) << r.err;
}

}  // namespace
