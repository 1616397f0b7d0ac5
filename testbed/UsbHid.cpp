/*
 * Serves a one-interface HID device from three threads. Control answers requests on ep0 and opens
 * the endpoint files once the host has configured the device, WriteIn sends the reports queued in
 * FPending, and ReadOut passes packets from the OUT endpoint to Heard, as Control does with
 * SET_REPORT data. FMutex guards the queue and the two logs; the endpoints' file descriptors and
 * the flags are atomics. The threads start before Bind, so the first events find a reader, and
 * Unplug ends them before the gadget goes.
 */
#include "testbed/UsbHid.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// The HID class's own descriptor types and requests.
constexpr std::uint8_t kHidDescriptor = 0x21, kReportDescriptor = 0x22;
constexpr std::uint8_t kGetReport = 0x01, kSetReport = 0x09, kSetIdle = 0x0a, kSetProtocol = 0x0b;

// Seven bytes, the length Speed writes into bLength; usb_endpoint_descriptor from ch9.h has two
// more fields for audio endpoints and so a larger size.
struct __attribute__((packed)) TEndpoint {
  __u8 bLength, bDescriptorType, bEndpointAddress, bmAttributes;
  __le16 wMaxPacketSize;
  __u8 bInterval;
};
struct __attribute__((packed)) THidClass {
  __u8 bLength, bDescriptorType;
  __le16 bcdHID;
  __u8 bCountryCode, bNumDescriptors, bReportType;
  __le16 wReportLength;
};
struct __attribute__((packed)) TSpeed {
  usb_interface_descriptor Interface;
  THidClass Hid;
  TEndpoint In, Out;
};
// One blob without padding: a 12-byte header, two 4-byte counts in the order of the flags, then 32
// bytes for each speed, 84 in all.
struct __attribute__((packed)) TDescriptors {
  usb_functionfs_descs_head_v2 Header;
  __le32 FullSpeedCount, HighSpeedCount;
  TSpeed FullSpeed, HighSpeed;
};

THidClass HidClass(std::size_t reportLength) {
  return {sizeof(THidClass),
          kHidDescriptor,
          htole16(0x0111),
          0,
          1,
          kReportDescriptor,
          htole16(static_cast<std::uint16_t>(reportLength))};
}

TSpeed Speed(const TUsbHidDevice::TPlan& plan, std::uint8_t interval) {
  TSpeed s{};
  s.Interface.bLength = USB_DT_INTERFACE_SIZE;
  s.Interface.bDescriptorType = USB_DT_INTERFACE;
  s.Interface.bNumEndpoints = 2;
  s.Interface.bInterfaceClass = USB_CLASS_HID;
  s.Hid = HidClass(plan.Descriptor.size());
  // Address 0x81. Endpoint files are numbered by descriptor order, so In must stay first for
  // Endpoint(1) to open it, and Out second for Endpoint(2).
  s.In = {7,       USB_DT_ENDPOINT, 1 | USB_DIR_IN, USB_ENDPOINT_XFER_INT, htole16(plan.InSize),
          interval};
  s.Out = {7,       USB_DT_ENDPOINT, 2 | USB_DIR_OUT, USB_ENDPOINT_XFER_INT, htole16(plan.OutSize),
           interval};
  return s;
}

// High speed counts the interval in microframes, as 2^(n-1).
std::uint8_t HighSpeedInterval(std::uint8_t ms) {
  // Finds the shortest period not below the one asked for: 1 ms is 8 microframes and gives n = 4
  // (2^3 = 8), while 10 ms is 80 and gives n = 8, which is 128 microframes or 16 ms.
  std::uint8_t n = 1;
  while (n < 16 && (1u << (n - 1)) < ms * 8u) ++n;
  return n;
}

}  // namespace

TUsbHidDevice::TUsbHidDevice(const TPlan& plan, TAnswer answer, THear hear)
    : FPlan(plan), FAnswer(std::move(answer)), FHear(std::move(hear)) {
  TDescriptors descriptors{};
  descriptors.Header.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  descriptors.Header.length = htole32(sizeof(descriptors));
  descriptors.Header.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
  descriptors.FullSpeedCount = htole32(4);
  descriptors.HighSpeedCount = htole32(4);
  descriptors.FullSpeed = Speed(plan, plan.Interval);
  descriptors.HighSpeed = Speed(plan, HighSpeedInterval(plan.Interval));
  FGadget = std::make_unique<TFfsGadget>(plan.Tag, plan.Ids, &descriptors, sizeof(descriptors));
  FError = FGadget->Error();
  if (!FError.empty()) return;
  FControl = std::thread([this] { Control(); });
  FWriter = std::thread([this] { WriteIn(); });
  FReader = std::thread([this] { ReadOut(); });
  if (!FGadget->Bind()) FError = FGadget->Error();
}

TUsbHidDevice::~TUsbHidDevice() { Unplug(); }

// Runs on Control's thread for SET_REPORT and on ReadOut's for OUT packets, so FHear must bear
// calls from both. FMutex is not held during that call, so FHear may call Send.
void TUsbHidDevice::Heard(TReport report) {
  // Heard first, then listed: a report in Received() has had its effect.
  if (FHear) FHear(report);
  std::lock_guard lock(FMutex);
  FReceived.push_back(std::move(report));
}

