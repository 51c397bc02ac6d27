// zel validate: checks any VST 2 plug-in the way a demanding host would treat it, through its entry point
// and its record only. One line per check, a summary, and a non-zero exit when a check failed. Each check
// runs in a child process of its own where the system has fork, so a plug-in that crashes or hangs fails
// that one check and the report goes on.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
// Compiles in runIsolated and the branch of runValidation that calls it. Without it the checks run
// in this process, --timeout has no effect, and a plug-in that crashes takes the rest of the
// report with it.
#define ZEL_VALIDATE_FORK 1
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "commands.h"
#include "host.h"
#include "param_list.h"
#include "plugin_path.h"
#include "validate.h"
#include "zel/text.h"

// Being weak, the symbol has a null address when no leak checker is linked in, which is why
// runCheck tests the function itself before calling it.
extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

namespace zel::tool {

namespace {

using vst2::AEffect;

// Filled by the command line in addValidateCommand and read by reference from then on, so it must
// outlive the run.
struct ValidateOptions {
    std::string plugin;
    // Serves twice: as the repetition count that checks multiply their loops by, and as the
    // threshold that decides which checks and stricter limits apply.
    int strictness = 5;
    uint64_t seed = 1;
    // In seconds. The child's alarm takes whole seconds, so a fraction is cut off, and the value
    // applies to one check rather than to the whole run.
    double timeout = 300.0;
    bool inProcess = false;
};

// ---- Check outcomes ----------------------------------------------------------------------------------

enum class Outcome { Pass = 0, Fail = 1, Skip = 2 };

// The numeric value of the outcome is used as well: it is the exit status by which a child reports
// to its parent, and the index into the summary's counters. Renumbering the enum affects both.
struct Result {
    Outcome outcome = Outcome::Pass;
    std::string detail;
};

Result passed(std::string detail = {}) { return {Outcome::Pass, std::move(detail)}; }
Result skipped(std::string detail) { return {Outcome::Skip, std::move(detail)}; }

// Thrown by a check's helpers at the first fault; the runner turns it into a failed check.
struct Fault {
    std::string what;
};
// Fault does not derive from std::exception, so a handler for that type lets it pass; runCheck,
// the two thread functions and the command callback each catch it by name.
[[noreturn]] void fault(std::string what) { throw Fault{std::move(what)}; }

// ---- Randomness: one seeded stream per check, so a failure repeats with the same --seed ------------------

class Random {
public:
    // The generator is SplitMix64: a 64-bit counter advanced by a fixed odd step, with the mixing
    // done on the way out. Any seed works, zero included, and equal seeds give equal streams.
    explicit Random(uint64_t seed) : state_(seed ^ 0x9E3779B97F4A7C15ull) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The result lies in 0 to n - 1, and is 0 when n is zero or negative. That 0 is no valid index
    // into an empty list, so callers picking a parameter first make sure there is one.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Keeps the top 24 of the 64 bits, as many as a float holds exactly, and divides by 2^24. The
    // result runs from 0 up to 16777215/16777216, so exactly 1.0 does not occur and checks that
    // need it set it themselves.
    float unit() { return static_cast<float>(next() >> 40) / static_cast<float>(1 << 24); }
    // Maps the range to -1 up to just below 1.
    float signedUnit() { return unit() * 2.0f - 1.0f; }

private:
    uint64_t state_;
};

// ---- The plug-in under test -------------------------------------------------------------------------

std::string quoted(const std::string& s) {
    std::string out = "\"";
    // Control characters would break the one-line report, so a tab or a newline becomes a question
    // mark. The cast matters where char is signed: without it the bytes of a UTF-8 character would
    // count as negative, fall below 0x20 and be replaced too.
    for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out + "\"";
}

// The floating-point modes (rounding, flushing, exception masks), without the sticky status flags that
// any arithmetic may raise.
uint32_t controlWord() {
#if defined(__x86_64__) || defined(__i386__)
    // The low six bits of the SSE control register are the sticky exception flags. A register that
    // went from 0x1f80 to 0x1fa0 because a result was inexact still compares equal here, while a
    // plug-in that leaves flush-to-zero (0x8000) switched on is noticed.
    return _mm_getcsr() & ~0x3Fu;
#else
    // A constant makes the comparison in process() come out equal on other processors, so the mode
    // is not checked there.
    return 0;
#endif
}

// One instance driven through its raw record. The audio entry runs under the realtime watch, so the
// hooks count what the plug-in does inside it.
class Plug {
public:
    explicit Plug(const std::string& path)
        : host_(std::make_unique<Host>(path)), fx_(host_->instance()), e_(host_->record()) {
        // The implausible records are turned away here, before checks loop over the parameters or
        // allocate one buffer per channel from these counts.
        if (!e_->processReplacing) fault("the record has no processReplacing function");
        if (e_->numParams < 0 || e_->numParams > 100000)
            fault("implausible parameter count " + std::to_string(e_->numParams));
        if (e_->numInputs < 0 || e_->numInputs > 64 || e_->numOutputs < 0 || e_->numOutputs > 64)
            fault("implausible channel counts " + std::to_string(e_->numInputs) + "/" + std::to_string(e_->numOutputs));
    }

    AEffect* record() const { return e_; }
    Host& host() const { return *host_; }
    int numParams() const { return e_->numParams; }
    int numInputs() const { return e_->numInputs; }
    int numOutputs() const { return e_->numOutputs; }
    // Gates chunk() and loadChunk() in the checks; a plug-in without the flag gets its state check
    // skipped instead of failed.
    bool hasChunks() const { return (e_->flags & vst2::effFlagsProgramChunks) != 0; }
    bool hasEditor() const { return (e_->flags & 1) != 0; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return fx_.dispatch(opcode, index, value, ptr, opt);
    }
    // A record without a setParameter entry makes this a no-op, and get() below then reads 0, so
    // checks need no null tests of their own.
    void set(int index, float value) {
        if (e_->setParameter) fx_.setParameter(index, value);
    }
    float get(int index) { return e_->getParameter ? fx_.getParameter(index) : 0.0f; }

    // The audio call, as the audio thread makes it; the floating-point mode must come back unchanged.
    void process(float** inputs, float** outputs, int frames) {
        // The mode is read before the watch begins and again after it ends. The inner scope closes
        // the watch first, so the text built for a fault below is not made inside the watched
        // call.
        const uint32_t before = controlWord();
        {
            realtime::AudioCall watch;
            fx_.processReplacing(inputs, outputs, frames);
        }
        const uint32_t after = controlWord();
        if (after != before) {
            char text[96];
            std::snprintf(text, sizeof text, "processReplacing changed the floating-point control word from %#x to %#x",
                          before, after);
            fault(text);
        }
    }

    void start(float rate, int block) { fx_.start(rate, block); }
    void suspend() { dispatch(vst2::effMainsChanged, 0, 0); }

