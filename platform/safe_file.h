// Writing a whole file so that a failed or interrupted write never leaves a
// truncated file nor destroys the previous one: the data goes to a temporary
// file in the same folder, which then replaces the old one.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one write-by-rename of the program: `data` goes to a new file beside
// `target` (O_EXCL, never through a link), which replaces it once written
// and synced; the folder is synced too. `prepare`, where given, sets the new
// file's owner and mode before a byte is written; a non-zero errno from it
// ends the write. 0, or the errno of the failure (the old file untouched).
int ReplaceFile(const std::string& target, std::string_view data,
                const std::function<int(int fd)>& prepare = {});

// Files that belong together (a report's HTML and its JSON), each written
// as ReplaceFile writes one: none takes its name unless every one was
// written whole. 0, or the errno of the failure (every old file untouched).
int ReplaceFiles(const std::vector<std::pair<std::string, std::string>>& files);

// A file written as it goes (a recording) that appears under its name only
// once whole: the data go to a new file beside the target (O_EXCL, never
// through a link), renamed into place by Commit; a write that failed, or a
// file never committed, leaves nothing under the name (and the old file as
// it was).
class TFileBeingWritten {
 public:
  TFileBeingWritten() = default;
  TFileBeingWritten(const TFileBeingWritten&) = delete;
  TFileBeingWritten& operator=(const TFileBeingWritten&) = delete;
  ~TFileBeingWritten() { Abandon(); }
  // 0, or the errno; `fd` is the new file's, the caller's to write, sync
  // and close.
  int Open(const std::string& target, int& fd);
  // Once the caller synced and closed it: renamed into place. 0, or the
  // errno (then nothing is left under either name).
  int Commit();
  // Removes the new file (closed by the caller).
  void Abandon();

 private:
  std::string FTarget, FTemp;
};

// A whole regular file read, never through a link, at most `limit` bytes:
// 0, or the errno (ENOENT where there is none, EFBIG where it is larger,
// EINVAL where it is no regular file). `out` is empty unless 0.
int ReadFileBounded(const std::string& path, std::size_t limit, std::string& out);

// Raises TAppError naming the file and the system's reason.
void WriteFileSafely(const QString& path, const QByteArray& data);
// The same, returning 0 or the errno of the failure.
int TryWriteFileSafely(const QString& path, const QByteArray& data);
