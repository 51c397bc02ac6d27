// Dispatcher requests on the built plug-in: answers, text limits, and requests that must change nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "orvane_host.h"

namespace {

using namespace zel::vst2;
using zeltest::askText;
using zeltest::openOrvane;
using zeltest::TextBuffer;

// Drives a freshly opened Orvane instance through dispatch and compares the answer, the bytes left
// in the host's buffer and the parameter values with literal expectations. The fixture opens one
// instance per test, so each test starts from the defaults, while the cases inside a test share
// that instance and run in order. Text goes into a marker-filled TextBuffer and records into 200
// bytes of 0x55, so that a stray write shows. Many requests answer the same number for success and
// refusal, which is why the buffer or the values are checked as well.
class Dispatcher : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may dereference
    // fx without checking it again.
    void SetUp() override {
        fx = openOrvane();
        ASSERT_TRUE(fx);
    }

    // Reads the normalised values of indices 0 to 96. Callers compare two snapshots with exact
    // float equality, so even the smallest drift in one value counts as a change.
    std::vector<float> allValues() {
        std::vector<float> values;
        for (int i = 0; i < 97; ++i) values.push_back(fx->getParameter(i));
        return values;
    }

    // Copies the text first because the request takes a writable pointer and a string literal must
    // not be written to. The copy lives until dispatch has returned, and the plug-in's answer is
    // passed on as it is.
    intptr_t typeText(int index, const char* text) {
        std::string copy = text;
        return fx->dispatch(effString2Parameter, index, 0, copy.data());
    }

    std::unique_ptr<zeltest::Instance> fx;
};

TEST_F(Dispatcher, OpcodesOutsideTheTableAnswerZeroAndChangeNothing) {
    // Opcodes that the plug-in answers or acts on. One that gains an answer has to be added here,
    // or the loop below goes on expecting 0 and an untouched buffer. Opcode 1 is effClose in VST
    // 2, so dropping it would close the instance while the test still uses it.
    const std::set<int32_t> handled = {1,  2,  3,  5,  6,  7,  8,  10, 11, 12, 23, 24, 25, 26, 27, 29,
                                       33, 34, 35, 45, 47, 48, 49, 50, 51, 52, 56, 58, 77, 78, 79};
    // effOpen is listed by hand because the loop below starts at 1. The other entries lie just
    // past the table, far past it and below zero.
    std::vector<int32_t> opcodes = {effOpen, 80, 81, 1000, -1, -100};
    // Adds the gaps in the table: 79 opcodes less the 31 handled ones gives 48, so 54 are sent in
    // all.
    for (int32_t op = 1; op <= 79; ++op)
        if (!handled.count(op)) opcodes.push_back(op);
    const auto before = allValues();
    for (int32_t op : opcodes) {
        SCOPED_TRACE("opcode " + std::to_string(op));
        TextBuffer buffer;
        // The arguments are ones a real request could act on (index 0, value 1, a writable buffer,
        // opt 1.0), so an opcode wrongly routed to a handler would leave a trace.
        EXPECT_EQ(fx->dispatch(op, 0, 1, buffer.data(), 1.0f), 0);
        EXPECT_TRUE(buffer.untouched());
    }
    // Compared once after the whole loop: a failure here says that some opcode changed a value,
    // but not which one.
    EXPECT_EQ(allValues(), before);
    EXPECT_EQ(fx->dispatch(effGetProgram), 0);
}

