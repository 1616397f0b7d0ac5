/*
 * Brackets a bench run: OpenBenchFiles fills a TBenchFiles before the measuring starts, and
 * ConcludeBench reads the same struct once the figures exist. Figures go to standard output,
 * troubles and the saved file's path to standard error. HasEarlier, set last, decides between a
 * comparison and the plain figures.
 */
#include "stick/Bench.h"

#include <cstdio>

#include "console/Console.h"
#include "platform/text.h"

namespace stick {

bool OpenBenchFiles(const console::TRequest& request, const char* kind, TBenchFiles& out) {
  out.JsonPath = request.Text("--json");
  out.EarlierPath = request.Text("--compare");
  if (out.EarlierPath.empty()) return true;
  std::string why;
  if (!figures::ReadSheet(out.EarlierPath, out.Earlier, why)) {
    std::fprintf(stderr, "Tamric axiscope: cannot compare with %s: %s\n",
                 Printable(out.EarlierPath).c_str(), Printable(why).c_str());
    return false;
  }
  // Kind is a std::string, so this compares the text and not a pointer: a "trigger" sheet given to
  // the stick test stops here.
  if (out.Earlier.Kind != kind) {
    std::fprintf(stderr,
                 "Tamric axiscope: cannot compare with %s: it holds a %s test's figures, not a "
                 "%s test's\n",
                 Printable(out.EarlierPath).c_str(), Printable(out.Earlier.Kind).c_str(), kind);
    return false;
  }
  out.HasEarlier = true;
  return true;
}

int ConcludeBench(const figures::TSheet& sheet, const TBenchFiles& files, bool unplugged) {
  if (unplugged) std::printf("unplugged before the end: the figures of what was taken\n");
  int status = unplugged ? 1 : 0;
  if (files.HasEarlier) {
    std::vector<figures::TCompared> compared;
    std::string why;
    if (figures::Compare(files.Earlier, sheet, compared, why)) {
      std::printf("beside %s (taken %s):\n", Printable(files.EarlierPath).c_str(),
                  Printable(files.Earlier.Taken).c_str());
      for (const std::string& n : sheet.Notes) std::printf("note: %s\n", n.c_str());
      std::fputs(figures::ComparedLines(compared).c_str(), stdout);
    } else {
      // A failed comparison costs only the comparison: the new figures are still printed and still
      // saved below, but the status becomes 1.
      std::fprintf(stderr, "Tamric axiscope: cannot compare with %s: %s\n",
                   Printable(files.EarlierPath).c_str(), Printable(why).c_str());
      std::fputs(figures::SheetLines(sheet).c_str(), stdout);
      status = 1;
    }
  } else {
    std::fputs(figures::SheetLines(sheet).c_str(), stdout);
  }
  // Flushed first, so that the figures come before the message on standard error where both reach
  // one terminal.
  console::Flush();
  if (!files.JsonPath.empty()) {
    std::string why;
    if (!figures::WriteSheet(files.JsonPath, sheet, why)) {
      std::fprintf(stderr, "Tamric axiscope: cannot write %s: %s\n",
                   Printable(files.JsonPath).c_str(), Printable(why).c_str());
      return 1;
    }
    std::fprintf(stderr, "Tamric axiscope: the figures are in %s\n",
                 Printable(files.JsonPath).c_str());
  }
  return status;
}

}  // namespace stick
