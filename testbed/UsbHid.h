// A USB HID device on the VM's emulated bus (a FunctionFS gadget, see
// UsbGadget.h): one HID interface with its report descriptor, an interrupt
// IN endpoint for input reports and an interrupt OUT one for output
// reports, and the class requests on the control endpoint answered from
// here, so that usbhid and the HID driver above it (hid-logitech, usbhid's
// own PID force feedback) bind and talk to it as to the real device. Unlike
// the kernel's f_hid, a GET_REPORT gets the device's own answer, which
// hid-pidff needs (it waits for the device to say where an effect went).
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

class TUsbHidDevice {
 public:
  enum EReportType { kInput = 1, kOutput = 2, kFeature = 3 };
  struct TReport {
    int Type = 0;
    std::vector<unsigned char> Bytes;  // as sent, the report ID first where it has one
  };
  // A GET_REPORT of (type, id): the report's bytes (the ID first where the
  // descriptor uses IDs); none stalls the request, as a device does for a
  // report it has not.
  using TAnswer = std::function<std::vector<unsigned char>(int type, int id)>;
  // Each report the host sent (output reports on the OUT endpoint or by
  // SET_REPORT, feature reports by SET_REPORT), as it arrives.
  using THear = std::function<void(const TReport&)>;

  struct TPlan {
    std::string Tag;  // the gadget's name in configfs, unique among those plugged
    TGadgetIds Ids;
    std::vector<unsigned char> Descriptor;
    std::uint16_t InSize = 64, OutSize = 64;  // the endpoints' packet sizes
    std::uint8_t Interval = 1;                // ms between the host's polls
  };

  TUsbHidDevice(const TPlan& plan, TAnswer answer = {}, THear hear = {});
  ~TUsbHidDevice();
  TUsbHidDevice(const TUsbHidDevice&) = delete;
  TUsbHidDevice& operator=(const TUsbHidDevice&) = delete;
  // "" once the gadget is bound to the emulated bus, otherwise why not.
  const std::string& Error() const { return FError; }

  // Sent in order once the host polls the IN endpoint (usbhid does while
  // the device's node is open); the oldest are dropped past a few hundred.
  void Send(const std::vector<unsigned char>& report);
  // Sent in place of any report still waiting: the device's state now, as
  // a device that reports its state (not its changes) sends it.
  void SendLatest(const std::vector<unsigned char>& report);
  // What the host sent, in order; each heard (THear) before it is here.
  std::vector<TReport> Received();
  // The requests the host made of the device, as "GET_REPORT 3 2" (type,
  // id), "SET_REPORT 3 1", "SET_IDLE", in order.
  std::vector<std::string> Requests();
  // Unbinds and removes the gadget: the device is unplugged.
  void Unplug();

 private:
  void Control();
  void WriteIn();
  void ReadOut();
  void Heard(TReport report);

  TPlan FPlan;
  TAnswer FAnswer;
  THear FHear;
  std::string FError;
  std::unique_ptr<TFfsGadget> FGadget;
  std::atomic<int> FIn{-1}, FOut{-1};
  std::atomic<bool> FStop{false}, FEnabled{false};
  std::thread FControl, FWriter, FReader;
  std::mutex FMutex;
  std::deque<std::vector<unsigned char>> FPending;
  std::vector<TReport> FReceived;
  std::vector<std::string> FRequests;
};
