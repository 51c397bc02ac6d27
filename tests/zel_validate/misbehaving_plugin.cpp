// A small VST 2 plug-in written straight against the record, with one fault chosen at build time, to show
// that the validator catches it:
//   1 allocates inside processReplacing      4 crashes on a short chunk
//   2 outputs NaN at some settings            5 reads typed texts back a tenth off
//   3 writes a 40-character parameter name    6 locks a mutex inside processReplacing
// Without a fault it is a plain two-parameter gain that passes every check.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <zel/vst2/abi.h>

#ifndef FAULT
// The fault number is tested in plain `if` conditions, not by the preprocessor, so the code of
// each fault is compiled in every build.
#define FAULT 0
#endif

namespace {

using namespace zel::vst2;

// The state behind one record. Each path that writes the values keeps them within 0 to 1, and
// `chunk` holds exactly the two floats of a save.
struct Gain {
    float values[2] = {0.5f, 0.5f};
    unsigned char chunk[8];
    std::mutex mutex;
};

Gain& gain(AEffect* e) { return *static_cast<Gain*>(e->object); }

void copyText(void* ptr, const char* text) {
    // Needs 32 writable bytes at `ptr`: strncpy pads a short text with zeros up to 31, and the
    // last byte is the terminator a longer text would lack.
    if (ptr) std::strncpy(static_cast<char*>(ptr), text, 31), static_cast<char*>(ptr)[31] = 0;
}

intptr_t dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
    Gain& g = gain(e);
    const bool validIndex = index >= 0 && index < 2;
    switch (opcode) {
    case effClose:
        // Mirrors VSTPluginMain, where the Gain came from new and the record from calloc.
        delete &g;
        std::free(e);
        return 0;
    case effGetParamName:
        if (!validIndex || !ptr) return 0;
        // Forty characters and the terminator make 41 bytes, written past copyText's limit of 32.
        if (FAULT == 3)
            std::strcpy(static_cast<char*>(ptr), "A parameter name of forty characters....");
        else
            copyText(ptr, index ? "Trim" : "Gain");
        return 0;
    case effGetParamDisplay:
        if (validIndex && ptr) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", static_cast<double>(g.values[index]));
            copyText(ptr, text);
        }
        return 0;
    case effString2Parameter: {
        if (!validIndex || !ptr) return 0;
        char* end = nullptr;
        const double v = std::strtod(static_cast<const char*>(ptr), &end);
        // The negated range also turns away NaN, which strtod accepts as a number.
        if (end == ptr || !(v >= 0.0 && v <= 1.0)) return 0;
        // With the fault a typed 0.95 becomes fmod(1.05, 1) = 0.05: wrong, yet still in range.
        g.values[index] = static_cast<float>(FAULT == 5 ? std::fmod(v + 0.1, 1.0) : v);
        return 1;
    }
    case effGetChunk:
        if (!ptr) return 0;
        std::memcpy(g.chunk, g.values, sizeof g.values);
        *static_cast<void**>(ptr) = g.chunk;
        return sizeof g.chunk;
    case effSetChunk:
        // Comes before the size check, which would otherwise refuse the short chunk.
        if (FAULT == 4 && value < 8) *static_cast<volatile int*>(nullptr) = 0;
        if (value != 8 || !ptr) return 0;
        std::memcpy(g.values, ptr, sizeof g.values);
        // A NaN or out-of-range value in the chunk falls back to the default.
        for (float& v : g.values)
            if (!(v >= 0.0f && v <= 1.0f)) v = 0.5f;
        return 1;
    case effGetEffectName: copyText(ptr, "Misbehaving"); return 1;
    case effGetVendorString: copyText(ptr, "zel tests"); return 1;
    default: return 0;
    }
}

void setParameter(AEffect* e, int32_t index, float value) {
    // NaN is the one value unequal to itself; it is stored as 0, like a negative one.
    if (index >= 0 && index < 2)
        gain(e).values[index] = value < 0.0f || !(value == value) ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float getParameter(AEffect* e, int32_t index) { return index >= 0 && index < 2 ? gain(e).values[index] : 0.0f; }

void processReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    if (frames <= 0 || !outputs) return;
    Gain& g = gain(e);
    if (FAULT == 1) {
        // The volatile pointer keeps the compiler from removing the unused malloc and free pair.
        void* volatile scratch = std::malloc(64 + static_cast<size_t>(frames));
        std::free(scratch);
    }
    if (FAULT == 6) {
        g.mutex.lock();
        g.mutex.unlock();
    }
    // Ranges from 0 to 2; the defaults give 2 * 0.5 * 0.5 = 0.5.
    const float level = 2.0f * g.values[0] * g.values[1];
    for (int c = 0; c < 2; ++c) {
        if (!outputs[c]) continue;
        const float* in = inputs && inputs[c] ? inputs[c] : nullptr;
        for (int32_t k = 0; k < frames; ++k) outputs[c][k] = in ? in[k] * level : 0.0f;
        // The default of 0.5 does not trigger this, so only a check that moves the first parameter
        // up sees the NaN.
        if (FAULT == 2 && g.values[0] > 0.5f) outputs[c][0] = NAN;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback host) {
    // A null callback is accepted; a host that answers version 0 is refused. The record does not
    // exist yet, hence the null effect.
    if (host && host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    // Zero-filled, so the fields not set below read as 0 or null.
    auto* e = static_cast<AEffect*>(std::calloc(1, sizeof(AEffect)));
    if (!e) return nullptr;
    e->magic = kEffectMagic;
    e->dispatcher = &dispatcher;
    e->setParameter = &setParameter;
    e->getParameter = &getParameter;
    e->processReplacing = &processReplacing;
    e->numPrograms = 1;
    e->numParams = 2;
    e->numInputs = 2;
    e->numOutputs = 2;
    e->flags = effFlagsCanReplacing | effFlagsProgramChunks;
    e->ioRatio = 1.0f;
    e->object = new Gain;
    e->uniqueID = fourCC('z', 'M', 'i', 's');
    return e;
}
