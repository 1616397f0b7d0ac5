// A wired Xbox Series X|S pad (045e:0b12) on the VM's emulated USB bus, for
// xpad to drive over the pad's own protocol, GIP: its interface is vendor
// class 0xff, subclass 0x47, protocol 0xd0, and it streams its input
// packets (0x20) only once the host has sent its power-on packet
// (05 20 .. 01 00), as the real pad does; the guide button comes in packet
// 0x07. What xpad sends (the power-on, rumble 0x09) is recorded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testbed/XboxGadget.h"

class TXboxOnePad {
 public:
  static constexpr const char* kName = "Microsoft Xbox Series S|X Controller";  // xpad's

  TXboxOnePad();
  ~TXboxOnePad();
  TXboxOnePad(const TXboxOnePad&) = delete;
  TXboxOnePad& operator=(const TXboxOnePad&) = delete;
  const std::string& Error() const { return FError; }
  // Whether xpad sent the power-on packet: the pad streams from then on.
  bool PoweredOn() const { return FPoweredOn; }

  // Sticks -32768..32767 (Y up positive, as the pad sends it), triggers
  // 0..1023.
  struct TControls {
    int LeftX = 0, LeftY = 0, RightX = 0, RightY = 0, LeftTrigger = 0, RightTrigger = 0;
    bool Up = false, Down = false, Left = false, Right = false;
    bool Menu = false, View = false, LeftStick = false, RightStick = false;
    bool LB = false, RB = false, A = false, B = false, X = false, Y = false;
    bool Guide = false;
  };
  // Sent (once powered on, in order) as xpad reads the IN endpoint.
  void Send(const TControls& controls);
  std::vector<std::vector<unsigned char>> Outputs();
  // The motors of xpad's rumble packet (0x09): the strong and weak one,
  // 0..127; -1 for another packet.
  static int StrongOf(const std::vector<unsigned char>& packet);
  static int WeakOf(const std::vector<unsigned char>& packet);
  void Unplug();

 private:
  std::unique_ptr<TXboxGadget> FGadget;
  std::string FError;
  std::atomic<bool> FPoweredOn{false};
  unsigned char FSequence = 1;
  bool FGuide = false;
};