    std::vector<uint8_t> chunk() {
        // The plug-in answers with a pointer to memory of its own, so the bytes are copied out
        // before any further request is made to it. A size of zero or less counts as no chunk and
        // gives an empty vector.
        void* data = nullptr;
        const intptr_t size = dispatch(vst2::effGetChunk, 0, 0, &data);
        if (size <= 0) return {};
        if (!data) fault("effGetChunk answered " + std::to_string(size) + " bytes but no pointer");
        // The bound is 2^28 bytes, 256 MiB. It stops a nonsense size from turning into a huge copy
        // that reads far beyond the plug-in's memory.
        if (size > (intptr_t(1) << 28)) fault("effGetChunk answered an implausible size of " + std::to_string(size));
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    // A heap copy of exactly the chunk's size: a read past its end is an overflow a sanitizer sees.
    intptr_t loadChunk(const std::vector<uint8_t>& c) { return fx_.loadChunk(c); }

    std::vector<float> values() {
        std::vector<float> v(static_cast<size_t>(numParams()));
        for (int i = 0; i < numParams(); ++i) v[static_cast<size_t>(i)] = get(i);
        return v;
    }
    // Draws one number per parameter in index order, so the same seed gives the same settings for
    // the same plug-in.
    void randomise(Random& random) {
        for (int i = 0; i < numParams(); ++i) set(i, random.unit());
    }

    // Every value readable, finite and normalised.
    void requireSaneValues(const char* after) {
        for (int i = 0; i < numParams(); ++i) {
            const float v = get(i);
            // The test is written as a negated range because comparisons with NaN are false: NaN
            // fails both halves and is reported, which testing for v < 0 or v > 1 would miss.
            if (!(v >= 0.0f && v <= 1.0f))
                fault("parameter " + std::to_string(i) + " reads " + std::to_string(v) + " after " + after);
        }
    }

private:
    // Owns the loaded plug-in. The reference and the pointer below point into it and are
    // initialised from it, so it has to stay declared first.
    std::unique_ptr<Host> host_;
    harness::Instance& fx_;
    AEffect* e_;
};

// ---- Texts ------------------------------------------------------------------------------------------------

constexpr size_t kTextRoom = 512;
// The fill value that marks an untouched byte. It is not zero, so a missing terminator is not
// hidden by the fill.
constexpr unsigned char kCanary = 0xA5;

// A text request into a canary-filled buffer: the answer must end within limit characters and leave every
// byte past its room untouched.
std::string boundedText(Plug& plug, int32_t opcode, int32_t index, size_t limit, const std::string& what) {
    unsigned char buffer[kTextRoom];
    // The buffer is far larger than any limit passed in, so an overlong answer lands in memory
    // that can be inspected and does not damage the stack of the validator.
    std::memset(buffer, kCanary, sizeof buffer);
    plug.dispatch(opcode, index, 0, buffer);
    // A request the plug-in does not answer leaves the buffer as it was: no text, and no fault.
    if (std::all_of(std::begin(buffer), std::end(buffer), [](unsigned char c) { return c == kCanary; })) return {};
    // The room is limit characters plus the terminator. With a limit of 24 the zero byte must sit
    // at one of the positions 0 to 24, and positions 25 to 511 must still hold the canary.
    const void* end = std::memchr(buffer, 0, limit + 1);
    if (!end) {
        // Counting is bounded by the buffer, since there may be no zero byte in it at all.
        const size_t n = ::strnlen(reinterpret_cast<const char*>(buffer), kTextRoom - 1);
        fault(what + " is not terminated within " + std::to_string(limit + 1) + " bytes (" + std::to_string(n) +
              " characters)");
    }
    // A properly ended text is not enough: a plug-in that clears or copies a fixed larger size
    // writes past the room even when the text itself is short.
    for (size_t k = limit + 1; k < kTextRoom; ++k)
        if (buffer[k] != kCanary)
            fault(what + " wrote byte " + std::to_string(k) + ", past its " + std::to_string(limit + 1) + "-byte room");
    return std::string(reinterpret_cast<const char*>(buffer));
}

// From strictness 6 on, a parameter text has 32 bytes with its terminator; below that it has 64.
// Names, labels and display texts all go by this limit.
size_t paramTextLimit(int strictness) { return strictness >= 6 ? 31 : 63; }

std::string paramDisplay(Plug& plug, int index, int strictness) {
    return boundedText(plug, vst2::effGetParamDisplay, index, paramTextLimit(strictness),
                       "display text of parameter " + std::to_string(index));
}

// A record request into a canary-filled buffer: nothing may be written past the record's size.
void boundedRecord(Plug& plug, int32_t opcode, int32_t index, size_t size, const std::string& what) {
    unsigned char buffer[kTextRoom];
    std::memset(buffer, kCanary, sizeof buffer);
    plug.dispatch(opcode, index, 0, buffer);
    // Only writes beyond the record are judged. Its contents, or whether the request was answered
    // at all, are left alone. The size has to be below kTextRoom for the loop to see anything.
    for (size_t k = size; k < kTextRoom; ++k)
        if (buffer[k] != kCanary)
            fault(what + " wrote byte " + std::to_string(k) + " of a " + std::to_string(size) + "-byte record");
}

// ---- Audio ------------------------------------------------------------------------------------------------

enum class Signal { Noise, Silence, Square, Dc };
// checkProcessing runs through this list, so a signal added here multiplies its configurations; it
// also needs a case in signalName and in sample.
constexpr Signal kSignals[] = {Signal::Noise, Signal::Silence, Signal::Square, Signal::Dc};
const char* signalName(Signal s) {
    switch (s) {
    case Signal::Noise: return "noise";
    case Signal::Silence: return "silence";
    case Signal::Square: return "full-scale square";
    case Signal::Dc: return "DC";
    }
    return "?";
}

// Host-owned channel buffers with pointer arrays, big enough for the largest block.
class Buffers {
public:
    // Samples are zeroed at the start. The pointer arrays refer to the heap storage of the channel
    // vectors, so those vectors must not be resized afterwards.
    Buffers(int inputs, int outputs, int frames)
        : in_(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(frames))),
          out_(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(frames))) {
        for (auto& c : in_) inPtr_.push_back(c.data());
        for (auto& c : out_) outPtr_.push_back(c.data());
        // The closing null means that even a plug-in without inputs or outputs is given a valid
        // array, one whose first entry is null, instead of a null array pointer.
        inPtr_.push_back(nullptr);
        outPtr_.push_back(nullptr);
    }
    float** inputs() { return inPtr_.data(); }
    float** outputs() { return outPtr_.data(); }
    int frames() const {
        return in_.empty() ? (out_.empty() ? 0 : static_cast<int>(out_[0].size())) : static_cast<int>(in_[0].size());
    }

    // Pointer arrays shifted by offset frames, for sub-blocks of one buffer.
    float** inputsAt(int offset) { return shifted(in_, inShift_, offset); }
    // Built from the output channels themselves, not from the pointers makeInPlace changes, so
    // shifted sub-blocks are not processed in place. The returned array holds until the next call
    // for the same direction.
    float** outputsAt(int offset) { return shifted(out_, outShift_, offset); }

    // The next `frames` frames of a signal on every input; periodic signals run on from the last fill.
    void fill(Signal signal, Random& random, int frames) {
        // Every channel starts from the same phase, so periodic signals are identical across the
        // inputs. Noise draws on from the one random stream and therefore differs from channel to
        // channel.
        for (size_t c = 0; c < in_.size(); ++c) {
            long long p = phase_;
            for (int k = 0; k < frames; ++k, ++p) in_[c][static_cast<size_t>(k)] = sample(signal, random, p);
        }
        // Advances by the frames actually filled, so a square wave continues across blocks of
        // changing size without a jump at the border.
        phase_ += frames;
    }
    // Fills the whole buffers, whatever block is processed next, so a write anywhere in them can
    // be found with outputsAre.
    void fillOutputs(float value) {
        for (auto& c : out_) std::fill(c.begin(), c.end(), value);
    }
    bool outputsAre(float value, int frames) const {
        // The comparison is of bit patterns, so it asks whether a sample was left untouched, not
        // whether it is numerically equal. It reads the output storage itself, not the in-place
        // pointers.
        for (const auto& c : out_)
            for (int k = 0; k < frames && k < static_cast<int>(c.size()); ++k)
                if (std::bit_cast<uint32_t>(c[static_cast<size_t>(k)]) != std::bit_cast<uint32_t>(value)) return false;
        return true;
    }
    // In-place processing: every output channel that has an input of its own is that input.
    void makeInPlace() {
        // With two inputs and three outputs, outputs 0 and 1 become inputs 0 and 1 and output 2
        // keeps its own buffer. The change lasts for the life of the object.
        for (size_t c = 0; c < out_.size() && c < in_.size(); ++c) outPtr_[c] = inPtr_[c];
    }

