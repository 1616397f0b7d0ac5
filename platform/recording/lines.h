// What the recording readers read from: a file taken in bounded pieces, so
// that no reader keeps more of it than a line at a time, however long the
// recording; or text already in memory. And the small word and number
// parsers both formats share.
#pragma once

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

// The longest line a reader takes.
inline constexpr std::size_t kMaxLine = 4096;

class TSource {
 public:
  // Takes the descriptor; the size is the file's when it was opened.
  static std::shared_ptr<const TSource> OfFile(int fd);
  static std::shared_ptr<const TSource> OfText(std::string text);
  ~TSource();
  TSource(const TSource&) = delete;
  TSource& operator=(const TSource&) = delete;

  std::uint64_t Size() const { return FSize; }
  // Up to `size` bytes from `offset` (fewer at the end, or where the file
  // was cut meanwhile). Safe from several threads at once.
  std::size_t Read(std::uint64_t offset, char* into, std::size_t size) const;
  // False once the file is no longer what was checked: another size or
  // another modification time. Text never changes.
  bool Unchanged() const;

 private:
  TSource() = default;
  int FFd = -1;
  std::string FText;
  std::uint64_t FSize = 0;
  std::int64_t FModifiedNs = 0;
};

// The lines of a source from an offset on, without their "\n" (and "\r"),
// through a buffer of bounded size.
class TLineReader {
 public:
  TLineReader(std::shared_ptr<const TSource> source, std::uint64_t offset, std::size_t firstNumber);
  enum class EResult { Line, End, TooLong };
  // The next line, valid until the next call.
  EResult Next(std::string_view& line);
  // Where the line last returned begins, and its number (1 for the first).
  std::uint64_t LineOffset() const { return FLineOffset; }
  std::size_t Number() const { return FNumber; }
  // Where the line after it begins.
  std::uint64_t NextOffset() const { return FBufferOffset + FBegin; }
  // Reads again from a line's start, with its number.
  void Seek(std::uint64_t offset, std::size_t number);
  const std::shared_ptr<const TSource>& Source() const { return FSource; }

 private:
  std::shared_ptr<const TSource> FSource;
  std::vector<char> FBuffer;
  std::size_t FBegin = 0, FEnd = 0;  // the unread bytes in the buffer
  std::uint64_t FBufferOffset = 0;   // the source offset of FBuffer[0]
  bool FAtEnd = false;               // nothing more to read from the source
  std::uint64_t FLineOffset = 0;
  std::size_t FNumber = 0;
};

// Lines skipped as they were read: the first ten named, the rest counted.
class TSkips {
 public:
  explicit TSkips(std::vector<std::string>* out) : FOut(out) {}
  void Add(std::size_t line, const std::string& what);
  // "12 more lines skipped", where there were more than could be named.
  void Finish();

 private:
  std::vector<std::string>* FOut;
  std::size_t FCount = 0;
};

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> Words(std::string_view line);
// Without blanks (and a "\r") at either end.
std::string_view Trim(std::string_view s);
// The line without its YAML comment ('#' outside double quotes).
std::string_view Uncommented(std::string_view s);
// "[1, -2, 3]" -> numbers; false for anything else, or for more than `most`.
bool List(std::string_view s, std::vector<long long>& out, std::size_t most);

// A whole word as a number of its type, a "+" allowed; false for anything
// else, a number out of the type's range included.
template <class T>
bool Number(std::string_view word, T& out, int base = 10) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out, base);
  return ec == std::errc() && end == word.data() + word.size();
}

}  // namespace replay
