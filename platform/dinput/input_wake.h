// What a thread that follows controllers waits on between its looks: a
// frame read by any device, a device gone, a node come or gone, a signal.
// Nothing wakes it while nothing comes, and a frame that came between its
// look and its wait is never slept through.
#pragma once

#include <cstdint>

namespace dinput {

// A mark of the input so far: taken before a look, handed to WaitForInput
// after it.
std::uint64_t InputMark();
// Something came. Any thread; a system call only while someone waits.
void NotifyInput();
// Returns once input came since `mark`, a signal asked the program to stop,
// or `timeoutMs` passed (-1: no time limit).
void WaitForInput(std::uint64_t mark, int timeoutMs);

}  // namespace dinput
