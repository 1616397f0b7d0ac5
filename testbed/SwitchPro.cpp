#include "testbed/SwitchPro.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

#include "testbed/Uhid.h"

namespace {

// The Pro Controller's report descriptor (203 bytes).
const unsigned char kDescriptor[] = {
    0x05, 0x01, 0x15, 0x00, 0x09, 0x04, 0xa1, 0x01, 0x85, 0x30, 0x05, 0x01, 0x05, 0x09, 0x19, 0x01,
    0x29, 0x0a, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x0a, 0x55, 0x00, 0x65, 0x00, 0x81, 0x02,
    0x05, 0x09, 0x19, 0x0b, 0x29, 0x0e, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x04, 0x81, 0x02,
    0x75, 0x01, 0x95, 0x02, 0x81, 0x03, 0x0b, 0x01, 0x00, 0x01, 0x00, 0xa1, 0x00, 0x0b, 0x30, 0x00,
    0x01, 0x00, 0x0b, 0x31, 0x00, 0x01, 0x00, 0x0b, 0x32, 0x00, 0x01, 0x00, 0x0b, 0x35, 0x00, 0x01,
    0x00, 0x15, 0x00, 0x27, 0xff, 0xff, 0x00, 0x00, 0x75, 0x10, 0x95, 0x04, 0x81, 0x02, 0xc0, 0x0b,
    0x39, 0x00, 0x01, 0x00, 0x15, 0x00, 0x25, 0x07, 0x35, 0x00, 0x46, 0x3b, 0x01, 0x65, 0x14, 0x75,
    0x04, 0x95, 0x01, 0x81, 0x02, 0x05, 0x09, 0x19, 0x0f, 0x29, 0x12, 0x15, 0x00, 0x25, 0x01, 0x75,
    0x01, 0x95, 0x04, 0x81, 0x02, 0x75, 0x08, 0x95, 0x34, 0x81, 0x03, 0x06, 0x00, 0xff, 0x85, 0x21,
    0x09, 0x01, 0x75, 0x08, 0x95, 0x3f, 0x81, 0x03, 0x85, 0x81, 0x09, 0x02, 0x75, 0x08, 0x95, 0x3f,
    0x81, 0x03, 0x85, 0x01, 0x09, 0x03, 0x75, 0x08, 0x95, 0x3f, 0x91, 0x83, 0x85, 0x10, 0x09, 0x04,
    0x75, 0x08, 0x95, 0x3f, 0x91, 0x83, 0x85, 0x80, 0x09, 0x05, 0x75, 0x08, 0x95, 0x3f, 0x91, 0x83,
    0x85, 0x82, 0x09, 0x06, 0x75, 0x08, 0x95, 0x3f, 0x91, 0x83, 0xc0,
};

// 12-bit values packed two to three bytes, as the pad keeps them.
void Pack12(unsigned char* at, int a, int b) {
  at[0] = static_cast<unsigned char>(a & 0xFF);
  at[1] = static_cast<unsigned char>(((a >> 8) & 0x0F) | (b & 0x0F) << 4);
  at[2] = static_cast<unsigned char>((b >> 4) & 0xFF);
}

// The pad's flash, what the driver reads of it: no user calibration (its
// magic words are erased flash, 0xFF), the factory calibration of both
// sticks, and the IMU's (offsets 0, the driver's default scales).
std::map<std::uint32_t, std::vector<unsigned char>> Flash() {
  std::map<std::uint32_t, std::vector<unsigned char>> f;
  std::vector<unsigned char> left(9), right(9);
  // Left: above the centre, the centre, below it.
  Pack12(&left[0], TSwitchPro::kReach, TSwitchPro::kReach);
  Pack12(&left[3], TSwitchPro::kCentre, TSwitchPro::kCentre);
  Pack12(&left[6], TSwitchPro::kReach, TSwitchPro::kReach);
  // Right: the centre, below it, above it.
  Pack12(&right[0], TSwitchPro::kCentre, TSwitchPro::kCentre);
  Pack12(&right[3], TSwitchPro::kReach, TSwitchPro::kReach);
  Pack12(&right[6], TSwitchPro::kReach, TSwitchPro::kReach);
  f[0x603d] = left;
  f[0x6046] = right;
  std::vector<unsigned char> imu(24, 0);
  for (int i = 0; i < 3; ++i) {
    imu[static_cast<std::size_t>(6 + 2 * i)] = 0x00;  // accel scale 16384
    imu[static_cast<std::size_t>(7 + 2 * i)] = 0x40;
    imu[static_cast<std::size_t>(18 + 2 * i)] = 0x3b;  // gyro scale 13371
    imu[static_cast<std::size_t>(19 + 2 * i)] = 0x34;
  }
  f[0x6020] = imu;
  return f;
}

}  // namespace