TEST_F(Dispatcher, IdentityAnswers) {
    EXPECT_EQ(askText(*fx, effGetEffectName), "Orvane");
    EXPECT_EQ(askText(*fx, effGetVendorString), "Tessaly");
    EXPECT_EQ(askText(*fx, effGetProductString), "Orvane");
    TextBuffer buffer;
    // askText drops the dispatcher's answer, so the answer and the bytes behind the NUL are
    // checked separately for one of the names.
    EXPECT_EQ(fx->dispatch(effGetEffectName, 0, 0, buffer.data()), 1);
    EXPECT_TRUE(buffer.onlyTextWritten());
    for (int32_t op : {effGetEffectName, effGetVendorString, effGetProductString})
        EXPECT_EQ(fx->dispatch(op, 0, 0, nullptr), 1) << op;  // done, even with nowhere to write
    // The same number that the layout test expects in the plug-in's version field.
    EXPECT_EQ(fx->dispatch(effGetVendorVersion), 1000);
    EXPECT_EQ(fx->dispatch(effGetPlugCategory), kPlugCategEffect);
    // In VST 2 an answer of 1 means that there is no tail; 0 would leave the host without an
    // answer.
    EXPECT_EQ(fx->dispatch(effGetTailSize), 1);
    EXPECT_EQ(fx->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(fx->dispatch(effGetNumMidiInputChannels), 0);
    EXPECT_EQ(fx->dispatch(effGetNumMidiOutputChannels), 0);
    EXPECT_EQ(fx->dispatch(effSetProcessPrecision, 0, 0), 1);  // 32-bit float
    EXPECT_EQ(fx->dispatch(effSetProcessPrecision, 0, 1), 0);  // 64-bit float
}

TEST_F(Dispatcher, ProgramsShowOneDefaultProgram) {
    EXPECT_EQ(fx->dispatch(effGetProgram), 0);
    const auto before = allValues();
    // Selecting a program answers 0 whether it exists or not, so only the current program and the
    // values can show that nothing moved.
    EXPECT_EQ(fx->dispatch(effSetProgram, 0, 3), 0);
    EXPECT_EQ(fx->dispatch(effSetProgram, 0, 0), 0);
    EXPECT_EQ(fx->dispatch(effGetProgram), 0);
    EXPECT_EQ(allValues(), before);

    TextBuffer name;
    // This request answers 0 even though it writes the name, so success shows only in the buffer.
    // The indexed form further down answers 1 instead.
    EXPECT_EQ(fx->dispatch(effGetProgramName, 0, 0, name.data()), 0);
    EXPECT_EQ(name.text(), "Default");
    EXPECT_TRUE(name.onlyTextWritten());
    EXPECT_EQ(fx->dispatch(effGetProgramName, 0, 0, nullptr), 0);

    // Renaming is not supported: the name stays.
    char rename[] = "Renamed";
    EXPECT_EQ(fx->dispatch(effSetProgramName, 0, 0, rename), 0);
    EXPECT_EQ(askText(*fx, effGetProgramName), "Default");

    struct Case {
        int32_t index;
        intptr_t answer;
    };
    // Only index 0 names a program; the neighbours on both sides and a far index are refused.
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{-1, 0}, Case{97, 0}}) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        TextBuffer indexed;
        EXPECT_EQ(fx->dispatch(effGetProgramNameIndexed, c.index, 0, indexed.data()), c.answer);
        if (c.answer) {
            EXPECT_EQ(indexed.text(), "Default");
        } else {
            // Refusal means no write at all: even an empty string would put a NUL over the first
            // marker.
            EXPECT_TRUE(indexed.untouched());
        }
    }
    // The answer tells whether the program exists, so it stays 1 when there is nowhere to put the
    // name.
    EXPECT_EQ(fx->dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 1);
}

TEST_F(Dispatcher, ParameterTextsStayInsideTheirLimitAndIgnoreBadIndices) {
    for (int32_t op : {effGetParamLabel, effGetParamDisplay, effGetParamName}) {
        // 97 is the first index past the last parameter, and INT32_MIN is a value that cannot be
        // negated without overflow.
        for (int32_t index : {-1, 97, 1000, INT32_MIN}) {
            SCOPED_TRACE("opcode " + std::to_string(op) + " index " + std::to_string(index));
            TextBuffer buffer;
            // A good index answers 0 too, so the untouched buffer is what proves the refusal.
            EXPECT_EQ(fx->dispatch(op, index, 0, buffer.data()), 0);
            EXPECT_TRUE(buffer.untouched());
        }
        EXPECT_EQ(fx->dispatch(op, 0, 0, nullptr), 0);
        for (int index = 0; index < 97; ++index) {
            TextBuffer buffer;
            EXPECT_EQ(fx->dispatch(op, index, 0, buffer.data()), 0);
            EXPECT_TRUE(buffer.onlyTextWritten());
            // 31 characters plus the NUL fill 32 bytes.
            EXPECT_LE(buffer.text().size(), 31u);
        }
    }
    // Only the display text has to be non-empty for every parameter; labels may be empty, since
    // several parameters have no unit.
    for (int index = 0; index < 97; ++index) EXPECT_FALSE(askText(*fx, effGetParamDisplay, index).empty()) << index;
    EXPECT_EQ(fx->dispatch(effCanBeAutomated, -1), 0);
    EXPECT_EQ(fx->dispatch(effCanBeAutomated, 97), 0);
}

