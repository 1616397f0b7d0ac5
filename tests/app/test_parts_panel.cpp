// The details' part for a pad's parts, fed through pipes as from its nodes:
// the touchpad's contacts and the motion sensors' values shown as they come,
// the battery said, the end of a node noticed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include "parts/PartsPanel.h"

namespace {

// Each test event travels the way a kernel event would: Send writes raw input_event structs into a
// pipe, the panel's stream reads them at the other end, and Until turns the Qt event loop until
// the panel shows the result. The test keeps the write ends of the pipes, so closing one is how it
// plays a device node that goes away. Nothing can be checked straight after a Send, because the
// panel reads only while events are processed.
void Send(int fd, std::initializer_list<input_event> events) {
  for (const input_event& e : events)
    ASSERT_EQ(write(fd, &e, sizeof e), static_cast<ssize_t>(sizeof e));
}

// The event's time stays zero, since e is value-initialised and only the other three fields are
// set.
input_event Ev(unsigned type, unsigned code, int value) {
  input_event e{};
  e.type = static_cast<std::uint16_t>(type);
  e.code = static_cast<std::uint16_t>(code);
  e.value = value;
  return e;
}

// Waits up to 5 s and then asks once more, so a condition that came true in the last round still
// counts; false means it never did.
bool Until(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace

TEST(PartsPanel, ShowsWhatThePadsNodesReportAsTheyReportIt) {
  parts::TPartsPanel panel;
  panel.Show({}, nullptr, nullptr);
  EXPECT_TRUE(panel.isHidden()) << "a controller without parts has no such part";

  parts::TPadParts pad;
  pad.Nodes = {{"/dev/input/event6", "Pad Motion Sensors", dinput::EPartRole::Motion},
               {"/dev/input/event7", "Pad Touchpad", dinput::EPartRole::Touchpad}};
  dinput::TBattery battery;
  battery.Name = "pad-battery";
  battery.Capacity = 55;
  battery.Status = "Discharging";
  pad.Batteries = {battery};
  int motion[2], touch[2];
  // Element 0 is the read end and 1 the write end. O_NONBLOCK makes a read from an empty pipe
  // return at once, where a blocking one would hang the thread the test runs on.
  ASSERT_EQ(pipe2(motion, O_NONBLOCK | O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(touch, O_NONBLOCK | O_CLOEXEC), 0);
  panel.Show(pad, std::make_unique<dinput::TFdPartStream>(motion[0]),
             std::make_unique<dinput::TFdPartStream>(touch[0]));
  EXPECT_FALSE(panel.isHidden());
  EXPECT_TRUE(panel.Summary()->text().contains(
      QStringLiteral("motion sensors: /dev/input/event6 \"Pad Motion Sensors\"")))
      << panel.Summary()->text().toStdString();
  EXPECT_EQ(panel.Battery()->text(), QStringLiteral("Battery: 55%, discharging"));

  // A pipe cannot be asked for axis ranges as an event node can, so they are set here. At 20 units
  // a millimetre, X 200 and Y 100 read as 10.0 and 5.0 mm.
  panel.Touch()->SetArea(1919, 1079, 20, 20);
  // ABS_MT_SLOT chooses the contact that the events after it belong to, and a tracking id opens
  // it. One SYN_REPORT closes the report for both contacts.
  Send(touch[1], {Ev(EV_ABS, ABS_MT_SLOT, 0), Ev(EV_ABS, ABS_MT_TRACKING_ID, 1),
                  Ev(EV_ABS, ABS_MT_POSITION_X, 200), Ev(EV_ABS, ABS_MT_POSITION_Y, 100),
                  Ev(EV_ABS, ABS_MT_SLOT, 1), Ev(EV_ABS, ABS_MT_TRACKING_ID, 2),
                  Ev(EV_ABS, ABS_MT_POSITION_X, 1000), Ev(EV_ABS, ABS_MT_POSITION_Y, 500),
                  Ev(EV_SYN, SYN_REPORT, 0)});
  ASSERT_TRUE(Until([&] { return panel.Touch()->State().Contacts().size() == 2; }));
  EXPECT_EQ(panel.Touch()->Text(),
            QStringLiteral("2 contact(s): 0 at 10.0, 5.0 mm; 1 at 50.0, 25.0 mm;"));

  // 8192 units make 1 g and 1024 make 1 deg/s, so ABS_Y 8192 shows as 1.000 and ABS_RX 512 as 0.5.
  // The value 0.5 is exact in binary, which lets the wait below compare with ==.
  panel.Motion()->State().SetScale({8192, 8192, 8192}, {1024, 1024, 1024});
  Send(motion[1], {Ev(EV_ABS, ABS_Y, 8192), Ev(EV_ABS, ABS_RX, 512), Ev(EV_SYN, SYN_REPORT, 0)});
  ASSERT_TRUE(Until([&] { return panel.Motion()->State().Gyro()[0] == 0.5; }));
  EXPECT_TRUE(panel.Motion()->Text().startsWith(
      QStringLiteral("acceleration 0.000 1.000 0.000 g\nrotation 0.5 0.0 0.0 deg/s")))
      << panel.Motion()->Text().toStdString();
  // Two reports sent in one go may be read together, yet both have to count: one traced before and
  // two now make 3.
  Send(motion[1], {Ev(EV_ABS, ABS_RX, 1024), Ev(EV_SYN, SYN_REPORT, 0), Ev(EV_ABS, ABS_RX, -1024),
                   Ev(EV_SYN, SYN_REPORT, 0)});
  ASSERT_TRUE(Until([&] { return panel.Motion()->Traced() == 3; })) << "each report traced";
  panel.grab();  // both drawings paint, the traces with them

  // With its last write end closed, the pipe gives the reader end of file once it is drained.
  close(motion[1]);  // the node goes
  EXPECT_TRUE(Until([&] {
    return !panel.findChildren<QLabel*>().isEmpty() && [&] {
      for (QLabel* l : panel.findChildren<QLabel*>())
        if (l->text() == QStringLiteral("The motion sensors are gone")) return true;
      return false;
    }();
  }));
  close(touch[1]);
}
