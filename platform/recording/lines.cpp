#include "platform/recording/lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace replay {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::int64_t ModifiedNs(const struct stat& st) {
  return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

std::shared_ptr<const TSource> TSource::OfFile(int fd) {
  std::shared_ptr<TSource> s(new TSource);
  s->FFd = fd;
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    s->FSize = static_cast<std::uint64_t>(st.st_size);
    s->FModifiedNs = ModifiedNs(st);
  }
  return s;
}

std::shared_ptr<const TSource> TSource::OfText(std::string text) {
  std::shared_ptr<TSource> s(new TSource);
  s->FSize = text.size();
  s->FText = std::move(text);
  return s;
}

TSource::~TSource() {
  if (FFd >= 0) close(FFd);
}

std::size_t TSource::Read(std::uint64_t offset, char* into, std::size_t size) const {
  if (offset >= FSize) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, FSize - offset));
  if (FFd < 0) {
    std::memcpy(into, FText.data() + offset, size);
    return size;
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(FFd, into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool TSource::Unchanged() const {
  if (FFd < 0) return true;
  struct stat st {};
  return fstat(FFd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == FSize &&
         ModifiedNs(st) == FModifiedNs;
}

TLineReader::TLineReader(std::shared_ptr<const TSource> source, std::uint64_t offset,
                         std::size_t firstNumber)
    : FSource(std::move(source)), FBuffer(kChunk + kMaxLine + 2) {
  Seek(offset, firstNumber);
}

void TLineReader::Seek(std::uint64_t offset, std::size_t number) {
  FBegin = FEnd = 0;
  FBufferOffset = offset;
  FAtEnd = false;
  FLineOffset = offset;
  FNumber = number - 1;
}

TLineReader::EResult TLineReader::Next(std::string_view& line) {
  for (;;) {
    const char* from = FBuffer.data() + FBegin;
    const void* newline = std::memchr(from, '\n', FEnd - FBegin);
    std::size_t length = newline
                             ? static_cast<std::size_t>(static_cast<const char*>(newline) - from)
                             : FEnd - FBegin;
    // A line longer than any taken is refused without reading it whole.
    if (length > kMaxLine + 1 || (!newline && FAtEnd && length > kMaxLine)) {
      FLineOffset = FBufferOffset + FBegin;
      ++FNumber;
      return EResult::TooLong;
    }
    if (newline || (FAtEnd && length > 0)) {
      FLineOffset = FBufferOffset + FBegin;
      ++FNumber;
      FBegin += length + (newline ? 1 : 0);
      if (length > 0 && from[length - 1] == '\r') --length;
      if (length > kMaxLine) return EResult::TooLong;
      line = std::string_view(from, length);
      return EResult::Line;
    }
    if (FAtEnd) return EResult::End;
    // Keep the unread part, and fill the buffer behind it.
    std::memmove(FBuffer.data(), from, FEnd - FBegin);
    FBufferOffset += FBegin;
    FEnd -= FBegin;
    FBegin = 0;
    const std::size_t got =
        FSource->Read(FBufferOffset + FEnd, FBuffer.data() + FEnd, FBuffer.size() - FEnd);
    if (got == 0) FAtEnd = true;
    FEnd += got;
  }
}

void TSkips::Add(std::size_t line, const std::string& what) {
  if (FOut && ++FCount <= 10)
    FOut->push_back("line " + std::to_string(line) + ": " + what + ", skipped");
}

void TSkips::Finish() {
  if (FOut && FCount > 10) FOut->push_back(std::to_string(FCount - 10) + " more lines skipped");
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string_view Uncommented(std::string_view s) {
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (s[i] == '#' && !quoted) return s.substr(0, i);
  }
  return s;
}

bool List(std::string_view s, std::vector<long long>& out, std::size_t most) {
  s = Trim(s);
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  s = s.substr(1, s.size() - 2);
  out.clear();
  while (!Trim(s).empty()) {
    const std::size_t comma = s.find(',');
    const std::string_view word = Trim(s.substr(0, comma));
    long long v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || out.size() >= most) return false;
    out.push_back(v);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return true;
}

}  // namespace replay
