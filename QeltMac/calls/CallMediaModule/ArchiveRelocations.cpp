// The packaged WebRTC library is a static archive built for programs (-fPIE), not for
// shared objects. Linked into the call media module it reaches a few things in ways only a
// program may: two thread-locals in the local-exec model, and a few data objects of libc,
// libstdc++ and Abseil addressed directly, as a program does through copy relocations.
// This file gives the module its own: the two thread-locals' functions (the archive's
// members that hold them are then never linked), and a private copy of each data object,
// filled from the real one before any other initialiser of the module runs. Every copy
// is read-only in use (stream and table pointers, vtables, constant tables).

#include "api/task_queue/task_queue_base.h"
#include "rtc_base/synchronization/yield_policy.h"

#include <dlfcn.h>
#include <link.h>
#include <netinet/in.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace webrtc {

namespace {
thread_local TaskQueueBase* currentQueue = nullptr;
} // namespace

TaskQueueBase* TaskQueueBase::Current() { return currentQueue; }

TaskQueueBase::CurrentTaskQueueSetter::CurrentTaskQueueSetter(TaskQueueBase* taskQueue)
    : previous_(currentQueue)
{
    currentQueue = taskQueue;
}

TaskQueueBase::CurrentTaskQueueSetter::~CurrentTaskQueueSetter() { currentQueue = previous_; }

} // namespace webrtc

namespace rtc {

namespace {
thread_local YieldInterface* currentYieldPolicy = nullptr;
} // namespace

ScopedYieldPolicy::ScopedYieldPolicy(YieldInterface* policy)
    : previous_(currentYieldPolicy)
{
    currentYieldPolicy = policy;
}

ScopedYieldPolicy::~ScopedYieldPolicy() { currentYieldPolicy = previous_; }

void ScopedYieldPolicy::YieldExecution()
{
    if (currentYieldPolicy)
        currentYieldPolicy->YieldExecution();
}

} // namespace rtc

// The module's copies, under the names the archive's code uses; hidden, so that they
// bind inside the module and never stand in for the real ones elsewhere.
#define QELT_MODULE_COPY(name, size)                                                                         \
    extern "C" __attribute__((visibility("hidden"), aligned(16))) unsigned char name##Copy[size] __asm__(#name); \
    unsigned char name##Copy[size]

QELT_MODULE_COPY(stdout, sizeof(FILE*));
QELT_MODULE_COPY(stderr, sizeof(FILE*));
QELT_MODULE_COPY(_ZSt7nothrow, 16);
QELT_MODULE_COPY(_ZN4absl7debian314ascii_internal13kPropertyBitsE, 256);
QELT_MODULE_COPY(_ZTVNSt7__cxx1115basic_stringbufIcSt11char_traitsIcESaIcEEE, 256);
QELT_MODULE_COPY(_ZTVSt15basic_streambufIcSt11char_traitsIcEE, 256);
QELT_MODULE_COPY(_ZTVSt9basic_iosIcSt11char_traitsIcEE, 256);
QELT_MODULE_COPY(_ZTTNSt7__cxx1119basic_ostringstreamIcSt11char_traitsIcESaIcEEE, 256);
QELT_MODULE_COPY(_ZTVNSt7__cxx1119basic_ostringstreamIcSt11char_traitsIcESaIcEEE, 256);

extern "C" __attribute__((visibility("hidden"))) const in6_addr in6addrAnyCopy __asm__("in6addr_any") =
    IN6ADDR_ANY_INIT;
extern "C" __attribute__((visibility("hidden"))) const in6_addr in6addrLoopbackCopy __asm__("in6addr_loopback") =
    IN6ADDR_LOOPBACK_INIT;

namespace {

// The real object of that name in the libraries the module was loaded with; its size from
// the library's own symbol table. A copy that does not fit ends the program: the call
// media would otherwise run over a table cut short.
void fill(unsigned char* copy, std::size_t capacity, const char* name)
{
    void* real = dlsym(RTLD_NEXT, name);
    Dl_info info;
    void* entry = nullptr;
    const bool found = real && dladdr1(real, &info, &entry, RTLD_DL_SYMENT) && entry;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    if (!found || symbol->st_size > capacity) {
        // Not through stderr, which may be the copy not yet filled.
        static const char said[] = "call media module: a library object it copies is missing or larger: ";
        (void)!write(STDERR_FILENO, said, sizeof said - 1);
        (void)!write(STDERR_FILENO, name, std::strlen(name));
        (void)!write(STDERR_FILENO, "\n", 1);
        std::abort();
    }
    std::memcpy(copy, real, symbol->st_size);
}

#define QELT_FILL(name) fill(name##Copy, sizeof(name##Copy), #name)

// First of the module's initialisers: the archive's own may already log or build streams.
__attribute__((constructor(101))) void fillCopies()
{
    QELT_FILL(stdout);
    QELT_FILL(stderr);
    QELT_FILL(_ZSt7nothrow);
    QELT_FILL(_ZN4absl7debian314ascii_internal13kPropertyBitsE);
    QELT_FILL(_ZTVNSt7__cxx1115basic_stringbufIcSt11char_traitsIcESaIcEEE);
    QELT_FILL(_ZTVSt15basic_streambufIcSt11char_traitsIcEE);
    QELT_FILL(_ZTVSt9basic_iosIcSt11char_traitsIcEE);
    QELT_FILL(_ZTTNSt7__cxx1119basic_ostringstreamIcSt11char_traitsIcESaIcEEE);
    QELT_FILL(_ZTVNSt7__cxx1119basic_ostringstreamIcSt11char_traitsIcESaIcEEE);
}

} // namespace
