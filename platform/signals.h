// How the program ends on SIGINT, SIGTERM and SIGHUP (a closed terminal, a
// dropped SSH session): as its own end does, so controllers are let go and
// whatever they had changed is put back. Every mode sets it up here: the
// window reads a pipe in its event loop, the terminal commands and the
// uinput player look at a flag on each turn.
#pragma once

#include <csignal>

// Once, first thing: a closed pipe (`--watch 0 | head -3`) or a file-size
// limit is an error the write reports, never a signal that kills the
// program while it holds a controller.
void IgnoreWriteSignals();

// Catches SIGINT, SIGTERM and SIGHUP from now on: each sets the stop flag and
// makes StopPipe() readable. Safe to call more than once.
void StopOnSignals();

// Set by a signal, or by RequestStop (the reader of the output went away).
bool StopRequested();
void RequestStop();
const volatile std::sig_atomic_t& StopFlag();

// A descriptor that becomes readable when a stop signal arrives, for an
// event loop; -1 when it could not be made. DrainStopPipe empties it.
int StopPipe();
void DrainStopPipe();
