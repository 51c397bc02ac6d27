// The tests' allocation watch: replaces operator new for the whole test program, counts every allocation
// while armed and refuses sizes above a limit, so that a test can prove a path allocates nothing or
// survives running out of memory. Include it in exactly one source of a program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace zeltest::allocations {
inline std::atomic<bool> counting{false};
inline std::atomic<long> count{0};
inline std::atomic<size_t> refuseAbove{SIZE_MAX};

inline void* allocate(size_t size) {
    if (counting.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
    if (size > refuseAbove.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace zeltest::allocations

void* operator new(size_t size) { return zeltest::allocations::allocate(size); }
void* operator new[](size_t size) { return zeltest::allocations::allocate(size); }
// The nothrow forms too: their memory goes back through the replaced delete, which must match.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return zeltest::allocations::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