    // The first sample that no audio path should produce: NaN, infinity or a subnormal number.
    std::string badSample(int frames) const {
        for (size_t c = 0; c < out_.size(); ++c) {
            // Goes through the pointer array, so after makeInPlace it inspects the buffer the
            // plug-in really wrote to.
            const float* x = outPtr_[c];
            for (int k = 0; k < frames; ++k) {
                // Zero is classed separately from subnormal numbers, so silence passes. Subnormal
                // values count as faults because they can slow the arithmetic of whatever
                // processes them next.
                const int kind = std::fpclassify(x[k]);
                if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) {
                    char text[96];
                    std::snprintf(text, sizeof text, "%s output %g on channel %zu at frame %d",
                                  kind == FP_SUBNORMAL ? "subnormal" : "non-finite", static_cast<double>(x[k]), c, k);
                    return text;
                }
            }
        }
        return {};
    }

private:
    static float sample(Signal signal, Random& random, long long p) {
        switch (signal) {
        case Signal::Noise: return random.signedUnit();
        case Signal::Silence: return 0.0f;
        // Fifty frames up and fifty down: p from 0 to 49 gives 1, 50 to 99 gives -1, and 100
        // starts over, which makes 480 Hz at a rate of 48000.
        case Signal::Square: return (p / 50) % 2 == 0 ? 1.0f : -1.0f;
        case Signal::Dc: return 1.0f;
        }
        return 0.0f;
    }
    float** shifted(std::vector<std::vector<float>>& channels, std::vector<float*>& ptrs, int offset) {
        // The vector is refilled on each call and keeps its capacity. The offset plus the frames
        // processed must stay within the channel length, which is not checked here.
        ptrs.clear();
        for (auto& c : channels) ptrs.push_back(c.data() + offset);
        ptrs.push_back(nullptr);
        return ptrs.data();
    }

    std::vector<std::vector<float>> in_, out_;
    std::vector<float*> inPtr_, outPtr_, inShift_, outShift_;
    // Frames filled so far, the position that the periodic signals continue from.
    long long phase_ = 0;
};

void requireClean(const Buffers& buffers, int frames, const std::string& where) {
    const std::string bad = buffers.badSample(frames);
    if (!bad.empty()) fault(bad + " (" + where + ")");
}

std::string countsText(const realtime::Counts& c) {
    std::string s;
    auto add = [&s](uint64_t n, const char* what) {
        // Kinds with a count of zero are left out, so two allocations and one lock read "2
        // allocations, 1 locks".
        if (n) s += (s.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(c.allocations, "allocations");
    add(c.frees, "frees");
    add(c.locks, "locks");
    add(c.sleeps, "sleeps");
    return s;
}

void requireRealtime(const std::string& where) {
    // Counts add up from the last resetCounts(), not per block. A check has to reset them before
    // its first watched block; since the first hit ends the check, the place named is the block in
    // which the count left zero.
    const realtime::Counts c = realtime::counts();
    if (c.total()) fault("inside processReplacing: " + countsText(c) + " (" + where + ")");
}

// One block of a signal through the plug-in; what comes out must be clean.
void playBlock(Plug& plug, Buffers& b, Signal signal, Random& random, int frames, const std::string& where) {
    // Filling comes before every call because an in-place block has overwritten the inputs with
    // the previous output.
    b.fill(signal, random, frames);
    plug.process(b.inputs(), b.outputs(), frames);
    requireClean(b, frames, where);
}

// ---- The checks -------------------------------------------------------------------------------------------

struct Context {
    // A reference to the options of the whole run, while the random stream beside it belongs to
    // this one check.
    const ValidateOptions& options;
    Random random;
    int reps() const { return options.strictness; }
    int strictness() const { return options.strictness; }
    std::unique_ptr<Plug> open() { return std::make_unique<Plug>(options.plugin); }
};

// After whatever a check did to it, the instance still starts and plays a clean block of noise.
void requireStillPlays(Plug& plug, Context& cx, int frames, const std::string& where) {
    // start() comes first because the calling check may have left the plug-in suspended, or with a
    // rate and block size that nobody can tell.
    plug.start(48000.0f, frames);
    Buffers b(plug.numInputs(), plug.numOutputs(), frames);
    playBlock(plug, b, Signal::Noise, cx.random, frames, where);
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string all;
    for (const auto& part : parts) all += (all.empty() ? "" : separator) + part;
    return all;
}

// checkReconfigure picks from this list and the next with the literal counts 5 and 7, so a change
// in length has to be carried over there.
constexpr float kRates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};
constexpr int kBlockSizes[] = {1, 16, 64, 128, 512, 1024, 4096};

Result checkOpenClose(Context& cx) {
    // Three rounds per repetition, one for each way of closing: r % 3 is 0 for an instance that is
    // opened and closed at once, 1 for one that was started, 2 for one that has also processed a
    // block. Strictness 5 gives 15 instances.
    const int rounds = 3 * cx.reps();
    for (int r = 0; r < rounds; ++r) {
        auto plug = cx.open();
        if (r % 3 == 1) plug->start(48000.0f, 64);
        if (r % 3 == 2) {
            // Closed while processing is on, without a suspend, as crashing hosts leave plug-ins.
            plug->start(44100.0f, 32);
            Buffers b(plug->numInputs(), plug->numOutputs(), 32);
            plug->process(b.inputs(), b.outputs(), 32);
        }
    }
    // Several instances at once: each keeps its own values.
    std::vector<std::unique_ptr<Plug>> plugs;
    // All four come from the same library, so they share its global variables. State that should
    // belong to an instance but is kept in a global shows up below.
    for (int i = 0; i < 4; ++i) plugs.push_back(cx.open());
    if (plugs[0]->numParams() > 0) {
        for (size_t i = 0; i < plugs.size(); ++i) plugs[i]->set(0, 0.2f * static_cast<float>(i));
        std::vector<float> seen;
        // The values are read back rather than assumed, because a stepped parameter may round 0.2
        // or 0.6 to its nearest step. Instances 1 and 2 then move to the two ends, and 0 and 3
        // must still read exactly what they read before.
        for (auto& p : plugs) seen.push_back(p->get(0));
        plugs[1]->set(0, 1.0f);
        plugs[2]->set(0, 0.0f);
        if (plugs[0]->get(0) != seen[0] || plugs[3]->get(0) != seen[3])
            fault("setting a parameter of one instance changed it in another");
    }
    return passed(std::to_string(rounds) + " instances opened and closed, 4 at once");
}

Result checkParamList(Context& cx) {
    auto plug = cx.open();
    const nlohmann::ordered_json* d = plug->host().descriptor();
    // The list is taken from the description the host obtained, not from the VST 2 record, which
    // is why a plug-in without one is skipped and not failed.
    if (!d) return skipped("no SDK description to read the parameter list from");
    const std::string broken = paramListFault(*d);
    if (!broken.empty()) fault(broken + " (the list would lose values; the SDK's entry point refuses it)");
    return passed("ids present, unique and within 255 bytes; ranges finite and ordered; skews above 0; choices "
                  "labelled");
}

Result checkTexts(Context& cx) {
    auto plug = cx.open();
    // The limits count characters without the terminator, so an effect name may fill 33 bytes and
    // a program name 25.
    boundedText(*plug, vst2::effGetEffectName, 0, 32, "effect name");
    boundedText(*plug, vst2::effGetVendorString, 0, 64, "vendor string");
    boundedText(*plug, vst2::effGetProductString, 0, 64, "product string");
    boundedText(*plug, vst2::effGetProgramName, 0, 24, "current program name");
    // The program count comes from the plug-in and is not vetted in the constructor of Plug. The
    // clamp turns a negative count into no requests and keeps a huge one from running on.
    const int programs = std::clamp(plug->record()->numPrograms, 0, 1024);
    for (int p = 0; p < programs; ++p)
        boundedText(*plug, vst2::effGetProgramNameIndexed, p, 24, "name of program " + std::to_string(p));
    for (int ch = 0; ch < plug->numInputs(); ++ch)
        boundedRecord(*plug, vst2::effGetInputProperties, ch, sizeof(vst2::VstPinProperties), "input properties");
    for (int ch = 0; ch < plug->numOutputs(); ++ch)
        boundedRecord(*plug, vst2::effGetOutputProperties, ch, sizeof(vst2::VstPinProperties), "output properties");

    const size_t limit = paramTextLimit(cx.strictness());
    int displays = 0;
    for (int i = 0; i < plug->numParams(); ++i) {
        const std::string n = std::to_string(i);
        boundedText(*plug, vst2::effGetParamName, i, limit, "name of parameter " + n);
        boundedText(*plug, vst2::effGetParamLabel, i, limit, "label of parameter " + n);
        boundedRecord(*plug, vst2::effGetParameterProperties, i, sizeof(vst2::VstParameterProperties),
                      "properties of parameter " + n);
        // The value is put back after the loop, so the parameters that follow are tested with this
        // one as it was. A display text may depend on other parameters.
        const float saved = plug->get(i);
        // The two ends are tested on purpose, since the random values that follow do not reach
        // exactly 1. At strictness 5 this makes 2 + 15 = 17 display texts per parameter.
        for (float v : {0.0f, 1.0f}) {
            plug->set(i, v);
            paramDisplay(*plug, i, cx.strictness());
            ++displays;
        }
        for (int k = 0; k < 3 * cx.reps(); ++k) {
            plug->set(i, cx.random.unit());
            paramDisplay(*plug, i, cx.strictness());
            ++displays;
        }
        plug->set(i, saved);
    }
    return passed(std::to_string(plug->numParams()) + " parameters, " + std::to_string(displays) +
                  " display texts, every text within its room (parameter texts " + std::to_string(limit) +
                  " characters)");
}

// Two display texts of one value: equal, or the same number with the same unit after it ("-0.0", "+0.0").
bool sameValueText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    double x = 0.0, y = 0.0;
    // parseNumber returns how many characters it used, 0 for none. For "-0.0 dB" and "0.0 dB" the
    // numbers are equal and the rest after the number matches, so the texts agree; "1 Hz" and "1
    // kHz" differ in the rest.
    const size_t nx = parseNumber(a.c_str(), x), ny = parseNumber(b.c_str(), y);
    return nx && ny && x == y && a.compare(nx, std::string::npos, b, ny, std::string::npos) == 0;
}

