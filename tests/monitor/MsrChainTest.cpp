// The measurement window's reading chains with replies handed to the main
// window's dispatchers by the test: hidden rows, changed presence masks,
// refused replies, a configuration without a clock and a configuration file
// that cannot be written.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "app/UnitInfo.h"
#include "monitor/MonitorRouting.h"
#include "monitor/MsrConfig.h"
#include "monitor/UnitMsr.h"
#include "settings/SettingsFiles.h"
#include "tests/app/ByteDispatcherTestSupport.h"

namespace {

// Fixture for readings answered frame by frame. It builds a measurement window installed into the
// main window's host with the monitor routing, makes the host identify the device as "ПРК-10М",
// and writes the fixture configuration where a reading looks for it.
class MsrChainTest : public ModbusExchangeTest {
 protected:
  // The order matters: the global configuration and settings are emptied and the routing cleared
  // before the window is built, and the routing is installed only after the window has installed
  // itself into the host.
  void SetUp() override {
    ModbusExchangeTest::SetUp();
    MsrConfig = TMsrConfigState{};
    MsrSettings.clear();
    monitor::ClearMonitorRouting();
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
    msr->show();
    msr->PanelLayout(3, true);
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m_msr.xml")));
    // The fixture XML is saved under kMsrConfigFile in the home folder, so the first reading finds
    // a configuration and needs no fetch; a failed load or save stops the test inside SetUp.
    ASSERT_TRUE(SaveXmlFile(*doc, QString::fromStdString(home.Path() + kMsrConfigFile)));
    // Queued before any reading, this answer is taken by the first dialog shown, so every test
    // starts its reading without a refusal.
    dialogs.Then(DialogAnswer::PressYes);  // the device of the first reading
  }
  // The reverse of SetUp: the window goes first, then the routing and the global state, so no
  // other test sees this one's tables or settings entries.
  void TearDown() override {
    msr.reset();
    monitor::ClearMonitorRouting();
    MsrConfig = TMsrConfigState{};
    MsrSettings.clear();
    ModbusExchangeTest::TearDown();
  }

  // Answers every request of a reading as a device whose presence bits are
  // `present` (MSR) and whose values are all 1; `special` may answer a frame
  // itself (true when it did).
  void AnswerReading(std::uint8_t present = 0x7E, const std::function<bool(const SentFrame&)>& special = nullptr) {
    // Each pass answers the newest frame in frames and relies on that reply sending the next
    // request; the loop stops once ReplyId is back to 0, or after 500 replies if a chain never
    // ends.
    for (int guard = 0; guard < 500 && ReplyId != 0; ++guard) {
      const SentFrame& f = frames.back();
      // When special answers the frame, the default reply is skipped for this pass.
      if (special && special(f)) continue;
      const std::uint8_t function = f.bytes[1];
      // The quantity is taken big-endian from bytes 4 and 5 of the request; bytes 0x00, 0x0A give
      // 10.
      const std::uint16_t count = std::uint16_t(f.bytes[4] << 8 | f.bytes[5]);
      std::vector<std::uint8_t> reply = {5, function};
      // For function 2 the byte count is the bit count rounded up to whole bytes: 10 bits give (10
      // + 7) / 8 = 2 bytes. Only the first byte of reply 33 carries `present`; every other byte is
      // 0xFF.
      if (function == 2) {
        const std::size_t n = (count + 7u) / 8u;
        reply.push_back(std::uint8_t(n));
        for (std::size_t i = 0; i < n; ++i) reply.push_back(i == 0 && f.replyId == 33 ? present : 0xFF);
      } else if (f.replyId == 35) {
        // Reply 35 gets four data bytes, one float, whatever quantity was asked.
        reply.insert(reply.end(), {4, 0x3F, 0x80, 0x00, 0x00});  // 1.0
      } else if (f.replyId == 40) {
        // Reply 40 gets twelve data bytes, six big-endian words, whatever quantity was asked.
        reply.insert(reply.end(), {12, 0x07, 0xEA, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5});
      } else {
        // Any other request gets two bytes per register, each register holding 1; a quantity of 3
        // gives the byte count 6 and then 0,1,0,1,0,1.
        reply.push_back(std::uint8_t(2 * count));
        for (std::uint16_t i = 0; i < count; ++i) reply.insert(reply.end(), {0, 1});
      }
      Reply(reply);
    }
  }
  // Counts the sent frames whose start register, big-endian in bytes 2 and 3, equals reg, whatever
  // function they used.
  std::size_t FramesAt(std::uint16_t reg) const {
    std::size_t n = 0;
    for (const SentFrame& f : frames)
      if ((f.bytes[2] << 8 | f.bytes[3]) == reg) ++n;
    return n;
  }
  // Returns the first row whose shown name matches, or null, so tests can assert that a row is
  // absent.
  const TMsrData* Row(const char* name) const {
    for (const TMsrData& row : msr->MsrRows)
      if (row.name->text() == QString::fromUtf8(name)) return &row;
    return nullptr;
  }

