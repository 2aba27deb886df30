// The peak memory of reading binary forms whose few kilobytes of zlib stream
// make millions of nodes, against the budget of 256 MiB a document may take.
//
// Each stream is read in a process of its own (forked), whose peak resident
// size is reset before the read and taken after it; what it held before (the
// coded stream) is subtracted. The streams are read in turns, five times
// each; the program prints each stream's median, least and most peak and
// ends with 1 when any read took more than the budget.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/xml/BinaryStreams.h"
#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"

namespace {

constexpr long kBudgetKiB = 256L * 1024;

// The nodes `plain` in a coded form that announces their size.
std::string Coded(const std::string& plain) { return Zlib(plain, static_cast<std::uint32_t>(plain.size())); }

// `count` empty elements "e" in one element that announces them.
std::string EmptyElements(std::uint32_t count) {
  std::string plain = Card(1) + Card(0) + Card(1) + "e";
  const std::string empty = Card(0) + Card(0) + Card(0) + Card(0) + Card(1) + Card(0);
  plain.reserve(plain.size() + (std::size_t{count} + 1) * empty.size() + 1);
  plain += Card(0) + Card(count) + Card(0) + Card(0) + Card(1) + Card(0);
  for (std::uint32_t i = 0; i < count; ++i) plain += empty;
  return Coded(plain + Card(16));
}

// `count` character data at root level, each the table's one text "v".
std::string TextNodes(std::uint32_t count) {
  std::string plain = Card(1) + Card(0) + Card(1) + "v";
  plain.reserve(plain.size() + std::size_t{count} * 2 + 1);
  for (std::uint32_t i = 0; i < count; ++i) plain += Card(2) + Card(1);
  return Coded(plain + Card(16));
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

// Reads the stream in a child process: whether it read, and the most the
// read took above what the child held before it.
Result ReadApart(const std::string& coded) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = StatusKiB("VmRSS:");
    TXmlDocument doc;
    doc.BinaryCoder = 1;
    TXmlStringStream stream(coded);
    const Result result{doc.LoadBinaryStream(stream), StatusKiB("VmHWM:") - before};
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
  struct Stream {
    const char* what;
    std::string coded;
    std::vector<long> peaksKiB;
    bool read = false;
  };
  std::vector<Stream> streams;
  streams.push_back({"4,000,000 empty elements", EmptyElements(4'000'000), {}});
  streams.push_back({"10,000,000 empty elements", EmptyElements(10'000'000), {}});
  streams.push_back({"40,000,000 text nodes", TextNodes(40'000'000), {}});
  streams.push_back({"1,000,000 empty elements", EmptyElements(1'000'000), {}});
  // The streams take turns, so that whatever else the machine does falls on
  // all of them alike; each is read kRounds times and its median shown.
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round)
    for (Stream& s : streams) {
      const Result r = ReadApart(s.coded);
      s.peaksKiB.push_back(r.peakKiB);
      s.read = r.read;
    }
  bool within = true;
  std::printf("%-28s %12s %8s %12s %10s %10s\n", "stream", "coded bytes", "read", "median MiB", "least", "most");
  for (Stream& s : streams) {
    std::sort(s.peaksKiB.begin(), s.peaksKiB.end());
    const long median = s.peaksKiB[s.peaksKiB.size() / 2];
    // Every read must keep within the budget, not only the median one.
    const bool fits = s.peaksKiB.front() >= 0 && s.peaksKiB.back() <= kBudgetKiB;
    within = within && fits;
    std::printf("%-28s %12zu %8s %12.1f %10.1f %10.1f%s\n", s.what, s.coded.size(), s.read ? "yes" : "refused",
                median / 1024.0, s.peaksKiB.front() / 1024.0, s.peaksKiB.back() / 1024.0,
                fits ? "" : "  over the budget of 256 MiB");
  }
  return within ? 0 : 1;
}
