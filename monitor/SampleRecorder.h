// The recorder of raw samples and its "logres.txt".
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/dinput/dinput.h"

struct SampleRec {
  std::uint16_t X;     // low 16 bits of lX
  std::int16_t Z;      // low 16 bits of lZ, signed
  std::uint8_t RyLow;  // low byte of lRy
  std::uint8_t RzLow;  // low byte of lRz
  std::uint32_t Tick;  // the tick that accepted the sample
};

class TSampleRecorder {
 public:
  // What the window's "Start Log", "StopLog" and "ClearLog" do.
  void Start();
  void Stop();
  void Clear();
  // "SaveLog": writes the log to the file (by default "logres.txt" in the
  // working directory). Raises TAppError naming the file when it cannot be
  // written; the old file and the log stay as they were.
  void Save(const QString& path = QStringLiteral("logres.txt")) const;

  void Append(const dinput::DIJOYSTATE2& state, std::uint32_t tick);
  static SampleRec Make(const dinput::DIJOYSTATE2& state, std::uint32_t tick);
  // The file's text: one line per record, each ended by CR LF.
  QByteArray Text() const;

  std::vector<SampleRec> FSamples;
  bool FRecording = false;
};
