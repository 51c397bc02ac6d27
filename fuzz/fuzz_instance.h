// One equaliser instance created and driven in-process through its effect record, as a host drives the
// library, for the fuzz targets. A fault that no sanitizer reports by itself (a value out of range, a
// non-finite sample) is turned into a trap, which libFuzzer reports as a crash.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <zel/zel.h>

#include "OrvaneEq.h"

namespace zelfuzz {

using namespace zel::vst2;

inline intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Reads the fuzz input front to back; past its end every read gives zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }
    template <class T>
    T take() {
        T v{};
        const size_t n = sizeof v < left() ? sizeof v : left();
        if (n) std::memcpy(&v, data_ + pos_, n);
        pos_ += n;
        return v;
    }
    std::vector<uint8_t> rest() {
        std::vector<uint8_t> r(data_ + pos_, data_ + size_);
        pos_ = size_;
        return r;
    }
    std::vector<uint8_t> bytes(size_t n) {
        n = n < left() ? n : left();
        std::vector<uint8_t> r(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return r;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class Instance {
public:
    Instance() : e_(zel::detail::createEffect<OrvaneEq>(&host)) {
        if (!e_) __builtin_trap();
    }
    ~Instance() { dispatch(effClose); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* record() const { return e_; }
    int numParams() const { return e_->numParams; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return e_->dispatcher(e_, opcode, index, value, ptr, opt);
    }
    void set(int32_t index, float v) { e_->setParameter(e_, index, v); }
    float get(int32_t index) { return e_->getParameter(e_, index); }

    void start(float rate = 48000.0f, int32_t block = 64) {
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effSetBlockSize, 0, block);
        dispatch(effMainsChanged, 0, 1);
    }

    // One block of a full-scale square wave; every output sample must be finite.
    void processAndCheck(int frames = 64) {
        in_[0].resize(static_cast<size_t>(frames));
        in_[1].resize(static_cast<size_t>(frames));
        out_[0].assign(static_cast<size_t>(frames), 0.0f);
        out_[1].assign(static_cast<size_t>(frames), 0.0f);
        for (int k = 0; k < frames; ++k)
            in_[0][static_cast<size_t>(k)] = in_[1][static_cast<size_t>(k)] = (k / 8) % 2 ? 1.0f : -1.0f;
        float* inputs[2] = {in_[0].data(), in_[1].data()};
        float* outputs[2] = {out_[0].data(), out_[1].data()};
        e_->processReplacing(e_, inputs, outputs, frames);
        for (const auto& c : out_)
            for (float x : c)
                if (!std::isfinite(x)) __builtin_trap();
    }

    void requireSaneValues() {
        for (int i = 0; i < numParams(); ++i) {
            const float v = get(i);
            if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();
        }
    }

    std::vector<uint8_t> saveChunk() {
        void* data = nullptr;
        const intptr_t size = dispatch(effGetChunk, 0, 0, &data);
        if (size <= 0 || !data) __builtin_trap();
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    // Hands over a heap copy of exactly the given size, so a read past its end is an overflow.
    intptr_t loadChunk(const std::vector<uint8_t>& chunk) {
        std::vector<uint8_t> copy(chunk);
        return dispatch(effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.empty() ? nullptr : copy.data());
    }

private:
    AEffect* e_;
    std::vector<float> in_[2], out_[2];
};

}  // namespace zelfuzz