struct RoundTrips {
    int parsing = 0;  // parameters that parse at least one of their texts
    int typed = 0;    // texts parsed
    // Shared by all parameters: once five are collected, the loop in roundTripParameter ends at
    // once for those that remain, which keeps the report line readable.
    std::vector<std::string> faults;
};

// Types one parameter's display texts back (at 0, at 1 and at random values) after moving it away; each
// text must land on its value again.
void roundTripParameter(Plug& plug, Context& cx, int index, RoundTrips& trips) {
    bool parses = false;
    for (int k = 0; k < 2 * cx.reps() && trips.faults.size() < 5; ++k) {
        // The first two passes take the ends of the range and the others random values, so at
        // strictness 1 only the ends are tried.
        plug.set(index, k == 0 ? 0.0f : (k == 1 ? 1.0f : cx.random.unit()));
        const float before = plug.get(index);
        const std::string text = paramDisplay(plug, index, cx.strictness());
        // Moves at least half the range away from the value. A plug-in that claims to have read
        // the text but does nothing would otherwise seem to land on it.
        plug.set(index, before > 0.5f ? 0.0f : 1.0f);
        // The request takes a writable pointer, so the plug-in gets a copy and the original stays
        // intact for the comparison below.
        std::string typedText = text;
        // An answer of 0 means the text was not taken. That is allowed, so the pass is left
        // uncounted and is not a fault.
        if (plug.dispatch(vst2::effString2Parameter, index, 0, typedText.data()) == 0) continue;
        parses = true;
        ++trips.typed;
        const float after = plug.get(index);
        const std::string shown = paramDisplay(plug, index, cx.strictness());
        // Landing on the value: it shows the typed text again, or lies within a thousandth of the range
        // (a text at a format boundary, "1000 Hz" read back as "1.00 kHz").
        if (!sameValueText(shown, text) && std::fabs(after - before) > 1e-3f)
            trips.faults.push_back("parameter " + std::to_string(index) + ": " + quoted(text) + " typed back shows " +
                                   quoted(shown));
    }
    if (parses) ++trips.parsing;
}

Result checkTextRoundTrip(Context& cx) {
    auto plug = cx.open();
    const int params = plug->numParams();
    if (params == 0) return skipped("no parameters");
    RoundTrips trips;
    for (int i = 0; i < params; ++i) roundTripParameter(*plug, cx, i, trips);
    // Faults are gathered and reported together, unlike in most checks, so that one run shows
    // several badly parsed texts at once.
    if (!trips.faults.empty()) fault(joined(trips.faults, "; "));
    if (trips.parsing == 0) return passed("the plug-in parses no texts (effString2Parameter answers 0)");
    return passed(std::to_string(trips.typed) + " texts typed back on " + std::to_string(trips.parsing) + " of " +
                  std::to_string(params) + " parameters, each landing on its value");
}

// One cell of the grid that checkProcessing plays, passed on to describe() so a fault names the
// exact setting.
struct AudioConfiguration {
    float rate;
    int block;
    Signal signal;
    bool randomised;  // every parameter at random, else the defaults
    bool inPlace;     // outputs that are also the inputs
};

std::string describe(const AudioConfiguration& c) {
    char text[128];
    std::snprintf(text, sizeof text, "%g Hz, block %d, %s%s", static_cast<double>(c.rate), c.block,
                  signalName(c.signal), c.inPlace ? ", in place" : "");
    return text;
}

// Blocks of the announced size in one configuration, and a last one larger than announced, as some
// hosts send them; returns the frames played.
long long playConfiguration(Plug& plug, Context& cx, const AudioConfiguration& c) {
    if (c.randomised) plug.randomise(cx.random);
    plug.start(c.rate, c.block);
    // Four times the block plus 3: a block of 64 is followed by one of 267. The odd remainder also
    // reaches code that handles samples in groups of two, four or eight.
    const int oversized = 4 * c.block + 3;
    Buffers b(plug.numInputs(), plug.numOutputs(), oversized);
    if (c.inPlace) b.makeInPlace();
    // Aims at about 256 frames per repetition, whatever the block size, but at least two blocks.
    // At strictness 5 a block of 64 is played 20 times, while for 4096 the division gives 0 and
    // the minimum of 2 applies.
    const int blocks = std::max(2, 256 * cx.reps() / c.block);
    const std::string where = describe(c);
    long long frames = 0;
    // Runs one pass beyond the count, and that extra pass is the oversized block.
    for (int n = 0; n <= blocks; ++n) {
        const bool last = n == blocks;
        const int size = last ? oversized : c.block;
        playBlock(plug, b, c.signal, cx.random, size, last ? where + ", oversized block" : where);
        frames += size;
    }
    requireRealtime(where);
    // The next configuration starts from a suspended plug-in with its own rate and block size.
    plug.suspend();
    return frames;
}

Result checkProcessing(Context& cx) {
    // One instance goes through all 5 x 7 x 4 = 140 configurations, so whatever a change of rate
    // or block size leaves behind is carried into the next one.
    auto plug = cx.open();
    realtime::resetCounts();
    int configurations = 0;
    long long frames = 0;
    for (float rate : kRates) {
        for (int block : kBlockSizes) {
            for (Signal signal : kSignals) {
                // Half the runs with defaults, half with every parameter at random; every third in place.
                const AudioConfiguration c{rate, block, signal, configurations % 2 == 1, configurations % 3 == 2};
                frames += playConfiguration(*plug, cx, c);
                ++configurations;
            }
        }
    }
    return passed(std::to_string(configurations) + " configurations, " + std::to_string(frames) +
                  " frames: no NaN, infinity or subnormal output");
}

