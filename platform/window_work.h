// Work a window runs off its own thread, the one way every window does it:
// one job at a time; what the job hands back runs on the window's thread;
// when the work goes (the window closes) the job is asked to stop and is
// waited for, and nothing it handed back runs after that.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

class TWindowWork {
 public:
  explicit TWindowWork(QObject* window) : FWindow(window) {}
  ~TWindowWork() { Stop(); }
  TWindowWork(const TWindowWork&) = delete;
  TWindowWork& operator=(const TWindowWork&) = delete;

  // Runs `job` on a thread of its own, unless one runs still (false then,
  // and when the system has no thread to give). What the job returns runs
  // on the window's thread once the job counts as done, unless it was
  // stopped meanwhile.
  bool Start(std::function<std::function<void()>()> job) {
    if (Busy()) return false;
    if (FThread.joinable()) FThread.join();
    FStop = false;
    FDone = false;
    FLive = std::make_shared<std::atomic<bool>>(true);
    try {
      FThread = std::thread([this, job = std::move(job)] {
        std::function<void()> back = job();
        FDone = true;
        if (back && !FStop) Post(std::move(back));
      });
    } catch (const std::system_error&) {
      FDone = true;
      return false;
    }
    return true;
  }
  bool Busy() const { return !FDone.load(); }
  // From the job: runs `f` on the window's thread (a word of progress),
  // unless the job is stopped before it comes to run.
  void Post(std::function<void()> f) {
    QMetaObject::invokeMethod(
        FWindow,
        [live = FLive, f = std::move(f)] {
          if (live->load()) f();
        },
        Qt::QueuedConnection);
  }
  // From the job: whether it is asked to stop.
  bool Stopping() const { return FStop.load(); }
  // Asks the job to stop and waits for it.
  void Stop() {
    FStop = true;
    FLive->store(false);
    if (FThread.joinable()) FThread.join();
  }

 private:
  QObject* FWindow;
  std::thread FThread;
  std::atomic<bool> FDone{true}, FStop{false};
  // The job's own: what it posted runs only while it is true.
  std::shared_ptr<std::atomic<bool>> FLive = std::make_shared<std::atomic<bool>>(false);
};
