// Opens arbitrary bytes as a settings file (".xml" or ".rvk", chosen by the
// first byte) the way the open command reads it, builds the configuration and
// its interrelations, and when that succeeds saves it, opens what was saved
// and saves again: the two saved texts must be the same bytes.
#include <unistd.h>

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
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"

namespace {

std::string SavedText() {
  TakeRowEdits();  // as every save does
  const std::unique_ptr<TXmlDocument> doc = BuildSettingsDocument();
  doc->SetLayout(0);
  return doc->AsText();
}

bool Load(std::unique_ptr<TXmlDocument> doc) {
  const bool loaded = LoadMenusFromXml(doc.release(), 2);
  return loaded && BuildInterrelations();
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
  if (!Load(ReadSettingsDocument(QString::fromStdString(name)))) {
    CloseConfiguration();
    return 0;
  }
  const std::string once = SavedText();
  CloseConfiguration();
  auto doc = TXmlDocument::Create();
  doc->ParseText(once);
  if (!Load(std::move(doc))) std::abort();  // what was saved does not open again
  const std::string twice = SavedText();
  CloseConfiguration();
  if (twice != once) std::abort();  // saving changed what was opened
  return 0;
}
