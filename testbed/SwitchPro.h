// A Nintendo Switch Pro Controller (057e:2009) made through uhid, for
// hid-nintendo to drive as the real pad, over USB (bus 0x03: the host's
// 80 02 / 80 03 handshake answered with 81 02 / 81 03) or over Bluetooth
// (bus 0x05, its address in uniq, the handshake left unanswered as the
// pad does there): subcommands in output report 0x01 answered by input
// report 0x21 with the subcommand's id (device info 0x02, SPI flash reads
// 0x10 of the sticks' and the IMU's calibration, input mode 0x03, rumble
// 0x48, IMU 0x40, player lights 0x30, home light 0x38), then full reports
// 0x30 every 15 ms with three IMU samples each. A pad that does not
// answer the input-mode subcommand (as some third-party pads in Switch
// mode) is one the driver gives up on. Where the bytes come from:
// testbed/devices/SOURCES.md.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TSwitchPro {
 public:
  static constexpr const char* kName = "Nintendo Switch Pro Controller";  // the driver's
  static constexpr const char* kAddress = "98:B6:E9:11:22:33";
  // The sticks' calibration in the pad's flash: a centre of 2048 and 1500
  // either way on each axis.
  static constexpr int kCentre = 2048, kReach = 1500;

  struct TOptions {
    bool Bluetooth = false;
    bool AnswersInputMode = true;  // false: the input-mode subcommand goes unanswered
  };
  explicit TSwitchPro(const TOptions& options);
  ~TSwitchPro();
  TSwitchPro(const TSwitchPro&) = delete;
  TSwitchPro& operator=(const TSwitchPro&) = delete;
  bool Ok() const { return FFd >= 0; }

  // Sticks in the pad's raw 12-bit numbers; buttons as the report packs
  // them (bit 0 Y, 1 X, 2 B, 3 A, 6 R, 7 ZR, 8 minus, 9 plus, 10 right
  // stick, 11 left stick, 12 home, 13 capture, 16 down, 17 up, 18 right,
  // 19 left, 22 L, 23 ZL); the battery's level 0..4 (empty .. full).
  struct TControls {
    int LeftX = kCentre, LeftY = kCentre, RightX = kCentre, RightY = kCentre;
    std::uint32_t Buttons = 0;
    int BatteryLevel = 3;
    bool Charging = false;
    std::int16_t Accel[3] = {0, 0, 4096};
    std::int16_t Gyro[3] = {0, 0, 0};
  };
  void Set(const TControls& controls);  // sent with the next full report
  // The IMU's samples from a source of their own, three to a full report,
  // numbered from 0 in the order the pad takes them (in place of the one
  // value of TControls); and every `lostOneIn`-th full report never
  // reaching the host (the radio lost it: the pad's timer still counts it),
  // 0 for none. An empty source brings back TControls' values.
  using TImuSource =
      std::function<void(std::uint64_t sample, std::int16_t accel[3], std::int16_t gyro[3])>;
  void SetImu(TImuSource source, int lostOneIn = 0);
  // The full reports sent so far (the pad streams them every 15 ms).
  std::uint64_t Reports() const { return FReports.load(); }
  // Set, and waited for until a full report has carried it.
  void Send(const TControls& controls);

  // hid-nintendo's mapping of a raw stick number to its axis (-32767..32767).
  static int Mapped(int raw);

  std::vector<std::vector<unsigned char>> Outputs();
  // The subcommands the driver sent, by id, in order; and the USB commands.
  std::vector<int> Subcommands();
  std::vector<int> UsbCommands();
  // The rumble's high-band amplitude code of an output report (0: none),
  // the larger of its two motors; -1 for a report without rumble data.
  static int RumbleOf(const std::vector<unsigned char>& report);
  void Destroy();

 private:
  void Answer();
  void Stream();
  void Reply(unsigned char ack, unsigned char id, const std::vector<unsigned char>& data);
  void Write(const std::vector<unsigned char>& report);
  void Fill(unsigned char* r);

  TOptions FOptions;
  int FFd = -1;
  std::atomic<bool> FStop{false}, FStreaming{false};
  std::atomic<std::uint64_t> FReports{0};
  std::thread FResponder, FStreamer;
  std::mutex FMutex, FWriteMutex;
  TControls FControls;
  TImuSource FImu;
  int FLostOneIn = 0;
  std::uint64_t FSamples = 0;
  std::vector<std::vector<unsigned char>> FOutputs;
  std::vector<int> FSubcommands, FUsb;
  unsigned char FTimer = 0;
};