TSwitchPro::TSwitchPro(const TOptions& options) : FOptions(options) {
  TUhidIdentity id;
  id.Name = options.Bluetooth ? "Pro Controller" : "Nintendo Co., Ltd. Pro Controller";
  id.Phys = options.Bluetooth ? "11:22:33:44:55:01" : "usb-vm-switch/input0";
  if (options.Bluetooth) id.Uniq = kAddress;
  id.Bus = options.Bluetooth ? 0x05 : 0x03;
  id.Vendor = 0x057e;
  id.Product = 0x2009;
  id.Version = 0x0200;
  id.Descriptor = kDescriptor;
  id.DescriptorSize = sizeof(kDescriptor);
  FFd = UhidCreate(id);
  if (FFd < 0) return;
  FResponder = std::thread([this] { Answer(); });
  FStreamer = std::thread([this] { Stream(); });
}

TSwitchPro::~TSwitchPro() { Destroy(); }

int TSwitchPro::Mapped(int raw) {
  // (val - centre) * 32767 / (max - centre), truncated as C divides.
  const int v =
      raw > kCentre ? (raw - kCentre) * 32767 / kReach : (kCentre - raw) * -32767 / kReach;
  return std::max(-32767, std::min(32767, v));
}

void TSwitchPro::Set(const TControls& controls) {
  std::lock_guard lock(FMutex);
  FControls = controls;
}

void TSwitchPro::Write(const std::vector<unsigned char>& report) {
  std::lock_guard lock(FWriteMutex);
  UhidInput(FFd, report.data(), report.size());
}

// The common head of reports 0x21 and 0x30: timer, battery, buttons, sticks.
void TSwitchPro::Fill(unsigned char* r) {
  TControls c;
  {
    std::lock_guard lock(FMutex);  // the streamer's and the responder's reports count alike
    c = FControls;
    r[1] = FTimer++;
  }
  r[2] = static_cast<unsigned char>((c.BatteryLevel & 0x07) << 5 | (c.Charging ? 0x10 : 0) |
                                    (FOptions.Bluetooth ? 0 : 0x01));
  r[3] = static_cast<unsigned char>(c.Buttons & 0xFF);
  r[4] = static_cast<unsigned char>((c.Buttons >> 8) & 0xFF);
  r[5] = static_cast<unsigned char>((c.Buttons >> 16) & 0xFF);
  Pack12(&r[6], c.LeftX, c.LeftY);
  Pack12(&r[9], c.RightX, c.RightY);
  r[12] = 0x70;  // the vibrator's report: ready
}

void TSwitchPro::Reply(unsigned char ack, unsigned char id,
                       const std::vector<unsigned char>& data) {
  std::vector<unsigned char> r(64, 0);
  r[0] = 0x21;
  Fill(r.data());
  r[13] = ack;
  r[14] = id;
  for (std::size_t i = 0; i < data.size() && 15 + i < r.size(); ++i) r[15 + i] = data[i];
  Write(r);
}

void TSwitchPro::Stream() {
  using clock = std::chrono::steady_clock;
  auto next = clock::now();
  while (!FStop) {
    next += std::chrono::milliseconds(15);
    std::this_thread::sleep_until(next);
    if (!FStreaming) continue;
    std::vector<unsigned char> r(64, 0);
    r[0] = 0x30;
    Fill(r.data());
    TControls c;
    TImuSource imu;
    int lostOneIn = 0;
    std::uint64_t first = 0;
    {
      std::lock_guard lock(FMutex);
      c = FControls;
      imu = FImu;
      lostOneIn = FLostOneIn;
      first = FSamples;
      if (imu) FSamples += 3;
    }
    for (int s = 0; s < 3; ++s) {
      std::int16_t accel[3] = {c.Accel[0], c.Accel[1], c.Accel[2]};
      std::int16_t gyro[3] = {c.Gyro[0], c.Gyro[1], c.Gyro[2]};
      if (imu) imu(first + static_cast<std::uint64_t>(s), accel, gyro);
      for (int a = 0; a < 3; ++a) {
        const std::size_t at = static_cast<std::size_t>(13 + 12 * s + 2 * a);
        r[at] = static_cast<unsigned char>(accel[a] & 0xFF);
        r[at + 1] = static_cast<unsigned char>((accel[a] >> 8) & 0xFF);
        r[at + 6] = static_cast<unsigned char>(gyro[a] & 0xFF);
        r[at + 7] = static_cast<unsigned char>((gyro[a] >> 8) & 0xFF);
      }
    }
    if (lostOneIn > 0 && (first / 3 + 1) % static_cast<std::uint64_t>(lostOneIn) == 0) continue;
    Write(r);
    ++FReports;
  }
}

