/*
 * Plays the pad's side of a uhid device. The constructor registers kDescriptor with the kernel,
 * and from then on two paths share FFd: Send() packs the controls into a 64-byte input report,
 * while the responder thread in Answer() reads the kernel's events, replies to report requests
 * from fixed tables and records what the driver sends. FMutex guards those records, which callers
 * get as copies. The calibration table serves both paths, since the driver receives it and
 * PutMotion() inverts it. Destroy() ends the thread before it closes FFd.
 */
#include "testbed/DualSense.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The DualSense's report descriptor in USB mode (testbed/devices/SOURCES.md).
const unsigned char kDescriptor[] = {
    0x05, 0x01, 0x09, 0x05, 0xa1, 0x01, 0x85, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x32, 0x09, 0x35,
    0x09, 0x33, 0x09, 0x34, 0x15, 0x00, 0x26, 0xff, 0x00, 0x75, 0x08, 0x95, 0x06, 0x81, 0x02, 0x06,
    0x00, 0xff, 0x09, 0x20, 0x95, 0x01, 0x81, 0x02, 0x05, 0x01, 0x09, 0x39, 0x15, 0x00, 0x25, 0x07,
    0x35, 0x00, 0x46, 0x3b, 0x01, 0x65, 0x14, 0x75, 0x04, 0x95, 0x01, 0x81, 0x42, 0x65, 0x00, 0x05,
    0x09, 0x19, 0x01, 0x29, 0x0f, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x0f, 0x81, 0x02, 0x06,
    0x00, 0xff, 0x09, 0x21, 0x95, 0x0d, 0x81, 0x02, 0x06, 0x00, 0xff, 0x09, 0x22, 0x15, 0x00, 0x26,
    0xff, 0x00, 0x75, 0x08, 0x95, 0x34, 0x81, 0x02, 0x85, 0x02, 0x09, 0x23, 0x95, 0x2f, 0x91, 0x02,
    0x85, 0x05, 0x09, 0x23, 0x95, 0x28, 0xb1, 0x02, 0x85, 0x08, 0x09, 0x24, 0x95, 0x2f, 0xb1, 0x02,
    0x85, 0x09, 0x09, 0x24, 0x95, 0x13, 0xb1, 0x02, 0x85, 0x0a, 0x09, 0x25, 0x95, 0x1a, 0xb1, 0x02,
    0x85, 0x20, 0x09, 0x26, 0x95, 0x3f, 0xb1, 0x02, 0x85, 0x21, 0x09, 0x27, 0x95, 0x04, 0xb1, 0x02,
    0x85, 0x22, 0x09, 0x40, 0x95, 0x3f, 0xb1, 0x02, 0x85, 0x80, 0x09, 0x28, 0x95, 0x3f, 0xb1, 0x02,
    0x85, 0x81, 0x09, 0x29, 0x95, 0x3f, 0xb1, 0x02, 0x85, 0x82, 0x09, 0x2a, 0x95, 0x09, 0xb1, 0x02,
    0x85, 0x83, 0x09, 0x2b, 0x95, 0x3f, 0xb1, 0x02, 0x85, 0x84, 0x09, 0x2c, 0x95, 0x3f, 0xb1, 0x02,
    0x85, 0x85, 0x09, 0x2d, 0x95, 0x02, 0xb1, 0x02, 0x85, 0xa0, 0x09, 0x2e, 0x95, 0x01, 0xb1, 0x02,
    0x85, 0xe0, 0x09, 0x2f, 0x95, 0x3f, 0xb1, 0x02, 0x85, 0xf0, 0x09, 0x30, 0x95, 0x3f, 0xb1, 0x02,
    0x85, 0xf1, 0x09, 0x31, 0x95, 0x3f, 0xb1, 0x02, 0x85, 0xf2, 0x09, 0x32, 0x95, 0x0f, 0xb1, 0x02,
    0xc0,
};

