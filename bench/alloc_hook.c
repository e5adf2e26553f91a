/* Counts heap allocations in the benchmark process. Defined in the program,
   these replace glibc's malloc family for the library, libstdc++, glibc's own
   FILE records and PhysicsFS alike, and forward to glibc's allocator. The
   count is the thread's own: a case counts on the thread that runs it, and
   the threads of the many-thread cases do not share a counter's cache line.
   GCC's __thread, as the library's C is C99 and _Thread_local is C11's. */
#include <stddef.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* pointer);

__thread unsigned long long zelfs_bench_allocations = 0;

void* malloc(size_t size) {
  ++zelfs_bench_allocations;
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  ++zelfs_bench_allocations;
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  ++zelfs_bench_allocations;
  return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
  ++zelfs_bench_allocations;
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  ++zelfs_bench_allocations;
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* pointer;
  ++zelfs_bench_allocations;
  pointer = __libc_memalign(alignment, size);
  if (!pointer) return 12; /* ENOMEM */
  *out = pointer;
  return 0;
}

void free(void* pointer) { __libc_free(pointer); }
