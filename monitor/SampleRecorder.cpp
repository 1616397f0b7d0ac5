/*
 * Collects samples as narrow records and turns them into text only on Save; Start empties the list
 * first, while Stop keeps it.
 */
#include "monitor/SampleRecorder.h"

#include "platform/safe_file.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

void TSampleRecorder::Start() {
  FSamples.clear();
  FRecording = true;
}
void TSampleRecorder::Stop() { FRecording = false; }
void TSampleRecorder::Clear() { FSamples.clear(); }

SampleRec TSampleRecorder::Make(const DIJOYSTATE2& state, std::uint32_t tick) {
  SampleRec r;
  r.X = static_cast<std::uint16_t>(state.lX);
  // The low 16 bits are reread as signed: an lZ of 40000 is stored as -25536.
  r.Z = static_cast<std::int16_t>(static_cast<std::uint16_t>(state.lZ));
  r.RyLow = static_cast<std::uint8_t>(state.lRy);
  r.RzLow = static_cast<std::uint8_t>(state.lRz);
  r.Tick = tick;
  return r;
}

// FRecording is not checked here; the caller tests it before appending.
void TSampleRecorder::Append(const DIJOYSTATE2& state, std::uint32_t tick) {
  FSamples.push_back(Make(state, tick));
}

QByteArray TSampleRecorder::Text() const {
  QByteArray out;
  // 28 bytes a line is an estimate: the longest line takes 33, and the array grows when needed.
  out.reserve(static_cast<qsizetype>(FSamples.size()) * 28);
  for (const SampleRec& r : FSamples) {
    out += QByteArray::number(r.Tick);
    out += ' ';
    out += QByteArray::number(r.X);
    out += ' ';
    out += QByteArray::number(r.Z);
    out += ' ';
    out += QByteArray::number(r.RyLow);
    out += ' ';
    out += QByteArray::number(r.RzLow);
    out += "\r\n";
  }
  return out;
}

void TSampleRecorder::Save(const QString& path) const { WriteFileSafely(path, Text()); }
