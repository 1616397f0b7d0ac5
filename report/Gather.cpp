/*
 * Gathers a report's facts in two stages and writes them out. DeviceFacts reads the open device
 * and the coverage model at once; SystemFacts then needs the Info and Node it filled, and blocks
 * while it records the node and a second thread reads the motion stream that OpenMotionFor opened.
 * TakeSystemFacts carries the slow stage's results over to an input whose first stage was gathered
 * again. WriteReport makes one sheet of figures from the input and writes the HTML and the JSON
 * from it.
 */
#include "report/Gather.h"

#include <linux/input.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "diagnose/Diagnosis.h"
#include "games/Doors.h"
#include "games/GamesCommand.h"
#include "measure/Format.h"
#include "parts/PadParts.h"
#include "platform/dinput/abilities.h"
#include "platform/dinput/code_names.h"
#include "platform/safe_file.h"
#include "platform/udev_db.h"
#include "record/Recorder.h"

namespace report {

namespace {

// 2 << 20 is 2,097,152 bytes, the bound given to ReadFileBounded for the recording, which is then
// held in memory and put into the page as text.
constexpr std::size_t kMostRecording = 2 << 20;

// Splits at each newline and drops it. "a\n\nb\n" gives "a", "" and "b": an empty line inside is
// kept, a newline at the end adds no item, and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// A few seconds of the node in evemu's form, through a file of a folder
// of our own; "" where it could not be recorded.
std::string Record(const std::string& node, double seconds, const std::function<bool()>& stop,
                   std::string& capabilities) {
  // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and not
  // a pointer to a literal.
  char folder[] = "/tmp/tamric-report-XXXXXX";
  if (!mkdtemp(folder)) return "";
  const std::string path = std::string(folder) + "/recording.evemu";
  record::TRecorder recorder;
  std::string text;
  // An empty string from Start means that it began. On any other answer the text stays empty, and
  // the clean-up below still runs.
  if (recorder.Start(node, path).empty()) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Whichever comes first ends the recording: the caller's stop, the time, or a Pump that
    // returns false. `stop` is asked once per round, so it is noticed after the current Pump
    // returns.
    while (!stop() && std::chrono::steady_clock::now() < end && recorder.Pump(50)) {
    }
    // The recorder is stopped before the file is read back, so the text is not taken from a file
    // still being written.
    recorder.Stop();
    ReadFileBounded(path, kMostRecording, text);
  }
  // The file goes first, because rmdir removes only an empty folder. If the recording never began,
  // unlink may find nothing, and its result is ignored.
  unlink(path.c_str());
  rmdir(folder);
  // The description is what comes before the first event.
  for (const std::string& line : Lines(text)) {
    // rfind with position 0 tests only the line's start. The first "E:" line ends the description;
    // the events stay in the returned text but do not enter `capabilities`, which is appended to
    // and not cleared.
    if (line.rfind("E:", 0) == 0) break;
    capabilities += line + "\n";
  }
  return text;
}

}  // namespace

// Force feedback and wheel settings are asked for separately, so a device with just one of them
// still gets its lines. A null device gives an empty list.
std::vector<std::string> ForceFeedbackLines(dinput::IDirectInputDevice8A* device) {
  std::vector<std::string> lines;
  if (dinput::IForceFeedback* ff = device ? dinput::ForceFeedbackOf(device) : nullptr) {
    const dinput::TFfCaps caps = ff->FfCaps();
    if (caps.Supported) {
      std::string effects;
      for (const std::string& e : caps.Effects) effects += (effects.empty() ? "" : " ") + e;
      lines.push_back("effects it declares: " + (effects.empty() ? std::string("none") : effects));
      lines.push_back("effects it plays at once: " + std::to_string(caps.Simultaneous));
      lines.push_back(std::string("gain: ") + (caps.Gain ? "it takes one" : "none"));
      lines.push_back(std::string("autocentre: ") + (caps.Autocentre ? "it takes one" : "none"));
    }
  }
  // *s.Unit looks at the unit's first character, so a setting without a unit has "" and not null.
  // A setting "range" of 900 with unit "deg" reads "wheel's range: 900 deg (40..900)"; without the
  // unit its space goes too.
  if (dinput::IWheelSettings* wheel = device ? dinput::WheelSettingsOf(device) : nullptr)
    for (const dinput::TWheelSetting& s : wheel->WheelSettings())
      lines.push_back("wheel's " + s.Name + ": " + s.Value + (*s.Unit ? " " : "") + s.Unit + " (" +
                      std::to_string(s.Min) + ".." + std::to_string(s.Max) + ")");
  return lines;
}