  std::unique_ptr<TMsr> msr;
};

TEST_F(MsrChainTest, AHiddenMeasurementIsNotPolledOnceItsRowExists) {
  TColorCheck ib;
  ib.Name = "Ib";
  ib.Dimension = "А";
  ib.Visible = false;
  MsrSettings.push_back(ib);
  msr->ReadValues();
  AnswerReading();
  ASSERT_EQ(ReplyId, 0);
  ASSERT_TRUE(Row("Ib"));
  EXPECT_TRUE(Row("Ib")->panel->isHidden());
  EXPECT_EQ(FramesAt(4100), 1u);  // read once, which built the hidden row
  // Shown rows are numbered without it.
  EXPECT_EQ(Row("Ic")->number->text(), "2.");
  // Only the second reading's frames are counted from here, so 4100 must not appear at all.
  frames.clear();
  msr->ReadValues();
  AnswerReading();
  EXPECT_EQ(FramesAt(4100), 0u);
  EXPECT_EQ(FramesAt(4104), 1u);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?"}));
}

TEST_F(MsrChainTest, AChangedPresenceMaskRebuildsTheRows) {
  msr->ReadValues();
  AnswerReading(0x7E);
  ASSERT_EQ(msr->MsrRows.size(), 8u);  // six measurements and two computed ones
  msr->ReadValues();
  AnswerReading(0x0E);  // only Ia, Ib and Ic now
  EXPECT_EQ(msr->MsrRows.size(), 5u);
  EXPECT_FALSE(Row("Ua"));
  // The mask kept is the first presence byte of reply 33.
  EXPECT_EQ(MsrBmask[0], 0x0Eu);
  ASSERT_TRUE(Row("Ia"));
  // Each value in AnswerReading is 1, which the row shows with two decimals.
  EXPECT_EQ(Row("Ia")->primary->text(), "1.00");
}

TEST_F(MsrChainTest, RefusedValueRepliesEndTheReadingAndKeepTheRows) {
  msr->ReadValues();
  AnswerReading();
  ASSERT_EQ(msr->MsrRows.size(), 8u);
  // Each case spoils exactly one reply of an otherwise normal reading and leaves all other frames
  // to the default answers.
  const struct {
    const char* what;
    std::function<bool(const SentFrame&)> answer;
  } cases[] = {
      // A coefficient is accepted with function byte 4 only.
      {"function 3 for the coefficient",
       [this](const SentFrame& f) {
         if (f.replyId != 35) return false;
         // Same float payload as the good reply, but function byte 3.
         Reply({5, 3, 4, 0x3F, 0x80, 0, 0});
         return true;
       }},
      {"a secondary value of one byte",
       [this](const SentFrame& f) {
         if (f.replyId != 36) return false;
         // Byte count 1 where a register of two bytes is expected.
         Reply({5, 4, 1, 7});
         return true;
       }},
      {"presence bits shorter than the table",
       [this](const SentFrame& f) {
         if (f.replyId != 38) return false;
         // Byte count 0, with no presence bytes at all.
         Reply({5, 2, 0});
         return true;
       }},
      {"an exception for a control value",
       [this](const SentFrame& f) {
         if (f.replyId != 39) return false;
         // The request's function byte with its high bit set, followed by code 2.
         Reply({5, std::uint8_t(f.bytes[1] | 0x80), 2});
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Messages from the previous case are dropped, so Shown holds only this case's error. The rows
    // from the first good reading must survive every case.
    dialogs.calls.clear();
    msr->ReadValues();
    AnswerReading(0x7E, c.answer);
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Измерение|Ошибка считывания значений"}));
    EXPECT_EQ(msr->MsrRows.size(), 8u);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(msr->ButGetMsr->isEnabled());
  }
}

TEST_F(MsrChainTest, AConfigurationWithoutAClockReadsNoClock) {
  // The saved file is loaded, its clock address set to 0, saved again, and the state then emptied,
  // so the reading has to reload the configuration without the clock.
  ASSERT_TRUE(LoadMsrConfigFile(home.Path(), false));
  ChkTimeAddr = 0;
  ASSERT_TRUE(SaveMsrConfigFiles(home.Path(), false));
  MsrConfig = TMsrConfigState{};
  msr->ReadValues();
  AnswerReading();
  EXPECT_EQ(ReplyId, 0);
  // Any frame with reply id 40 would be a clock request; its register is printed to show which one
  // went out.
  for (const SentFrame& f : frames) EXPECT_NE(f.replyId, 40) << "register " << (f.bytes[2] << 8 | f.bytes[3]);
  EXPECT_EQ(msr->ChkRows.size(), 7u);
  EXPECT_EQ(Shown().size(), 1u);  // the device question only
  EXPECT_TRUE(ControlsEnabled());
  // Nor is a clock set without its register.
  dialogs.calls.clear();
  // The operation is started at access level 1 and must end in the synchronisation error, leaving
  // the controls enabled.
  AccessLevel = 1;
  main->Host().StartOperation(12);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Синхронизация времени|Ошибка синхронизации"}));
  EXPECT_TRUE(ControlsEnabled());
}

TEST_F(MsrChainTest, ModelsWithoutThePanelShowTheDiagramInstead) {
  // Layout 2 is set before the reading, and the device name is changed while the reading is under
  // way but before any reply.
  msr->PanelLayout(2, true);
  msr->ReadValues();
  DeviceName = QString::fromUtf8("ПРК-10М.В3");
  AnswerReading();
  EXPECT_EQ(ReplyId, 0);
  EXPECT_TRUE(msr->VektorM->isChecked());
  EXPECT_FALSE(msr->SwichM->isEnabled());
  EXPECT_FALSE(msr->ButSwich->isEnabled());
  // Reply ids from 43 up are not expected for this model.
  for (const SentFrame& f : frames) EXPECT_LT(f.replyId, 43) << "a panel request went out";
  EXPECT_EQ(msr->ChkRows.size(), 7u);
}

// Fixture without any stored configuration, so a reading first has to fetch one from the device
// through text commands. The routing and window set-up follow MsrChainTest.
class MsrFetchTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    MsrConfig = TMsrConfigState{};
    monitor::ClearMonitorRouting();
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
    msr->show();
  }
  void TearDown() override {
    msr.reset();
    monitor::ClearMonitorRouting();
    MsrConfig = TMsrConfigState{};
    MainWindowTest::TearDown();
  }
  std::unique_ptr<TMsr> msr;
};

TEST_F(MsrFetchTest, AConfigurationThatCannotBeSavedOrReadEndsTheFetchCleanly) {
  const std::string msrSections = "<MSR maddr=\"1\"><S name=\"Ia\"/></MSR><calcMSR><S name=\"P\"/></calcMSR>";
  const struct {
    const char* what;
    std::string folder;
    std::string checks;
    const char* message;
  } cases[] = {
      {"no folder to save in", "missing/", "<CHK><S name=\"X\" type=\"sel\"/></CHK>",
       "Сохранение файла конфигурации|Невозможно сохранить на диск файл конфигурации измерения"},
      {"an unreadable control section", "", "<CHK><Q/></CHK>", "Измерение|Ошибка считывания конфигурации измерения"},
  };
  // ExeDir is saved so that each case can append its folder to it and the end of the test can
  // restore it.
  const std::string exeDir = ExeDir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // "missing/" names a folder that does not exist, so the fetched configuration cannot be saved
    // there.
    ExeDir = exeDir + c.folder;
    dialogs.calls.clear();
    sent.clear();
    dialogs.Then(DialogAnswer::PressYes);
    msr->ReadValues();
    // The fetch begins with GETALLMSR, with reply id 23, and nothing else is sent before its
    // reply.
    ASSERT_EQ(sent, (std::vector<SentCommand>{{"GETALLMSR", 23}}));
    main->Host().ProcessTextReply(msrSections);
    ASSERT_EQ(sent.back(), (SentCommand{"GETALLCHECK", 24}));
    // This control section ends the fetch, either when the save fails or when the section is
    // refused.
    main->Host().ProcessTextReply(c.checks);
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(Shown().back(), c.message);
    EXPECT_EQ(MsrConfigPurpose, 0);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(msr->ButGetMsr->isEnabled());
    // The window is cleared so that the next case starts without the rows of this one.
    msr->ClearWindow();
  }
  ExeDir = exeDir;
  // Neither case may leave a configuration file in the program folder.
  EXPECT_FALSE(std::filesystem::exists(exeDir + kMsrConfigFile));
}

}  // namespace
