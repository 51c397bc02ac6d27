// The state chunk through effGetChunk and effSetChunk: byte layout, restore by id, the choice between
// a record's two values, damaged chunks and the reset that follows a load.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneEq.h"
#include "plugin_instance.h"
#include "support/unchecked_entry.h"

namespace {

using zeltest::PluginInstance;

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different.
uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }

zel::Param floatParam(const char* id, float min, float max, float def, bool log = false) {
    return zel::floatParam(id, id, "", min, max, def, log);
}

// Records what the framework does to it: value hooks, resets, blocks and extra state.
class RecordingPlugin : public zel::Plugin {
public:
    // Each call appends one letter, so the string keeps the order as well as the number: "rp" is a
    // reset followed by one block.
    void reset() override { calls += 'r'; }
    void process(zel::ProcessContext&) override { calls += 'p'; }
    void parameterChanged(int index, float plainValue) override { changes.push_back({index, plainValue}); }
    // Appends to the vector it is given and leaves what is already there alone.
    void saveExtraState(std::vector<uint8_t>& data) override {
        data.insert(data.end(), extraOut.begin(), extraOut.end());
    }
    void loadExtraState(const uint8_t* data, size_t size) override {
        extraIn.assign(data, data + size);
        // Counted apart from extraIn, because an empty extraIn alone could not tell a missing call
        // from a call with no bytes.
        ++extraLoads;
    }

    std::string calls;
    std::vector<std::pair<int, float>> changes;
    std::vector<uint8_t> extraOut, extraIn;
    int extraLoads = 0;
};

class NoParams : public RecordingPlugin {};

class OneOut : public RecordingPlugin {
public:
    OneOut() { addParam(floatParam("out", -1.0f, 1.0f, 0.0f)); }
};

// The order must follow the addParam calls in Mixed, since the tests use these names as parameter
// indices. kMixedCount comes last and so equals the number of parameters, 5.
enum MixedIndex { kGain, kFreq, kSteps, kOn, kMode, kMixedCount };

class Mixed : public RecordingPlugin {
public:
    Mixed() {
        addParam(floatParam("gain", -30.0f, 30.0f, 0.0f));
        addParam(floatParam("freq", 20.0f, 20000.0f, 1000.0f, true));
        // Int and Bool parameters are made from a float one by changing its kind before it is
        // added, so range and default are set in the same way for all three.
        zel::Param steps = floatParam("steps", 0.0f, 10.0f, 5.0f);
        steps.kind = zel::Param::Int;
        addParam(steps);
        zel::Param on = floatParam("on", 0.0f, 1.0f, 0.0f);
        on.kind = zel::Param::Bool;
        addParam(on);
        addParam(zel::choiceParam("mode", "Mode", {"A", "B", "C"}, 0));
    }
};

// An id longer than a chunk can hold; the SDK's entry point refuses such a list, so the plug-in is built
// as one without that check would be.
class LongId : public RecordingPlugin {
public:
    LongId() {
        addParam(floatParam("gain", -30.0f, 30.0f, 0.0f));
        addParam(floatParam(std::string(300, 'L').c_str(), 0.0f, 1.0f, 0.5f));
    }
};