// A null device or one without a native source gives a default input, and the benches passed in
// are dropped with it. Node is filled only for a device with a kernel node, and SystemFacts
// chooses its path by that.
TReportInput DeviceFacts(dinput::IDirectInputDevice8A* device, const TCoverageModel& model,
                         const std::string& window, std::vector<TBench> benches) {
  TReportInput in;
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return in;
  in.Info = source->NativeInfo();
  in.Made = figures::TakenNow();
  in.Program = "Tamric axiscope";
  utsname u{};
  if (uname(&u) == 0) in.Kernel = u.release;
  in.MeasuredSeconds = model.Seconds();
  in.Frames = model.FramesSeen();
  char seconds[32];
  std::snprintf(seconds, sizeof(seconds), "%.1f s", in.MeasuredSeconds);
  // "the report's 5.0 s", "since Reset in the details, 84.2 s"
  const bool possessive = window.size() >= 2 && window.compare(window.size() - 2, 2, "'s") == 0;
  // An empty window leaves the seconds alone, such as "5.0 s".
  in.Window = window + (window.empty() ? "" : possessive ? " " : ", ") + seconds;
  in.PartLines = parts::PartLines(parts::PartsOf(device));
  in.ForceFeedback = ForceFeedbackLines(device);
  in.Axes = AxesSeen(in.Info, model);
  // Press counts are indexed by the button's place in the device's own list. Buttons from
  // kMaxFrameButtons on are left out of the report, not shown with zero presses.
  for (std::size_t b = 0; b < in.Info.Buttons.size() && b < dinput::kMaxFrameButtons; ++b)
    in.Buttons.emplace_back(dinput::CodeName(EV_KEY, in.Info.Buttons[b]), model.Presses()[b]);
  // At most four hats are read. Each gets an entry even when no direction was seen, so an entry's
  // index remains the hat's number.
  for (int h = 0; h < in.Info.Hats && h < 4; ++h) {
    std::vector<std::string> seen;
    for (std::uint32_t pov : model.HatsSeen()[static_cast<std::size_t>(h)])
      seen.push_back(PovName(pov));
    in.Hats.push_back(std::move(seen));
  }
  in.Rate = model.Run();
  const TIntervalHistogram& hist = model.Histogram();
  // Empty bins are copied too: a bin's index times IntervalBinUs gives the interval where it
  // starts, which the histogram's labels rely on.
  for (int i = 0; i < TIntervalHistogram::kBins; ++i) in.Intervals.push_back(hist.Bin(i));
  in.IntervalBinUs = hist.BinUs();
  in.Benches = std::move(benches);
  if (dinput::IKernelNode* node = dinput::KernelNodeOf(device)) in.Node = node->NodePath();
  return in;
}

// The result code is not passed on. Callers tell from a null Stream that there is nothing to read.
TMotionOpen OpenMotionFor(dinput::IDirectInputDevice8A* device) {
  TMotionOpen m;
  dinput::TResult result;
  m.Stream = parts::OpenMotion(device, m.Scale, m.Now, result);
  return m;
}

// Marks the bench as taken without a test, so it is for a card that exists. The kind "ff" becomes
// the prefix of its figures' keys in the report.
TBench CardBench(const ff::TFfReportCard& card, const std::string& taken) {
  TBench b{"ff", "Force-feedback report card", true, ff::CardSheet(card, taken), {}};
  b.Lines = Lines(ff::ReportCardText(card));
  return b;
}