void TUsbHidDevice::Control() {
  const int ep0 = FGadget->Ep0();
  // FunctionFS stalls a request when it is answered the wrong way round: a
  // read for one that wants data in, a write for one that brings data.
  const auto stall = [ep0](const usb_ctrlrequest& r) {
    unsigned char none = 0;
    if (r.bRequestType & USB_DIR_IN)
      (void)!read(ep0, &none, 0);
    else
      (void)!write(ep0, &none, 0);
  };
  const auto reply = [ep0](const usb_ctrlrequest& r, const std::vector<unsigned char>& data) {
    // The host may ask for less than there is: with wLength 9, only the first 9 bytes of a longer
    // report descriptor go out.
    const std::size_t n = std::min<std::size_t>(data.size(), le16toh(r.wLength));
    (void)!write(ep0, data.data(), n);
  };
  while (!FStop) {
    pollfd p{ep0, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
    usb_functionfs_event ev{};
    if (read(ep0, &ev, sizeof(ev)) != sizeof(ev)) continue;
    if (ev.type == FUNCTIONFS_ENABLE && FIn < 0) {
      FIn = open(FGadget->Endpoint(1).c_str(), O_WRONLY | O_CLOEXEC);
      FOut = open(FGadget->Endpoint(2).c_str(), O_RDONLY | O_CLOEXEC);
      FEnabled = true;
      continue;
    }
    if (ev.type == FUNCTIONFS_DISABLE) FEnabled = false;
    if (ev.type != FUNCTIONFS_SETUP) continue;
    const usb_ctrlrequest& r = ev.u.setup;
    const int value = le16toh(r.wValue);
    // For wValue 0x0302 the type is 3 (feature) and the id 2, noted below as GET_REPORT 3 2 or
    // SET_REPORT 3 2.
    const int type = value >> 8, id = value & 0xff;
    const auto note = [this](std::string text) {
      std::lock_guard lock(FMutex);
      FRequests.push_back(std::move(text));
    };
    if (r.bRequestType == (USB_DIR_IN | USB_RECIP_INTERFACE) &&
        r.bRequest == USB_REQ_GET_DESCRIPTOR) {
      if (type == kReportDescriptor) {
        reply(r, FPlan.Descriptor);
      } else if (type == kHidDescriptor) {
        const THidClass hid = HidClass(FPlan.Descriptor.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(&hid);
        reply(r, std::vector<unsigned char>(bytes, bytes + sizeof(hid)));
      } else {
        stall(r);
      }
    } else if (r.bRequestType == (USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE) &&
               r.bRequest == kGetReport) {
      note("GET_REPORT " + std::to_string(type) + " " + std::to_string(id));
      const std::vector<unsigned char> answer =
          FAnswer ? FAnswer(type, id) : std::vector<unsigned char>{};
      if (answer.empty())
        stall(r);
      else
        reply(r, answer);
    } else if (r.bRequestType == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE) &&
               r.bRequest == kSetReport) {
      note("SET_REPORT " + std::to_string(type) + " " + std::to_string(id));
      std::vector<unsigned char> data(le16toh(r.wLength));
      const ssize_t n = read(ep0, data.data(), data.size());
      if (n >= 0) {
        data.resize(static_cast<std::size_t>(n));
        Heard({type, std::move(data)});
      }
    } else if (r.bRequestType == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE) &&
               (r.bRequest == kSetIdle || r.bRequest == kSetProtocol)) {
      note(r.bRequest == kSetIdle ? "SET_IDLE" : "SET_PROTOCOL");
      unsigned char none = 0;
      (void)!read(ep0, &none, 0);
    } else {
      stall(r);
    }
  }
}

void TUsbHidDevice::WriteIn() {
  while (!FStop) {
    std::vector<unsigned char> report;
    {
      // Only the taking is locked: the write below can wait a long time for the host, and Send
      // must not wait with it.
      std::lock_guard lock(FMutex);
      if (FEnabled && FIn >= 0 && !FPending.empty()) {
        report = std::move(FPending.front());
        FPending.pop_front();
      }
    }
    if (report.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // Waits until the host polls (while the node is open); an unplug ends it.
    (void)!write(FIn, report.data(), report.size());
  }
}

void TUsbHidDevice::ReadOut() {
  std::vector<unsigned char> packet(std::max<std::size_t>(FPlan.OutSize, 64));
  while (!FStop) {
    const int fd = FOut;
    // A missing endpoint, a disabled device and a failed read all give -1 and share the short
    // sleep, which keeps the loop from spinning.
    const ssize_t n = fd >= 0 && FEnabled ? read(fd, packet.data(), packet.size()) : -1;
    if (n > 0)
      Heard({kOutput, std::vector<unsigned char>(packet.begin(), packet.begin() + n)});
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void TUsbHidDevice::Send(const std::vector<unsigned char>& report) {
  std::lock_guard lock(FMutex);
  FPending.push_back(report);
  while (FPending.size() > 512) FPending.pop_front();
}

// A report WriteIn has already taken still goes out, so the host may get one older report before
// this one.
void TUsbHidDevice::SendLatest(const std::vector<unsigned char>& report) {
  std::lock_guard lock(FMutex);
  FPending.assign(1, report);
}

std::vector<TUsbHidDevice::TReport> TUsbHidDevice::Received() {
  std::lock_guard lock(FMutex);
  return FReceived;
}

std::vector<std::string> TUsbHidDevice::Requests() {
  std::lock_guard lock(FMutex);
  return FRequests;
}

// FStop is set before Unbind so that a worker whose read or write ends leaves its loop. The files
// are closed after the joins, when no worker uses them, and before the gadget is removed. A second
// call returns at once. FHear and FAnswer must not call this, as a worker cannot join itself.
void TUsbHidDevice::Unplug() {
  if (!FGadget) return;
  FStop = true;
  FGadget->Unbind();
  for (std::thread* t : {&FControl, &FWriter, &FReader})
    if (t->joinable()) t->join();
  for (int fd : {FIn.load(), FOut.load()})
    if (fd >= 0) close(fd);
  FIn = FOut = -1;
  FGadget.reset();
}