Result checkRealtime(Context& cx) {
    // Either hook is enough to run the check. Without both, the counters would stay at zero and a
    // pass would say nothing.
    if (!realtime::watchesAllocations() && !realtime::watchesLocks())
        return skipped("this build of zel has no allocation or lock hooks");
    auto plug = cx.open();
    // An empty vector doubles as the sign that there is no state to load in the loop below.
    const std::vector<uint8_t> saved = plug->hasChunks() ? plug->chunk() : std::vector<uint8_t>{};
    plug->start(48000.0f, 256);
    Buffers b(plug->numInputs(), plug->numOutputs(), 1024);
    // The reset comes after start(), where a plug-in is expected to allocate, so the counts begin
    // with the first block.
    realtime::resetCounts();
    // A MIDI list as the host hands it over on the audio thread before a block.
    std::vector<vst2::VstMidiEvent> notes(4);
    for (size_t k = 0; k < notes.size(); ++k) {
        notes[k].type = vst2::kVstMidiType;
        notes[k].byteSize = sizeof(vst2::VstMidiEvent);
        // The offsets are 0, 60, 120 and 180, all inside the smaller block of 256 frames, and they
        // rise in time. The events alternate between note on (0x90) and note off (0x80) for the
        // same key.
        notes[k].deltaFrames = static_cast<int32_t>(k * 60);
        notes[k].midiData[0] = static_cast<char>(k % 2 ? 0x80 : 0x90);
        notes[k].midiData[1] = 60;
        notes[k].midiData[2] = 100;
    }
    // Room for the record and a pointer for every note on top of it, which is more than the four
    // entries need. The notes vector must not grow once the slots point into it.
    std::vector<uint8_t> listMemory(sizeof(vst2::VstEvents) + notes.size() * sizeof(void*));
    auto* list = reinterpret_cast<vst2::VstEvents*>(listMemory.data());
    list->numEvents = static_cast<int32_t>(notes.size());
    // The list runs on past the two entries the record declares.
    auto* slots = reinterpret_cast<vst2::VstEvent**>(listMemory.data() + offsetof(vst2::VstEvents, events));
    for (size_t k = 0; k < notes.size(); ++k) slots[k] = reinterpret_cast<vst2::VstEvent*>(&notes[k]);

    const int rounds = 40 * cx.reps();
    for (int n = 0; n < rounds; ++n) {
        const int size = n % 7 == 6 ? 1024 : 256;  // now and then more than announced
        b.fill(Signal::Noise, cx.random, size);
        {
            // Events and automation arrive on the audio thread too, so they are watched like the
            // block itself and an allocation in either of them fails the check.
            realtime::AudioCall audioThread;
            plug->dispatch(vst2::effProcessEvents, 0, 0, list);
            for (int k = 0; k < 4 && plug->numParams() > 0; ++k)
                plug->set(cx.random.below(plug->numParams()), cx.random.unit());
        }
        plug->process(b.inputs(), b.outputs(), size);
        // The text for this call is built outside both watched scopes, so the validator's own
        // allocation is not held against the plug-in.
        requireRealtime("block " + std::to_string(n));
        // Requests between blocks from the control thread that make the next block reset its state.
        if (n % 10 == 3 && !saved.empty()) plug->loadChunk(saved);
        // The load and the program change stand outside the watch because they may allocate. What
        // counts is the block after them, where a plug-in could be tempted to catch up on
        // postponed work.
        if (n % 10 == 7) plug->dispatch(vst2::effSetProgram, 0, 0);
    }
    std::string watched = realtime::watchesLocks() ? "allocations, frees, locks and sleeps"
                                                   : "allocations and frees (locks unwatched in this build)";
    return passed(std::to_string(rounds) + " blocks with MIDI, automation, state loads and program changes: no " +
                  watched + " inside processReplacing");
}

Result checkState(Context& cx) {
    auto plug = cx.open();
    if (!plug->hasChunks()) return skipped("the plug-in keeps no state chunk");
    if (plug->numParams() == 0) return skipped("no parameters");
    const int rounds = cx.reps();
    for (int r = 0; r < rounds; ++r) {
        // The first round saves the state the plug-in opens with, the later ones random settings.
        if (r > 0) plug->randomise(cx.random);
        const std::vector<float> values = plug->values();
        const std::vector<uint8_t> first = plug->chunk();
        if (first.empty()) fault("effGetChunk gave no chunk");
        // Moves the parameters off the saved state, so a load that does nothing cannot pass.
        plug->randomise(cx.random);
        if (plug->loadChunk(first) == 0) fault("effSetChunk refused the plug-in's own chunk");
        const std::vector<uint8_t> second = plug->chunk();
        // Compared byte for byte, so a chunk that carries anything beyond the state, such as a
        // counter or uninitialised padding, fails here even when the parameters come back.
        if (second != first) {
            // Finds the first differing position for the report. When one chunk is merely the
            // start of the other, the loop stops at the shorter length.
            size_t at = 0;
            while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
            fault("the chunk saved after restoring differs from the one restored (" + std::to_string(first.size()) +
                  " and " + std::to_string(second.size()) + " bytes, first difference at byte " + std::to_string(at) +
                  ")");
        }
        // Values must match exactly. The host read them through get() before saving, so rounding
        // that a plug-in applies when a value is set is already in them.
        const std::vector<float> restored = plug->values();
        for (size_t i = 0; i < values.size(); ++i)
            if (restored[i] != values[i])
                fault("parameter " + std::to_string(i) + " came back as " + std::to_string(restored[i]) +
                      ", saved as " + std::to_string(values[i]));
    }
    requireStillPlays(*plug, cx, 128, "after a state restore");
    return passed(std::to_string(rounds) + " rounds of save, randomise, restore, save: identical chunks of " +
                  std::to_string(plug->chunk().size()) + " bytes, every parameter back");
}

Result checkAutomation(Context& cx) {
    auto plug = cx.open();
    if (plug->numParams() == 0) return skipped("no parameters");
    // The plug-in is told 512 frames but gets 32 at a time, so it also has to cope with blocks
    // smaller than announced. One block makes 16 sub-blocks and 160 parameter writes.
    constexpr int kBlock = 512, kSub = 32;
    plug->start(48000.0f, kBlock);
    Buffers b(plug->numInputs(), plug->numOutputs(), kBlock);
    realtime::resetCounts();
    const int blocks = 10 * cx.reps();
    for (int n = 0; n < blocks; ++n) {
        b.fill(n % 4 == 3 ? Signal::Square : Signal::Noise, cx.random, kBlock);
        for (int offset = 0; offset < kBlock; offset += kSub) {
            {
                realtime::AudioCall audioThread;  // hosts play automation from the audio thread
                for (int k = 0; k < 10; ++k) plug->set(cx.random.below(plug->numParams()), cx.random.unit());
            }
            // Input and output pointers move on together by the offset, so the sixteen calls cover
            // the buffer without gap or overlap, and the whole of it can be inspected once
            // afterwards.
            plug->process(b.inputsAt(offset), b.outputsAt(offset), kSub);
        }
        requireClean(b, kBlock, "automated block " + std::to_string(n));
        requireRealtime("automated block " + std::to_string(n));
    }
    return passed(std::to_string(blocks * kBlock / kSub) +
                  " sub-blocks of 32 frames, ten random parameters before each");
}

// What the two threads of checkThreads share.
struct ThreadRun {
    // Only a request to finish. The relaxed load in the audio loop is enough because the results
    // are handed over by the join, not by this flag.
    std::atomic<bool> stop{false};
    // Counted up by the audio thread and read by the control thread, which waits for 20 of them so
    // that the two really ran side by side.
    std::atomic<long long> blocks{0};
    std::atomic<bool> audioEnded{false};
    std::string audioFault;    // written by the audio thread, read after it is joined
    std::string controlFault;  // the control thread's
    // Plain numbers, since the control thread alone changes them and reads them for the report.
    long long requests = 0, chunks = 0;
};

// The audio thread: blocks of noise until told to stop or until the first fault.
void playUntilStopped(Plug& plug, uint64_t seed, ThreadRun& run) {
    try {
        Buffers b(plug.numInputs(), plug.numOutputs(), 256);
        // The thread gets a stream of its own because Random has no locking and the control thread
        // is drawing from the one in the context.
        Random random(seed);
        while (!run.stop.load(std::memory_order_relaxed)) {
            playBlock(plug, b, Signal::Noise, random, 256, "block " + std::to_string(run.blocks.load()));
            run.blocks.fetch_add(1, std::memory_order_relaxed);
        }
    } catch (const Fault& f) {
        // Kept as text for the main thread: an exception that left the thread function would end
        // the process.
        run.audioFault = f.what;
    }
    // Set on both ways out, after the fault text is stored, so that the control loop stops at once
    // and does not wait for blocks that will no longer come.
    run.audioEnded = true;
}

// One round of the control thread: a parameter written and one read, now and then a display text, a
// state save and a state load.
void controlRequest(Plug& plug, Context& cx, const std::vector<uint8_t>& saved, ThreadRun& run) {
    if (plug.numParams() > 0) {
        const int i = cx.random.below(plug.numParams());
        plug.set(i, cx.random.unit());
        // Reads a parameter other than the one just written, most of the time, so both entries
        // meet the audio thread on different data.
        const float v = plug.get(cx.random.below(plug.numParams()));
        if (!(v >= 0.0f && v <= 1.0f)) fault("a parameter read " + std::to_string(v) + " while processing");
        if (run.requests % 8 == 0) paramDisplay(plug, i, cx.strictness());
    }
    // The counter starts at 0, so the very first request also makes a display text, a save and a
    // load; after that they come every 8th, 16th and 64th time.
    if (run.requests % 16 == 0 && plug.hasChunks()) {
        plug.chunk();
        ++run.chunks;
    }
    if (run.requests % 64 == 0 && !saved.empty()) plug.loadChunk(saved);
    ++run.requests;
}

