// Runs the zel binary as a user does, on the equaliser built in this tree and on plug-ins of other makers
// when Debian's packages are installed.
#include "zel_tool_fixture.h"

#include "presets.h"
#include "settings.h"

namespace {

using namespace zeltest;

// ---------------------------------------------------------------------------------------------------------
// info

TEST_F(ZelTool, InfoShowsIdentityAndEveryParameter) {
    // The text form is checked by fragments, so its layout may change as long as these words stay.
    // The JSON form below is parsed and checked by key and position.
    const Result r = zel({"info", kOrvane});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* text : {"Orvane", "Tessaly", "'OvEq'", "2 in, 2 out", "program chunks", "parameters (97)",
                             "b4_gain", "4 Gain", "8 Auto Thr", "24 dB/oct", "1.00 kHz", "SDK tools:   yes"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    const Result j = zel({"info", kOrvane, "--json"});
    ASSERT_EQ(j.code, 0) << j.err;
    // ordered_json keeps the keys as they come in the text; plain json would sort them, and
    // begin() would then say nothing about the order in the output.
    const auto json = nlohmann::ordered_json::parse(j.out);
    EXPECT_EQ(json.begin().key(), "sdkTools");  // the plug-in's own order survives pretty-printing
    EXPECT_EQ(json["name"], "Orvane");
    ASSERT_EQ(json["params"].size(), 97u);
    // Other tests rely on this position: one sets the parameter as 40=+6, and the FxCk test writes
    // the band's gain as the float with index 40.
    EXPECT_EQ(json["params"][40]["id"], "b4_gain");
    EXPECT_NE(j.out.find("\n  \"name\""), std::string::npos);  // pretty-printed
}

// A bare name is found in the plug-in folders whatever its case, also one folder down; a miss says where
// it looked.
TEST_F(ZelTool, BareNamesAreFoundInThePluginFolders) {
    // The plug-in is linked one folder below the search path, so a search that looked at the top
    // folder alone would miss it.
    fs::create_directories(path("vst/Tessaly"));
    fs::create_symlink(kOrvane, path("vst/Tessaly/Orvane.so"));
    // HOME moves to the test folder so that a plug-in in the real user's home cannot be found
    // instead, and so that the folder list in the error message is known. The assignments end with
    // a space because zel() puts the command right behind them.
    environment = "VST_PATH=" + quote(path("vst")) + " LXVST_PATH= HOME=" + quote(dir) + " ";
    for (const char* name : {"Orvane", "orvane", "ORVANE.so"}) {
        const Result r = zel({"info", name});
        ASSERT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_NE(r.out.find(path("vst/Tessaly/Orvane.so")), std::string::npos) << r.out;
    }
    const Result miss = zel({"info", "Nowhere"});
    EXPECT_NE(miss.code, 0);
    EXPECT_NE(miss.err.find("no plug-in named 'Nowhere'"), std::string::npos) << miss.err;
    // The folders must appear in search order, VST_PATH before the .vst folder under HOME, joined
    // by a comma and a space.
    EXPECT_NE(miss.err.find(path("vst") + ", " + dir + "/.vst"), std::string::npos) << miss.err;
}

TEST_F(ZelTool, InfoOnPluginsOfOtherMakers) {
    for (const auto& [plugin, name, channels] :
         {std::tuple{kZamEq, "ZamEQ2", "1 in, 1 out"},
          std::tuple{kLspEq, "Parametric Equalizer x16 Stereo", "2 in, 2 out"}}) {
        // A plug-in that is not installed is passed over, so on a machine with neither of them
        // this test succeeds without checking anything.
        if (!exists(plugin)) continue;
        const Result r = zel({"info", plugin});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(name), std::string::npos) << plugin;
        EXPECT_NE(r.out.find(channels), std::string::npos) << plugin;
        EXPECT_NE(r.out.find("SDK tools:   no"), std::string::npos) << plugin;
        const Result j = zel({"info", plugin, "--json"});
        ASSERT_EQ(j.code, 0) << j.err;
        const auto json = nlohmann::json::parse(j.out);
        // The same fact has two forms: the text says no, the JSON gives the number 0. Parameters
        // must still be listed for such a plug-in.
        EXPECT_EQ(json["sdkTools"], 0);
        EXPECT_FALSE(json["params"].empty());
    }
}

// ---------------------------------------------------------------------------------------------------------
// render

TEST_F(ZelTool, RenderKeepsRateFormatAndLength) {
    // 22050 frames at 44100 Hz are half a second. The rate differs from the 48000 Hz used in other
    // render tests, so a tool that wrote a fixed rate would be noticed here.
    const std::string in = writeSine("in.wav", 440, 44100, 2, 22050, 0.25);
    ASSERT_EQ(zel({"render", kOrvane, in, path("out.wav")}).code, 0);
    const Wave out = readWave(path("out.wav"));
    EXPECT_EQ(out.info.samplerate, 44100);
    EXPECT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.info.frames, 22050);
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    // A tail adds frames; the extension and --encoding choose container and encoding.
    ASSERT_EQ(zel({"render", kOrvane, in, path("out.flac"), "--tail", "0.5", "--block", "100"}).code, 0);
    // The 0.5 s tail is 0.5 * 44100 = 22050 frames on top of the input's 22050. With blocks of 100
    // the input ends after 220 blocks and 50 frames, so the change from input to tail falls inside
    // a block.
    const Wave flac = readWave(path("out.flac"));
    EXPECT_EQ(flac.info.frames, 22050 + 22050);
    // The mask keeps the container and drops the encoding bits, so the sample width of the FLAC
    // file is left open.
    EXPECT_EQ(flac.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    ASSERT_EQ(zel({"render", kOrvane, in, path("float.wav"), "--encoding", "float"}).code, 0);
    EXPECT_EQ(readWave(path("float.wav")).info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The four are in.wav, out.wav, out.flac and float.wav; zel() has already removed its own
    // error file.
    EXPECT_EQ(filesHere().size(), 4u);  // no temporary files left behind
}

TEST_F(ZelTool, MonoFeedsBothInputs) {
    // The input has one channel and the plug-in two, so the output must have two channels with the
    // same signal in both.
    const std::string in = writeSine("mono.wav", 440, 48000, 1, 4800, 0.25);
    ASSERT_EQ(zel({"render", kOrvane, in, path("out.wav")}).code, 0);
    const Wave out = readWave(path("out.wav"));
    ASSERT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.info.frames, 4800);
    // The comparison is exact, as both channels go through the same settings. ASSERT stops at the
    // first difference instead of reporting thousands of frames.
    for (int64_t i = 0; i < out.info.frames; ++i) ASSERT_EQ(out.samples[size_t(2 * i)], out.samples[size_t(2 * i + 1)]);
    // With no settings given the level must stay that of the input: 0.25 / sqrt(2) is about -15.05
    // dB. The first 480 frames, 10 ms at 48000 Hz, are left out.
    EXPECT_NEAR(rmsDb(out, 0, 480), 20 * std::log10(0.25 / std::sqrt(2.0)), 0.05);
}

// A +6 dB bell on a sine at the bell's frequency lifts it by 6 dB, with values typed as users read them.
TEST_F(ZelTool, BellOnSineAtItsFrequencyGivesSixDecibels) {
    struct Case {
        std::string plugin;
        double hz;
        std::vector<std::string> sets;
    };
    // The first two cases rely on band 4 being a bell at 1000 Hz by default; the third moves it to
    // 1500 Hz. Band 3 is switched on and given its shape explicitly. The sine's frequency must
    // equal the bell's in every row, because the full 6 dB is reached only there.
    const std::vector<Case> cases{
        {kOrvane, 1000, {"b4_gain=+6"}},
        {kOrvane, 1000, {"40=+6"}},                          // by index
        {kOrvane, 1500, {"4 Gain=6 dB", "4 Freq=1.5 kHz"}},  // units brought to the plug-in's own
        {kOrvane, 300, {"b3_on=on", "b3_shape=bell", "b3_freq=300", "b3_gain=+6"}},  // words in any case
        {kZamEq, 1000, {"Boost/Cut 1=+6", "Frequency 1=1 kHz"}},                     // a plug-in that parses no text
        {kLspEq, 2000, {"ft_0=Bell", "f_0=2 kHz", "g_0=+6", "q_0=1"}},
    };
    for (const auto& c : cases) {
        if (!exists(c.plugin)) continue;
        // A peak of 0.1 leaves room for the boost: +6 dB is a factor of about 1.995, so the output
        // peaks near 0.2. Float samples keep integer rounding out of the measurement.
        const std::string in = writeSine("sine.wav", c.hz, 48000, 2, 48000, 0.1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        std::vector<std::string> args{"render", c.plugin, in, path("out.wav")};
        // Each setting needs its own --set in front of it.
        for (const auto& s : c.sets) args.insert(args.end(), {"--set", s});
        const Result r = zel(args);
        ASSERT_EQ(r.code, 0) << c.plugin << ": " << r.err;
        const Wave out = readWave(path("out.wav"));
        // Skipping 4800 frames leaves 43200, a whole number of periods at each frequency in the
        // table: 900 at 1000 Hz, 270 at 300 Hz. The RMS of the input is therefore exactly peak /
        // sqrt(2), with no error from a partial period.
        const double gain = rmsDb(out, 0, 4800) - 20 * std::log10(0.1 / std::sqrt(2.0));
        EXPECT_NEAR(gain, 6.0, 0.1) << c.plugin << " at " << c.hz << " Hz";
    }
}

// ---------------------------------------------------------------------------------------------------------
// presets

TEST_F(ZelTool, PresetsRoundTripInEveryForm) {
    // Mixes the kinds of value a preset has to carry: a negative gain, a choice by its label, a
    // switch, a frequency typed with a unit and a gain outside the bands.
    const std::vector<std::string> sets{"--set",    "b4_gain=-4.5", "--set",           "b2_shape=Notch", "--set",
                                        "b6_on=on", "--set",        "b6_freq=2.5 kHz", "--set",          "out=+3"};
    // The file's extension picks the format, so one helper writes them all; extra holds either the
    // settings or a preset to start from.
    auto saveWith = [&](const std::string& file, std::vector<std::string> extra) {
        std::vector<std::string> args{"preset", "save", kOrvane, path(file)};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = zel(args);
        EXPECT_EQ(r.code, 0) << r.err;
    };
    saveWith("direct.json", sets);
    const std::string direct = slurp(path("direct.json"));
    const auto json = nlohmann::json::parse(direct);
    // Presets store values in the parameter's own unit and as JSON numbers, so 2.5 kHz comes back
    // as 2500.
    EXPECT_EQ(json["values"]["b4_gain"], -4.5);
    EXPECT_EQ(json["values"]["b6_freq"], 2500);
    // The id is the four characters OvEq read as one big-endian number: 0x4F764571 is 1333151089.
    // The .fxp tests look for the same id as text at offset 16.
    EXPECT_EQ(json["uniqueId"], 1333151089);

    // Each form is written from the settings, then read back with --preset and saved as JSON, so a
    // loss in either the writer or the reader shows up as a difference from direct.json.
    for (const char* form : {"state.bin", "state.fxp", "state.fxb", "copy.json"}) {
        saveWith(form, sets);
        saveWith(std::string(form) + ".json", {"--preset", path(form)});
        // The same values; .fxp files also carry the plug-in's program name.
        auto converted = nlohmann::json::parse(slurp(path(std::string(form) + ".json")));
        // json is compared as it was read, with nothing removed from it, so apart from the name
        // every key and value has to match, including those of parameters that were not set.
        converted.erase("name");
        EXPECT_EQ(converted, json) << form;
        // load lists the values the plug-in took.
        const Result l = zel({"preset", "load", kOrvane, path(form)});
        ASSERT_EQ(l.code, 0) << l.err;
        EXPECT_NE(l.out.find("-4.5"), std::string::npos) << form;
        EXPECT_NE(l.out.find("2.50 kHz"), std::string::npos) << form;
    }
    // A render with the preset equals a render with the settings.
    const std::string in = writeSine("in.wav", 2500, 48000, 2, 9600, 0.2, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The sine sits at 2500 Hz, where band 6 was moved, so the signal passes through a band that
    // the preset changes. This part needs state.fxp, which the loop above has written.
    std::vector<std::string> direct_args{"render", kOrvane, in, path("a.wav")};
    direct_args.insert(direct_args.end(), sets.begin(), sets.end());
    ASSERT_EQ(zel(direct_args).code, 0);
    ASSERT_EQ(zel({"render", kOrvane, in, path("b.wav"), "--preset", path("state.fxp")}).code, 0);
    // Sample for sample equality, with no tolerance: a value that lost precision on its way
    // through the file could change the audio.
    EXPECT_EQ(readWave(path("a.wav")).samples, readWave(path("b.wav")).samples);
}

TEST_F(ZelTool, FxpFileLayout) {
    ASSERT_EQ(zel({"preset", "save", kOrvane, path("p.fxp"), "--set", "b4_gain=+6", "--name", "Bright vocal"}).code, 0);
    const std::string f = slurp(path("p.fxp"));
    // Stops here if the file is too short, because be32 and substr below read at fixed offsets up
    // to 60.
    ASSERT_GT(f.size(), 60u);
    EXPECT_EQ(f.substr(0, 4), "CcnK");
    // The size field counts what follows it, so the magic and the field itself, 8 bytes, are not
    // included.
    EXPECT_EQ(be32(f, 4), f.size() - 8);
    EXPECT_EQ(f.substr(8, 4), "FPCh");
    EXPECT_EQ(be32(f, 12), 1u);
    EXPECT_EQ(f.substr(16, 4), "OvEq");
    EXPECT_EQ(be32(f, 20), 1000u);
    // The parameter count, the same 97 that info reports.
    EXPECT_EQ(be32(f, 24), 97u);
    // The name field is 28 bytes wide: 12 letters and 16 zeros. The rest of the field has to be
    // zeroed, not left with stray bytes.
    EXPECT_EQ(f.substr(28, 28), std::string("Bright vocal") + std::string(16, '\0'));
    // The chunk's length is at 56 and its data starts at 60, so the chunk must reach exactly to
    // the end of the file.
    EXPECT_EQ(be32(f, 56), f.size() - 60);
    EXPECT_EQ(f.substr(60, 4), "ZELP");
    // This pins the size of the whole chunk. Its records hold the parameter ids as text, so
    // renaming, adding or removing a parameter changes the number, and the same number is expected
    // in the output of show below.
    EXPECT_EQ(f.size() - 60, 1556u);

    const Result show = zel({"preset", "show", path("p.fxp")});
    ASSERT_EQ(show.code, 0) << show.err;
    for (const char* text : {"FPCh", "'OvEq'", "Bright vocal", "1556 bytes", "b4_gain"})
        EXPECT_NE(show.out.find(text), std::string::npos) << text;
}

// A bank is a real one: the root, 'FBCh', the plug-in's identity, one program and its bank chunk.
TEST_F(ZelTool, FxbIsABankInChunkForm) {
    ASSERT_EQ(zel({"preset", "save", kOrvane, path("b.fxb"), "--set", "b4_gain=+6"}).code, 0);
    const std::string f = slurp(path("b.fxb"));
    // The bank header takes 160 bytes, and the chunk's four-letter magic must fit behind it, hence
    // 164.
    ASSERT_GT(f.size(), 164u);
    EXPECT_EQ(f.substr(0, 4), "CcnK");
    EXPECT_EQ(be32(f, 4), f.size() - 8);
    EXPECT_EQ(f.substr(8, 4), "FBCh");
    // A bank's header carries 2 here, where the single program file carries 1.
    EXPECT_EQ(be32(f, 12), 2u);
    EXPECT_EQ(f.substr(16, 4), "OvEq");
    EXPECT_EQ(be32(f, 20), 1000u);
    // In a bank this field counts programs, not parameters: 1 here, against 97 at the same offset
    // in the .fxp file.
    EXPECT_EQ(be32(f, 24), 1u);
    // As in the .fxp file, a length comes right before the chunk, but at 156 instead of 56. The
    // bytes from 28 to 155 are not checked.
    EXPECT_EQ(be32(f, 156), f.size() - 160);
    EXPECT_EQ(f.substr(160, 4), "ZELP");
    EXPECT_NE(zel({"preset", "show", path("b.fxb")}).out.find("bank as an opaque chunk (FBCh)"), std::string::npos);
    const Result l = zel({"preset", "load", kOrvane, path("b.fxb")});
    ASSERT_EQ(l.code, 0) << l.err;
    // Reading the bank back must give the value that was set, so the chunk is proved usable as
    // well as correctly framed.
    EXPECT_NE(l.out.find("+6.0 dB"), std::string::npos) << l.out;
}

// The program name travels with the settings through every conversion.
TEST_F(ZelTool, ProgramNamesSurviveConversions) {
    // The name goes from .fxp to JSON, back to .fxp, and then from JSON to .fxp with a setting
    // changed. Each step reads the file written by an earlier one, so the order matters and each
    // exit code is asserted.
    ASSERT_EQ(zel({"preset", "save", kOrvane, path("a.fxp"), "--name", "Vocal clean"}).code, 0);
    ASSERT_EQ(zel({"preset", "load", kOrvane, path("a.fxp"), "--save", path("b.json")}).code, 0);
    EXPECT_EQ(nlohmann::json::parse(slurp(path("b.json")))["name"], "Vocal clean");
    ASSERT_EQ(zel({"preset", "load", kOrvane, path("b.json"), "--save", path("c.fxp")}).code, 0);
    // Vocal clean has 11 letters, so the 12 bytes taken from offset 28 include the zero that ends
    // it.
    EXPECT_EQ(slurp(path("c.fxp")).substr(28, 12), std::string("Vocal clean") + '\0');
    // Changing a value on top of a preset must not drop the preset's name.
    ASSERT_EQ(zel({"preset", "save", kOrvane, path("d.fxp"), "--preset", path("b.json"), "--set", "out=-1"}).code, 0);
    EXPECT_EQ(slurp(path("d.fxp")).substr(28, 12), std::string("Vocal clean") + '\0');
    EXPECT_NE(zel({"preset", "load", kOrvane, path("c.fxp")}).out.find("as \"Vocal clean\""), std::string::npos);
}

// show prints numbers as they were meant, and the plug-in's own texts when it is named.
TEST_F(ZelTool, PresetShowIsReadable) {
    ASSERT_EQ(
        zel({"preset", "save", kOrvane, path("p.fxp"), "--set", "b4_freq=3.99 kHz", "--set", "b4_shape=Notch"}).code,
        0);
    const Result bare = zel({"preset", "show", path("p.fxp")});
    ASSERT_EQ(bare.code, 0) << bare.err;
    // The space after 3990 is part of the check: a value printed as 3990.0001 would not match. No
    // plug-in is named here, so the number appears without a unit.
    EXPECT_NE(bare.out.find("b4_freq     3990 "), std::string::npos) << bare.out;
    // With --plugin the same file shows the plug-in's own texts, so the frequency has its unit and
    // the shape its label.
    const Result named = zel({"preset", "show", path("p.fxp"), "--plugin", kOrvane});
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_NE(named.out.find("3.99 kHz"), std::string::npos) << named.out;
    EXPECT_NE(named.out.find("Notch"), std::string::npos) << named.out;
}

// A raw chunk is shown as the plug-in reads it: records up to the first that runs past the end, and only
// the extra bytes the plug-in would be handed.
TEST_F(ZelTool, PresetShowReadsChunksAsThePluginDoes) {
    // Numbers inside the chunk are little-endian, unlike the .fxp header around it, which the
    // tests write with putBE.
    auto le32 = [](std::string& s, uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) s += static_cast<char>(v >> shift);
    };
    // Builds a chunk whose header claims count records while records of them are really written,
    // so the two can be made to disagree. A record is a length byte, the id, the value as a float
    // and, from version 2 on, the normalised value. The trailer goes in unchanged.
    auto chunk = [&](uint32_t version, uint32_t count, int records, const std::string& trailer) {
        std::string c = "ZELP";
        le32(c, version);
        le32(c, count);
        for (int k = 0; k < records; ++k) {
            // The byte with value 4 is the length of the id that follows; both ids have four
            // letters.
            c += std::string(1, '\4') + (k == 0 ? "gain" : "freq");
            le32(c, 0x40C00000u);                    // 6
            if (version >= 2) le32(c, 0x3F000000u);  // 0.5
        }
        return c + trailer;
    };
    std::string extra, promised;
    // A trailer starts with the length of the extra bytes. extra says 3 and is followed by abc, so
    // it is complete; promised says 9 but is followed by ab, so it runs past the end and must not
    // be shown.
    le32(extra, 3);
    le32(promised, 9);
    struct Case {
        std::string bytes;
        std::vector<std::string> shown, hidden;
    };
    // In order: a full version 2 chunk with extra bytes; version 1, which has no normalised
    // values; two records claimed and one present; a trailer longer than the data; and a foreign
    // magic. The last has 12 bytes of header and one record of 1 + 4 + 4 + 4 = 13, which makes the
    // 25 bytes in the expected text.
    const Case cases[] = {
        {chunk(2, 2, 2, extra + "abc"),
         {"version 2, 2 parameters\n", "    gain        6               (normalised 0.5)\n", "    freq",
          "3 bytes of extra"},
         {"cut short"}},
        {chunk(1, 1, 1, ""), {"version 1, 1 parameters\n", "    gain        6\n"}, {"normalised", "extra"}},
        {chunk(2, 2, 1, ""), {"2 parameters (cut short)\n", "    gain"}, {"freq"}},
        {chunk(2, 1, 1, promised + "ab"), {"    gain"}, {"extra"}},
        {"ZELQ" + chunk(2, 1, 1, "").substr(4), {"25 bytes of plug-in state (not in the SDK's layout)"}, {"gain"}},
    };
    for (const auto& c : cases) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the next line reads it.
        std::ofstream(path("c.bin"), std::ios::binary) << c.bytes;
        // Calls the function directly instead of running the binary, so the text can be compared
        // down to its spaces and line ends.
        const std::string shown = zel::tool::describePresetFile(path("c.bin"));
        for (const auto& text : c.shown) EXPECT_NE(shown.find(text), std::string::npos) << text << " in\n" << shown;
        for (const auto& text : c.hidden) EXPECT_EQ(shown.find(text), std::string::npos) << text << " in\n" << shown;
    }
}

// 'FxCk' files carry one big-endian normalised float per parameter.
TEST_F(ZelTool, ReadsParameterFxpFiles) {
    // The body holds what follows the size field, so that its length can be written in front of it
    // once it is complete.
    std::string body = "FxCk";
    putBE(body, 1);
    body += "OvEq";
    putBE(body, 1000);
    putBE(body, 97);
    // Six letters and 22 zeros fill the 28 bytes of the name field.
    body += std::string("Params") + std::string(22, '\0');
    for (int i = 0; i < 97; ++i) {
        // The gain works out as 0.6 * 60 - 30 = 6. The other parameters, apart from the switch
        // below, get 0.5, the middle of their range; for the output gain this is the 0 dB checked
        // at the end.
        float v = i == 40 ? 0.6f : 0.5f;  // band 4 gain: -30..30 dB, so 0.6 is +6 dB
        if (i == 37) v = 1.0f;            // band 4 on
        // Copying the bytes gives the float's bit pattern as an integer, which putBE can write
        // from the top byte down: 1.0 goes out as 3F 80 00 00.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putBE(body, bits);
    }
    std::string f = "CcnK";
    putBE(f, static_cast<uint32_t>(body.size()));
    f += body;
    std::ofstream(path("p.fxp"), std::ios::binary) << f;
    const Result r = zel({"preset", "load", kOrvane, path("p.fxp"), "--save", path("p.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto json = nlohmann::json::parse(slurp(path("p.json")));
    // The tolerance is needed because 0.6 has no exact float; scaled to the gain's range it lands
    // slightly beside 6.
    EXPECT_NEAR(json["values"]["b4_gain"].get<double>(), 6.0, 1e-4);
    EXPECT_NEAR(json["values"]["out"].get<double>(), 0.0, 1e-4);
}

TEST_F(ZelTool, PresetsOfPluginsOfOtherMakers) {
    // ZamEQ2 keeps no chunk: its .fxp holds parameter values; LSP's holds its chunk.
    struct Case {
        std::string plugin, set, kind, shown;
    };
    // The third field is the kind expected in the file's header and the fourth the value as that
    // plug-in prints it, so the number of decimals differs between the two.
    for (const auto& c : {Case{kZamEq, "Boost/Cut 1=+6", "FxCk", "6.000000"}, Case{kLspEq, "g_0=+6", "FPCh", "6.00"}}) {
        if (!exists(c.plugin)) continue;
        ASSERT_EQ(zel({"preset", "save", c.plugin, path("p.fxp"), "--set", c.set}).code, 0) << c.plugin;
        EXPECT_NE(zel({"preset", "show", path("p.fxp")}).out.find(c.kind), std::string::npos) << c.plugin;
        const Result l = zel({"preset", "load", c.plugin, path("p.fxp")});
        ASSERT_EQ(l.code, 0) << l.err;
        EXPECT_NE(l.out.find(c.shown), std::string::npos) << c.plugin << "\n" << l.out.substr(0, 400);
        if (c.plugin == kZamEq) {
            // A switch that shows itself as 0 or 1 still takes on and off.
            ASSERT_EQ(zel({"preset", "save", c.plugin, path("s.fxp"), "--set", "Peaks ON=on"}).code, 0);
            // The name, the padding and the value are matched as one string, so a 1.000000 that
            // belongs to another parameter cannot satisfy the check.
            EXPECT_NE(zel({"preset", "load", c.plugin, path("s.fxp")}).out.find("Peaks ON            1.000000"),
                      std::string::npos);
        }
        // And a JSON preset needs the SDK tool requests.
        const Result j = zel({"preset", "save", c.plugin, path("p.json")});
        EXPECT_NE(j.code, 0);
        EXPECT_NE(j.err.find("SDK tool requests"), std::string::npos) << j.err;
    }
}

// Preset files come from anywhere: every malformed one is an error with a reason, never a crash.
TEST(ZelPresetFiles, MalformedFxpFilesAreRefused) {
    using zel::tool::decodeFxp;
    // Returns the part after the size field up to the end of the name: 4 + 4 + 4 + 4 + 4 + 28 = 48
    // bytes. Callers add the chunk or the parameters.
    auto header = [](const char* kind, uint32_t count) {
        std::string body = kind;
        putBE(body, 1);
        body += "OvEq";
        putBE(body, 1000);
        putBE(body, count);
        body += std::string(28, 'x');  // a name without a terminating zero
        return body;
    };
    // sizeDelta makes the declared size differ from the real one without touching the bytes, which
    // separates a wrong header from a truncated file.
    auto file = [](const std::string& body, int64_t sizeDelta = 0) {
        std::string f = "CcnK";
        putBE(f, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + sizeDelta));
        return f + body;
    };
    // With the 8 bytes in front, the chunk's length is at 56 and its data from 60 to 63. The
    // parameter file below is also 64 bytes long, with two floats from 56 on. The cuts in the
    // table refer to these offsets.
    std::string chunk = header("FPCh", 97);
    putBE(chunk, 4);
    chunk += "ZELP";
    std::string params = header("FxCk", 2);
    putBE(params, 0x3F000000);
    putBE(params, 0x3F800000);
    struct Case {
        std::string bytes;
        const char* reason;  // nullptr: readable
    };
    // A cut at 40 ends inside the name, at 58 inside the chunk's length and at 62 inside the data
    // or the second float. A delta of -2 declares 54 bytes, so the readable part ends at 62 too.
    // The count 0x80000000 times 4 bytes is 0 in 32 bits, so a size check done in that width would
    // wrongly accept it.
    const Case cases[] = {
        {file(chunk), nullptr},
        {file(params), nullptr},
        {"", "no 'CcnK' header"},
        {"CcnK", "no 'CcnK' header"},
        {file(chunk).substr(0, 40), "cut short"},
        {file(chunk).substr(0, 58), "chunk size is missing"},
        {file(chunk).substr(0, 62), "runs past the end"},
        {file(chunk, -2), "runs past the end"},  // the declared size wins over extra bytes
        {file(params).substr(0, 62), "holds fewer"},
        {file(header("FxCk", 0x80000000u)), "holds fewer"},
        {file(header("FBCh", 1)), "it is a bank; name it .fxb"},
        {file(header("FxPq", 1)), "unsupported kind 'FxPq'"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        if (!c.reason) {
            const auto fxp = decodeFxp(bytes, "p.fxp");
            // The name fills its field without a zero, so reading must stop after 28 characters
            // and not run on into what follows.
            EXPECT_EQ(fxp.name, std::string(27, 'x') + "x");
            EXPECT_EQ(fxp.pluginId, zel::vst2::fourCC('O', 'v', 'E', 'q'));
            // The two bit patterns written above, 0x3F000000 and 0x3F800000, are 0.5 and 1.0.
            const std::vector<float> values{0.5f, 1.0f};
            EXPECT_TRUE(fxp.kind == zel::tool::kFxpChunk ? fxp.chunk.size() == 4 : fxp.params == values);
            continue;
        }
        try {
            decodeFxp(bytes, "p.fxp");
            // Reached only when decodeFxp accepts the bytes. An exception of another type is not
            // caught below and makes the test fail as well.
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const zel::tool::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(ZelSettings, QuantitiesAsTyped) {
    struct Case {
        const char* text;
        bool number;
        double value;
        const char* base;
        int decimals;
    };
    // Units come back in lower case and reduced to a base: kHz and a bare k become hz with the
    // value times 1000, ms becomes s. The decimals are counted as typed, before scaling, so 1.5
    // kHz has 1 and 2.00 s has 2. Text without a number gives 0, no unit and no decimals.
    const Case cases[] = {
        {"+6", true, 6, "", 0},        {"1.5 kHz", true, 1500, "hz", 1}, {"1.5k", true, 1500, "hz", 1},
        {"80 ms", true, 0.08, "s", 0}, {"2.00 s", true, 2, "s", 2},      {"-3.5 dB", true, -3.5, "db", 1},
        {"Bell", false, 0, "", 0},     {"  12  Hz ", true, 12, "hz", 0}, {"24 dB/oct", true, 24, "db/oct", 0},
    };
    for (const auto& c : cases) {
        const auto q = zel::tool::parseQuantity(c.text);
        EXPECT_EQ(q.hasNumber, c.number) << c.text;
        // The tolerance allows for scaling, as 80 times 0.001 need not give exactly the double
        // nearest to 0.08.
        EXPECT_NEAR(q.value, c.value, 1e-12) << c.text;
        EXPECT_EQ(q.base, c.base) << c.text;
        EXPECT_EQ(q.decimals, c.decimals) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------------------
// response

TEST_F(ZelTool, ResponseOfABellFollowsItsDesign) {
    environment = "LC_ALL=de_DE.UTF-8 ";  // number texts stay the same under a decimal-comma locale
    // One run writes the picture in both formats and the CSV, so the numbers checked below come
    // from the same call as the drawings.
    const Result r = zel({"response", kOrvane, "--set", "b4_gain=+9", "--set", "b4_q=2", "--rate", "48000", "--png",
                          path("r.png"), "--svg", path("r.svg"), "--csv", path("r.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = readCsv(path("r.csv"));
    ASSERT_GT(rows.size(), 200u);
    double worst = 0;
    for (const auto& row : rows) {
        // Frequency and one level for each of the two outputs; both are compared with the formula.
        ASSERT_EQ(row.size(), 3u);
        // The frequency of band 4 is not set above, so 1000 is its default; gain, Q and rate are
        // those given on the command line.
        const double expected = bellDb(row[0], 1000, 2, 9, 48000);
        // Keeps the largest deviation over both channels and the whole frequency range, so one bad
        // point is enough to fail the limit below.
        worst = std::max({worst, std::fabs(row[1] - expected), std::fabs(row[2] - expected)});
    }
    EXPECT_LT(worst, 0.05);
    EXPECT_NE(r.out.find("1000 Hz"), std::string::npos);
    EXPECT_NE(slurp(path("r.svg")).find("<svg"), std::string::npos);
}

// A dynamic bell draws as it acts: at rest on 0 dB, at its full range 12 dB below at its frequency, and
// held by a tone 18 dB above the threshold (past the full 12 dB) at the full range too; a tone below the
// threshold leaves it at rest.
TEST_F(ZelTool, ResponseShowsTheMovingBand) {
    // The threshold is not set, so its default applies: with -6 lying 18 dB above it, it is at -24
    // dB, and -30 lies 6 dB below it. Each --level adds its own curve to the output.
    const Result r = zel({"response", kOrvane, "--set", "b4_drange=-12", "--set", "b4_q=2", "--level", "-6", "--level",
                          "-30", "--csv", path("r.csv"), "--png", path("r.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("full"), std::string::npos) << r.out;
    std::ifstream csv(path("r.csv"));
    std::string header;
    std::getline(csv, header);
    std::vector<std::string> columns;
    std::stringstream names(header);
    for (std::string name; std::getline(names, name, ',');) columns.push_back(name);
    // Columns are looked up by their header name, so the test does not depend on the order in
    // which curves are written.
    auto column = [&](const std::string& name) {
        const auto at = std::find(columns.begin(), columns.end(), name);
        EXPECT_NE(at, columns.end()) << name << " in " << header;
        return static_cast<size_t>(at - columns.begin());
    };
    // The loud tone is read from the first output and the quiet one from the second, so both
    // channels of the level curves are touched.
    const size_t rest = column("out1_db"), full = column("out1_full_db"), loud = column("out1_level_-6_db"),
                 quiet = column("out2_level_-30_db");
    const auto rows = readCsv(path("r.csv"));
    // Finds the row nearest to 1000 Hz by ratio, not by difference: 500 and 2000 Hz count as
    // equally far. The grid therefore need not contain 1000 Hz itself.
    const auto atBand = std::min_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::fabs(std::log(a[0] / 1000.0)) < std::fabs(std::log(b[0] / 1000.0));
    });
    ASSERT_NE(atBand, rows.end());
    EXPECT_NEAR((*atBand)[rest], 0.0, 0.05);
    // The full-range column is measured against the resting one, since the range says how far the
    // band moves from rest.
    EXPECT_NEAR((*atBand)[full] - (*atBand)[rest], -12.0, 0.05);
    // The curve held by a tone gets a wider tolerance, 0.3 dB, than the 0.05 dB of the other
    // curves.
    EXPECT_NEAR((*atBand)[loud], -12.0, 0.3);
    EXPECT_NEAR((*atBand)[quiet], 0.0, 0.05);
    // Far from the band every curve stays at 0 dB.
    EXPECT_NEAR(rows.front()[full], 0.0, 0.05);
    EXPECT_NEAR(rows.front()[loud], 0.0, 0.05);
}

// The plot is a real one: its size, and the curve's pixels where the response puts them.
TEST_F(ZelTool, PlotShowsTheCurve) {
    // Draws a plot with the given settings and returns, for each pixel column, the topmost row
    // that has the curve's colour. Row 0 is the top of the picture, so a smaller number means a
    // higher level. The size comes back through width and height.
    auto curveRows = [&](const std::vector<std::string>& sets, int& width, int& height) {
        std::vector<std::string> args{"response", kOrvane, "--png", path("p.png"), "--range", "12"};
        for (const auto& s : sets) args.insert(args.end(), {"--set", s});
        EXPECT_EQ(zel(args).code, 0);
        cairo_surface_t* s = cairo_image_surface_create_from_png(path("p.png").c_str());
        EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        width = cairo_image_surface_get_width(s);
        height = cairo_image_surface_get_height(s);
        // Rows may be padded, so the distance from one to the next is the stride and not four
        // times the width.
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        // Rows holding the first curve's colour (31, 120, 181), column by column.
        std::vector<int> top(static_cast<size_t>(width), height);
        int count = 0;
        for (int y = 75; y < height; ++y)  // below the title and the legend
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = data + y * stride + 4 * x;  // B, G, R, X
                // The margin of 12 per channel accepts pixels slightly blended by smoothing at the
                // curve's edge, but not the paler ones further out.
                if (std::abs(p[2] - 31) < 12 && std::abs(p[1] - 120) < 12 && std::abs(p[0] - 181) < 12) {
                    ++count;
                    top[static_cast<size_t>(x)] = std::min(top[static_cast<size_t>(x)], y);
                }
            }
        // The pixel data belongs to the surface, so it must not be read after this; top is a copy
        // of what is needed.
        cairo_surface_destroy(s);
        // Guards against a plot with little or no curve, where the row comparisons would be made
        // on columns without one.
        EXPECT_GT(count, 1500);
        return top;
    };
    int w = 0, h = 0;
    const auto flat = curveRows({}, w, h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 560);
    const auto bell = curveRows({"b4_gain=+6"}, w, h);
    // With a +-12 dB axis, +6 dB lies a quarter of the plot height above 0 dB; the flat curve lies on 0 dB
    // across the plot, the bell rises at 1 kHz and stays on 0 dB far from it.
    const int zeroRow = flat[500];
    // The picture's height less 48 pixels at the top and at the bottom leaves 464. The axis spans
    // 24 dB, so 6 dB are 464 / 4 = 116 pixels.
    const int plotHeight = 560 - 48 - 48;
    int peak = h;
    // Finds the highest point anywhere, so the peak's column need not be known; columns without a
    // curve hold h and cannot win.
    for (int v : bell) peak = std::min(peak, v);
    EXPECT_NEAR(zeroRow - peak, plotHeight / 4, 4);
    EXPECT_NEAR(bell[100], zeroRow, 2);
    EXPECT_NEAR(flat[900], zeroRow, 2);
}

// A title too long for one line wraps to a second and stays inside the picture, clear of both edges.
TEST_F(ZelTool, LongTitlesStayInsideThePlot) {
    // Six words of 40 letters, the widest common one, joined by spaces: 245 characters, far too
    // many for a picture 600 pixels wide, but with places to break.
    const std::string title(40, 'W');
    std::string longTitle;
    for (int i = 0; i < 6; ++i) longTitle += (i ? " " : "") + title;
    ASSERT_EQ(zel({"response", kOrvane, "--png", path("t.png"), "--size", "600x400", "--title", longTitle}).code, 0);
    cairo_surface_t* s = cairo_image_surface_create_from_png(path("t.png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Counts dark pixels in a rectangle whose right and lower bounds are not included, so 0 to 20
    // covers 20 columns. The green byte alone is enough to tell dark text from a light background.
    auto inkIn = [&](int x0, int x1, int y0, int y1) {
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ink += data[y * stride + 4 * x + 1] < 128;  // dark green channel
        return ink;
    };
    // The strips at both edges must be empty, which shows that the text was neither cut off nor
    // drawn past the border. The two checks after them look for ink in separate bands of rows, so
    // one line of tall text cannot pass as two.
    EXPECT_EQ(inkIn(0, 20, 0, 50), 0);      // left edge of the title band
    EXPECT_EQ(inkIn(580, 600, 0, 50), 0);   // right edge
    EXPECT_GT(inkIn(100, 500, 10, 28), 0);  // first line
    EXPECT_GT(inkIn(100, 500, 32, 48), 0);  // second line
    cairo_surface_destroy(s);
}

TEST_F(ZelTool, ResponseOfPluginsOfOtherMakers) {
    if (!exists(kLspEq)) GTEST_SKIP() << "LSP plug-ins are not installed";
    ASSERT_EQ(
        zel({"response", kLspEq, "--set", "ft_0=Bell", "--set", "f_0=1 kHz", "--set", "g_0=+6", "--csv", path("r.csv")})
            .code,
        0);
    const auto rows = readCsv(path("r.csv"));
    // The peak starts far below what the curve can reach, so the first row replaces it. at20 ends
    // up with the last row under 21 Hz, far below the bell at 1 kHz, where the response must be
    // back at 0 dB.
    double peak = -100, at20 = 0;
    for (const auto& row : rows) {
        peak = std::max(peak, row[1]);
        if (row[0] < 21) at20 = row[1];
    }
    EXPECT_NEAR(peak, 6.0, 0.1);
    EXPECT_NEAR(at20, 0.0, 0.1);
}

// ---------------------------------------------------------------------------------------------------------
// bench and generate

TEST_F(ZelTool, BenchComparesPluginsSideBySide) {
    // The same plug-in is named twice, so the comparison needs nothing else installed and must
    // still give a row for each mention. The short duration keeps the run quick, and the timings
    // themselves are not checked.
    std::vector<std::string> args{"bench", kOrvane, kOrvane, "--seconds", "0.1", "--runs", "3"};
    const Result r = zel(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("ns/frame"), std::string::npos);
    EXPECT_NE(r.out.find("median of 3 runs"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" .. "), std::string::npos) << r.out;  // the spread
    EXPECT_NE(r.out.find("processor: "), std::string::npos) << r.out;
    size_t rows = 0;
    // Counts the rows by their label; searching again from at + 1 moves past the match just found.
    for (size_t at = r.out.find("Orvane ("); at != std::string::npos; at = r.out.find("Orvane (", at + 1)) ++rows;
    EXPECT_EQ(rows, 2u);
}

TEST_F(ZelTool, GeneratesSignals) {
    ASSERT_EQ(zel({"generate", path("demo.wav"), "--seconds", "1.5", "--rate", "44100"}).code, 0);
    const Wave w = readWave(path("demo.wav"));
    // 1.5 s * 44100 Hz = 66150 frames.
    EXPECT_EQ(w.info.frames, 66150);
    EXPECT_EQ(w.info.channels, 2);
    EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    float peak = 0;
    for (float v : w.samples) peak = std::max(peak, std::fabs(v));
    // The lower bound rules out silence and the upper one a wrong level: -12 dBFS is about 0.251
    // of full scale.
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 0.26f);  // -12 dBFS
}

// ---------------------------------------------------------------------------------------------------------
// errors: one line, non-zero exit, no output file

TEST_F(ZelTool, ErrorsAreOneLineAndLeaveNoOutput) {
    const std::string in = writeSine("in.wav", 440, 48000, 2, 4800, 0.2);
    // The same file serves as a plug-in, as audio and as a preset in the table below, where each
    // use must be refused with its own message.
    std::ofstream(path("text.txt")) << "not audio, not a library\n";
    // A preset of another plug-in: a valid .fxp with a foreign unique id.
    std::string fxp = "CcnK";
    // Apart from the id the header is complete, with no parameters and an empty chunk of length 0.
    // The refusal therefore has to come from the id Othr and not from a damaged file.
    std::string body = "FPCh";
    putBE(body, 1);
    body += "Othr";
    putBE(body, 1);
    putBE(body, 0);
    body += std::string(28, '\0');
    putBE(body, 0);
    putBE(fxp, static_cast<uint32_t>(body.size()));
    std::ofstream(path("other.fxp"), std::ios::binary) << fxp + body;
    std::ofstream(path("bad.json")) << "{\"values\": {";

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string out = path("out.wav");
    // Plug-in failures come first, then input files, settings, presets, outputs and the command
    // line. Where out is given the other arguments are valid, so the one fault in a row is what
    // the message must name.
    const std::vector<Case> cases{
        {{"render", path("missing.so"), in, out}, "cannot load plug-in"},
        {{"render", path("text.txt"), in, out}, "cannot load plug-in"},  // with the loader's own words
        {{"render", FIXTURE_NO_ENTRY, in, out}, "exports no VSTPluginMain"},
        {{"render", FIXTURE_BAD_MAGIC, in, out}, "wrong magic"},
        {{"render", FIXTURE_NULL_MAIN, in, out}, "refused to create an instance"},
        {{"render", kOrvane, path("text.txt"), out}, "cannot read audio file"},
        {{"render", kOrvane, path("missing.wav"), out}, "cannot read audio file"},
        {{"render", kOrvane, in, out, "--set", "b9_gain=+6"}, "unknown parameter 'b9_gain'"},
        {{"render", kOrvane, in, out, "--set", "b4_gain=loud"}, "'loud' is not a value of 'b4_gain'"},
        {{"render", kOrvane, in, out, "--set", "b4_gain"}, "KEY=VALUE"},
        {{"render", kOrvane, in, out, "--preset", path("other.fxp")}, "for another plug-in"},
        {{"render", kOrvane, in, out, "--preset", path("bad.json")}, "not valid JSON"},
        {{"render", kOrvane, in, out, "--preset", path("missing.fxp")}, "cannot read"},
        {{"render", kOrvane, in, out, "--preset", path("text.txt")}, "refused the state"},
        {{"render", kOrvane, in, path("out.xyz")}, "writes no .xyz files"},
        {{"response", kOrvane, "--csv", path("no-such-dir/r.csv")}, "cannot write"},
        {{"response", kOrvane}, "give --png"},
        {{"info"}, "PLUGIN is required"},
    };
    for (const auto& c : cases) {
        const Result r = zel(c.args);
        // The arguments joined to one line, so a failure shows which command it belongs to.
        std::string what;
        for (const auto& a : c.args) what += a + " ";
        if (c.message.empty()) {
            EXPECT_EQ(r.code, 0) << what << ": " << r.err;
            continue;
        }
        EXPECT_NE(r.code, 0) << what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
        // Up to two line ends are accepted, which allows for one line besides the message.
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << what << ": " << r.err;
        // Checked after each command, so a stray output is reported with the command that left it.
        EXPECT_FALSE(exists(out)) << what;
    }
    // The tool's temporary files have .tmp in their names; none may be left after the whole series
    // of failures.
    for (const auto& name : filesHere()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(ZelTool, PluginCrashIsNamedAndLeavesNoOutput) {
    const std::string in = writeSine("in.wav", 440, 48000, 2, 4800, 0.2);
    const Result r = zel({"render", FIXTURE_CRASH, in, path("out.wav")});
    EXPECT_NE(r.code, 0);
    // The wording is checked only in a build without sanitizers; the exit code and the absence of
    // output are required in both kinds.
    if (!ZEL_SANITIZED) {
        EXPECT_NE(r.err.find("crashed (segmentation fault)"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(path("out.wav")));
    for (const auto& name : filesHere()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Numbers typed with a decimal comma would silently lose their fraction in a C-locale parser, and values
// beyond a parameter's range are limited with a warning.
TEST_F(ZelTool, TypedValuesAreChecked) {
    const std::string in = writeSine("in.wav", 440, 48000, 2, 4800, 0.2);
    // The comma is refused instead of being read as +6, and the message gives the corrected
    // spelling with the point.
    const Result r = zel({"render", kOrvane, in, path("out.wav"), "--set", "b4_gain=+6,5"});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("write '+6.5'"), std::string::npos) << r.err;
    // A choice whose label contains a space is passed as one argument, since zel() quotes it, and
    // must be accepted.
    EXPECT_EQ(zel({"render", kOrvane, in, path("out.wav"), "--set", "b4_shape=Low Cut"}).code, 0);
    // Limiting is a warning: the command still succeeds and the message goes to standard error
    // with the value actually used. 30k is read as 30000 Hz and becomes 20 kHz.
    for (const auto& [set, shown] :
         {std::pair{"b4_gain=+50", "limited to +30.0"}, std::pair{"b4_freq=30k", "limited to 20.0 kHz"}}) {
        const Result w = zel({"preset", "save", kOrvane, path("p.json"), "--set", set});
        EXPECT_EQ(w.code, 0) << w.err;
        EXPECT_NE(w.err.find(shown), std::string::npos) << w.err;
    }
}

// Mistakes get answers: the nearest ids, the valid choices, the words a switch takes, the range and unit.
TEST_F(ZelTool, MessagesThatHelp) {
    struct Case {
        std::string set;
        int code;
        std::string message;
    };
    // The second field is the exit code: a wrong name, choice or word is an error, while a number
    // out of range is limited and the command succeeds.
    const std::vector<Case> cases{
        {"b4_gian=3", 1, "unknown parameter 'b4_gian' in Orvane; did you mean b4_gain?"},
        {"b4_shape=Triangle", 1, "'Triangle' is not a choice of 'b4_shape' (4 Shape); it takes Bell, Low Shelf, High"},
        {"b1_on=maybe", 1, "it takes on/off, true/false, yes/no, 1/0"},
        {"b4_gain=40", 0, "40 is out of range (-30 .. 30 dB), limited to +30.0 dB"},
    };
    for (const auto& c : cases) {
        const Result r = zel({"preset", "save", kOrvane, path("p.json"), "--set", c.set});
        EXPECT_EQ(r.code, c.code) << c.set;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.set << ": " << r.err;
    }
    for (const auto& [word, on] :
         {std::pair{"on", "on"}, std::pair{"TRUE", "on"}, std::pair{"yes", "on"}, std::pair{"1", "on"},
          std::pair{"Off", "off"}, std::pair{"false", "off"}, std::pair{"no", "off"}, std::pair{"0", "off"}}) {
        // The switch is first set to the opposite state and then by the word, in one command, so
        // the later setting must win and the word must really change it. A word that was ignored
        // would leave the opposite value in the file.
        const std::string from = std::string(on) == "on" ? "off" : "on";
        ASSERT_EQ(zel({"preset", "save", kOrvane, path("p.json"), "--set", "b2_on=" + from, "--set",
                       std::string("b2_on=") + word})
                      .code,
                  0)
            << word;
        EXPECT_EQ(nlohmann::json::parse(slurp(path("p.json")))["values"]["b2_on"], on) << word;
    }
    // No arguments at all prints the help on standard output and counts as success, unlike a
    // subcommand without its plug-in, which is an error.
    const Result help = zel({});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("render"), std::string::npos) << help.out;
}

// JSON presets may list only some parameters, by id or name, with numbers or texts.
TEST_F(ZelTool, JsonPresetsTakePartialListsAndTexts) {
    // The file mixes a text with a unit, a parameter given by name instead of id, a plain number
    // and an unknown key.
    std::ofstream(path("p.json")) << R"({"values": {"b4_gain": "+6 dB", "4 Freq": "1.5 kHz", "b4_q": 2, "nope": 1}})";
    const Result r = zel({"preset", "load", kOrvane, path("p.json"), "--save", path("q.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    // An unknown key in a preset is only reported and the rest is applied, whereas an unknown key
    // given with --set is an error.
    EXPECT_NE(r.err.find("unknown parameter 'nope'"), std::string::npos) << r.err;
    const auto json = nlohmann::json::parse(slurp(path("q.json")));
    EXPECT_EQ(json["values"]["b4_gain"], 6);
    EXPECT_EQ(json["values"]["b4_freq"], 1500);
    EXPECT_EQ(json["values"]["b4_q"], 2);
    EXPECT_EQ(json["values"]["b7_freq"], 8000);          // untouched parameters keep their defaults
    EXPECT_EQ(json["values"]["b2_shape"], "Low Shelf");  // choices and switches by their label
    EXPECT_EQ(json["values"]["b2_on"], "on");

    // The file above had no uniqueId and was accepted; this one has an id that is not Orvane's and
    // must be refused, even though its parameter exists.
    std::ofstream(path("other.json")) << R"({"uniqueId": 1, "values": {"b4_gain": 6}})";
    const Result other = zel({"preset", "load", kOrvane, path("other.json")});
    EXPECT_NE(other.code, 0);
    EXPECT_NE(other.err.find("for another plug-in"), std::string::npos) << other.err;
}

TEST_F(ZelTool, DemoScriptWritesAudioAndPlot) {
    if (!exists(DEMO_SCRIPT)) GTEST_SKIP() << "no demo script";
    // ZEL hands the script the binary under test, and the plug-in and output folder follow as
    // arguments. Both output streams go to demo.txt, which is shown if the script fails and
    // searched afterwards.
    const std::string cmd = "ZEL=" + quote(kZel) + " " + quote(DEMO_SCRIPT) + " " + quote(kOrvane) + " " +
                            quote(path("demo")) + " >" + quote(path("demo.txt")) + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(path("demo.txt"));
    const std::string said = slurp(path("demo.txt"));
    for (const char* file : {"demo/demo-input.wav", "demo/demo-output.wav", "demo/demo-response.png"}) {
        EXPECT_TRUE(exists(path(file))) << file;
        // The script must also tell the user where each file went, with its full path.
        EXPECT_NE(said.find(path(file)), std::string::npos) << said;
    }
    // The demo's output has the length of its input, so no tail is added.
    EXPECT_EQ(readWave(path("demo/demo-output.wav")).info.frames, readWave(path("demo/demo-input.wav")).info.frames);
}

}  // namespace
