// The main window's reply dispatchers on arbitrary replies. The input is a
// sequence of replies, each a header byte (bit 7: a byte reply, else a text
// line; the low bits with the next byte: the reply id awaited) and a length
// byte followed by that many bytes. The fixture configuration is open, so
// item reads and writes find their rows; requests are recorded, not sent.
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ByteDispatcher.h"
#include "app/ExchangeState.h"
#include "app/SettingsExchange.h"
#include "app/SettingsModbus.h"
#include "app/UnitMain.h"
#include "fuzz/FuzzQtApp.h"
#include "link/PortSettings.h"
#include "settings/Interrelations.h"
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"

namespace {

TMain* main = nullptr;

void OpenFixture() {
  CloseConfiguration();
  auto doc = TXmlDocument::Create();
  if (doc->LoadDocumentFile(RAVIK_FIXTURE_DIR "/prk10m.xml") && LoadMenusFromXml(doc.release(), 2))
    BuildInterrelations();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzQtApp();
  setenv("RAVIK_HOME", "/tmp", 1);
  main = new TMain;
  main->TimerSys->stop();
  main->Host().CommandSender = [](const std::string&, std::uint16_t replyId) { ReplyId = replyId; };
  ModbusFrameSender = [](const std::vector<std::uint8_t>&, std::size_t, std::uint16_t replyId) {
    ReplyId = replyId;
  };
  main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
  InstallSettingsExchange(main->Host());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ForgetFuzzDialogs();
  // The configuration stays open between inputs unless a reply dropped it.
  if (MenuCount != 9) OpenFixture();
  PortSettings.ModbusAddress = "5";
  AccessLevel = 1;
  WriteInProgress = ExchangeAllMenus = false;
  ExchangeErrors = 0;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::uint8_t head = data[at];
    const std::uint16_t id = static_cast<std::uint16_t>(((head & 0x3F) << 8 | data[at + 1]) % 50);
    const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    const std::uint8_t* body = data + at + 3;
    at += length + 3;
    ReplyId = id;
    // Item replies go to a row of the configuration.
    CurrentMenu = static_cast<std::uint16_t>(1 + id % 9);
    CurrentItem = static_cast<std::uint16_t>(1 + (head >> 6));
    WriteInProgress = (head & 0x40) != 0;
    if (head & 0x80) {
      PortSettings.ModbusMode = 1;
      const std::vector<std::uint8_t> bytes(body, body + length);
      main->Host().ProcessByteReply(bytes, bytes.empty() ? 0 : bytes.size() - 1);
    } else {
      PortSettings.ModbusMode = 0;
      main->Host().ProcessTextReply(std::string(reinterpret_cast<const char*>(body), length));
    }
  }
  ReplyId = 0;
  return 0;
}
