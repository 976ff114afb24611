#include "vector_registers.h"

namespace mardo {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

// VZEROUPPER is an AVX instruction: on a processor without AVX it would
// trap, and there is nothing to clear.
[[gnu::target("avx")]] void zeroUpper()
{
    __builtin_ia32_vzeroupper();
}

bool hasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

} // namespace

void ClearUpperVectorRegisters()
{
    static const bool avx = hasAvx();
    if (avx)
        zeroUpper();
}

#else

void ClearUpperVectorRegisters() {}

#endif

} // namespace mardo
