#include "monitor/EventFiles.h"

#include "monitor/DocumentRead.h"
#include "platform/AtomicFile.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

constexpr int kFileCodePage = 1251;

std::string Ending(const std::string& name) { return name.size() >= 3 ? name.substr(name.size() - 3) : name; }

}  // namespace

std::unique_ptr<TXmlDocument> BuildEventsDocument(const std::string& deviceName, const std::vector<TLogData>& events) {
  auto doc = TXmlDocument::CreateWithRoot("EVENTS");
  doc->SetFileCodePage(kFileCodePage);
  TXmlNode* root = doc->RootElement();
  // Empty texts are left out; msec and idx are always written.
  const auto put = [](TXmlNode& node, const char* name, const std::string& value) {
    if (!value.empty()) node.WriteAttributeString(name, value);
  };
  put(*root, "name", deviceName);
  for (const TLogData& e : events) {
    if (IsDayMarker(e)) continue;
    TXmlNode* node = root->NewChildElement("E");
    put(*node, "sec", e.sec);
    node->WriteAttributeString("msec", std::to_string(e.msec));
    node->WriteAttributeString("idx", std::to_string(e.idx));
    put(*node, "act", e.act);
    put(*node, "lvl", e.lvl);
    put(*node, "name", e.name);
    put(*node, "prm1", e.prm1);
    put(*node, "prm2", e.prm2);
  }
  return doc;
}

std::unique_ptr<TXmlDocument> ReadEventFile(const std::string& path, bool* docTypeRefused) {
  if (docTypeRefused) *docTypeRefused = false;
  auto doc = TXmlDocument::Create();
  const std::string ending = Ending(path);
  bool read = true;
  if (ending == "slg" || ending == "xml") read = ReadDocumentFile(*doc, path, ending == "slg", docTypeRefused);
  // A broken text keeps what was read before the break; the caller judges
  // the document by its last child.
  if (!read && !doc->RootElement()) doc = TXmlDocument::Create();
  return doc;
}

std::string EventsText(const TLogState& s, bool* charsReplaced) {
  std::string text;
  const auto& list = s.LogEvents;
  // Walk the list from its end: a marker opens a day (its line needs the
  // day's count, so the day's events are gathered first).
  std::size_t end = list.size();
  while (end > 0) {
    std::size_t marker = end - 1;
    std::size_t first = marker;
    while (first > 0 && !IsDayMarker(list[first - 1])) --first;
    const int count = int(marker - first);
    if (count > 0) {
      text += DayNodeText(DayText(list[marker - 1].sec), count) + "\r\n";
      for (std::size_t p = marker; p-- > first;) text += "\t" + EventLine(list[p]) + "\r\n";
    }
    end = first;
  }
  return Utf8ToAnsi(text, kFileCodePage, charsReplaced);
}

std::string EventFileNameFor(const std::string& name, int filterIndex) {
  const char* ending = filterIndex == 2 ? "txt" : filterIndex == 3 ? "xml" : "slg";
  const bool hasExtension = name.size() >= 4 && name[name.size() - 4] == '.';
  if (hasExtension && Ending(name) == ending) return name;
  return name + "." + ending;
}
