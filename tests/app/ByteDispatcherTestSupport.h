#pragma once
// A main window with the fixture configuration open on a MODBUS link whose
// requests are recorded instead of sent; replies are fed to the byte
// dispatcher by the test.
#include <map>

#include "tests/app/AppTestSupport.h"
#include "app/ByteDispatcher.h"
#include "link/Crc16.h"
#include "app/ExchangeHelpers.h"
#include "settings/Interrelations.h"
#include "app/SettingsExchange.h"
#include "app/SettingsModbus.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"

struct SentFrame {
  std::vector<std::uint8_t> bytes;  // without CRC
  std::uint16_t replyId;
};

class ModbusExchangeTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    PortSettings.ModbusMode = 1;
    PortSettings.ModbusAddress = "5";
    ModbusFrameSender = [this](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
      frames.push_back({std::vector<std::uint8_t>(frame.begin(), frame.begin() + std::ptrdiff_t(last + 1)), replyId});
      ReplyId = replyId;
    };
  }
  void TearDown() override {
    ModbusFrameSender = nullptr;
    MainWindowTest::TearDown();
  }

  // Opens the fixture configuration, as from disk.
  void OpenFixture() {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
    DeviceName = GetDeviceName(1);
  }

  // Hands a reply (CRC appended here) to the dispatcher.
  void Reply(std::vector<std::uint8_t> frame) {
    frame = WithCrc(frame);
    DispatchByteReply(main->Host(), frame, frame.size() - 1);
  }
  // The read reply of one register / the echo of the last request.
  void ReplyRegister(std::uint16_t value) { Reply({5, 3, 2, std::uint8_t(value >> 8), std::uint8_t(value & 0xFF)}); }
  void ReplyText(const std::string& cp1251) {
    std::vector<std::uint8_t> frame = {5, 3, 16};
    for (std::size_t i = 0; i < 16; ++i) frame.push_back(i < cp1251.size() ? std::uint8_t(cp1251[i]) : 0);
    Reply(frame);
  }
  void ReplyEcho() {
    const auto& f = frames.back().bytes;
    if (f[1] == 0x10) Reply({f[0], f[1], f[2], f[3], f[4], f[5]});
    else Reply(f);
  }
  void ReplyException(std::uint8_t code) { Reply({5, std::uint8_t(frames.back().bytes[1] | 0x80), code}); }
  // Answers every request as a device would: writes are kept, reads give
  // what was written (0, or "T" for text rows, before). The exchange runs to
  // its end unless `stop` says otherwise.
  void AnswerAll(const std::function<bool()>& stop = [] { return false; }) {
    for (int guard = 0; guard < 1000 && ReplyId != 0 && !stop(); ++guard) {
      const auto& f = frames.back().bytes;
      const std::uint16_t reg = std::uint16_t(f[2] << 8 | f[3]);
      if (f[1] == 0x03) {
        const std::size_t count = 2u * f[5];
        std::vector<std::uint8_t> reply = {5, 3, std::uint8_t(count)};
        auto kept = memory.find(reg);
        if (kept != memory.end()) reply.insert(reply.end(), kept->second.begin(), kept->second.end());
        else if (count == 16) reply.push_back('T');
        reply.resize(3 + count, 0);
        Reply(reply);
      } else {
        if (f[1] == 0x06) memory[reg] = {f[4], f[5]};
        if (f[1] == 0x10) memory[reg] = std::vector<std::uint8_t>(f.begin() + 7, f.end());
        ReplyEcho();
      }
    }
  }
  std::uint16_t LastRegister() const { return std::uint16_t(frames.back().bytes[2] << 8 | frames.back().bytes[3]); }

  std::vector<SentFrame> frames;
  std::map<std::uint16_t, std::vector<std::uint8_t>> memory;
};
