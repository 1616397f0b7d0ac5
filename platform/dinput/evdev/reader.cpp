/*
 * Runs one thread that waits in epoll on client descriptors, folder notification descriptors and
 * an eventfd. It tells them apart by the pointer stored with each event: null for the eventfd, a
 * counter listed in FFolders, or a client listed in FClients. Add, Remove and WakeOn change these
 * tables under FMutex, which the thread holds while it handles events but not while it waits.
 */
#include "platform/dinput/evdev/reader.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/dinput/backend.h"
#include "platform/dinput/input_wake.h"
#include "platform/tick.h"

namespace dinput::evdev {
namespace {

constexpr std::int64_t kRecheckUs = 1000000;

}  // namespace

TReader::TReader() {
  FEpoll = epoll_create1(EPOLL_CLOEXEC);
  FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FEpoll < 0 || FWake < 0) {
    FError = errno;
    return;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = nullptr;  // the wake-up
  epoll_ctl(FEpoll, EPOLL_CTL_ADD, FWake, &ev);
  if (!dinput::StartThread(FThread, [this] { Run(); })) FError = EAGAIN;
}

TReader::~TReader() {
  // The flag is set before the write so that the woken thread sees it. With no client the thread
  // waits without a timeout, and join would hang without this write.
  FStop = true;
  const std::uint64_t one = 1;
  if (FWake >= 0) (void)!write(FWake, &one, sizeof(one));
  if (FThread.joinable()) FThread.join();
  if (FWake >= 0) close(FWake);
  if (FEpoll >= 0) close(FEpoll);
}

void TReader::Add(IReaderClient* client, int fd) {
  std::lock_guard lock(FMutex);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = client;
  if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &ev) == 0 || errno == EEXIST) FClients[client] = fd;
}

bool TReader::WakeOn(int fd, std::atomic<std::uint64_t>* told) {
  if (fd < 0 || FEpoll < 0 || !told || FError != 0) return false;
  std::lock_guard lock(FMutex);
  epoll_event ev{};
  // Edge-triggered: once per notification, left unread for its lookers.
  ev.events = EPOLLIN | EPOLLET;
  // The thread adds to this counter through the stored pointer, so it must outlive the thread.
  ev.data.ptr = told;
  if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  FFolders.insert(told);
  return true;
}

void TReader::Remove(IReaderClient* client) {
  std::lock_guard lock(FMutex);
  const auto it = FClients.find(client);
  // Also the case after Run dropped the client itself because its device was gone.
  if (it == FClients.end()) return;
  epoll_ctl(FEpoll, EPOLL_CTL_DEL, it->second, nullptr);
  FClients.erase(it);
}

void TReader::Run() {
  std::int64_t nextRecheck = MonotonicUs() + kRecheckUs;
  epoll_event events[16];
  while (!FStop) {
    // The ranges are asked again only while a device is read: with none,
    // nothing wakes the thread but a device or a notification.
    int waitMs = -1;
    {
      std::lock_guard lock(FMutex);
      // Rounded up so the wait does not end just short of the deadline: 2500 us left gives 2 + 1 =
      // 3 ms, an overdue one 1 ms.
      if (!FClients.empty())
        waitMs =
            static_cast<int>(std::max<std::int64_t>(0, (nextRecheck - MonotonicUs()) / 1000) + 1);
    }
    const int n = epoll_wait(FEpoll, events, 16, waitMs);
    std::lock_guard lock(FMutex);
    for (int i = 0; i < n; ++i) {
      if (FFolders.count(events[i].data.ptr)) {
        static_cast<std::atomic<std::uint64_t>*>(events[i].data.ptr)->fetch_add(1);
        NotifyInput();
        continue;
      }
      auto* client = static_cast<IReaderClient*>(events[i].data.ptr);
      if (!client) {
        // Reading resets the eventfd; left unread, it would end every later wait at once.
        std::uint64_t count;
        (void)!read(FWake, &count, sizeof(count));
        continue;
      }
      // Events for a client removed since the wait are not its any more.
      const auto it = FClients.find(client);
      if (it == FClients.end()) continue;
      // Client descriptors are level-triggered, so whatever a bounded drain leaves is reported by
      // the next wait.
      if (!client->DrainPending()) {  // unplugged: nothing more to read
        epoll_ctl(FEpoll, EPOLL_CTL_DEL, it->second, nullptr);
        FClients.erase(it);
        NotifyInput();
      }
    }
    if (FClients.empty()) {
      nextRecheck = MonotonicUs() + kRecheckUs;
    } else if (MonotonicUs() >= nextRecheck) {
      // Called with FMutex held, like DrainPending: a client that called Add or Remove from here
      // would deadlock.
      for (const auto& [client, fd] : FClients) client->Recheck();
      nextRecheck = MonotonicUs() + kRecheckUs;
    }
  }
}

}  // namespace dinput::evdev
