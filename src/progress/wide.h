#pragma once
// The integer type for products of byte counts with times, rates or bar widths,
// which overflow 64 bits.

namespace rr::progress {

// A compiler extension (GCC and Clang have it); `__extension__` keeps -Wpedantic quiet.
__extension__ typedef unsigned __int128 Wide;

}  // namespace rr::progress
