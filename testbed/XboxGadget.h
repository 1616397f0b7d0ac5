// What an Xbox pad on the VM's emulated USB bus is beside its packets: one
// vendor-class interface (its class triple says which protocol: 0xff/0x5d/
// 0x01 for an Xbox 360 pad, 0xff/0x47/0xd0 for an Xbox One or Series pad's
// GIP) with an interrupt IN and OUT endpoint, served through FunctionFS: a
// queue of packets written as xpad reads them, and what xpad sends on the
// OUT endpoint recorded, each heard as it arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testbed/UsbGadget.h"

class TXboxGadget {
 public:
  struct TPlan {
    std::string Tag;  // the gadget's name in configfs
    TGadgetIds Ids;
    std::uint8_t SubClass = 0x5d, Protocol = 0x01;
    std::uint16_t PacketSize = 32;
  };
  // `hear` is called with each packet from xpad, on the reader's thread.
  TXboxGadget(const TPlan& plan, std::function<void(const std::vector<unsigned char>&)> hear = {});
  ~TXboxGadget();
  TXboxGadget(const TXboxGadget&) = delete;
  TXboxGadget& operator=(const TXboxGadget&) = delete;
  const std::string& Error() const { return FError; }

  // Written once xpad reads the IN endpoint, in order (the oldest dropped
  // past 512 waiting).
  void Send(std::vector<unsigned char> packet);
  std::vector<std::vector<unsigned char>> Outputs();
  void Unplug();

 private:
  void Control();
  void WriteIn();
  void ReadOut();

  std::function<void(const std::vector<unsigned char>&)> FHear;
  std::string FError;
  std::unique_ptr<TFfsGadget> FGadget;
  std::atomic<int> FIn{-1}, FOut{-1};
  std::atomic<bool> FStop{false}, FEnabled{false};
  std::thread FControl, FWriter, FReader;
  std::mutex FMutex;
  std::deque<std::vector<unsigned char>> FPending;
  std::vector<std::vector<unsigned char>> FOutputs;
};
