// The peak memory of reading XML texts of a few bytes per node that make
// millions of nodes, against the budget of 256 MiB a read may take (the text
// it reads from memory counted in).
//
// Each text is read in a process of its own (forked), whose peak resident
// size is reset before the read and taken after it; what it held before (the
// text) is subtracted and shown apart. The texts are read in turns, five
// times each; the program prints each text's median, least and most peak and
// ends with 1 when any read and its text took more than the budget.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "xml/XmlDocument.h"

namespace {

constexpr long kBudgetKiB = 256L * 1024;

// `count` empty elements under one root, each named `name`(i).
template <class Name>
std::string ManyElements(long count, Name name) {
  std::string text = "<r>";
  text.reserve(static_cast<std::size_t>(count) * 12 + 8);
  for (long i = 0; i < count; ++i) text.append("<").append(name(i)).append("/>");
  return text + "</r>";
}

std::string Same(long) { return "e"; }
std::string OwnName(long i) { return "e" + std::to_string(i); }

// `count` character data "v" in one element each, under one root.
std::string TextElements(long count) {
  std::string text = "<r>";
  text.reserve(static_cast<std::size_t>(count) * 8 + 8);
  for (long i = 0; i < count; ++i) text += "<v>1</v>";
  return text + "</r>";
}

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
  return -1;
}

struct Result {
  bool read = false;
  long peakKiB = 0;
};

// Reads the text in a child process: whether it read, and the most the read
// took above what the child held before it.
Result ReadApart(const std::string& text) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = StatusKiB("VmRSS:");
    TXmlDocument doc;
    doc.ParseText(text);
    const Result result{!doc.ReadPastBudget() && doc.RootElement() != nullptr, StatusKiB("VmHWM:") - before};
    (void)!write(pipeEnds[1], &result, sizeof result);
    _exit(0);
  }
  close(pipeEnds[1]);
  Result result;
  if (read(pipeEnds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result.peakKiB = -1;
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return result;
}

}  // namespace

int main() {
  struct Text {
    const char* what;
    std::string text;
    std::vector<long> peaksKiB;
    bool read = false;
  };
  std::vector<Text> texts;
  texts.push_back({"4,000,000 empty elements", ManyElements(4'000'000, Same), {}});
  texts.push_back({"2,000,000 names of their own", ManyElements(2'000'000, OwnName), {}});
  texts.push_back({"3,000,000 texts in elements", TextElements(3'000'000), {}});
  // As large as a settings file may be.
  texts.push_back({"64,000,000 empty elements", ManyElements(64'000'000, Same), {}});
  texts.push_back({"1,000,000 empty elements", ManyElements(1'000'000, Same), {}});
  // The texts take turns, so that whatever else the machine does falls on
  // all of them alike; each is read kRounds times and its median shown.
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round)
    for (Text& t : texts) {
      const Result r = ReadApart(t.text);
      t.peaksKiB.push_back(r.peakKiB);
      t.read = r.read;
    }
  bool within = true;
  std::printf("%-30s %10s %8s %12s %10s %10s\n", "text", "text MiB", "read", "median MiB", "least", "most");
  for (Text& t : texts) {
    std::sort(t.peaksKiB.begin(), t.peaksKiB.end());
    const long median = t.peaksKiB[t.peaksKiB.size() / 2];
    const long textKiB = static_cast<long>(t.text.size() / 1024);
    // Every read, with the text it holds, must keep within the budget, not
    // only the median one.
    const bool fits = t.peaksKiB.front() >= 0 && t.peaksKiB.back() + textKiB <= kBudgetKiB;
    within = within && fits;
    std::printf("%-30s %10.1f %8s %12.1f %10.1f %10.1f%s\n", t.what, textKiB / 1024.0, t.read ? "yes" : "refused",
                median / 1024.0, t.peaksKiB.front() / 1024.0, t.peaksKiB.back() / 1024.0,
                fits ? "" : "  over the budget of 256 MiB");
  }
  return within ? 0 : 1;
}