// The control thread: requests for a while, and at least until the audio thread has played 20 blocks.
void requestWhilePlaying(Plug& plug, Context& cx, const std::vector<uint8_t>& saved, ThreadRun& run) {
    // At strictness 5 this is 300 ms. A slow plug-in gets longer, because the loop goes on until
    // 20 blocks are done.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(60 * cx.reps());
    try {
        while ((std::chrono::steady_clock::now() < end || run.blocks.load() < 20) && !run.audioEnded.load()) {
            controlRequest(plug, cx, saved, run);
            // Ends the wait for an audio thread that is stuck: 20 seconds beyond the planned time
            // with fewer than 20 blocks is a fault.
            if (run.blocks.load() < 20 && std::chrono::steady_clock::now() > end + std::chrono::seconds(20))
                fault("the audio thread made no progress");
        }
    } catch (const Fault& f) {
        run.controlFault = f.what;
    }
}

Result checkThreads(Context& cx) {
    auto plug = cx.open();
    plug->start(48000.0f, 256);
    // The state is saved before the audio thread starts, so the chunk reloaded later was taken in
    // peace and is known to be whole.
    const std::vector<uint8_t> saved = plug->hasChunks() ? plug->chunk() : std::vector<uint8_t>{};
    ThreadRun run;
    realtime::resetCounts();
    std::thread audio([&] { playUntilStopped(*plug, cx.options.seed + 77, run); });
    requestWhilePlaying(*plug, cx, saved, run);
    // Order matters: ask the thread to stop, join it, and only then read its fault text and the
    // counts, since the join is what makes its writes visible here.
    run.stop = true;
    audio.join();
    if (!run.audioFault.empty()) fault("audio thread: " + run.audioFault);
    if (!run.controlFault.empty()) fault("control thread: " + run.controlFault);
    requireRealtime("audio thread with requests from another thread");
    return passed(std::to_string(run.blocks.load()) + " blocks processed while another thread made " +
                  std::to_string(run.requests) + " parameter requests and saved " + std::to_string(run.chunks) +
                  " chunks");
}

Result checkReconfigure(Context& cx) {
    auto plug = cx.open();
    // Sized for the largest case, an oversized block after an announced 4096, which is 16387
    // frames.
    Buffers b(plug->numInputs(), plug->numOutputs(), 4 * 4096 + 3);
    int changes = 0;
    auto play = [&](int size, const std::string& where) {
        for (int n = 0; n < 3; ++n) playBlock(*plug, b, Signal::Noise, cx.random, size, where);
    };
    for (int r = 0; r < cx.reps(); ++r) {
        const float rate = kRates[cx.random.below(5)];
        const int block = kBlockSizes[cx.random.below(7)];
        // Between resumes, as hosts should.
        plug->suspend();
        plug->start(rate, block);
        play(block, "after a resume at " + std::to_string(static_cast<int>(rate)) + " Hz");
        // Without a suspend, as some hosts do: new rate and size while processing is on, a resume on top.
        const float rate2 = kRates[cx.random.below(5)];
        const int block2 = kBlockSizes[cx.random.below(7)];
        // Sent as bare requests, since start() is the path used for the orderly change above.
        // Three blocks follow before the second resume, so the plug-in has to work with the new
        // numbers straight away.
        plug->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate2);
        plug->dispatch(vst2::effSetBlockSize, 0, block2);
        play(block2, "rate and block size changed without a suspend");
        plug->dispatch(vst2::effMainsChanged, 0, 1);
        // Again more than announced: a block size of 64 is played as 259 frames.
        play(std::min(4 * 4096 + 3, 4 * block2 + 3), "a second resume without a suspend");
        changes += 2;
    }
    return passed(std::to_string(changes) + " changes of sample rate and block size, with and without a suspend");
}

Result checkGarbageChunks(Context& cx) {
    auto plug = cx.open();
    if (!plug->hasChunks()) return skipped("the plug-in takes no state chunk");
    plug->start(48000.0f, 64);
    Buffers b(plug->numInputs(), plug->numOutputs(), 64);
    auto playOn = [&](const char* after) {
        // Values are looked at before the block is played, so a bad value is reported as such and
        // not as the bad sample it may lead to.
        plug->requireSaneValues(after);
        playBlock(*plug, b, Signal::Noise, cx.random, 64, after);
    };
    plug->randomise(cx.random);
    // Taken after randomising, so the chunk to be damaged holds settings that are not simply the
    // defaults.
    const std::vector<uint8_t> real = plug->chunk();
    int loads = 0;
    // Random bytes, half of them behind the real chunk's first four bytes so they get past a magic test.
    for (int n = 0; n < 20 * cx.reps(); ++n) {
        // Lengths run from 0 to 4095, so an empty chunk can occur as well.
        std::vector<uint8_t> junk(static_cast<size_t>(cx.random.below(4096)));
        for (auto& byte : junk) byte = static_cast<uint8_t>(cx.random.next());
        if (n % 2 && junk.size() >= 4 && real.size() >= 4) std::copy(real.begin(), real.begin() + 4, junk.begin());
        // The answer is ignored on purpose: refusing junk and accepting it are both allowed, as
        // long as the values stay in range and the audio stays clean.
        plug->loadChunk(junk);
        ++loads;
        if (n % 8 == 0) playOn("a chunk of random bytes");
    }
    // Every shortened real chunk (every few lengths at lower strictness), and real chunks with bits flipped.
    const size_t step = cx.strictness() >= 8 ? 1 : 1 + real.size() / 200;
    // Length 0 is included and the full length is not. With a chunk of 1000 bytes and strictness
    // below 8 the step is 1 + 1000 / 200 = 6, about 167 lengths; from 8 on it is 1.
    for (size_t length = 0; length < real.size(); length += step) {
        plug->loadChunk(std::vector<uint8_t>(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(length)));
        ++loads;
        if (length % 64 == 0) playOn("a truncated chunk");
    }
    for (int n = 0; n < 20 * cx.reps() && !real.empty(); ++n) {
        std::vector<uint8_t> flipped = real;
        // One to eight flips, the bound being drawn anew on each pass. The length stays right, so
        // the damage gets past size tests and reaches the values inside.
        for (int k = 0; k < 1 + cx.random.below(8); ++k)
            flipped[static_cast<size_t>(cx.random.below(static_cast<int>(flipped.size())))] ^=
                static_cast<uint8_t>(1u << cx.random.below(8));
        plug->loadChunk(flipped);
        ++loads;
        if (n % 4 == 0) playOn("a chunk with flipped bits");
    }
    // A null pointer with a size of zero and then with 64 claimed bytes, the second being the one
    // that tempts a plug-in to read.
    plug->dispatch(vst2::effSetChunk, 0, 0, nullptr);
    plug->dispatch(vst2::effSetChunk, 0, 64, nullptr);
    playOn("effSetChunk with a null pointer");
    // The real chunk still loads afterwards.
    if (!real.empty() && plug->loadChunk(real) == 0) fault("the plug-in's own chunk no longer loads after garbage");
    return passed(std::to_string(loads) + " damaged chunks loaded without harm");
}

