// The backends of the DirectInput layer the program uses: real controllers
// first, then (with --demo) the simulated demo controller.
#pragma once

void RegisterBackends(bool demo);
