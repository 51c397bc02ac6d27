// The validator's watch over the audio call: while a thread is inside a plug-in's processReplacing, every
// allocation, free, lock and sleep it makes is counted by hooks in this executable.
#pragma once

#include <cstdint>

namespace zel::tool::realtime {

struct Counts {
    uint64_t allocations = 0;
    uint64_t frees = 0;
    uint64_t locks = 0;
    uint64_t sleeps = 0;

    uint64_t total() const { return allocations + frees + locks + sleeps; }
};

// Whether the hooks are in place in this build (allocations, and locks and sleeps separately).
bool watchesAllocations();
bool watchesLocks();

// Counts since the last reset, from every thread that was inside a watched call.
Counts counts();
void resetCounts();

// Marks the calling thread as inside the audio call for its lifetime.
class AudioCall {
public:
    AudioCall();
    ~AudioCall();
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;
};

}  // namespace zel::tool::realtime