Result checkGarbageText(Context& cx) {
    auto plug = cx.open();
    const int params = plug->numParams();
    // The texts aim at what number parsers get wrong: signs or exponents without digits, results
    // that overflow or vanish, NaN and infinity, hexadecimal floats, a decimal comma, integers
    // just outside 32 bits, bytes that are not UTF-8, and format directives for a plug-in that
    // uses the text as a format.
    static const char* const kTexts[] = {
        "",       " ",          "-",           "+",       ".",        "e",
        "nan",    "-nan",       "inf",         "-inf",    "infinity", "1e999",
        "-1e999", "1e-999",     "0x1p-1074",   "0x",      "1e",       "--1",
        "+-1",    "0.5.5",      "12 dB",       "1,5",     "\xff\xfe", "\t\n\r",
        "On",     "on",         "Off",         "off",     "ON",       "99999999999999999999999999999",
        "-0",     "4294967296", "-2147483649", "%s%s%s%n"};
    int texts = 0;
    std::string longText(5000, '9');
    for (int i = -2; i < params + 2; ++i) {
        // Maps the two steps on either side of the valid range to its edges and to the extremes:
        // -2 becomes INT32_MIN, -1 stays, params stays, and params + 1 becomes INT32_MAX.
        const int index = i < 0 ? (i == -1 ? -1 : INT32_MIN) : (i >= params ? (i == params ? params : INT32_MAX) : i);
        for (const char* t : kTexts) {
            // A fresh copy for each request, since the plug-in receives a writable pointer and the
            // table is constant.
            std::string copy = t;
            plug->dispatch(vst2::effString2Parameter, index, 0, copy.data());
            ++texts;
        }
        plug->dispatch(vst2::effString2Parameter, index, 0, longText.data());
        for (int k = 0; k < cx.reps(); ++k) {
            std::string junk(static_cast<size_t>(1 + cx.random.below(64)), ' ');
            // Bytes from 1 to 255, so no early zero shortens the text and its length is the one
            // drawn, from 1 to 64.
            for (char& c : junk) c = static_cast<char>(1 + cx.random.below(255));
            plug->dispatch(vst2::effString2Parameter, index, 0, junk.data());
            texts += 2;
        }
        // Whatever value a text may have left behind must still be displayed within its room.
        // Out-of-range indices are not asked, as they have no display text.
        if (i >= 0 && i < params) paramDisplay(*plug, i, cx.strictness());
    }
    plug->requireSaneValues("random texts");
    requireStillPlays(*plug, cx, 64, "after random texts");
    return passed(std::to_string(texts) + " texts, also for out-of-range indices: values stay normalised");
}

// Zeroed host memory for every pointer argument, so that any pointer the plug-in finds inside it is null.
struct RequestMemory {
    // 64 KiB per block, more than the records a plug-in is expected to fill. Elements of 64 bits
    // keep the memory aligned for records that contain pointers.
    static constexpr size_t kRoom = 1 << 16;
    std::vector<uint64_t> ptr = std::vector<uint64_t>(kRoom / sizeof(uint64_t));
    std::vector<uint64_t> value = std::vector<uint64_t>(kRoom / sizeof(uint64_t));
    void clear() {
        std::fill(ptr.begin(), ptr.end(), 0);
        std::fill(value.begin(), value.end(), 0);
    }
};

// Opcodes the garbage may not reach: the close request ends the instance, and the editor's open request
// takes a window of the host's.
bool safeToSend(const Plug& plug, int32_t opcode) {
    constexpr int32_t kEditOpen = 14;
    return opcode != vst2::effClose && !(opcode == kEditOpen && plug.hasEditor());
}

// One request with a random value and option, its pointer into zeroed memory or null.
void sendOddRequest(Plug& plug, Context& cx, int32_t opcode, int32_t index, bool nullPointer, RequestMemory& memory) {
    constexpr intptr_t kValues[] = {0, 1, -1, 2, 16, 4096, 1 << 20};
    constexpr float kOpts[] = {0.0f, 1.0f, -1.0f, 44100.0f, 1.0e9f};
    constexpr int32_t kGetSpeakerArrangement = 69, kSetSpeakerArrangement = 42;
    // An earlier request may have written into the memory, and leftovers could be taken for
    // pointers by the next one, so both blocks are zeroed every time.
    memory.clear();
    intptr_t value = kValues[cx.random.below(7)];
    // The speaker arrangement requests take a pointer in value too.
    if (opcode == kSetSpeakerArrangement || opcode == kGetSpeakerArrangement)
        value = reinterpret_cast<intptr_t>(memory.value.data());
    // For this request value is the byte count of the memory at ptr, so it may not exceed the
    // block: 1 << 20 is cut to 65536 and -1 becomes 0. Without this the plug-in would be right to
    // read beyond the buffer.
    if (opcode == vst2::effSetChunk) value = std::clamp<intptr_t>(value, 0, RequestMemory::kRoom);
    plug.dispatch(opcode, index, value, nullPointer ? nullptr : memory.ptr.data(), kOpts[cx.random.below(5)]);
}

// Opcodes 0 to 100 with every index of `indices`, twice each (and, from strictness 7, twice more with
// null pointers); returns the requests sent.
int sendEveryOpcode(Plug& plug, Context& cx, const std::vector<int32_t>& indices) {
    RequestMemory memory;
    // Variants 0 and 1 differ just in their random value and option; 2 and 3 also pass a null
    // pointer.
    const int variants = cx.strictness() >= 7 ? 4 : 2;
    int calls = 0;
    for (int32_t opcode = 0; opcode <= 100; ++opcode) {
        // Skipped opcodes are not counted. Without an editor 100 opcodes remain, which with 8
        // indices and 2 variants makes 1600 requests.
        if (!safeToSend(plug, opcode)) continue;
        for (int32_t index : indices) {
            for (int variant = 0; variant < variants; ++variant, ++calls)
                sendOddRequest(plug, cx, opcode, index, variant >= 2, memory);
        }
    }
    return calls;
}

// Parameter entries with indices and values out of range; returns the calls made.
int sendParameterGarbage(Plug& plug, const std::vector<int32_t>& indices) {
    int calls = 0;
    for (int32_t index : indices) {
        for (float v : {-1.0f, 2.0f, NAN, INFINITY, -INFINITY, 0.5f}) {
            plug.set(index, v);
            plug.get(index);
            calls += 2;
        }
    }
    return calls;
}

Result checkGarbageDispatcher(Context& cx) {
    auto plug = cx.open();
    const int params = plug->numParams();
    // Both neighbours of each end of the valid range and the 32-bit extremes. For a plug-in with
    // few parameters some entries coincide, which merely repeats requests.
    const std::vector<int32_t> indices = {0, 1, -1, params - 1, params, params + 1, INT32_MIN, INT32_MAX};
    int calls = sendEveryOpcode(*plug, cx, indices);
    calls += sendParameterGarbage(*plug, indices);
    plug->requireSaneValues("out-of-range requests");
    // The opcodes sent include those for the rate, the block size and the resume, so the plug-in
    // is in an unknown state. Suspending and starting again gives it sensible settings before it
    // has to play.
    plug->suspend();
    requireStillPlays(*plug, cx, 128, "after every opcode");
    return passed(std::to_string(calls) + " requests: opcodes 0 to 100" +
                  std::string(cx.strictness() >= 7 ? " (also with null pointers)" : "") +
                  ", out-of-range indices and values; still processing");
}

Result checkGarbageProcess(Context& cx) {
    auto plug = cx.open();
    plug->start(48000.0f, 64);
    Buffers b(plug->numInputs(), plug->numOutputs(), 64);
    b.fill(Signal::Noise, cx.random, 64);
    // No frames: nothing may be written.
    for (int frames : {0, -1, INT32_MIN}) {
        // The marker 7 lies outside the normal signal range, so a plug-in that writes silence or
        // copies its input is caught too. The whole 64 frames are compared.
        b.fillOutputs(7.0f);
        plug->process(b.inputs(), b.outputs(), frames);
        if (!b.outputsAre(7.0f, 64))
            fault("processReplacing with " + std::to_string(frames) + " frames wrote to the outputs");
    }
    // No inputs at all, then null channel pointers.
    plug->process(nullptr, b.outputs(), 64);
    requireClean(b, 64, "null input array");
    // One entry more than there are inputs, so data() is a real array even when the plug-in has
    // none; the null array itself was tried just before.
    std::vector<float*> nullInputs(static_cast<size_t>(plug->numInputs()) + 1, nullptr);
    plug->process(nullInputs.data(), b.outputs(), 64);
    requireClean(b, 64, "null input channels");
    // Null outputs are asked of a plug-in only from strictness 5. Nothing is inspected after these
    // two calls, because there is no buffer they could have filled.
    if (cx.strictness() >= 5) {
        std::vector<float*> nullOutputs(static_cast<size_t>(plug->numOutputs()) + 1, nullptr);
        plug->process(b.inputs(), nullOutputs.data(), 64);
        plug->process(b.inputs(), nullptr, 64);
    }
    plug->process(b.inputs(), b.outputs(), 64);
    requireClean(b, 64, "a normal block after the null buffers");
    return passed(std::string("zero and negative frame counts left the buffers alone; null inputs") +
                  (cx.strictness() >= 5 ? " and outputs" : "") + " survived");
}

