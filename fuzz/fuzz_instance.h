// The fuzz targets' equaliser instance, created in-process and driven through its effect record by the
// project's host harness as a host drives the library, and the reader of the fuzz input. A fault that no
// sanitizer reports by itself (a value out of range, a non-finite sample) is turned into a trap, which
// libFuzzer reports as a crash.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <zel/vst2/binding.h>

#include "OrvaneEq.h"
#include "harness/instance.h"

namespace zelfuzz {

using namespace zel::vst2;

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

// The equaliser in-process, through the project's host harness.
class Instance {
public:
    Instance() : fx_(zel::harness::Instance::create(&zel::detail::createEffect<OrvaneEq>)) {
        if (!fx_) __builtin_trap();
    }

    AEffect* record() const { return fx_->record(); }
    int numParams() const { return record()->numParams; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return fx_->dispatch(opcode, index, value, ptr, opt);
    }
    void set(int32_t index, float v) { fx_->setParameter(index, v); }
    float get(int32_t index) { return fx_->getParameter(index); }
    void start(float rate = 48000.0f, int32_t block = 64) { fx_->start(rate, block); }

    // One block of a full-scale square wave; every output sample must be finite.
    void processAndCheck(int frames = 64) {
        zel::harness::AudioBuffers& buffers = fx_->buffers(frames);
        buffers.clear();
        for (int c = 0; c < buffers.numInputs(); ++c)
            for (int k = 0; k < frames; ++k) buffers.input(c)[static_cast<size_t>(k)] = (k / 8) % 2 ? 1.0f : -1.0f;
        fx_->processBlock();
        for (int c = 0; c < buffers.numOutputs(); ++c)
            for (float x : buffers.output(c))
                if (!std::isfinite(x)) __builtin_trap();
    }

    void requireSaneValues() {
        for (int i = 0; i < numParams(); ++i) {
            const float v = get(i);
            if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();
        }
    }

    std::vector<uint8_t> saveChunk() {
        std::vector<uint8_t> chunk = fx_->saveChunk();
        if (chunk.empty()) __builtin_trap();
        return chunk;
    }

    // Hands over a heap copy of exactly the given size, so a read past its end is an overflow.
    intptr_t loadChunk(const std::vector<uint8_t>& chunk) { return fx_->loadChunk(chunk); }

private:
    std::unique_ptr<zel::harness::Instance> fx_;
};

}  // namespace zelfuzz
