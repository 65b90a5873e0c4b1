// Counts of heap traffic (and refused requests, for the out-of-memory tests), from malloc, free, calloc, realloc, the aligned
// allocators and every form of operator new and delete, all defined in this
// executable (heap_counter.cpp).  The shared library's calls of malloc and
// free resolve to those definitions, so its allocations are counted too.
#ifndef VORN_TESTS_HEAP_COUNTER_HPP
#define VORN_TESTS_HEAP_COUNTER_HPP

#include <ostream>

namespace vorn_alloc {

struct heap_counts {
    long allocations = 0;     // malloc, calloc, aligned allocators
    long releases = 0;        // free of a non-null pointer
    long reallocations = 0;   // realloc of any kind
    long new_calls = 0;       // operator new, every form
    long delete_calls = 0;    // operator delete of a non-null pointer, every form
    bool operator==(const heap_counts &) const = default;
};

std::ostream &operator<<(std::ostream &os, const heap_counts &c);

// Starts counting from zero on this thread; calls on other threads are not
// counted.  With refuse_after = n >= 0 the malloc that follows n counted
// allocations on this thread returns NULL (once; it is not counted), so that
// every heap request of a call can be made to fail in turn.
void start_counting(long refuse_after = -1);
// Stops counting and returns what was counted since start_counting.
heap_counts stop_counting();

template <class F>
heap_counts count_heap(F &&f) {
    start_counting();
    f();
    return stop_counting();
}

// The counts of f() with the allocation after `refuse_after` counted ones refused.
template <class F>
heap_counts count_heap_refusing(long refuse_after, F &&f) {
    start_counting(refuse_after);
    f();
    return stop_counting();
}

}  // namespace vorn_alloc

#endif  // VORN_TESTS_HEAP_COUNTER_HPP
