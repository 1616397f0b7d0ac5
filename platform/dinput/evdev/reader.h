// One thread that drains every held evdev device as its reports arrive, so
// the kernel's few frames of buffer never overflow while the window, the
// details or a terminal's output are busy. It blocks in epoll on the
// devices' nodes, with an eventfd to wake it for changes and to stop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace dinput::evdev {

class IReaderClient {
 public:
  virtual ~IReaderClient() = default;
  // Reads what is pending (a bounded amount); false once the device is gone.
  virtual bool DrainPending() = 0;
  // About once a second: what may have changed without a report (ranges).
  virtual void Recheck() = 0;
};

class TReader {
 public:
  TReader();
  ~TReader();
  // 0, or the errno that kept it from starting (no device can be read then).
  int Error() const { return FError; }
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // Reads the node from now on.
  void Add(IReaderClient* client, int fd);
  // Once it returns, the thread no longer touches the client.
  void Remove(IReaderClient* client);
  // A folder's change notifications: each counts in `told` and wakes
  // whoever waits for input (they are read by the folder's lookers, not
  // here).
  // False where it cannot (no thread, no descriptor).
  bool WakeOn(int fd, std::atomic<std::uint64_t>* told);

 private:
  void Run();

  int FEpoll = -1, FWake = -1;
  int FError = 0;
  std::mutex FMutex;  // held by the thread while it works on the clients
  std::map<IReaderClient*, int> FClients;
  std::set<void*> FFolders;  // the counts of the folders' notifications
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace dinput::evdev
