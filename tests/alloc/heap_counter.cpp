// Interposed heap functions: every allocation routine of the C and C++
// runtimes, forwarding to glibc's own implementations (__libc_malloc and
// friends, which do not call back into these definitions) and counting the
// calls made on a thread that is counting.
#include "heap_counter.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *p);
}

namespace vorn_alloc {

namespace {

// Thread-local, so a counter needs no atomics and other threads' traffic
// (none in these tests) cannot leak in.  Plain zero-initialized data: usable
// before any constructor has run.
thread_local bool counting = false;
thread_local heap_counts counts;
thread_local long refused_after = -1;  // -1: no request is refused

// True for the one malloc that start_counting asked to refuse.
bool refuse_malloc() {
    if (!counting || refused_after < 0 || counts.allocations != refused_after) return false;
    refused_after = -1;
    return true;
}

void note_allocation() {
    if (counting) ++counts.allocations;
}
void note_release(void *p) {
    if (counting && p != nullptr) ++counts.releases;
}

void *aligned(std::size_t alignment, std::size_t size) {
    note_allocation();
    return __libc_memalign(alignment, size);
}

void *new_storage(std::size_t size, std::size_t alignment = 0) {
    if (counting) ++counts.new_calls;
    void *p = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size ? size : 1)
                                                     : __libc_malloc(size ? size : 1);
    return p;
}

void delete_storage(void *p) {
    if (counting && p != nullptr) ++counts.delete_calls;
    __libc_free(p);
}

}  // namespace

std::ostream &operator<<(std::ostream &os, const heap_counts &c) {
    return os << "{allocations " << c.allocations << ", releases " << c.releases << ", reallocations "
              << c.reallocations << ", new " << c.new_calls << ", delete " << c.delete_calls << "}";
}

void start_counting(long refuse_after) {
    counts = heap_counts{};
    refused_after = refuse_after;
    counting = true;
}

heap_counts stop_counting() {
    counting = false;
    refused_after = -1;
    return counts;
}

}  // namespace vorn_alloc

using vorn_alloc::delete_storage;
using vorn_alloc::new_storage;

extern "C" {

void *malloc(std::size_t size) {
    if (vorn_alloc::refuse_malloc()) return nullptr;
    vorn_alloc::note_allocation();
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) {
    vorn_alloc::note_allocation();
    return __libc_calloc(count, size);
}

void *realloc(void *p, std::size_t size) {
    if (vorn_alloc::counting) ++vorn_alloc::counts.reallocations;
    return __libc_realloc(p, size);
}

void free(void *p) {
    vorn_alloc::note_release(p);
    __libc_free(p);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) { return vorn_alloc::aligned(alignment, size); }

void *memalign(std::size_t alignment, std::size_t size) { return vorn_alloc::aligned(alignment, size); }

int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
    void *p = vorn_alloc::aligned(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

// Every replaceable form of operator new and delete.
void *operator new(std::size_t n) {
    if (void *p = new_storage(n)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return new_storage(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return new_storage(n); }
void *operator new(std::size_t n, std::align_val_t a) {
    if (void *p = new_storage(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
    return new_storage(n, static_cast<std::size_t>(a));
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
    return new_storage(n, static_cast<std::size_t>(a));
}
void operator delete(void *p) noexcept { delete_storage(p); }
void operator delete[](void *p) noexcept { delete_storage(p); }
void operator delete(void *p, std::size_t) noexcept { delete_storage(p); }
void operator delete[](void *p, std::size_t) noexcept { delete_storage(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { delete_storage(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { delete_storage(p); }
void operator delete(void *p, std::align_val_t) noexcept { delete_storage(p); }
void operator delete[](void *p, std::align_val_t) noexcept { delete_storage(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { delete_storage(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { delete_storage(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { delete_storage(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { delete_storage(p); }
