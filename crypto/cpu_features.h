#pragma once

namespace vpk {

// Whether the processor offers the AES instructions (and the system saves the SSE registers).
bool CpuHasAes();
// Whether it offers the SHA instructions with SSSE3 and SSE4.1, which their code uses too.
bool CpuHasSha();

}  // namespace vpk
