// Our XML library beside pugixml and libxml2 (DOM), in one process, on
// several shapes of real documents: the relay settings file repeated to about
// 5 MB (in code page 1251 and in UTF-8), the freedesktop MIME database and the
// ISO 639-3 language list (one attribute per line). Benchmarks of all libraries
// and shapes run interleaved in random order, several repetitions each; the
// table at the end gives the ratios of the medians, ours to the peer. The heap
// that a parsed tree holds is measured once per library and shape in a
// forked child, before anything else has used the heap.
//
// pugixml reads the bytes as they are (it knows no code page 1251); libxml2
// converts them like we do.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"

#ifndef RAVIK_SOURCE_DIR
#define RAVIK_SOURCE_DIR "."
#endif

namespace {

struct Shape {
  std::string name;
  std::string text;
  std::string file;  // the same bytes on disk, for the file-against-memory pair
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The settings fixture's root content repeated until the text is about `size` bytes.
std::string RepeatedSettings(std::size_t size) {
  const std::string fixture = ReadFile(std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml");
  const std::size_t open = fixture.find('>', fixture.find("<MENU")) + 1;
  const std::size_t close = fixture.rfind("</MENU>");
  if (fixture.empty() || open == 0 || close == std::string::npos || close < open) return {};
  const std::string head = fixture.substr(0, open);
  const std::string body = fixture.substr(open, close - open);
  std::string text = head;
  while (text.size() + body.size() < size) text += body;
  text += fixture.substr(close);
  return text;
}

std::string ToUtf8Settings(const std::string& cp1251) {
  std::string out;
  bool lastWasCr = false;
  AppendAnsiToUtf8(cp1251, 1251, out, lastWasCr);
  const std::string from = "encoding=\"windows-1251\"";
  const std::size_t at = out.find(from);
  if (at != std::string::npos) out.replace(at, from.size(), "encoding=\"utf-8\"");
  return out;
}

std::vector<Shape>& Shapes() {
  static std::vector<Shape> shapes;
  return shapes;
}

void AddShape(const std::string& name, std::string text) {
  if (text.empty()) {
    std::fprintf(stderr, "shape %s: no input, left out\n", name.c_str());
    return;
  }
  Shapes().push_back({name, std::move(text), {}});
}

// Between benchmarks the heap is given back to the system, so that no library
// runs on what another one left behind.
void Settle(const benchmark::State&) { malloc_trim(0); }

// --- the three libraries ---

void ParseOurs(const std::string& text) {
  TXmlDocument doc;
  doc.ParseText(text);
  benchmark::DoNotOptimize(doc.RootElement());
}

void ParsePugixml(const std::string& text) {
  pugi::xml_document doc;
  doc.load_buffer(text.data(), text.size());
  benchmark::DoNotOptimize(doc.first_child());
}

void ParseLibxml2(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// --- benchmarks ---

void BM_Parse(benchmark::State& state, const Shape* shape, void (*parse)(const std::string&)) {
  for (auto _ : state) parse(shape->text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shape->text.size()));
}

void BM_LoadFileOurs(benchmark::State& state, const Shape* shape) {
  for (auto _ : state) {
    TXmlDocument doc;
    doc.LoadDocumentFile(shape->file);
    benchmark::DoNotOptimize(doc.RootElement());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shape->text.size()));
}

void BM_WriteOurs(benchmark::State& state, const Shape* shape) {
  TXmlDocument doc;
  doc.ParseText(shape->text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = doc.AsText();
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_WritePugixml(benchmark::State& state, const Shape* shape) {
  pugi::xml_document doc;
  doc.load_buffer(shape->text.data(), shape->text.size(), pugi::parse_default | pugi::parse_declaration);
  std::size_t bytes = 0;
  for (auto _ : state) {
    StringWriter writer;
    doc.save(writer, "", pugi::format_raw);
    bytes += writer.out.size();
    benchmark::DoNotOptimize(writer.out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// --- heap held by a parsed tree, in a forked child ---

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Bytes the heap holds while the tree made by `hold` lives; -1 on failure.
long long HeapHeldBy(const std::function<std::function<void()>()>& hold) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(fds[0]);
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    std::function<void()> release = hold();
    const long long held = static_cast<long long>(HeapInUse()) - static_cast<long long>(before);
    release();
    if (write(fds[1], &held, sizeof held) != sizeof held) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long long held = -1;
  if (read(fds[0], &held, sizeof held) != sizeof held) held = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return held;
}

struct HeapFigures {
  long long ours = -1, pugixml = -1, libxml2 = -1;
};

std::map<std::string, HeapFigures> MeasureHeap() {
  std::map<std::string, HeapFigures> figures;
  for (const Shape& shape : Shapes()) {
    const std::string* text = &shape.text;
    HeapFigures& f = figures[shape.name];
    f.ours = HeapHeldBy([text] {
      auto* doc = new TXmlDocument;
      doc->ParseText(*text);
      return std::function<void()>([doc] { delete doc; });
    });
    f.pugixml = HeapHeldBy([text] {
      auto* doc = new pugi::xml_document;
      doc->load_buffer(text->data(), text->size());
      return std::function<void()>([doc] { delete doc; });
    });
    f.libxml2 = HeapHeldBy([text] {
      xmlDocPtr doc = xmlReadMemory(text->data(), static_cast<int>(text->size()), nullptr, nullptr, 0);
      return std::function<void()>([doc] { xmlFreeDoc(doc); });
    });
  }
  return figures;
}

// --- medians and the ratio table ---

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }
  std::map<std::string, double> medians;
};

std::string Ratio(double a, double b) {
  if (a <= 0 || b <= 0) return "   -  ";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6.2f", a / b);
  return buf;
}

void PrintTable(const MedianReporter& reporter, const std::map<std::string, HeapFigures>& heap) {
  auto median = [&](const std::string& name) {
    const auto it = reporter.medians.find(name);
    return it == reporter.medians.end() ? 0.0 : it->second;
  };
  std::printf("\nRatios of medians, ours : peer (below 1 means we are faster or smaller)\n");
  std::printf("%-14s %9s %10s %10s %10s %10s %10s %11s\n", "shape", "bytes", "parse/pugi", "parse/lxml", "write/pugi",
              "heap/pugi", "heap/lxml", "file/memory");
  for (const Shape& shape : Shapes()) {
    const std::string& n = shape.name;
    const HeapFigures& h = heap.at(n);
    std::printf("%-14s %9zu %10s %10s %10s %10s %10s %11s\n", n.c_str(), shape.text.size(),
                Ratio(median("parse/ours/" + n), median("parse/pugixml/" + n)).c_str(),
                Ratio(median("parse/ours/" + n), median("parse/libxml2/" + n)).c_str(),
                Ratio(median("write/ours/" + n), median("write/pugixml/" + n)).c_str(),
                Ratio(static_cast<double>(h.ours), static_cast<double>(h.pugixml)).c_str(),
                Ratio(static_cast<double>(h.ours), static_cast<double>(h.libxml2)).c_str(),
                Ratio(median("file/ours/" + n), median("parse/ours/" + n)).c_str());
  }
  std::printf("\nHeap held by a parsed tree, bytes\n");
  for (const Shape& shape : Shapes()) {
    const HeapFigures& h = heap.at(shape.name);
    std::printf("%-14s ours %10lld  pugixml %10lld  libxml2 %10lld\n", shape.name.c_str(), h.ours, h.pugixml,
                h.libxml2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  const std::string settings = RepeatedSettings(5u << 20);
  AddShape("prk-1251", settings);
  AddShape("prk-utf8", settings.empty() ? std::string() : ToUtf8Settings(settings));
  AddShape("mime", ReadFile("/usr/share/mime/packages/freedesktop.org.xml"));
  AddShape("iso639-3", ReadFile("/usr/share/xml/iso-codes/iso_639-3.xml"));

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ravik_xml_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (Shape& shape : Shapes()) {
    shape.file = (dir / (shape.name + ".xml")).string();
    std::ofstream(shape.file, std::ios::binary) << shape.text;
  }

  // Each library reads one small text first, so that its one-time set-up
  // (tables, parser state) is not counted as heap of the first tree.
  ParseOurs("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a b=\"\xC0\">\xC0</a>");
  ParsePugixml("<a b=\"1\">x</a>");
  ParseLibxml2("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a b=\"\xC0\">\xC0</a>");
  const std::map<std::string, HeapFigures> heap = MeasureHeap();

  // From here on, memory freed within a benchmark stays with the process:
  // every library parses on a warm heap, as when a program reads document
  // after document. Otherwise whether a library paid for fresh pages from the
  // system on every parse depended on what had run before it (pugixml's
  // parse time varied by 2.5 times between runs for that alone).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);

  for (const Shape& shape : Shapes()) {
    const Shape* s = &shape;
    const std::string& n = shape.name;
    benchmark::RegisterBenchmark(("parse/ours/" + n).c_str(), BM_Parse, s, &ParseOurs)->Setup(Settle)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("parse/pugixml/" + n).c_str(), BM_Parse, s, &ParsePugixml)->Setup(Settle)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("parse/libxml2/" + n).c_str(), BM_Parse, s, &ParseLibxml2)->Setup(Settle)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("file/ours/" + n).c_str(), BM_LoadFileOurs, s)->Setup(Settle)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("write/ours/" + n).c_str(), BM_WriteOurs, s)->Setup(Settle)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("write/pugixml/" + n).c_str(), BM_WritePugixml, s)->Setup(Settle)->Unit(benchmark::kMillisecond);
  }

  // Defaults: interleaved, repeated, medians; any of them may be overridden.
  std::vector<char*> args{argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"};
  for (std::string& d : defaults) args.push_back(d.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter, heap);
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  xmlCleanupParser();
  return 0;
}
