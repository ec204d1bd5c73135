/*
 * Checks that clear_vector_registers leaves zeros in the registers that the test can read on
 * x86-64 and AArch64. A helper fills them with ones, makes the call and stores them to memory in
 * inline assembly, and the test then looks for a byte that is not zero. The fill matters: without
 * it, registers that happened to hold zeros would pass even if the call did nothing. On other
 * processors the test is skipped.
 */
#include "base/vector_registers.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace rr::base {
namespace {

#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
// Each register counts for 16 bytes here, the width of an xmm register, so the stored array has
// 256 bytes.
constexpr int kRegisters = 16;  // xmm0 to xmm15, which every x86-64 processor has
#else
constexpr int kRegisters = 32;  // v0 to v31
#endif
using RegisterBytes = std::array<uint8_t, 16 * kRegisters>;

// Fills every register with ones, has them cleared, and stores what they hold then.
// Nothing between the three steps uses a vector register: the call is all there is.
__attribute__((noinline)) RegisterBytes registers_after_clearing() {
  // Has no defined contents until the last asm block writes every byte of it.
  RegisterBytes stored;
  uint8_t* out = stored.data();
#if defined(__x86_64__)
  // Comparing a register with itself finds all lanes equal, which sets every bit whatever it held
  // before. The clobber list tells the compiler that these registers change, so it keeps no live
  // value in them across the block.
  asm volatile(
      "pcmpeqd %%xmm0, %%xmm0\n\tpcmpeqd %%xmm1, %%xmm1\n\tpcmpeqd %%xmm2, %%xmm2\n\tpcmpeqd %%xmm3, %%xmm3\n\t"
      "pcmpeqd %%xmm4, %%xmm4\n\tpcmpeqd %%xmm5, %%xmm5\n\tpcmpeqd %%xmm6, %%xmm6\n\tpcmpeqd %%xmm7, %%xmm7\n\t"
      "pcmpeqd %%xmm8, %%xmm8\n\tpcmpeqd %%xmm9, %%xmm9\n\tpcmpeqd %%xmm10, %%xmm10\n\tpcmpeqd %%xmm11, %%xmm11\n\t"
      "pcmpeqd %%xmm12, %%xmm12\n\tpcmpeqd %%xmm13, %%xmm13\n\tpcmpeqd %%xmm14, %%xmm14\n\tpcmpeqd %%xmm15, "
      "%%xmm15\n\t" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
            "xmm13", "xmm14", "xmm15");
  clear_vector_registers();
  // movdqu accepts any address, so the byte array needs no 16-byte alignment. Only the pointer is
  // an operand; the "memory" clobber is what tells the compiler that the array behind it is
  // written.
  asm volatile(
      "movdqu %%xmm0, 0(%0)\n\tmovdqu %%xmm1, 16(%0)\n\tmovdqu %%xmm2, 32(%0)\n\tmovdqu %%xmm3, 48(%0)\n\t"
      "movdqu %%xmm4, 64(%0)\n\tmovdqu %%xmm5, 80(%0)\n\tmovdqu %%xmm6, 96(%0)\n\tmovdqu %%xmm7, 112(%0)\n\t"
      "movdqu %%xmm8, 128(%0)\n\tmovdqu %%xmm9, 144(%0)\n\tmovdqu %%xmm10, 160(%0)\n\tmovdqu %%xmm11, 176(%0)\n\t"
      "movdqu %%xmm12, 192(%0)\n\tmovdqu %%xmm13, 208(%0)\n\tmovdqu %%xmm14, 224(%0)\n\tmovdqu %%xmm15, 240(%0)"
      :
      : "r"(out)
      : "memory");
#else
  // Naming v8 to v15 as clobbered makes this function save and restore their low halves, which its
  // caller expects to be preserved. That also covers the call below, which clears them.
  asm volatile(
      "movi v0.16b, #0xff\n\tmovi v1.16b, #0xff\n\tmovi v2.16b, #0xff\n\tmovi v3.16b, #0xff\n\t"
      "movi v4.16b, #0xff\n\tmovi v5.16b, #0xff\n\tmovi v6.16b, #0xff\n\tmovi v7.16b, #0xff\n\t"
      "movi v8.16b, #0xff\n\tmovi v9.16b, #0xff\n\tmovi v10.16b, #0xff\n\tmovi v11.16b, #0xff\n\t"
      "movi v12.16b, #0xff\n\tmovi v13.16b, #0xff\n\tmovi v14.16b, #0xff\n\tmovi v15.16b, #0xff\n\t"
      "movi v16.16b, #0xff\n\tmovi v17.16b, #0xff\n\tmovi v18.16b, #0xff\n\tmovi v19.16b, #0xff\n\t"
      "movi v20.16b, #0xff\n\tmovi v21.16b, #0xff\n\tmovi v22.16b, #0xff\n\tmovi v23.16b, #0xff\n\t"
      "movi v24.16b, #0xff\n\tmovi v25.16b, #0xff\n\tmovi v26.16b, #0xff\n\tmovi v27.16b, #0xff\n\t"
      "movi v28.16b, #0xff\n\tmovi v29.16b, #0xff\n\tmovi v30.16b, #0xff\n\tmovi v31.16b, #0xff\n\t" ::
          : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12", "v13", "v14", "v15", "v16",
            "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31");
  clear_vector_registers();
  asm volatile(
      "st1 {v0.16b-v3.16b}, [%1], #64\n\tst1 {v4.16b-v7.16b}, [%1], #64\n\t"
      "st1 {v8.16b-v11.16b}, [%1], #64\n\tst1 {v12.16b-v15.16b}, [%1], #64\n\t"
      "st1 {v16.16b-v19.16b}, [%1], #64\n\tst1 {v20.16b-v23.16b}, [%1], #64\n\t"
      "st1 {v24.16b-v27.16b}, [%1], #64\n\tst1 {v28.16b-v31.16b}, [%1], #64"
      : "+r"(out)
      :
      : "memory");
#endif
  return stored;
}

TEST(VectorRegisters, AllClearedAfterTheCall) {
  const RegisterBytes stored = registers_after_clearing();
  // A register that the call missed would still hold the 0xff bytes of the fill.
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](uint8_t byte) { return byte == 0; }));
}
#else
// Keeps the same test name, so the test is reported as skipped here and does not vanish from the
// list.
TEST(VectorRegisters, AllClearedAfterTheCall) { GTEST_SKIP() << "no vector registers known on this processor"; }
#endif

}  // namespace
}  // namespace rr::base
