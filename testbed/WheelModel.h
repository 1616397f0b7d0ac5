// A steering wheel's rim under the forces its motor makes, for the
// emulated wheels of the VM tests: forces the device is told to play move
// the rim, and the rim's position goes out as the wheel axis, so a closed
// loop (play a force, read the axis) has something real to measure. One
// axis, position -1 (full left) .. 1 (full right), a light rim with a
// bearing's own drag and end stops.
#pragma once

#include <chrono>

class TWheelModel {
 public:
  struct TForces {
    double Constant = 0;  // -1..1 of full force; positive pushes right
    double Spring = 0;    // 0..1: pull towards SpringCentre
    double SpringCentre = 0;
    double Damper = 0;    // 0..1: against the speed
    double Friction = 0;  // 0..1: against the motion, whatever its speed
    double Inertia = 0;   // 0..1: weight added to the rim
  };
  explicit TWheelModel(double position = 0) : FPosition(position) {}
  // Advances `seconds` under the forces.
  void Step(const TForces& forces, double seconds);
  // Advances by the time since the last call (at most 20 ms a call), so the
  // rim moves in real time however slowly its caller's thread runs (under a
  // sanitizer, on a busy machine).
  void StepToNow(const TForces& forces);
  double Position() const { return FPosition; }

 private:
  double FPosition = 0, FSpeed = 0;
  std::chrono::steady_clock::time_point FLast = std::chrono::steady_clock::now();
};
