// Writes the seed corpus of every fuzz target into the folder given: real chunks of the equaliser (its
// defaults and a changed setting), the texts it shows, a few request sequences and a MIDI list.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_instance.h"

namespace {

// Gives true only if the file opened, took all the bytes and closed without an error. It creates
// no folder, so the target's subfolder must exist.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the condition, so a short write still closes the file; its result
    // counts because buffered bytes may fail only when flushed here.
    return std::fclose(f) == 0 && ok;
}

// Appends the value's bytes in the machine's own order, as the targets' Input::take copies them
// back; T must have the width the target takes.
template <class T>
void put(std::vector<uint8_t>& out, T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

std::string displayText(zelfuzz::Instance& fx, int index) {
    char text[64] = {};
    fx.dispatch(zel::vst2::effGetParamDisplay, index, 0, text);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER (with subfolders state, text, dispatcher, midi)\n");
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;
    int written = 0;
    auto seed = [&](const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
        // The write stands left of the &&, so one failure does not keep the later seeds from being
        // tried.
        ok = write(root + "/" + target + "/" + name, bytes) && ok;
        ++written;
    };

    zelfuzz::Instance fx;
    const std::vector<uint8_t> defaults = fx.saveChunk();
    seed("state", "default", defaults);
    // Spreads the values over 0 to 1 in hundredths: parameter 1 gets 0.37, parameter 3 gets 111 %
    // 101 = 10, so 0.10.
    for (int i = 0; i < fx.numParams(); ++i) fx.set(i, static_cast<float>((i * 37) % 101) / 100.0f);
    const std::vector<uint8_t> changed = fx.saveChunk();
    seed("state", "changed", changed);
    seed("state", "truncated",
         std::vector<uint8_t>(changed.begin(), changed.begin() + static_cast<long>(changed.size() / 2)));

    // Every parameter's text at its changed value, and a few typed forms.
    for (int i = 0; i < fx.numParams(); ++i) {
        const std::string text = displayText(fx, i);
        // The text target takes this byte modulo the parameter count plus 4, so a valid index
        // picks itself.
        std::vector<uint8_t> bytes{static_cast<uint8_t>(i)};
        bytes.insert(bytes.end(), text.begin(), text.end());
        seed("text", "param" + std::to_string(i), bytes);
    }
    for (const char* typed : {"1.5 kHz", "2 s", "-3.5 dB", "on", "Bell", "1e999", "nan"}) {
        std::vector<uint8_t> bytes{3};
        bytes.insert(bytes.end(), typed, typed + std::strlen(typed));
        // The running count keeps the names distinct, as it grows with each seed.
        seed("text", std::string("typed") + std::to_string(written), bytes);
    }

    // Request sequences: rate, block size, resume; a chunk load; a text; a capability query.
    std::vector<uint8_t> start;
    // Fields must keep the order and widths the dispatcher target takes: 14 bytes, then the
    // payload. Only opcodes in its takesBytes may carry one; after others the bytes would be read
    // as the next request.
    auto request = [](std::vector<uint8_t>& out, uint8_t opcode, int32_t index, int32_t value, float opt,
                      const std::vector<uint8_t>& bytes) {
        put(out, opcode);
        put(out, index);
        put(out, value);
        put(out, opt);
        put(out, static_cast<uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    request(start, zel::vst2::effSetSampleRate, 0, 0, 48000.0f, {});
    request(start, zel::vst2::effSetBlockSize, 0, 256, 0.0f, {});
    request(start, zel::vst2::effMainsChanged, 0, 1, 0.0f, {});
    seed("dispatcher", "start", start);
    std::vector<uint8_t> requests = start;
    // 255 is the most the one-byte length can state. The value stays 0 because the target puts the
    // byte count there itself.
    request(requests, zel::vst2::effSetChunk, 0, 0, 0.0f, std::vector<uint8_t>(changed.begin(), changed.begin() + 255));
    request(requests, zel::vst2::effString2Parameter, 3, 0, 0.0f, {'1', '.', '2', ' ', 'k', 'H', 'z', 0});
    request(requests, zel::vst2::effCanDo, 0, 0, 0.0f, {'M', 'P', 'E', 0});
    request(requests, zel::vst2::effGetParamDisplay, 3, 0, 0.0f, {});
    request(requests, zel::vst2::effGetChunk, 0, 0, 0.0f, {});
    seed("dispatcher", "requests", requests);

    // A note on and off in one block, a controller late in the next.
    std::vector<uint8_t> midi;
    put(midi, static_cast<uint16_t>(2));
    for (const auto& [offset, status] : {std::pair<int32_t, uint8_t>{10, 0x90}, {70, 0x80}}) {
        // A kind with its top bit clear makes the target build a MIDI event.
        put(midi, static_cast<uint8_t>(1));
        put(midi, offset);
        for (uint8_t b : {status, uint8_t{60}, uint8_t{100}, uint8_t{0}}) put(midi, b);
    }
    // The target adds one to this number: 63 plays 64 frames, and 511 below plays 512.
    put(midi, static_cast<uint16_t>(63));
    put(midi, static_cast<uint16_t>(1));
    put(midi, static_cast<uint8_t>(1));
    // Far past the end of the 512-frame block it is sent with.
    put(midi, int32_t{9999});
    for (uint8_t b : {uint8_t{0xB0}, uint8_t{1}, uint8_t{64}, uint8_t{0}}) put(midi, b);
    put(midi, static_cast<uint16_t>(511));
    seed("midi", "notes", midi);

    std::printf("%d seeds in %s\n", written, root.c_str());
    return ok ? 0 : 1;
}
