#pragma once
// Bounds a child's address space, so that a read without end fails there instead of filling
// the machine's memory. Not under AddressSanitizer, whose shadow memory needs the whole
// address space (its own checks bound nothing then, the alarm and the results still do).

#include <sys/resource.h>

namespace test_support {

inline void boundAddressSpace(rlim_t bytes) {
#ifndef __SANITIZE_ADDRESS__
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes;
#endif
}

} // namespace test_support
