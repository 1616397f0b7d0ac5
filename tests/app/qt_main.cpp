// GoogleTest with a QApplication, for the tests that make windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>

#ifdef AXISCOPE_ANSWERS_SDL
#include "sdl/SdlReference.h"
#endif

int main(int argc, char** argv) {
#ifdef AXISCOPE_ANSWERS_SDL
  // The test binary stands in for the program as the child that asks libSDL2.
  if (const int child = sdl::AnswerSdlChild(argc, argv); child >= 0) return child;
#endif
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