// Each figure becomes either a reading over the report's window or a reason why there is none. The
// reasons build on each other, so the most basic one that applies is told.
TBench MotionBench(const parts::TMotionEstimate& e, int drops) {
  TBench b;
  b.Kind = "motion";
  b.Title = "Motion sensors";
  b.Taken = e.Reports > 0;
  b.Sheet.Kind = "motion";
  b.Sheet.Taken = figures::TakenNow();
  using figures::EBetter;
  using figures::TReading;
  char name[80];
  std::snprintf(name, sizeof(name), "the report's %.1f s of the motion sensors", e.Seconds);
  const figures::TWindow w{name, static_cast<std::int64_t>(e.Reports)};
  const auto add = [&](const char* key, const char* label, TReading r, const char* unit,
                       EBetter better, int decimals) {
    b.Sheet.Figures.emplace_back(key, label, std::move(r), unit, better, decimals);
  };
  // An empty `why` means the value counts; otherwise the value is discarded and the reason stands
  // in its place.
  const auto over = [&](double v, const std::string& why) {
    return why.empty() ? TReading::Of(v, w) : TReading::Not(why);
  };
  // A rate needs an interval, hence two reports. With a single report from sensors that also lack
  // a clock, this reason is told and not the missing clock.
  const std::string few = e.Reports < 2 ? "fewer than two reports came in " + w.Name : "";
  const std::string noClock = !few.empty()    ? few
                              : e.SensorClock ? ""
                                              : "the sensors' reports carry no clock";
  // Without a resolution the raw counts cannot be turned into g or deg/s, so the magnitude, the
  // bias and the noise all depend on this.
  const std::string unscaled = !few.empty() ? few
                               : e.Scaled   ? ""
                                            : "the driver gives the sensors no resolution";
  // A pad that moved gives its rotation, not its bias: no bias or noise is
  // told then.
  const std::string moving = !unscaled.empty() ? unscaled
                             : e.AtRest        ? ""
                                               : "the pad was not at rest in " + w.Name +
                                              " (lying still, the gyro within 5 deg/s of still)";
  // The count is given even when it is 0 or 1, unlike the rates below, as it explains why they are
  // missing.
  add("motion.reports", "reports", TReading::Count(static_cast<std::int64_t>(e.Reports), w), "",
      EBetter::None, 0);
  add("motion.kernel_hz", "rate by the kernel's clock", over(e.KernelHz, few), "Hz",
      EBetter::Higher, 1);
  // A driver that stamps the reports by its own count tells no loss by
  // them: the kernel's clock does.
  add("motion.sensor_hz",
      e.DriverClock ? "rate by the driver's count" : "rate by the sensor's clock",
      over(e.SensorHz, noClock), "Hz", EBetter::Higher, 1);
  add("motion.lost",
      e.DriverClock ? "reports lost by the kernel's clock" : "reports lost by the sensor's clock",
      over(static_cast<double>(e.Lost), noClock), "", EBetter::Lower, 0);
  // Needs the scale but not rest. A pad lying still should show about 1 g, which is gravity alone.
  add("motion.magnitude_g", "acceleration's magnitude", over(e.Magnitude, unscaled), "g",
      EBetter::None, 3);
  // Rows run X, Y, Z to match the indices of Rate and Noise. The keys begin with the bench's kind,
  // since the page selects a bench's figures by that prefix.
  static const char* const kAxes[3][2] = {{"motion.gyro_bias_x", "motion.gyro_noise_x"},
                                          {"motion.gyro_bias_y", "motion.gyro_noise_y"},
                                          {"motion.gyro_bias_z", "motion.gyro_noise_z"}};
  static const char* const kLabels[3][2] = {{"gyro bias X", "gyro noise X"},
                                            {"gyro bias Y", "gyro noise Y"},
                                            {"gyro bias Z", "gyro noise Z"}};
  for (int a = 0; a < 3; ++a) {
    // A gyro at rest should read zero, so its rate there is its bias, of either sign.
    add(kAxes[a][0], kLabels[a][0], over(e.Rate[static_cast<std::size_t>(a)], moving), "deg/s",
        EBetter::Nearer, 3);
    add(kAxes[a][1], kLabels[a][1], over(e.Noise[static_cast<std::size_t>(a)], moving), "deg/s",
        EBetter::Lower, 3);
  }
  b.Lines = parts::MotionLines(e);
  if (drops)
    b.Lines.push_back("the kernel's buffer overflowed " + std::to_string(drops) + " times");
  return b;
}

