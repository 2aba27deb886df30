// Throughput of reading and writing a settings-like document of several MB in
// code page 1251: our library beside libxml2 (DOM) and pugixml in the same run.
// pugixml knows no code page 1251; it reads and writes the same bytes as Latin-1,
// which costs it the same 8-bit to UTF-8 conversion.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "xml/XmlDocument.h"

namespace {

// MENU / SMENU x 40 / S x 400 with the fields of a settings item.
const std::string& SettingsText() {
  static const std::string text = [] {
    const std::string names[] = {"\xD3\xF1\xF2\xE0\xE2\xEA\xE0 \xF2\xEE\xEA\xE0",          // Уставка тока
                                 "\xC2\xF0\xE5\xEC\xFF \xF1\xF0\xE0\xE1\xE0\xF2\xFB\xE2\xE0\xED\xE8\xFF",  // Время срабатывания
                                 "\xD0\xE5\xE6\xE8\xEC &amp; \xEA\xEE\xED\xF2\xF0\xEE\xEB\xFC"};          // Режим & контроль
    std::string t = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<MENU>\n";
    for (int m = 0; m < 40; ++m) {
      t += "\t<SMENU id=\"" + std::to_string(m) + "\">\n\t\t<name>\xCC\xE5\xED\xFE " + std::to_string(m) + "</name>\n";
      for (int i = 0; i < 400; ++i) {
        t += "\t\t<S>\n\t\t\t<name>" + names[i % 3] + " " + std::to_string(i) + "</name>\n\t\t\t<type>" +
             std::to_string(i % 9) + "</type>\n\t\t\t<val>" + std::to_string(i * 7 % 1000) + ".5</val>\n\t\t\t<min>0</min>\n\t\t\t<max>" +
             std::to_string(1000 + i) + "</max>\n\t\t\t<step>0.01</step>\n\t\t\t<unit>\xC0</unit>\n\t\t\t<list>\xC2\xFB\xEA\xEB;\xC2\xEA\xEB;</list>\n\t\t</S>\n";
      }
      t += "\t</SMENU>\n";
    }
    t += "</MENU>\n";
    return t;
  }();
  return text;
}

void BM_Parse_Ravik(benchmark::State& state) {
  const std::string& text = SettingsText();
  for (auto _ : state) {
    TXmlDocument doc;
    doc.ParseText(text);
    benchmark::DoNotOptimize(doc.RootElement());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The same without the cost of freeing the document, to tell reading from freeing.
void BM_ParseOnly_Ravik(benchmark::State& state) {
  const std::string& text = SettingsText();
  for (auto _ : state) {
    auto doc = std::make_unique<TXmlDocument>();
    doc->ParseText(text);
    benchmark::DoNotOptimize(doc->RootElement());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Parse_Libxml2Dom(benchmark::State& state) {
  const std::string& text = SettingsText();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, 0);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Parse_Pugixml(benchmark::State& state) {
  const std::string& text = SettingsText();
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_latin1);
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Write_Ravik(benchmark::State& state) {
  TXmlDocument doc;
  doc.ParseText(SettingsText());
  doc.SetLayout(1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = doc.AsText();
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_Write_Libxml2(benchmark::State& state) {
  const std::string& text = SettingsText();
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NOBLANKS);
  std::size_t bytes = 0;
  for (auto _ : state) {
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, "windows-1251", 1);
    bytes += static_cast<std::size_t>(size);
    xmlFree(mem);
  }
  xmlFreeDoc(doc);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_Write_Pugixml(benchmark::State& state) {
  const std::string& text = SettingsText();
  pugi::xml_document doc;
  doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_latin1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_latin1);
    bytes += static_cast<std::size_t>(out.tellp());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_Parse_Ravik)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly_Ravik)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Libxml2Dom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Ravik)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Pugixml)->Unit(benchmark::kMillisecond);
