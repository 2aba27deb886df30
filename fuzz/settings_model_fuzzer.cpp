// Opens arbitrary bytes as a settings file (".xml" or ".rvk", chosen by the
// first byte) the way the open command reads it, builds the configuration and
// its interrelations, and when that succeeds names what a save will not keep
// (every part on a line of the text), saves it, opens what was saved and
// saves again: the two saved texts must be the same bytes, and nothing of
// what was saved goes unkept.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/FuzzQtApp.h"
#include "settings/Interrelations.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsWriter.h"
#include "settings/UnkeptContent.h"
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"

namespace {

std::string SavedText() {
  TakeRowEdits();  // as every save does
  const std::unique_ptr<TXmlDocument> doc = BuildSettingsDocument();
  doc->SetLayout(0);
  return doc->AsText();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzQtApp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ForgetFuzzDialogs();
  static const std::string folder = "/tmp/settings_model_fuzzer." + std::to_string(getpid()) + ".";
  const std::string name = folder + ((data[0] & 1) ? "rvk" : "xml");
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  }
  CloseConfiguration();
  std::string xmlText;
  const std::unique_ptr<TXmlDocument> read = ReadSettingsDocument(QString::fromStdString(name), nullptr, &xmlText);
  const TXmlTextLines lines(*read, xmlText);
  (void)UnknownRootPart(*read, lines);
  if (!LoadMenusFromDocument(*read, 2) || !BuildInterrelations()) {
    CloseConfiguration();
    return 0;
  }
  // Every part named stands on a line of the text.
  const qsizetype lastLine = qsizetype(std::count(xmlText.begin(), xmlText.end(), '\n') +
                                       std::count(xmlText.begin(), xmlText.end(), '\r')) + 1;
  for (const QString& part : UnkeptParts(*read, *BuildSettingsDocument(), lines)) {
    const qsizetype line = part.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 1, 1).toLongLong();
    if (line < 1 || line > lastLine) std::abort();
  }
  const std::string once = SavedText();
  CloseConfiguration();
  auto doc = TXmlDocument::Create();
  doc->ParseText(once);
  if (!LoadMenusFromDocument(*doc, 2) || !BuildInterrelations()) std::abort();  // what was saved does not open again
  // What a save wrote, a save keeps whole.
  if (!UnkeptParts(*doc, *BuildSettingsDocument(), TXmlTextLines(*doc, once)).isEmpty()) std::abort();
  const std::string twice = SavedText();
  CloseConfiguration();
  if (twice != once) std::abort();  // saving changed what was opened
  return 0;
}