// Feature report 0x05: the motion sensors' calibration. The pad's gyro
// biases (bytes 1 to 6) are given as 0: hid-playstation has both subtracted
// them and not, by version, and with 0 every version scales alike.
const unsigned char kCalibration[] = {
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9d, 0x22, 0x5e, 0xdd, 0x92, 0x22, 0x52,
    0xdd, 0xba, 0x22, 0x51, 0xdd, 0x1c, 0x02, 0x1c, 0x02, 0xfb, 0x1f, 0x05, 0xe0, 0x83,
    0x1f, 0x99, 0xdf, 0x07, 0x20, 0xfc, 0xdf, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Feature report 0x09: pairing info, the MAC address 00:11:22:33:44:55 in
// bytes 1 to 6, least significant first.
const unsigned char kPairing[] = {
    0x09, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Feature report 0x20: firmware info.
const unsigned char kFirmware[] = {
    0x20, 0x41, 0x75, 0x67, 0x20, 0x31, 0x38, 0x20, 0x32, 0x30, 0x32, 0x30, 0x30, 0x36, 0x3a, 0x32,
    0x30, 0x3a, 0x32, 0x39, 0x03, 0x00, 0x04, 0x00, 0x13, 0x03, 0x00, 0x00, 0x1e, 0x00, 0x00, 0x01,
    0x41, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00,
    0x2a, 0x00, 0x01, 0x00, 0x06, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x98, 0xd8, 0xb3, 0xb7,
};

// Joins two calibration bytes, the low one first. The cast to 16 bits brings back the sign: FF FF
// reads as -1, not 65535.
std::int16_t Le16(int at) {
  return static_cast<std::int16_t>(kCalibration[at] | kCalibration[at + 1] << 8);
}

// Clamps before it narrows, so that a value out of range stays at the end and does not change
// sign: 40000 is stored as 32767, bytes FF 7F.
void Put16(unsigned char* r, int at, long value) {
  const auto v = static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767));
  r[at] = static_cast<unsigned char>(v & 0xFF);
  r[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

// The raw numbers that the driver's scaling, from the calibration above,
// turns into these physical values: 1024 units a degree a second, 8192 a g.
void PutMotion(unsigned char* r, const TDualSense::TMotion& m) {
  // The driver multiplies a raw rate by speed2x and divides by denom; the gyro line below does the
  // reverse.
  const int speed2x = Le16(19) + Le16(21);
  for (int i = 0; i < 3; ++i) {
    const int plus = Le16(7 + 4 * i), minus = Le16(9 + 4 * i);
    const double denom = std::abs(plus) + std::abs(minus);  // the biases are 0
    Put16(r, 16 + 2 * i, std::lround(m.Gyro[i] * denom / speed2x));
    const int accPlus = Le16(23 + 4 * i), accMinus = Le16(25 + 4 * i);
    // At 1 g the scaled value is half of range2g, and the bias brings it to accPlus; at -1 g it
    // comes to accMinus, within a count of rounding. 0 g gives the bias, not 0.
    const int range2g = accPlus - accMinus, bias = accPlus - range2g / 2;
    Put16(r, 22 + 2 * i, std::lround(m.Accel[i] * 8192.0 * range2g / 16384.0) + bias);
  }
  // 1000 us become 3000 ticks; the 32-bit count starts again at 0 after about 1432 s.
  const std::uint32_t ticks = m.SensorUs * 3u;  // thirds of a microsecond, wrapping as the pad's do
  for (int b = 0; b < 4; ++b) r[28 + b] = static_cast<unsigned char>(ticks >> (8 * b));
}

// The top bit of the first byte is set while the finger is lifted. X and Y have 12 bits each and
// share the third byte: X 1000 (0x3E8) and Y 500 (0x1F4) give E8 43 1F.
void PutTouch(unsigned char* r, int at, const TDualSense::TTouch& t) {
  r[at] = static_cast<unsigned char>((t.Down ? 0 : 0x80) | (t.Id & 0x7F));
  r[at + 1] = static_cast<unsigned char>(t.X & 0xFF);
  r[at + 2] = static_cast<unsigned char>(((t.X >> 8) & 0x0F) | (t.Y & 0x0F) << 4);
  r[at + 3] = static_cast<unsigned char>((t.Y >> 4) & 0xFF);
}

}  // namespace

// If uhid cannot be opened or refuses the device, FFd is left at -1: Ok() is false, no thread runs
// and Destroy() has nothing to undo.
TDualSense::TDualSense(const std::string& phys) {
  FFd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (FFd < 0) return;
  uhid_event ev{};
  ev.type = UHID_CREATE2;
  // ev starts zeroed and the copy stops one byte short of the field, so a longer string is cut and
  // still ends in a zero byte.
  std::strncpy(reinterpret_cast<char*>(ev.u.create2.name), kName, sizeof(ev.u.create2.name) - 1);
  std::strncpy(reinterpret_cast<char*>(ev.u.create2.phys), phys.c_str(),
               sizeof(ev.u.create2.phys) - 1);
  ev.u.create2.rd_size = sizeof(kDescriptor);
  ev.u.create2.bus = 0x03;  // BUS_USB
  ev.u.create2.vendor = 0x054c;
  ev.u.create2.product = 0x0ce6;
  ev.u.create2.version = 0x0100;
  std::memcpy(ev.u.create2.rd_data, kDescriptor, sizeof(kDescriptor));
  if (write(FFd, &ev, sizeof(ev)) != static_cast<ssize_t>(sizeof(ev))) {
    close(FFd);
    FFd = -1;
    return;
  }
  // The driver asks for its feature reports while it probes: answered from
  // the start.
  FResponder = std::thread([this] { Answer(); });
}

TDualSense::~TDualSense() { Destroy(); }

// The kernel holds a get or set request until a reply with the same id comes or its wait times
// out, so a delay in this loop delays the driver's probe.
void TDualSense::Answer() {
  for (;;) {
    pollfd p{FFd, POLLIN, 0};
    // The 50 ms limit lets the loop notice FStop while no events come, and so sets about how long
    // Destroy() waits in join().
    if (poll(&p, 1, 50) < 0) return;
    if (FStop) return;
    if (!(p.revents & POLLIN)) continue;
    uhid_event ev{};
    if (read(FFd, &ev, sizeof(ev)) <= 0) return;
    if (ev.type == UHID_GET_REPORT) {
      const unsigned char* answer = nullptr;
      std::size_t size = 0;
      switch (ev.u.get_report.rnum) {
        case 0x05:
          answer = kCalibration;
          size = sizeof(kCalibration);
          break;
        case 0x09:
          answer = kPairing;
          size = sizeof(kPairing);
          break;
        case 0x20:
          answer = kFirmware;
          size = sizeof(kFirmware);
          break;
        default: break;
      }
      {
        // Recorded before the reply goes out: once the driver has its answer, Asked() already
        // lists the request, even for a report the pad lacks.
        std::lock_guard lock(FMutex);
        FAsked.push_back(ev.u.get_report.rnum);
      }
      uhid_event reply{};
      reply.type = UHID_GET_REPORT_REPLY;
      reply.u.get_report_reply.id = ev.u.get_report.id;
      reply.u.get_report_reply.err = answer ? 0 : 5;  // EIO for a report it lacks
      reply.u.get_report_reply.size = static_cast<std::uint16_t>(size);
      if (answer) std::memcpy(reply.u.get_report_reply.data, answer, size);
      (void)!write(FFd, &reply, sizeof(reply));
    } else if (ev.type == UHID_SET_REPORT) {
      // err stays 0 from the zeroed event, so the driver is told the report was accepted; its data
      // is not recorded.
      uhid_event reply{};
      reply.type = UHID_SET_REPORT_REPLY;
      reply.u.set_report_reply.id = ev.u.set_report.id;
      (void)!write(FFd, &reply, sizeof(reply));
    } else if (ev.type == UHID_OUTPUT) {
      const unsigned char* data = &ev.u.output.data[0];
      const std::size_t size = std::min<std::size_t>(ev.u.output.size, sizeof(ev.u.output.data));
      std::lock_guard lock(FMutex);
      FOutputs.emplace_back(data, data + size);
    }
  }
}

// Values are cut to their field's width, not clamped: a stick at 256 goes out as 0. FSequence has
// no lock, so calls must not overlap.
void TDualSense::Send(const TControls& c) {
  unsigned char r[64] = {};
  r[0] = 0x01;
  r[1] = static_cast<unsigned char>(c.LeftX);
  r[2] = static_cast<unsigned char>(c.LeftY);
  r[3] = static_cast<unsigned char>(c.RightX);
  r[4] = static_cast<unsigned char>(c.RightY);
  r[5] = static_cast<unsigned char>(c.L2);
  r[6] = static_cast<unsigned char>(c.R2);
  r[7] = FSequence++;
  // Buttons 0 to 3 share a byte with the d-pad, 4 to 11 fill the next, 12 to 14 the last. Cross
  // (bit 1) with the d-pad centred gives 0x28.
  r[8] = static_cast<unsigned char>((c.Dpad & 0x0f) | (c.Buttons & 0x0f) << 4);
  r[9] = static_cast<unsigned char>(c.Buttons >> 4);
  r[10] = static_cast<unsigned char>((c.Buttons >> 12) & 0x07);
  PutMotion(r, c.Motion);
  PutTouch(r, 33, c.Touch[0]);
  PutTouch(r, 37, c.Touch[1]);
  // Level 5 with Charging 1 gives 0x15.
  r[53] = static_cast<unsigned char>((c.BatteryLevel & 0x0F) | (c.Charging & 0x0F) << 4);
  uhid_event ev{};
  ev.type = UHID_INPUT2;
  ev.u.input2.size = sizeof(r);
  std::memcpy(ev.u.input2.data, r, sizeof(r));
  (void)!write(FFd, &ev, sizeof(ev));
}

std::vector<std::vector<unsigned char>> TDualSense::Outputs() {
  std::lock_guard lock(FMutex);
  return FOutputs;
}

std::vector<int> TDualSense::Asked() {
  std::lock_guard lock(FMutex);
  return FAsked;
}

// A second call, such as the destructor's after an explicit one, returns at once because FFd is -1
// by then.
void TDualSense::Destroy() {
  if (FFd < 0) return;
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  (void)!write(FFd, &ev, sizeof(ev));
  FStop = true;
  // The thread polls and reads FFd, so it has to end before close(), after which the number could
  // be given to another file.
  if (FResponder.joinable()) FResponder.join();
  close(FFd);
  FFd = -1;
}
