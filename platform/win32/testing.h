// Test seams of the kernel services: make an allocation or a file read fail
// on purpose, so that callers' out-of-memory and read-error paths can be
// exercised.
#pragma once

#include "platform/win32/win32.h"

namespace dravenlok::win32 {

// Lets the next `succeedFirst` LocalAlloc calls succeed and fails the one
// after them (once) with ERROR_NOT_ENOUGH_MEMORY; a negative count switches
// the injected failure off. Counts calls of every thread.
void FailLocalAllocForTesting(long succeedFirst) noexcept;

// Lets the next `succeedFirst` ReadFile calls run and fails the one after
// them (once) with `code`, before it reads anything; a negative count
// switches the injected failure off. Counts calls of every thread.
void FailReadFileForTesting(long succeedFirst, DWORD code = ERROR_IO_DEVICE) noexcept;

}  // namespace dravenlok::win32