TEST_F(Dispatcher, TextToSwitch) {
    // Index 0 is Output and band 1 starts at 1, so its first field, the switch, is 1 + 0.
    const int bandOn = 1;  // band 1 starts off
    struct Case {
        const char* text;
        intptr_t answer;
        float normalised;  // after the request
    };
    // The order of the rows matters: a refused text expects the value that the row before it left.
    // "ON" follows "0" and keeps 0, while "OFF" follows "0.7" and keeps 1. Words must match in
    // full, with only the first letter free in case. Numbers are rounded to a switch position, so
    // 0.7 gives 1 and 0.2 gives 0.
    const Case cases[] = {
        {"on", 1, 1.0f}, {"off", 1, 0.0f}, {"On", 1, 1.0f},  {"Off", 1, 0.0f}, {"1", 1, 1.0f},
        {"0", 1, 0.0f},  {"ON", 0, 0.0f},  {"0.7", 1, 1.0f}, {"OFF", 0, 1.0f}, {"onx", 0, 1.0f},
        {"of", 0, 1.0f}, {"", 0, 1.0f},    {"oN", 0, 1.0f},  {"0.2", 1, 0.0f}, {"oFF", 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(typeText(bandOn, c.text), c.answer);
        EXPECT_EQ(fx->getParameter(bandOn), c.normalised);
    }
}

TEST_F(Dispatcher, TextToChoice) {
    // Second field of band 1, hence index 1 + 1.
    const int shape = 2;  // band 1 shape, starts at Low Cut (3 of 7)
    struct Case {
        const char* text;
        intptr_t answer;
        float normalised;
    };
    // The eight labels are spread evenly over 0 to 1, so a label's value is its position divided
    // by 7: "High Shelf" at position 2 gives 2/7 and "Tilt" at 7 gives 1. Labels must match
    // exactly, including case and trailing spaces, and a position typed as a digit is not
    // accepted. Refused rows repeat the value of the row before.
    const Case cases[] = {
        {"Bell", 1, 0.0f},
        {"bell", 0, 0.0f},
        {"Tilt", 1, 1.0f},
        {"0", 0, 1.0f},
        {"Bell ", 0, 1.0f},
        {"Bel", 0, 1.0f},
        {"", 0, 1.0f},
        {"High Shelf", 1, 2.0f / 7.0f},
        {"24 dB/oct", 0, 2.0f / 7.0f},  // another parameter's label
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(typeText(shape, c.text), c.answer);
        EXPECT_FLOAT_EQ(fx->getParameter(shape), c.normalised);
    }
}

TEST_F(Dispatcher, TextToNumber) {
    // Fourth field of band 1, hence index 1 + 3.
    const int gain = 4;  // band 1 gain, -30 to 30 dB
    struct Case {
        const char* text;
        intptr_t answer;
        float normalised;
    };
    // The expected value is (dB + 30) / 60: -3.5 gives 26.5/60 and 15 gives 45/60 = 0.75. Reading
    // starts at the first number after leading blanks and ignores what follows it, so "3,5" counts
    // as 3 and gives 33/60. Hexadecimal, inf and nan count as numbers; results outside the range
    // are clamped and nan ends at 0. Text without a number in front is refused and keeps the
    // previous row's value.
    const Case cases[] = {
        {"-3.5 dB", 1, 26.5f / 60.0f},
        {"12", 1, 0.7f},
        {"  6", 1, 0.6f},
        {"abc", 0, 0.6f},
        {"dB 3", 0, 0.6f},
        {"", 0, 0.6f},
        {"1e9", 1, 1.0f},
        {"-1e300", 1, 0.0f},
        {"+15", 1, 0.75f},
        {"1e999", 1, 1.0f},
        {"nan", 1, 0.0f},
        {"-inf", 1, 0.0f},
        {"0x1E", 1, 1.0f},
        {".", 0, 1.0f},
        {"-", 0, 1.0f},
        {"3,5", 1, 33.0f / 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(typeText(gain, c.text), c.answer);
        EXPECT_NEAR(fx->getParameter(gain), c.normalised, 1e-6);
    }
    // No text, or no such parameter.
    EXPECT_EQ(fx->dispatch(effString2Parameter, gain, 0, nullptr), 0);
    EXPECT_EQ(typeText(-1, "1"), 0);
    EXPECT_EQ(typeText(97, "1"), 0);
}

TEST_F(Dispatcher, PinProperties) {
    struct Case {
        int32_t opcode;
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
    };
    // VST 2 marks an active pin with 1 and the first pin of a stereo pair with 2, so the first of
    // each pair carries 1 + 2 = 3 and the second carries 1.
    const Case cases[] = {
        {effGetInputProperties, 0, "In 1", "In1", 3},
        {effGetInputProperties, 1, "In 2", "In2", 1},
        {effGetOutputProperties, 0, "Out 1", "Out1", 3},
        {effGetOutputProperties, 1, "Out 2", "Out2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::array<unsigned char, 200> bytes;
        // The filler is neither zero nor label text, so a field the plug-in leaves unset shows up
        // as 0x55 in the zero checks below.
        bytes.fill(0x55);
        ASSERT_EQ(fx->dispatch(c.opcode, c.index, 0, bytes.data()), 1);
        VstPinProperties pin;
        // Copying into a real VstPinProperties avoids reading the byte array through a pointer of
        // another type, which would break C++ aliasing and alignment rules.
        std::memcpy(&pin, bytes.data(), sizeof pin);
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, c.flags);
        EXPECT_EQ(pin.arrangementType, 0);
        // Starts at the terminating NUL and runs to the end of the array, so the unused part of
        // the label must be cleared too.
        for (size_t i = std::strlen(c.label); i < sizeof pin.label; ++i) EXPECT_EQ(pin.label[i], 0);
        for (char b : pin.future) EXPECT_EQ(b, 0);
        // The record is 128 bytes; what lies behind it is the host's.
        for (size_t i = sizeof(VstPinProperties); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0x55) << i;
    }
    for (int32_t opcode : {effGetInputProperties, effGetOutputProperties}) {
        // There are two pins on each side, so 2 is the first index that does not exist.
        for (int32_t index : {2, -1, 1000}) {
            TextBuffer buffer;
            EXPECT_EQ(fx->dispatch(opcode, index, 0, buffer.data()), 0) << index;
            EXPECT_TRUE(buffer.untouched());
        }
        // Unlike the name requests, which answer 1 without a buffer, a pin request without one is
        // refused.
        EXPECT_EQ(fx->dispatch(opcode, 0, 0, nullptr), 0);
    }
}

TEST_F(Dispatcher, ParameterPropertiesRefuseBadRequests) {
    for (int32_t index : {-1, 97}) {
        TextBuffer buffer;
        EXPECT_EQ(fx->dispatch(effGetParameterProperties, index, 0, buffer.data()), 0);
        EXPECT_TRUE(buffer.untouched());
    }
    EXPECT_EQ(fx->dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
    // The record is 152 bytes and nothing behind it is touched.
    std::array<unsigned char, 200> bytes;
    bytes.fill(0x55);
    // Index 7 is band 1's dynamic range (1 + 6). Only the answer and the bytes behind the record
    // are checked here, not the contents of the record.
    ASSERT_EQ(fx->dispatch(effGetParameterProperties, 7, 0, bytes.data()), 1);
    for (size_t i = sizeof(VstParameterProperties); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0x55) << i;
}

TEST_F(Dispatcher, Capabilities) {
    struct Case {
        const char* text;
        intptr_t answer;
    };
    // VST 2 has three answers here: 1 for yes, -1 for no and 0 for don't know. Names are compared
    // exactly, so a trailing space or a capital letter turns a known name into an unknown one that
    // answers 0.
    const Case cases[] = {
        {"receiveVstEvents", -1},
        {"receiveVstMidiEvent", -1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"receiveVstTimeInfo", 1},
        {"MPE", 0},
        {"zelMPESettings", 0},
        {"bypass", -1},
        {"offline", -1},
        {"", 0},
        {"plugAsChannelInsert", 0},
        {"receiveVstTimeInfo ", 0},
        {"Bypass", 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(fx->dispatch(effCanDo, 0, 0, text.data()), c.answer) << "'" << c.text << "'";
    }
    EXPECT_EQ(fx->dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST_F(Dispatcher, EventsChunksAndVendorRequests) {
    // Events are acknowledged with 1 even when there is no list to read.
    EXPECT_EQ(fx->dispatch(effProcessEvents, 0, 0, nullptr), 1);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.midiData[0] = static_cast<char>(0x90);
    VstEvents events{};
    events.numEvents = 1;
    // The list holds pointers to the generic event; the receiver tells from the type field which
    // struct is really behind each one.
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(fx->dispatch(effProcessEvents, 0, 0, &events), 1);

    EXPECT_EQ(fx->dispatch(effGetChunk, 0, 0, nullptr), 0);
    EXPECT_EQ(fx->dispatch(effSetChunk, 0, 16, nullptr), 0);
    void* data = nullptr;
    // The answer is the size in bytes and the buffer's address comes back through ptr, so a
    // pointer to a pointer is passed.
    const intptr_t size = fx->dispatch(effGetChunk, 0, 0, &data);
    EXPECT_GE(size, 0);
    if (size > 0) {
        EXPECT_NE(data, nullptr);
    }

    // The chunk request hands out the plug-in's buffer; handing it back restores the values.
    const std::vector<unsigned char> saved(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    // An empty chunk would make the restore below meaningless, so the test stops here.
    ASSERT_GT(saved.size(), 0u);
    // The gain starts at 0 dB, which is (0 + 30) / 60 = 0.5; moving it to 0.9 makes the restore
    // visible.
    fx->setParameter(4, 0.9f);
    EXPECT_EQ(
        fx->dispatch(effSetChunk, 0, static_cast<intptr_t>(saved.size()), const_cast<unsigned char*>(saved.data())), 1);
    EXPECT_EQ(fx->getParameter(4), 0.5f);
    // A negative size is never a chunk, not even in front of a valid one.
    fx->setParameter(4, 0.9f);
    EXPECT_EQ(fx->dispatch(effSetChunk, 0, -1, const_cast<unsigned char*>(saved.data())), 0);
    // The refused request must leave the 0.9 in place rather than restore 0.5.
    EXPECT_EQ(fx->getParameter(4), 0.9f);

    // Tool requests: the sub-command travels in value, the data pointer in ptr.
    const char* description = nullptr;
    // Sub-command 1 stores the address of a text in description and answers its length without the
    // NUL, which is why description[length] is the terminator.
    const intptr_t length = fx->dispatch(effVendorSpecific, zel::vst2::fourCC('Z', 'E', 'l', 's'), 1, &description);
    ASSERT_GT(length, 0);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description[0], '{');
    EXPECT_EQ(description[length], '\0');
    // Sub-command 3 writes one float per parameter and answers how many, so the buffer needs room
    // for all 97.
    std::vector<float> plain(97, -1.0f);
    EXPECT_EQ(fx->dispatch(effVendorSpecific, zel::vst2::fourCC('Z', 'E', 'l', 's'), 3, plain.data()), 97);
    // Index 3 is band 1's frequency, whose default is 40 Hz: the values arrive in plain units, not
    // normalised.
    EXPECT_NEAR(plain[3], 40.0f, 1e-3f);

    TextBuffer record;
    EXPECT_EQ(fx->dispatch(effVendorSpecific, zel::vst2::fourCC('M', 'P', 'E', 's'), 1, record.data()), 0);
    EXPECT_TRUE(record.untouched());  // no MPE in this plug-in
    EXPECT_EQ(fx->dispatch(effVendorSpecific, zel::vst2::fourCC('a', 'b', 'c', 'd'), 1, record.data()), 0);
    EXPECT_EQ(fx->dispatch(effVendorSpecific, 0, 0, nullptr), 0);
    EXPECT_TRUE(record.untouched());
}

TEST_F(Dispatcher, ProcessingSettingsAndSwitchingOn) {
    EXPECT_EQ(fx->dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f), 0);
    EXPECT_EQ(fx->dispatch(effSetBlockSize, 0, 64), 0);
    // The rate and block size are set before the switch-on, and switching off an instance that has
    // not been started is answered like any other switch.
    EXPECT_EQ(fx->dispatch(effMainsChanged, 0, 0), 0);
    EXPECT_EQ(fx->dispatch(effMainsChanged, 0, 1), 0);
    // A block larger than announced still runs.
    std::vector<float> left(256, 0.25f), right(256, -0.25f), outL(256, 9.0f), outR(256, 9.0f);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    // 256 frames against an announced 64, four times the block size.
    fx->processReplacing(in, out, 256);
    for (int k = 0; k < 256; ++k) {
        ASSERT_TRUE(std::isfinite(outL[static_cast<size_t>(k)]) && std::isfinite(outR[static_cast<size_t>(k)]));
        // The outputs were prefilled with 9.0, so a sample that still holds it was never written.
        ASSERT_NE(outL[static_cast<size_t>(k)], 9.0f);
    }
    EXPECT_EQ(fx->dispatch(effMainsChanged, 0, 0), 0);
}

}  // namespace