// Chunks as another version of the plug-in, or a damaged file, could hold them.
class ChunkBuilder {
public:
    // Writes the 12-byte header: magic, version, record count. The count is taken as given and not
    // checked against the records added later, so the caller has to keep the two in step, or may
    // make them differ on purpose.
    explicit ChunkBuilder(uint32_t version, uint32_t count) : version_(version) {
        bytes = {'Z', 'E', 'L', 'P'};
        u32(version);
        u32(count);
    }
    // A record is one length byte, the id, the plain value and, from version 2 on, the normalised
    // value: 9 bytes plus the id, or 5 plus the id in version 1. The length has a single byte, so
    // ids must not exceed 255 characters. Calls chain on a temporary builder, whose bytes have to
    // be copied within the same statement, as the tests do.
    ChunkBuilder& record(const std::string& id, float plainValue, float normalisedValue = -1.0f) {
        bytes.push_back(static_cast<uint8_t>(id.size()));
        bytes.insert(bytes.end(), id.begin(), id.end());
        u32(bitsOf(plainValue));
        if (version_ >= 2) u32(bitsOf(normalisedValue));
        return *this;
    }
    // The announced length is separate from the bytes appended, so a trailer can claim more or
    // less than it holds.
    ChunkBuilder& trailer(uint32_t extraLength, std::vector<uint8_t> extra = {}) {
        u32(extraLength);
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        return *this;
    }
    ChunkBuilder& u32(uint32_t v) {
        // Lowest byte first, whatever the byte order of the machine: 97 becomes 61 00 00 00 in
        // hexadecimal.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    std::vector<uint8_t> bytes;

private:
    // Kept after the header is written because record() needs it to decide whether a normalised
    // value follows the plain one.
    uint32_t version_;
};

template <class P>
std::vector<uint32_t> normalisedBits(PluginInstance<P>& host) {
    std::vector<uint32_t> bits;
    for (int i = 0; i < host.plugin().numParams(); ++i) bits.push_back(bitsOf(host.getParameter(i)));
    return bits;
}

// Settles the lazy prepare with one block, then forgets what the plug-in saw so far.
template <class P>
void settle(PluginInstance<P>& host) {
    // The block has to come before the clearing, or the calls made during the first prepare would
    // be counted with those of the load under test.
    host.processBlock();
    host.plugin().calls.clear();
    host.plugin().changes.clear();
}

TEST(StateSave, OneParameterChunkByteForByte) {
    PluginInstance<OneOut> host;
    // In order: "ZELP", version 2, count 1, id length 3, "out", plain value 0.0, normalised value
    // 0.5 (0x3F000000, lowest byte first) and trailer length 0. That is 4 + 4 + 4 + 1 + 3 + 4 + 4
    // + 4 = 28 bytes.
    const std::vector<uint8_t> expected = {0x5A, 0x45, 0x4C, 0x50, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
                                           0x00, 0x00, 0x03, 0x6F, 0x75, 0x74, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(host.saveChunk(), expected);
}

TEST(StateSave, NoParametersGiveHeaderAndEmptyTrailer) {
    PluginInstance<NoParams> host;
    // With no records, only the 12-byte header and the 4-byte trailer length remain.
    const std::vector<uint8_t> expected = {'Z', 'E', 'L', 'P', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(host.saveChunk(), expected);
}

TEST(StateSave, NullPointerAnswersZero) {
    PluginInstance<OneOut> host;
    EXPECT_EQ(host.dispatch(zel::vst2::effGetChunk, 0, 0, nullptr), 0);
}

TEST(StateSave, ExtraBytesFollowTheLengthAndTheBufferKeepsItsPlace) {
    PluginInstance<OneOut> host;
    host.plugin().extraOut = {9, 8, 7};
    void* first = nullptr;
    void* second = nullptr;
    const intptr_t size = host.dispatch(zel::vst2::effGetChunk, 0, 0, &first);
    // The 28 bytes of a one-parameter chunk plus 3 extra bytes. The header and the "out" record
    // take 12 + 12 bytes, so the trailer starts at offset 24.
    ASSERT_EQ(size, 31);
    const auto* bytes = static_cast<const uint8_t*>(first);
    EXPECT_EQ(std::vector<uint8_t>(bytes + 24, bytes + 31), (std::vector<uint8_t>{3, 0, 0, 0, 9, 8, 7}));
    EXPECT_EQ(host.dispatch(zel::vst2::effGetChunk, 0, 0, &second), 31);
    EXPECT_EQ(first, second);
}

TEST(StateSave, LongIdIsCutTo255BytesAndMatchesNothingOnLoad) {
    PluginInstance<LongId> host(true, &zeltest::uncheckedEntry<LongId>);
    const std::vector<uint8_t> chunk = host.saveChunk();
    // The header takes 12 bytes and the gain record 9 plus its 4-letter id, so the length byte of
    // the long id is at offset 25.
    const size_t pos = 12 + 9 + 4;  // after the gain record
    ASSERT_LT(pos, chunk.size());
    EXPECT_EQ(chunk[pos], 255);
    EXPECT_EQ(std::string(chunk.begin() + static_cast<long>(pos) + 1, chunk.begin() + static_cast<long>(pos) + 256),
              std::string(255, 'L'));
    EXPECT_EQ(chunk.size(), pos + 9 + 255 + 4);

    // Both values are moved away from what the chunk holds. After the load gain is back at 0.5,
    // which shows that the records were applied, while the long parameter keeps 0.9 because the
    // 255 stored characters do not equal its 300-character id.
    host.setParameter(1, 0.9f);
    host.setParameter(0, 0.9f);
    EXPECT_EQ(host.loadChunk(chunk), 1);
    EXPECT_EQ(host.getParameter(1), 0.9f);
    EXPECT_EQ(host.getParameter(0), 0.5f);
}

TEST(StateEqualiser, ChunkHoldsEveryParameterById) {
    PluginInstance<OrvaneEq> host;
    const zel::Plugin& eq = host.plugin();
    const std::vector<uint8_t> chunk = host.saveChunk();
    ASSERT_EQ(chunk.size(), 1556u);
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "ZELP");
    // Only the header of this builder is used: its 12 bytes are compared with the start of the
    // saved chunk.
    ChunkBuilder header(2, 97);
    EXPECT_TRUE(std::equal(header.bytes.begin(), header.bytes.end(), chunk.begin()));

    // Walks the chunk record by record: pos stands on a length byte, the id follows at pos + 1,
    // the plain value at pos + 1 + length and the normalised value four bytes later. Each step
    // moves on by 9 + length, so one wrong length would throw off every later check.
    size_t pos = 12, idBytes = 0;
    for (int i = 0; i < 97; ++i) {
        const zel::Param& p = eq.params[static_cast<size_t>(i)];
        const size_t length = chunk[pos];
        // An assertion that ends the test, since after a wrong id the positions of the values mean
        // nothing.
        ASSERT_EQ(std::string(chunk.begin() + static_cast<long>(pos) + 1,
                              chunk.begin() + static_cast<long>(pos + 1 + length)),
                  p.id);
        uint32_t plainBits = 0, normalisedBits = 0;
        for (int b = 0; b < 4; ++b) {
            plainBits |= static_cast<uint32_t>(chunk[pos + 1 + length + static_cast<size_t>(b)]) << (8 * b);
            normalisedBits |= static_cast<uint32_t>(chunk[pos + 5 + length + static_cast<size_t>(b)]) << (8 * b);
        }
        EXPECT_EQ(normalisedBits, bitsOf(host.getParameter(i))) << p.id;
        EXPECT_EQ(plainBits, bitsOf(p.toPlain(host.getParameter(i)))) << p.id;
        idBytes += length;
        pos += 9 + length;
    }
    EXPECT_EQ(idBytes, 667u);
    // After the last record just the trailer length is left, and it is 0 because the equaliser
    // saves no extra bytes.
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + static_cast<long>(pos), chunk.end()),
              (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(StateEqualiser, SaveChangeLoadRestoresEveryValueBitForBit) {
    PluginInstance<OrvaneEq> host;
    const int count = host.plugin().numParams();
    // Values that are no neat fractions, also between the steps of switches and choices.
    for (int i = 0; i < count; ++i) host.setParameter(i, std::fmod(0.1f + 0.6180339887f * static_cast<float>(i), 1.0f));
    const std::vector<uint32_t> saved = normalisedBits(host);
    const std::vector<uint8_t> chunk = host.saveChunk();

    // A second, different set of values. The assertion below makes sure that the values really
    // changed, as otherwise a load that did nothing would pass.
    for (int i = 0; i < count; ++i) host.setParameter(i, std::fmod(0.77f * static_cast<float>(i), 1.0f));
    ASSERT_NE(normalisedBits(host), saved);
    EXPECT_EQ(host.loadChunk(chunk), 1);
    EXPECT_EQ(normalisedBits(host), saved);
    // Saving again has to give the same bytes, which also covers the plain values that the
    // comparison of normalised bits does not see.
    EXPECT_EQ(host.saveChunk(), chunk);
}

// Noise through the equaliser, block by block, the same for every instance.
template <class P>
std::vector<float> playNoise(PluginInstance<P>& host, uint32_t block) {
    constexpr int kFrames = 64;
    // Both channels share one vector: the first 64 samples are channel 0 and the next 64 channel
    // 1.
    std::vector<float> in(2 * kFrames), out(2 * kFrames);
    // The seed depends on the block number alone, so two instances given the same number hear
    // identical noise, while successive blocks differ.
    uint32_t seed = 0x9E3779B9u * (block + 1);
    for (float& x : in) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value in [0, 1), which a float holds exactly.
        // Subtracting 0.5 centres the noise in [-0.5, 0.5).
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    float* inputs[2] = {in.data(), in.data() + kFrames};
    float* outputs[2] = {out.data(), out.data() + kFrames};
    host.effect()->processReplacing(host.effect(), inputs, outputs, kFrames);
    return out;
}

// The equaliser's own chunk, made unreadable in every way a chunk is refused: cut inside the header or
// a record, announcing more records than it holds, an id or value running past the end, a wrong magic, no
// data. Each answers 0 and leaves every value and the sound as they were (no reset either: the filters
// keep ringing).
TEST(StateEqualiser, RefusedChunksLeaveEveryValueAndTheSoundAsTheyWere) {
    std::vector<uint8_t> chunk;
    {
        PluginInstance<OrvaneEq> source;
        for (int i = 0; i < source.plugin().numParams(); ++i)
            source.setParameter(i, std::fmod(0.3f + 0.6180339887f * static_cast<float>(i), 1.0f));
        chunk = source.saveChunk();
    }
    // The trailer here is just its 4-byte length, so the records end at 1556 - 4 = 1552. The cuts
    // stop one byte before that, because a chunk with all its records loads even without a
    // trailer.
    const size_t recordsEnd = chunk.size() - 4;
    std::vector<std::vector<uint8_t>> refused;
    for (size_t cut = 0; cut < recordsEnd; ++cut) refused.emplace_back(chunk.begin(), chunk.begin() + long(cut));
    for (const uint32_t count : {98u, 200u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> extended = chunk;
        // The record count occupies bytes 8 to 11, lowest byte first. With 98 announced, the
        // reader comes to the four zero bytes of the trailer after the 97th record: an id length
        // of 0 and then 3 bytes where 8 are needed for the two values.
        for (int k = 0; k < 4; ++k) extended[8 + size_t(k)] = static_cast<uint8_t>(count >> (8 * k));
        refused.push_back(extended);
    }
    // The last record's id length raised to 255: its id runs past the end.
    std::vector<uint8_t> longLastId(chunk.begin(), chunk.begin() + long(recordsEnd));
    size_t lastRecord = 12;
    // Hops over 96 records by their own length bytes and so ends on the length byte of the 97th.
    // The bounds-checked at() would throw if the walk left the chunk.
    for (int k = 1; k < 97; ++k) lastRecord += 9 + chunk.at(lastRecord);
    longLastId.at(lastRecord) = 255;
    refused.push_back(longLastId);
    for (size_t k = 0; k < 4; ++k) {
        std::vector<uint8_t> wrongMagic = chunk;
        // Flipping this bit changes the case of an ASCII letter, so "ZELP" becomes "zELP" and so
        // on: the magic must match in case too, at each of its four places.
        wrongMagic[k] ^= 0x20;
        refused.push_back(wrongMagic);
    }

    // Both instances get the same settings and the same noise, and only host is given the refused
    // chunks. Any difference in output therefore comes from a load.
    PluginInstance<OrvaneEq> host, untouched;
    for (PluginInstance<OrvaneEq>* eq : {&host, &untouched}) {
        eq->dispatch(zel::vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        eq->dispatch(zel::vst2::effSetBlockSize, 0, 64);
        eq->dispatch(zel::vst2::effMainsChanged, 0, 1);
        eq->setParameter(0, 0.6f);           // output gain
        // Output gain has index 0 and each band takes 12 indices after it, with its gain at offset
        // 3: 1 + 12 + 3 = 16 for band 2 and 1 + 36 + 3 = 40 for band 4.
        eq->setParameter(1 + 12 + 3, 0.8f);  // band 2 gain
        eq->setParameter(1 + 36 + 3, 0.2f);  // band 4 gain
    }
    uint32_t block = 0;
    for (const std::vector<uint8_t>& bad : refused) {
        EXPECT_EQ(host.loadChunk(bad), 0) << bad.size() << " bytes";
        EXPECT_EQ(normalisedBits(host), normalisedBits(untouched)) << bad.size() << " bytes";
        // Filter state carries over from block to block, so a reset or a changed value in host
        // alone would show here. The test stops at the first difference, because later blocks
        // would differ as a consequence.
        ASSERT_EQ(playNoise(host, block), playNoise(untouched, block)) << "after " << bad.size() << " bytes";
        ++block;
    }
    // A null pointer with a plausible size goes through dispatch directly, since loadChunk takes a
    // vector.
    EXPECT_EQ(host.dispatch(zel::vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), nullptr), 0);
    EXPECT_EQ(playNoise(host, block), playNoise(untouched, block));
    // The whole chunk still loads, and only then does the sound change.
    EXPECT_EQ(host.loadChunk(chunk), 1);
    EXPECT_NE(normalisedBits(host), normalisedBits(untouched));
}

TEST(StateLoad, RecordsMatchByIdInAnyOrderAndUnknownIdsAreSkipped) {
    PluginInstance<Mixed> host;
    settle(host);
    // Two of the five records have a matching id. "ga" is the beginning of "gain" and the empty id
    // is the beginning of every id, so a comparison of prefixes would wrongly change gain.
    const std::vector<uint8_t> chunk = ChunkBuilder(2, 5)
                                           .record("mode", 2.0f, 1.0f)
                                           .record("zzz", 3.0f, 0.25f)
                                           .record("ga", 3.0f, 0.25f)
                                           .record("", 3.0f, 0.25f)
                                           .record("steps", 7.0f, 0.7f)
                                           .trailer(0)
                                           .bytes;
    EXPECT_EQ(host.loadChunk(chunk), 1);
    EXPECT_EQ(host.getParameter(kMode), 1.0f);
    EXPECT_EQ(host.getParameter(kSteps), 0.7f);
    // Still the default: 0 lies halfway between -30 and 30.
    EXPECT_EQ(host.getParameter(kGain), 0.5f);
    // One hook call per applied record, with the plain value of what was stored.
    EXPECT_EQ(host.plugin().changes, (std::vector<std::pair<int, float>>{{kMode, 2.0f}, {kSteps, 7.0f}}));
}

TEST(StateLoad, DuplicateIdsApplyInChunkOrder) {
    PluginInstance<Mixed> host;
    settle(host);
    const std::vector<uint8_t> chunk =
        ChunkBuilder(2, 2).record("gain", 6.0f, 0.6f).record("gain", -6.0f, 0.4f).trailer(0).bytes;
    EXPECT_EQ(host.loadChunk(chunk), 1);
    EXPECT_EQ(host.getParameter(kGain), 0.4f);
    ASSERT_EQ(host.plugin().changes.size(), 2u);
    EXPECT_EQ(host.plugin().changes[0].first, kGain);
    // Compared with a tolerance, because the hook's plain value may carry rounding from the
    // mapping.
    EXPECT_FLOAT_EQ(host.plugin().changes[0].second, 6.0f);
    EXPECT_FLOAT_EQ(host.plugin().changes[1].second, -6.0f);
}

TEST(StateLoad, VersionOneRestoresThroughPlainValues) {
    PluginInstance<Mixed> host;
    const zel::Plugin& p = host.plugin();
    // Version 1 records hold no normalised value, so the builder leaves it out and the load has to
    // compute it from the plain one. The result must equal the parameter's own toNormalised to the
    // last bit.
    const std::vector<uint8_t> chunk = ChunkBuilder(1, 5)
                                           .record("gain", 12.5f)
                                           .record("freq", 440.0f)
                                           .record("steps", 7.0f)
                                           .record("on", 1.0f)
                                           .record("mode", 2.0f)
                                           .trailer(0)
                                           .bytes;
    EXPECT_EQ(host.loadChunk(chunk), 1);
    // In index order of Mixed, the same values as in the records above.
    const float expected[] = {12.5f, 440.0f, 7.0f, 1.0f, 2.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bitsOf(host.getParameter(i)), bitsOf(p.params[static_cast<size_t>(i)].toNormalised(expected[i])))
            << p.params[static_cast<size_t>(i)].id;
}

TEST(StateLoad, VersionAboveTwoUsesTheLayoutOfTwo) {
    PluginInstance<Mixed> host;
    // The builder writes both values here as well, since it does so for every version from 2
    // upwards.
    EXPECT_EQ(host.loadChunk(ChunkBuilder(7, 1).record("gain", 6.0f, 0.6f).trailer(0).bytes), 1);
    EXPECT_EQ(host.getParameter(kGain), 0.6f);
}

// Which of a record's two values wins: the stored normalised value when it is in [0, 1] and still maps to
// the stored plain value within (|plain| + 1) * 0.0001, else the plain value, clamped into range.
TEST(StateLoad, ToleranceRuleChoosesBetweenTheTwoValues) {
    const zel::Param gain = floatParam("gain", -30.0f, 30.0f, 0.0f);
    const zel::Param freq = floatParam("freq", 20.0f, 20000.0f, 1000.0f, true);
    const float freqAt07 = freq.toPlain(0.7f);
    // The limit is derived from the parameter's own mapping, so the two freq cases sit at 0.9 and
    // 1.1 times the tolerance, leaving room for float rounding on either side.
    const float freqTolerance = (std::fabs(freqAt07) + 1.0f) * 0.0001f;
    struct Case {
        const char* what;
        const char* id;
        float plainValue;
        float normalisedValue;
        float expected;
    };
    // For gain, 0.5 maps to plain 0. A stored 12 is far from that, so plain wins and gives (12 +
    // 30) / 60 = 0.7. Near zero the tolerance is about 0.0001, so 0.00009 keeps the stored 0.5 and
    // 0.00011 does not. A plain value of 100 clamps to 30, which is 1.0, and -100 clamps to -30,
    // which is 0.0. NaN fails any range comparison and so counts as outside [0, 1].
    const Case cases[] = {
        {"normalised that fits is taken as stored", "gain", 6.0f, 0.6f, 0.6f},
        {"above 1 is ignored", "gain", 6.0f, 1.5f, gain.toNormalised(6.0f)},
        {"below 0 is ignored", "gain", 6.0f, -0.25f, gain.toNormalised(6.0f)},
        {"NaN is ignored", "gain", 6.0f, std::nanf(""), gain.toNormalised(6.0f)},
        {"mapping changed: plain wins", "gain", 12.0f, 0.5f, gain.toNormalised(12.0f)},
        {"plain beyond the new range is clamped", "gain", 100.0f, 0.5f, 1.0f},
        {"plain below the new range is clamped", "gain", -100.0f, 0.2f, 0.0f},
        {"just inside the tolerance", "gain", 0.00009f, 0.5f, 0.5f},
        {"just outside the tolerance", "gain", 0.00011f, 0.5f, gain.toNormalised(0.00011f)},
        {"inside the relative tolerance", "freq", freqAt07 + 0.9f * freqTolerance, 0.7f, 0.7f},
        {"outside the relative tolerance", "freq", freqAt07 + 1.1f * freqTolerance, 0.7f,
         freq.toNormalised(freqAt07 + 1.1f * freqTolerance)},
    };
    for (const Case& c : cases) {
        // A new instance for each case, so that no value left by the case before can make a check
        // pass.
        PluginInstance<Mixed> host;
        EXPECT_EQ(host.loadChunk(ChunkBuilder(2, 1).record(c.id, c.plainValue, c.normalisedValue).trailer(0).bytes), 1);
        const int index = std::string(c.id) == "gain" ? kGain : kFreq;
        EXPECT_EQ(bitsOf(host.getParameter(index)), bitsOf(c.expected)) << c.what;
    }
}

TEST(StateLoad, BadHeadersAnswerZeroAndChangeNothing) {
    PluginInstance<Mixed> host;
    settle(host);
    // The starting point is a chunk that would load, so each variant is refused for the one thing
    // changed in it. The copy of 11 bytes is one short of a full header.
    const std::vector<uint8_t> good = ChunkBuilder(2, 1).record("gain", 6.0f, 0.6f).trailer(0).bytes;
    std::vector<uint8_t> wrongMagic = good, lowerMagic = good;
    wrongMagic[3] = 'Q';
    lowerMagic[0] = 'z';
    for (const std::vector<uint8_t>& chunk :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(good.begin(), good.begin() + 11), wrongMagic, lowerMagic})
        EXPECT_EQ(host.loadChunk(chunk), 0) << chunk.size();
    EXPECT_EQ(host.dispatch(zel::vst2::effSetChunk, 0, static_cast<intptr_t>(good.size()), nullptr), 0);
    EXPECT_EQ(host.getParameter(kGain), 0.5f);
    EXPECT_TRUE(host.plugin().changes.empty());
    // The reset after a load waits for the next block, so a block has to run before its absence
    // can be seen.
    host.processBlock();
    EXPECT_EQ(host.plugin().calls, "p");
}

// Every way of cutting a saved chunk short: inside the header or a record the load fails and changes
// nothing, not even the reset; inside the trailer it succeeds without the extra bytes.
TEST(StateLoad, TruncatedChunksLoadWholeOrNotAtAll) {
    std::vector<uint8_t> chunk;
    // Starts behind the header and grows by 9 plus the id length for each parameter: 12 + 5 * 9 +
    // 19 = 76. The trailer adds 4 + 3 bytes, which makes 83.
    size_t recordsEnd = 12;
    {
        PluginInstance<Mixed> source;
        source.plugin().extraOut = {1, 2, 3};
        // 0.25 lies between the steps of the switch and the choice, so getting it back exactly
        // also shows that the stored normalised value was used.
        for (int i = 0; i < kMixedCount; ++i) source.setParameter(i, 0.25f);
        chunk = source.saveChunk();
        for (const zel::Param& p : source.plugin().params) recordsEnd += 9 + p.id.size();
    }
    ASSERT_EQ(chunk.size(), recordsEnd + 4 + 3);

    // The upper bound is included, so the last round loads the complete chunk.
    for (size_t cut = 0; cut <= chunk.size(); ++cut) {
        PluginInstance<Mixed> host;
        settle(host);
        const std::vector<uint32_t> before = normalisedBits(host);
        const intptr_t answer =
            host.loadChunk(std::vector<uint8_t>(chunk.begin(), chunk.begin() + static_cast<long>(cut)));
        // Cuts from 0 to 75 are refused and those from 76 to 83 load. Only 83 contains the whole
        // trailer and so reaches loadExtraState.
        const bool whole = cut >= recordsEnd;
        EXPECT_EQ(answer, whole ? 1 : 0) << "cut at " << cut;
        if (whole)
            for (int i = 0; i < kMixedCount; ++i) EXPECT_EQ(host.getParameter(i), 0.25f) << "cut at " << cut;
        else
            EXPECT_EQ(normalisedBits(host), before) << "cut at " << cut;
        // Either all five hooks or none: a cut in the last record must not leave the first four
        // applied. The records therefore have to be checked to the end before the first value is
        // stored.
        EXPECT_EQ(host.plugin().changes.size(), whole ? size_t(kMixedCount) : 0u) << "cut at " << cut;
        EXPECT_EQ(host.plugin().extraLoads, cut == chunk.size() ? 1 : 0) << "cut at " << cut;
        host.processBlock();
        EXPECT_EQ(host.plugin().calls, whole ? "rp" : "p") << "cut at " << cut;
    }
}

TEST(StateLoad, TrailerIsOptionalAndOnlyAWholeOneReachesThePlugin) {
    // Holds no trailer, so that each case can append its own tail to the same complete record.
    const ChunkBuilder records = ChunkBuilder(2, 1).record("gain", 6.0f, 0.6f);
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        std::vector<uint8_t> extra;  // empty: the hook is not called
    };
    // A tail that is short or announces too much does not fail the load: the records still apply
    // and only the extra bytes are dropped. The largest length, 0xFFFFFFFF, would wrap round if it
    // were added to a position in 32 bits, so it must not pass as fitting.
    const Case cases[] = {
        {"no trailer", {}, {}},
        {"length cut short", {4, 0, 0}, {}},
        {"length 0", {0, 0, 0, 0}, {}},
        {"exact", {4, 0, 0, 0, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {"announces more than remains", {5, 0, 0, 0, 1, 2, 3, 4}, {}},
        {"announces the largest length", {0xFF, 0xFF, 0xFF, 0xFF, 1}, {}},
        {"bytes after the trailer are ignored", {2, 0, 0, 0, 7, 8, 9, 9}, {7, 8}},
    };
    for (const Case& c : cases) {
        PluginInstance<Mixed> host;
        settle(host);
        std::vector<uint8_t> chunk = records.bytes;
        chunk.insert(chunk.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(host.loadChunk(chunk), 1) << c.what;
        EXPECT_EQ(host.getParameter(kGain), 0.6f) << c.what;
        // An empty expectation means that the hook was not called at all, which is also what a
        // length of 0 leads to.
        EXPECT_EQ(host.plugin().extraLoads, c.extra.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(host.plugin().extraIn, c.extra) << c.what;
        host.processBlock();
        EXPECT_EQ(host.plugin().calls, "rp") << c.what;
    }
}

TEST(StateLoad, GoodLoadResetsOnceBeforeTheNextBlock) {
    PluginInstance<Mixed> host;
    settle(host);
    // An empty chunk changes nothing but still restarts the signal path.
    EXPECT_EQ(host.loadChunk(ChunkBuilder(2, 0).bytes), 1);
    EXPECT_TRUE(host.plugin().changes.empty());
    // The load itself calls no reset; it is carried out when the next block arrives. The second
    // block adds only its own "p", so one load costs one reset.
    EXPECT_EQ(host.plugin().calls, "");
    host.processBlock();
    host.processBlock();
    EXPECT_EQ(host.plugin().calls, "rpp");
}

TEST(StateLoad, HostIsNotToldAndProgramStays) {
    PluginInstance<Mixed> host;
    EXPECT_EQ(host.loadChunk(ChunkBuilder(2, 1).record("gain", 6.0f, 0.6f).bytes), 1);
    // Restored values are not reported back as automation, although the load did change gain.
    EXPECT_TRUE(host.automations.empty());
    EXPECT_EQ(host.dispatch(zel::vst2::effGetProgram), 0);
}

// A plug-in with MPE whose lock group 1 toggle is on keeps the parameters of that group across a load.
class Locking : public RecordingPlugin {
public:
    Locking() {
        // The order of the ids fixes the indices assigned below: 0 to 3 for the MPE parameters, 4
        // and 5 for the lock toggles, 6 to 8 for "a", "b" and "c".
        for (const char* id : {"mpe", "zone", "members", "bend", "lock1", "lock2", "a", "b", "c"})
            addParam(floatParam(id, 0.0f, 1.0f, 0.0f));
        mpeEnabledParam = 0;
        mpeZoneParam = 1;
        mpeMemberChannelsParam = 2;
        mpePitchBendRangeParam = 3;
        lockGroup1Param = 4;
        lockGroup2Param = 5;
        // One group number per parameter index, 0 meaning none. The list has 8 entries for 9
        // parameters, so "c" at index 8 lies past its end and counts as unlocked.
        paramLockGroups = {0, 0, 0, 0, 0, 0, 1, 2};  // "a" in group 1, "b" in group 2, "c" in none
    }
};

TEST(StateLoad, LockedParametersAreSkipped) {
    struct Case {
        float lock1, lock2;
        bool aLoads, bLoads;
    };
    // All four combinations of the two toggles, so that each is seen to hold back its own group
    // and not the other.
    for (const Case& c :
         {Case{0, 0, true, true}, Case{1, 0, false, true}, Case{0, 1, true, false}, Case{1, 1, false, false}}) {
        PluginInstance<Locking> host;
        host.setParameter(4, c.lock1);
        host.setParameter(5, c.lock2);
        // The toggles are not among the records, so they keep the positions set above during the
        // load.
        const std::vector<uint8_t> chunk =
            ChunkBuilder(2, 3).record("a", 0.3f, 0.3f).record("b", 0.4f, 0.4f).record("c", 0.5f, 0.5f).trailer(0).bytes;
        // Skipping locked records does not make the load fail. A locked parameter keeps its
        // default 0.0, and "c" loads in every case.
        EXPECT_EQ(host.loadChunk(chunk), 1);
        EXPECT_EQ(host.getParameter(6), c.aLoads ? 0.3f : 0.0f);
        EXPECT_EQ(host.getParameter(7), c.bLoads ? 0.4f : 0.0f);
        EXPECT_EQ(host.getParameter(8), 0.5f);
    }
}

}  // namespace