// Blocks until both the node's work and the sensors' thread are done. `stop` is called from both
// threads, so it must bear concurrent calls. The thread holds references to locals here: a return
// added before the join would destroy a running std::thread, which terminates the program.
void SystemFacts(TReportInput& in, double seconds, TMotionOpen motion,
                 const std::function<bool()>& stop) {
  // The motion sensors are read meanwhile, on a thread of their own.
  std::vector<parts::TMotionSample> samples;
  int drops = 0;
  std::thread sensors;
  if (motion.Stream)
    sensors = std::thread([&] {
      parts::ReadMotionFor(*motion.Stream, motion.Scale, motion.Now, seconds, samples, drops, stop);
    });
  if (!in.Node.empty()) {
    in.Recording = Record(in.Node, seconds, stop, in.Capabilities);
    for (const diagnose::TCheck& c : diagnose::Diagnose(in.Node)) {
      // ReportSheet counts problems and warnings by the words at the start of these lines, so
      // changing them here changes those counts. They are padded to eight characters to line up
      // the titles.
      const char* verdict = c.Verdict == diagnose::EVerdict::Ok        ? "OK      "
                            : c.Verdict == diagnose::EVerdict::Warning ? "warning "
                                                                       : "PROBLEM ";
      in.Diagnosis.push_back(verdict + c.Title + ": " + c.Facts +
                             (c.Fix.empty() ? "" : "; " + c.Fix));
    }
    // "/dev/input/event5" gives "event5". Without a slash, rfind's npos plus 1 is 0 and the whole
    // name is kept.
    const std::string event = in.Node.substr(in.Node.rfind('/') + 1);
    std::string descriptor;
    // The path climbs from the event node to its input device and on to that one's parent. Where
    // the file cannot be read, HidDescriptor stays empty and the page says that the device does
    // not come from HID.
    if (ReadFileBounded("/sys/class/input/" + event + "/device/device/report_descriptor", 16384,
                        descriptor) == 0)
      in.HidDescriptor.assign(descriptor.begin(), descriptor.end());
    in.Udev = UdevProperties(in.Node);
    games::TDoorsInput doors;
    std::string error;
    // A stop during the recording skips this step. If it is skipped or fails, the SDL fields and
    // the doors stay empty.
    if (!stop() && games::GatherDoors(0, {}, doors, error)) {
      in.SdlVersion = doors.Plain.Version;
      if (const sdl::TSdlJoystick* j = doors.Plain.Find(in.Node)) {
        in.SdlGuid = j->Guid;
        in.SdlType = j->Type.empty() ? j->Kind : j->Type;
        in.SdlMapping = j->Applies;
      }
      const games::TDoorsTable table = games::BuildDoors(doors);
      for (const games::TDoorRow& row : table.Rows) {
        // The table covers all the controllers found; only the rows of this node are taken.
        if (row.Controller.Node != in.Node) continue;
        for (std::size_t d = 0; d < games::kDoors; ++d)
          in.Doors.push_back(std::string(games::DoorName(static_cast<games::EDoor>(d))) + ": " +
                             games::SeenWord(row.Cells[d].Seen) +
                             (row.Cells[d].Why.empty() ? "" : " (" + row.Cells[d].Why + ")"));
      }
    }
    // When SDL was not asked or did not list the node, the GUID is worked out from the device's
    // identity instead.
    if (in.SdlGuid.empty()) in.SdlGuid = sdl::TSdlView{}.GuidOf(in.Info);
  } else {
    in.SdlGuid = sdl::TSdlView{}.GuidOf(in.Info);
    // No node to record: the seconds pass all the same for the sensors.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Naps of 20 ms keep a stop from waiting long. Without a motion stream the loop ends at once.
    while (motion.Stream && !stop() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // `samples` and `drops` belong to the thread until this join; they are read only after it.
  if (sensors.joinable()) sensors.join();
  if (!motion.Stream) return;
  TBench b = MotionBench(parts::EstimateMotion(samples, motion.Scale), drops);
  // Replaces a motion bench the caller said was not taken.
  for (TBench& old : in.Benches)
    if (old.Kind == "motion") {
      old = std::move(b);
      return;
    }
  in.Benches.push_back(std::move(b));
}

// Moves just what SystemFacts fills, leaving the identity, axes, window and node of `into` alone.
// A field newly filled there has to be added here, or it is lost.
void TakeSystemFacts(TReportInput& into, TReportInput&& from) {
  into.Diagnosis = std::move(from.Diagnosis);
  into.SdlGuid = std::move(from.SdlGuid);
  into.SdlMapping = std::move(from.SdlMapping);
  into.SdlType = std::move(from.SdlType);
  into.SdlVersion = std::move(from.SdlVersion);
  into.Doors = std::move(from.Doors);
  into.HidDescriptor = std::move(from.HidDescriptor);
  into.Capabilities = std::move(from.Capabilities);
  into.Udev = std::move(from.Udev);
  into.Recording = std::move(from.Recording);
  for (TBench& b : from.Benches) {
    // Other benches in `from` were the caller's when the slow stage began, so those of `into` are
    // kept.
    if (b.Kind != "motion") continue;
    bool replaced = false;
    for (TBench& old : into.Benches)
      if (old.Kind == "motion") {
        // Copied, not moved, because the loop goes on and a second motion bench would need it
        // again.
        old = b;
        replaced = true;
      }
    if (!replaced) into.Benches.push_back(b);
  }
}

std::string WriteReport(const TReportInput& in, const figures::TSheet* earlier,
                        const std::string& html, std::string& json) {
  const std::size_t dot = html.rfind('.');
  const std::size_t slash = html.rfind('/');
  // "/tmp/a.html" gives "/tmp/a.json". In "/tmp/v1.2/report" the dot belongs to a folder, so
  // ".json" is added to the whole name, as it is for "a.htm". The name is set before writing, so
  // the caller has it on failure too.
  json = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                 html.substr(dot) == ".html"
             ? html.substr(0, dot) + ".json"
             : html + ".json";
  // One sheet feeds both files, so the page and the JSON show the same figures.
  const figures::TSheet sheet = ReportSheet(in);
  // Both or neither: a report never stands without its figures.
  if (const int e =
          ReplaceFiles({{html, ReportHtml(in, sheet, earlier)}, {json, figures::ToJson(sheet)}});
      e != 0)
    return html + ": " + std::strerror(e);
  return "";
}

}  // namespace report
