// Counts heap allocations made through operator new, for benchmarks and
// tests that check a steady frame allocates nothing. Linking this object
// replaces the global operator new / delete.
#pragma once
#include <cstdint>

namespace lb::bench {

uint64_t allocation_count();   // since the start of the process
// While on, every allocation prints its call stack to stderr: for finding
// what allocates in a frame that should not (LB_ALLOC_STACKS=1 in the benchmarks).
void print_allocation_stacks(bool on);

// Allocations made between construction and count().
class AllocationScope {
public:
    AllocationScope() : start_(allocation_count()) {}
    uint64_t count() const { return allocation_count() - start_; }
private:
    uint64_t start_;
};

}  // namespace lb::bench
