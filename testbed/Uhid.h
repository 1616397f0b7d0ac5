// What the test bed's HID devices share of /dev/uhid, the kernel's side of
// a HID transport: a device made with its identity and report descriptor,
// input reports given to its driver, the driver's requests (feature
// reports asked and set, output reports) read and answered, and the device
// destroyed, its responder stopped first.
#pragma once

#include <linux/uhid.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct TUhidIdentity {
  std::string Name, Phys, Uniq;  // uniq: the address BlueZ gives a Bluetooth device
  std::uint16_t Bus = 0x03;      // BUS_USB; 0x05 BUS_BLUETOOTH
  std::uint16_t Vendor = 0, Product = 0;
  std::uint32_t Version = 0;
  const unsigned char* Descriptor = nullptr;
  std::size_t DescriptorSize = 0;
};

// The device made: its open /dev/uhid, -1 where it could not be made.
int UhidCreate(const TUhidIdentity& identity);
// One input report (report ID first where the descriptor has them).
void UhidInput(int fd, const unsigned char* report, std::size_t size);
// The driver's next request, waited for 50 ms at a time until `stop`:
// false once stopped or the device is gone.
bool UhidNext(int fd, const std::atomic<bool>& stop, uhid_event& event);
// The answer to a feature report asked (`error` an errno, 0 with `data`).
void UhidAnswerGet(int fd, const uhid_event& asked, std::uint16_t error,
                   const unsigned char* data = nullptr, std::size_t size = 0);
// The answer to a feature report set: taken.
void UhidAnswerSet(int fd, const uhid_event& set);
// An output report's bytes (report ID first).
std::vector<unsigned char> UhidOutput(const uhid_event& event);
// The device destroyed and its responder stopped and joined; `fd` -1 after.
void UhidDestroy(int& fd, std::atomic<bool>& stop, std::thread& responder);
