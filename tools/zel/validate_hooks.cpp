// Hooks that count what a plug-in does inside processReplacing. A plug-in library resolves malloc, free
// and the pthread and sleep functions through the executable first, so defining them here sees every call
// it makes; each forwards to the C library's own function. Sanitizer builds own malloc already and offer
// allocation hooks instead; the thread sanitizer also owns the lock functions, so they stay unhooked there.
//
// This file includes no C library header on purpose: the hooks are defined with C linkage and opaque
// pointer types, which keeps them clear of the exception specifications the headers declare.
#include "validate.h"

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZEL_SANITIZER_ALLOCATOR 1
#endif
#if __has_feature(thread_sanitizer)
#define ZEL_SANITIZER_LOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_SANITIZER_ALLOCATOR 1
#endif
#if defined(__SANITIZE_THREAD__)
#define ZEL_SANITIZER_LOCKS 1
#endif

#if defined(__linux__) && defined(__GLIBC__)
#if !defined(ZEL_SANITIZER_ALLOCATOR)
#define ZEL_HOOK_MALLOC 1
#endif
#if !defined(ZEL_SANITIZER_LOCKS)
#define ZEL_HOOK_LOCKS 1
#endif
#endif

#if defined(ZEL_SANITIZER_ALLOCATOR)
// The sanitizer runtimes' hook interface; declared here, as not every compiler ships its header.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                                                  size_t),
                                                                               void (*freeHook)(const volatile void*));
#endif

namespace zel::tool::realtime {

namespace {

// Plain zero-initialised storage: the hooks run before and after every constructor of this program.
__attribute__((tls_model("initial-exec"))) thread_local int tInside = 0;
uint64_t gAllocations = 0;
uint64_t gFrees = 0;
uint64_t gLocks = 0;
uint64_t gSleeps = 0;

inline void note(uint64_t& counter) {
    if (tInside) __atomic_fetch_add(&counter, 1, __ATOMIC_RELAXED);
}
inline uint64_t read(const uint64_t& counter) { return __atomic_load_n(&counter, __ATOMIC_RELAXED); }
inline void clear(uint64_t& counter) { __atomic_store_n(&counter, 0, __ATOMIC_RELAXED); }

}  // namespace

Counts counts() { return {read(gAllocations), read(gFrees), read(gLocks), read(gSleeps)}; }

void resetCounts() {
    clear(gAllocations);
    clear(gFrees);
    clear(gLocks);
    clear(gSleeps);
}

AudioCall::AudioCall() { ++tInside; }
AudioCall::~AudioCall() { --tInside; }

void noteAllocation() { note(gAllocations); }
void noteFree() { note(gFrees); }
void noteLock() { note(gLocks); }
void noteSleep() { note(gSleeps); }

#if defined(ZEL_SANITIZER_ALLOCATOR)
namespace {
void sanitizerMallocHook(const volatile void*, size_t) { noteAllocation(); }
void sanitizerFreeHook(const volatile void* p) {
    if (p) noteFree();
}
const bool kInstalled = __sanitizer_install_malloc_and_free_hooks &&
                        __sanitizer_install_malloc_and_free_hooks(&sanitizerMallocHook, &sanitizerFreeHook) != 0;
}  // namespace
bool watchesAllocations() { return kInstalled; }
#elif defined(ZEL_HOOK_MALLOC)
bool watchesAllocations() { return true; }
#else
bool watchesAllocations() { return false; }
#endif

#if defined(ZEL_HOOK_LOCKS)
bool watchesLocks() { return true; }
#else
bool watchesLocks() { return false; }
#endif

}  // namespace zel::tool::realtime

using zel::tool::realtime::noteAllocation;
using zel::tool::realtime::noteFree;
using zel::tool::realtime::noteLock;
using zel::tool::realtime::noteSleep;

#if defined(ZEL_HOOK_MALLOC)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    noteAllocation();
    return __libc_realloc(p, size);
}
void free(void* p) {
    if (p) noteFree();
    __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    noteAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (!p && size) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif

#if defined(ZEL_HOOK_LOCKS)
extern "C" void* dlsym(void* handle, const char* name);

namespace {
void* const kNextObject = reinterpret_cast<void*>(-1L);  // RTLD_NEXT

// The C library's function of the same name, looked up once; no static guard, which could itself lock.
template <class Fn>
Fn nextFunction(Fn& cache, const char* name) {
    Fn f = __atomic_load_n(&cache, __ATOMIC_ACQUIRE);
    if (!f) {
        f = reinterpret_cast<Fn>(dlsym(kNextObject, name));
        __atomic_store_n(&cache, f, __ATOMIC_RELEASE);
    }
    return f;
}
}  // namespace

// Argument types are opaque: with C linkage only the name and the register use matter. `ret` is a type and
// `params`/`args` are parenthesised lists, so they stand bare.
#define ZEL_FORWARD(kind, ret, name, params, args)                                                                     \
    ret name params {                                                                                                  \
        kind();                                                                                                        \
        using Fn = ret(*) params; /* NOLINT(bugprone-macro-parentheses) */                                             \
        static Fn next = nullptr;                                                                                      \
        return nextFunction(next, #name) args; /* NOLINT(bugprone-macro-parentheses) */                                \
    }

extern "C" {
ZEL_FORWARD(noteLock, int, pthread_mutex_lock, (void* m), (m))
ZEL_FORWARD(noteLock, int, pthread_mutex_trylock, (void* m), (m))
ZEL_FORWARD(noteLock, int, pthread_mutex_timedlock, (void* m, const void* t), (m, t))
ZEL_FORWARD(noteLock, int, pthread_rwlock_rdlock, (void* l), (l))
ZEL_FORWARD(noteLock, int, pthread_rwlock_wrlock, (void* l), (l))
ZEL_FORWARD(noteLock, int, pthread_spin_lock, (void* l), (l))
ZEL_FORWARD(noteLock, int, pthread_cond_wait, (void* c, void* m), (c, m))
ZEL_FORWARD(noteLock, int, pthread_cond_timedwait, (void* c, void* m, const void* t), (c, m, t))
ZEL_FORWARD(noteLock, int, sem_wait, (void* s), (s))
ZEL_FORWARD(noteSleep, int, nanosleep, (const void* t, void* rest), (t, rest))
ZEL_FORWARD(noteSleep, int, clock_nanosleep, (int clock, int flags, const void* t, void* rest), (clock, flags, t, rest))
ZEL_FORWARD(noteSleep, int, usleep, (unsigned us), (us))
ZEL_FORWARD(noteSleep, unsigned, sleep, (unsigned seconds), (seconds))
ZEL_FORWARD(noteSleep, int, sched_yield, (void), ())
}
#undef ZEL_FORWARD
#endif
