#include "sdl/SdlReference.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace sdl {
namespace {

// SDL's joystick GUID and version records, as its ABI passes them.
struct TGuid {
  std::uint8_t Data[16];
};
struct TVersion {
  std::uint8_t Major, Minor, Patch;
};

constexpr std::uint32_t kInitJoystick = 0x00000200;
bool gAnswers = false;
constexpr int kAnswerMs = 5000;

}  // namespace

std::string KnownPadName(std::uint16_t vendor, std::uint16_t product) {
  // The pads SDL names itself among those the kernel's xpad drives
  // (src/joystick/controller_list.h): Microsoft's own Xbox 360 pads.
  struct TPad {
    std::uint16_t Vendor, Product;
    const char* Name;
  };
  static const TPad kPads[] = {
      {0x045e, 0x028e, "Xbox 360 Controller"},
      {0x045e, 0x028f, "Xbox 360 Controller"},
      {0x045e, 0x0291, "Xbox 360 Wireless Controller"},
      {0x045e, 0x02a1, "Xbox 360 Wireless Controller"},
      {0x045e, 0x02a9, "Xbox 360 Wireless Controller"},
      {0x045e, 0x0719, "Xbox 360 Wireless Controller"},
  };
  for (const TPad& p : kPads)
    if (p.Vendor == vendor && p.Product == product) return p.Name;
  return {};
}

int RunSdlGuids() {
  // Only SDL's evdev driver, on the nodes themselves.
  setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
  setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!sdl) return 1;
  const auto init = reinterpret_cast<int (*)(std::uint32_t)>(dlsym(sdl, "SDL_Init"));
  const auto quit = reinterpret_cast<void (*)()>(dlsym(sdl, "SDL_Quit"));
  const auto count = reinterpret_cast<int (*)()>(dlsym(sdl, "SDL_NumJoysticks"));
  const auto guidOf = reinterpret_cast<TGuid (*)(int)>(dlsym(sdl, "SDL_JoystickGetDeviceGUID"));
  const auto guidText =
      reinterpret_cast<void (*)(TGuid, char*, int)>(dlsym(sdl, "SDL_JoystickGetGUIDString"));
  const auto pathOf = reinterpret_cast<const char* (*)(int)>(dlsym(sdl, "SDL_JoystickPathForIndex"));
  const auto version = reinterpret_cast<void (*)(TVersion*)>(dlsym(sdl, "SDL_GetVersion"));
  // A library too old to say a joystick's node cannot be matched to one.
  if (!init || !quit || !count || !guidOf || !guidText || !pathOf || !version) return 1;
  TVersion v{};
  version(&v);
  std::printf("version %u.%u.%u\n", v.Major, v.Minor, v.Patch);
  if (init(kInitJoystick) != 0) return 1;
  for (int i = 0; i < count(); ++i) {
    char text[33] = {};
    guidText(guidOf(i), text, sizeof(text));
    if (const char* path = pathOf(i)) std::printf("%s %s\n", path, text);
  }
  std::fflush(stdout);
  quit();
  return 0;
}

void AnswersSdlGuids() { gAnswers = true; }

TSdlReference AskSdl() {
  TSdlReference out;
  if (!gAnswers) return out;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return out;
  self[n] = '\0';
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return out;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return out;
  }
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDERR_FILENO);
    execl(self, self, "--sdl-guids", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string text;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= kAnswerMs) break;
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kAnswerMs - waited)) <= 0) break;
    char buf[4096];
    const ssize_t got = read(pipeFds[0], buf, sizeof(buf));
    if (got <= 0) break;
    text.append(buf, static_cast<std::size_t>(got));
    if (text.size() > (1u << 20)) break;  // no joystick list is that long
  }
  close(pipeFds[0]);
  kill(child, SIGKILL);  // done, or too slow to wait for
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::istringstream lines(text);
  std::string word, value;
  while (lines >> word >> value) {
    if (word == "version")
      out.Version = value;
    else if (value.size() == 32)
      out.Guids[word] = value;
  }
  return out;
}

}  // namespace sdl
