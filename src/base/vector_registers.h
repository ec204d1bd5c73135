#pragma once
// What the processor keeps of the secrets: the vector registers hold the last values
// copied through them (memcpy, hashing, OpenSSL's wipes) until something overwrites
// them, and a core file or a debugger shows them.

namespace rr::base {

/// Sets every vector register to zero: on x86-64 xmm0 to xmm15 (their ymm upper halves
/// too where AVX exists) and zmm16 to zmm31 where AVX-512 exists; on AArch64 the
/// SIMD/FP registers v0 to v31 (which clears the SVE z registers they are part of).
/// On AArch64 the low halves of v8 to v15, which a called function must preserve,
/// are cleared as well, so this is for the way out of the process only: call it just
/// before the process ends. Elsewhere it does nothing.
void clear_vector_registers();

}  // namespace rr::base