// A check returns its result or throws a Fault; the strictness is the lowest at which it runs at
// all.
struct Check {
    const char* name;
    int minStrictness;
    Result (*run)(Context&);
};

// The place in this table feeds the random seed of a check. Inserting or moving an entry gives the
// checks behind it other random values, so a failure noted with its seed would no longer repeat;
// an entry added at the end leaves the others alone.
constexpr Check kChecks[] = {
    {"open-close", 1, checkOpenClose},
    {"texts", 1, checkTexts},
    {"text-roundtrip", 1, checkTextRoundTrip},
    {"processing", 1, checkProcessing},
    {"realtime", 1, checkRealtime},
    {"state", 1, checkState},
    {"automation", 1, checkAutomation},
    {"reconfigure", 1, checkReconfigure},
    {"garbage-process", 1, checkGarbageProcess},
    {"garbage-chunks", 2, checkGarbageChunks},
    {"garbage-text", 2, checkGarbageText},
    {"threads", 3, checkThreads},
    {"garbage-dispatcher", 4, checkGarbageDispatcher},
    {"parameter-list", 1, checkParamList},
};

// ---- Running ----------------------------------------------------------------------------------------------

const char* outcomeWord(Outcome o) {
    switch (o) {
    case Outcome::Pass: return "PASS";
    case Outcome::Fail: return "FAIL";
    case Outcome::Skip: return "SKIP";
    }
    return "?";
}

void printLine(const char* name, Outcome outcome, const std::string& detail, double seconds) {
    std::printf("%-4s  %-19s %s (%.2f s)\n", outcomeWord(outcome), name, detail.c_str(), seconds);
    // Flushed line by line, so the output is complete when a child leaves through _exit and when a
    // later check brings the process down.
    std::fflush(stdout);
}

Result runCheck(const Check& check, const ValidateOptions& options, size_t position) {
    // With seed 1, the check at position 2 gets 1000005. Each check thus has a stream that does
    // not depend on which other checks ran before it.
    Context cx{options, Random(options.seed * 1000003ull + position)};
    try {
        Result r = check.run(cx);
        // By now the check has returned and its instances are closed, so what is still unreachable
        // has leaked. A leak overrides a pass or a skip.
        if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0)
            return {Outcome::Fail, "memory leaked (see the leak report above)"};
        return r;
    } catch (const Fault& f) {
        return {Outcome::Fail, f.what};
    } catch (const Error& e) {
        // Caught ahead of the general handler so that the message appears without the "exception:"
        // prefix.
        return {Outcome::Fail, e.what()};
    } catch (const std::exception& e) {
        return {Outcome::Fail, std::string("exception: ") + e.what()};
    } catch (...) {
        return {Outcome::Fail, "an exception of unknown type reached the host"};
    }
}

#if defined(ZEL_VALIDATE_FORK)
// The check in a child process: its line comes from the child, a crash or a hang is reported here.
Outcome runIsolated(const Check& check, const ValidateOptions& options, size_t position) {
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Text still waiting in the buffers would be copied into the child by the fork and could be
    // printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        // When no child can be made, the check still runs, here in the parent, without protection
        // against a crash or a hang.
        const Result r = runCheck(check, options, position);
        printLine(check.name, r.outcome, r.detail, seconds());
        return r.outcome;
    }
    if (child == 0) {
        ::alarm(static_cast<unsigned>(std::max(1.0, options.timeout)));
        // The alarm set above is not caught, so a check that hangs is ended by the signal, and the
        // parent recognises it by that.
        const Result r = runCheck(check, options, position);
        printLine(check.name, r.outcome, r.detail, seconds());
        // _exit skips the usual cleanup, including handlers and destructors of the libraries
        // loaded in both processes, and does not flush either. Standard output was flushed by
        // printLine, so standard error is done here.
        std::fflush(stderr);
        ::_exit(static_cast<int>(r.outcome));
    }
    int status = 0;
    // A signal that reaches the parent can interrupt the wait; it is then simply taken up again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // Statuses 0 to 2 are the outcomes, and their line was printed by the child. Anything else
    // gets its line from the code below.
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 2) return static_cast<Outcome>(WEXITSTATUS(status));
    std::string why;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        why = "did not finish within " + std::to_string(static_cast<int>(options.timeout)) + " s";
    else if (WIFSIGNALED(status))
        why = std::string("crashed: ") + ::strsignal(WTERMSIG(status));
    else
        why = "ended with exit status " + std::to_string(WEXITSTATUS(status));
    printLine(check.name, Outcome::Fail, why, seconds());
    return Outcome::Fail;
}
#endif

int runValidation(const ValidateOptions& options) {
    {
        // Lives in a block of its own, so the instance is closed again before the first check
        // forks or opens one.
        Plug probe(options.plugin);  // fails early, with the loader's message, for a file that is no plug-in
        std::printf("validating %s: %s by %s, %d parameters, %d in / %d out, strictness %d, seed %llu\n",
                    options.plugin.c_str(), quoted(probe.host().displayName()).c_str(),
                    quoted(probe.host().vendor()).c_str(), probe.numParams(), probe.numInputs(), probe.numOutputs(),
                    options.strictness, static_cast<unsigned long long>(options.seed));
    }
    // Indexed by the outcome: passed, failed, skipped. Checks left out because of the strictness
    // are not counted as skipped.
    int counts[3] = {0, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        const Check& check = kChecks[i];
        if (options.strictness < check.minStrictness) continue;
        Outcome o;
#if defined(ZEL_VALIDATE_FORK)
        if (!options.inProcess) {
            // The table position is handed on, not a running number, so the random values of a
            // check stay the same when the strictness lets more or fewer checks run.
            o = runIsolated(check, options, i);
        } else
#endif
        {
            const auto t0 = std::chrono::steady_clock::now();
            const Result r = runCheck(check, options, i);
            printLine(check.name, r.outcome, r.detail,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            o = r.outcome;
        }
        ++counts[static_cast<int>(o)];
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d checks: %d passed, %d failed, %d skipped (%.1f s)\n", counts[0] + counts[1] + counts[2], counts[0],
                counts[1], counts[2], total);
    // Skipped checks do not affect the exit code.
    return counts[1] ? 1 : 0;
}

}  // namespace

void addValidateCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("validate", "Check that a plug-in survives any host, any input and any thread");
    // Shared ownership, because the parser writes into these options and the callback reads them
    // after this function has returned.
    auto o = std::make_shared<ValidateOptions>();
    cmd->add_option("PLUGIN", o->plugin, "Plug-in library")->required();
    cmd->add_option("--strictness", o->strictness,
                    "1 (quick) to 10 (every check, most repetitions). Threads from 3, every opcode from 4; from 6\n"
                    "parameter texts must fit 31 characters, from 7 requests also come with null pointers,\n"
                    "from 8 every truncation of a real chunk is loaded")
        ->check(CLI::Range(1, 10))
        ->capture_default_str();
    cmd->add_option("--seed", o->seed, "Seed of the random values, parameters and garbage")->capture_default_str();
    cmd->add_option("--timeout", o->timeout, "Seconds one check may take")
        ->check(CLI::Range(1.0, 86400.0))
        ->capture_default_str();
    cmd->add_flag("--in-process", o->inProcess, "Run every check in this process (for a debugger)");
    cmd->callback([o] {
        // Replaces what the user typed with the path found, which is the one all instances are
        // then opened from.
        o->plugin = findPlugin(o->plugin);
        int code = 1;
        try {
            code = runValidation(*o);
        } catch (const Fault& f) {
            // A Fault can only come from the probe here, as runCheck turns those of the checks
            // into results. It is passed on as an Error, the type whose message the tool reports.
            throw Error(f.what);
        }
        // Carries the exit code out through the command line parser; a run without failures
        // returns normally.
        if (code != 0) throw CLI::RuntimeError(code);
    });
}

}  // namespace zel::tool
