/*
 * Defines read, malloc, calloc, realloc and free in the executable itself: the first four add to
 * shared atomic counters while the switch is on, then pass the call to the kernel or to glibc's
 * own allocator.
 */
#include "testbed/CallCounters.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

std::atomic<bool> TCallCounters::On{false};
std::atomic<long> TCallCounters::Reads{0};
std::atomic<long> TCallCounters::Allocations{0};

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

// The executable's definitions come before the C library's for every
// library of the process (libevdev included).
ssize_t read(int fd, void* buf, size_t count) {
  if (TCallCounters::On) ++TCallCounters::Reads;
  // Goes straight to the kernel, because read() here would call this same function without end.
  return syscall(SYS_read, fd, buf, count);
}
void* malloc(size_t size) {
  if (TCallCounters::On) ++TCallCounters::Allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  if (TCallCounters::On) ++TCallCounters::Allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  if (TCallCounters::On) ++TCallCounters::Allocations;
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
