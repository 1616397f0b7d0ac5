#include "testbed/WheelModel.h"

#include <algorithm>
#include <cmath>

void TWheelModel::Step(const TForces& f, double seconds) {
  // Small steps keep the stiff spring stable whatever the caller's tick.
  for (double left = seconds; left > 0; left -= 0.001) {
    const double dt = std::min(left, 0.001);
    double force = f.Constant - 6 * f.Spring * (FPosition - f.SpringCentre) - 8 * f.Damper * FSpeed;
    if (FSpeed != 0) force -= 1.5 * f.Friction * (FSpeed > 0 ? 1 : -1);
    const double mass = 1 + 4 * f.Inertia;
    // Full force turns the rim end to end in about half a second; the
    // bearing's drag ends a coast within a few tenths of a second.
    const double acceleration = 20 * force / mass - 6 * FSpeed;
    FSpeed += acceleration * dt;
    if (std::abs(FSpeed) < 1e-4 && std::abs(force) < 1.5 * f.Friction)
      FSpeed = 0;  // friction holds it
    FPosition += FSpeed * dt;
    if (FPosition > 1 || FPosition < -1) {
      FPosition = std::clamp(FPosition, -1.0, 1.0);
      FSpeed = 0;
    }
  }
}

void TWheelModel::StepToNow(const TForces& forces) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::min(0.02, std::chrono::duration<double>(now - FLast).count());
  FLast = now;
  Step(forces, seconds);
}