void TSwitchPro::SetImu(TImuSource source, int lostOneIn) {
  std::lock_guard lock(FMutex);
  FImu = std::move(source);
  FLostOneIn = lostOneIn;
  FSamples = 0;
}

void TSwitchPro::Send(const TControls& controls) {
  Set(controls);
  const std::uint64_t after = FReports.load() + 1;
  for (int i = 0; i < 400 && FStreaming && FReports.load() <= after; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void TSwitchPro::Answer() {
  const auto flash = Flash();
  for (uhid_event ev; UhidNext(FFd, FStop, ev);) {
    if (ev.type == UHID_GET_REPORT) {
      UhidAnswerGet(FFd, ev, 5);  // the pad has no feature reports the driver wants
      continue;
    }
    if (ev.type == UHID_SET_REPORT) {
      UhidAnswerSet(FFd, ev);
      continue;
    }
    if (ev.type != UHID_OUTPUT) continue;
    const std::vector<unsigned char> output = UhidOutput(ev);
    const unsigned char* d = output.data();
    const std::size_t size = output.size();
    {
      std::lock_guard lock(FMutex);
      FOutputs.push_back(output);
    }
    if (size >= 2 && d[0] == 0x80) {
      {
        std::lock_guard lock(FMutex);
        FUsb.push_back(d[1]);
      }
      // Over USB the pad answers the host's handshake and baud rate; over
      // Bluetooth there is nothing to answer them.
      if (!FOptions.Bluetooth && (d[1] == 0x02 || d[1] == 0x03)) {
        std::vector<unsigned char> r(64, 0);
        r[0] = 0x81;
        r[1] = d[1];
        Write(r);
      }
      continue;
    }
    if (size < 11 || d[0] != 0x01) continue;
    const unsigned char id = d[10];
    {
      std::lock_guard lock(FMutex);
      FSubcommands.push_back(id);
    }
    switch (id) {
      case 0x02: {  // device info: firmware, the Pro's type, its address
        std::vector<unsigned char> info = {0x03, 0x48, 0x03, 0x02};
        for (int b = 0; b < 6; ++b)
          info.push_back(
              static_cast<unsigned char>(std::stoi(std::string(kAddress + 3 * b, 2), nullptr, 16)));
        info.insert(info.end(), {0x01, 0x01});
        Reply(0x82, id, info);
        break;
      }
      case 0x10: {  // SPI flash read: the address and size, then the bytes
        if (size < 16) break;
        const std::uint32_t address =
            d[11] | d[12] << 8 | d[13] << 16 | static_cast<std::uint32_t>(d[14]) << 24;
        const unsigned char length = d[15];
        std::vector<unsigned char> data(d + 11, d + 16);
        std::vector<unsigned char> bytes(length, 0xFF);
        if (const auto it = flash.find(address); it != flash.end())
          for (std::size_t i = 0; i < bytes.size() && i < it->second.size(); ++i)
            bytes[i] = it->second[i];
        data.insert(data.end(), bytes.begin(), bytes.end());
        Reply(0x90, id, data);
        break;
      }
      case 0x03:  // input mode: 0x30 is full reports
        if (!FOptions.AnswersInputMode) break;
        Reply(0x80, id, {});
        if (size > 11 && d[11] == 0x30) FStreaming = true;
        break;
      default:  // rumble on, IMU on, the player and home lights, the rest
        Reply(0x80, id, {});
        break;
    }
  }
}

std::vector<std::vector<unsigned char>> TSwitchPro::Outputs() {
  std::lock_guard lock(FMutex);
  return FOutputs;
}

std::vector<int> TSwitchPro::Subcommands() {
  std::lock_guard lock(FMutex);
  return FSubcommands;
}

std::vector<int> TSwitchPro::UsbCommands() {
  std::lock_guard lock(FMutex);
  return FUsb;
}

// The rumble data of reports 0x01 and 0x10 (bytes 2..9, left then right
// motor): each motor's high-band amplitude is its second byte less the
// high frequency's low byte (0x01 at the driver's 320 Hz).
int TSwitchPro::RumbleOf(const std::vector<unsigned char>& r) {
  if (r.size() < 10 || (r[0] != 0x01 && r[0] != 0x10)) return -1;
  return std::max(r[3] - 1, r[7] - 1);
}

void TSwitchPro::Destroy() {
  if (FFd < 0) return;
  FStop = true;
  if (FStreamer.joinable()) FStreamer.join();
  UhidDestroy(FFd, FStop, FResponder);
}
