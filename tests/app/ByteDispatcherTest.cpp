// The byte reply dispatcher: reply ids, the item error question and its
// counting, the end of a write with or without the commit, and the identity.
#include "tests/app/ByteDispatcherTestSupport.h"
#include "app/InfoModbus.h"
#include "tests/settings/TypingSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture for the dispatcher without a link: the fixture configuration is open and the settings
// exchange installed, the device check always names "ПРК-10М", and each test drives the exchange
// by feeding replies to the requests the fixture records in `frames`.
class ByteDispatcherTest : public ModbusExchangeTest {
 protected:
  void SetUp() override {
    ModbusExchangeTest::SetUp();
    OpenFixture();
    InstallSettingsExchange(main->Host());
    // The device check answers at once with this name; the commit test swaps in its own name per
    // case.
    main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
    AccessLevel = 1;
  }
  void StartRead() {
    // Reset so a read started after a write, or after an earlier case in the same test, counts its
    // errors from zero.
    WriteInProgress = false;
    ExchangeErrors = 0;
    ReadSettingsModbus(true);
  }
  // The write as the scheduler starts it after the identity, scope "Все".
  void StartWrite() {
    // Queued answer to the write's own "Записать данные?" question: Yes with scope "Все". The
    // calls are cleared afterwards, so tests see only the dialogs that come after the start.
    dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
    WriteSettingsToDevice();
    dialogs.calls.clear();
  }
};

// Ids 0, 9, 41, 50 and 300 have no receiver: the reply is dropped, ReplyId is cleared, and no
// frame or dialog follows. Ids 12, 19 and 49 go to the monitor.
TEST_F(ByteDispatcherTest, RepliesWithoutAnArmAreDroppedOthersGoToTheirWindow) {
  std::vector<std::pair<std::uint16_t, bool>> routed;
  // The check inside shows that ReplyId is already cleared before a reply is routed on.
  main->Host().Monitors.ByteReply = [&](std::uint16_t id, const Bytes&, std::size_t, bool exception) {
    routed.emplace_back(id, exception);
    EXPECT_EQ(ReplyId, 0);
  };
  for (std::uint16_t id : {0, 9, 41, 50, 300}) {
    ReplyId = id;
    Reply({5, 3, 2, 0, 1});
    EXPECT_EQ(ReplyId, 0) << id;
  }
  EXPECT_TRUE(routed.empty());
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(dialogs.calls.empty());
  for (std::uint16_t id : {12, 19, 49}) {
    ReplyId = id;
    // 0x84 is function 4 with the MODBUS exception bit set, so each routed reply arrives flagged
    // as an exception.
    Reply({5, 0x84, 2});
  }
  EXPECT_EQ(routed, (std::vector<std::pair<std::uint16_t, bool>>{{12, true}, {19, true}, {49, true}}));
}

// "Все" on the first error question keeps later errors from asking again. Every error still
// counts: one asked and two silent give "Количество ошибок: 3".
TEST_F(ByteDispatcherTest, YesToAllIgnoresLaterReadErrorsAndEveryErrorIsCounted) {
  StartRead();
  ASSERT_EQ(frames.size(), 1u);
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ReplyException(2);
  ASSERT_EQ(dialogs.calls.size(), 1u);
  const auto& question = dialogs.calls[0];
  EXPECT_EQ(question.caption, "Считывание данных");
  EXPECT_EQ(question.text,
            "Ошибка считывания (код 2: недопустимый адрес данных)\nМеню: 2. КОНФИГУРАЦИЯ   УСТРОЙСТВА\nПункт: 1 Объект\nИгнорировать ошибку и продолжить?");
  EXPECT_EQ(question.kind, 4);
  EXPECT_TRUE(question.withScope);
  dialogs.calls.clear();
  ASSERT_NE(ReplyId, 0);
  // ReplyId is still set after the first answer, so the read went on to the next item.
  ReplyException(3);
  ReplyException(4);
  EXPECT_TRUE(dialogs.calls.empty()) << "asked again after \"Все\"";
  AnswerAll();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Считывание данных|Данные считаны с ошибками\nКоличество ошибок: 3"}));
}

// Yes without the scope covers only one item. The next error asks again, while the good text reply
// in between adds nothing to the count of 2.
TEST_F(ByteDispatcherTest, YesForOneItemAsksAgainNextTimeButStillCounts) {
  StartRead();
  dialogs.Then(DialogAnswer::PressYes);
  ReplyException(2);
  ASSERT_NE(ReplyId, 0);
  ReplyText("ЦЭС");
  dialogs.Then(DialogAnswer::PressYes);
  ReplyException(2);
  EXPECT_EQ(dialogs.calls.size(), 2u);
  AnswerAll();
  ASSERT_EQ(dialogs.calls.size(), 3u);
  EXPECT_EQ(Shown().back(), "Считывание данных|Данные считаны с ошибками\nКоличество ошибок: 2");
}

// No and Cancel each end the read at the failing item. The message names its menu and item,
// ReplyId and OperationCode are cleared, and the controls come back.
TEST_F(ByteDispatcherTest, AnErrorNotIgnoredEndsTheExchangeNamingTheItem) {
  struct Case {
    DialogAnswer::Action answer;
  } cases[] = {{DialogAnswer::PressNo}, {DialogAnswer::PressCancel}};
  for (const auto& c : cases) {
    dialogs.calls.clear();
    frames.clear();
    StartRead();
    // Good replies are given until the third request is out, so the exception answers item 3.
    AnswerAll([&] { return frames.size() == 3; });  // the third item fails
    // Disabled here so the later check proves the exchange's end enables the controls again.
    main->Host().EnableControls(false);
    dialogs.Then(c.answer);
    ReplyException(2);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(CurrentItem, 3);
    EXPECT_EQ(Shown()[1], "Считывание данных|Ошибка считывания данных:\nМеню: 2. КОНФИГУРАЦИЯ   УСТРОЙСТВА\nПункт: " +
                              std::to_string(CurrentItem) + " " +
                              RowAt(CurrentMenu, CurrentItem)->NameLabel->text().toStdString());
    EXPECT_EQ(ReplyId, 0);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_EQ(OperationCode, 0);
  }
}

// A commit (register 0x0089, value 0x54FC, reply id 11) follows the last write only when the
// device is named "ПРК-10М". With "PRK-10M" the read-back starts right after the writes.
TEST_F(ByteDispatcherTest, WriteEndsWithTheCommitUnlessTheDeviceIsAPrk) {
  struct Case {
    const char* device;
    bool commit;
  } cases[] = {{"ПРК-10М", true}, {"PRK-10M", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    frames.clear();
    dialogs.calls.clear();
    main->Host().IdentifyDevice = [&c] { return std::string(c.device); };
    // The case's name is given both to the identity answer and to DeviceNames[1].
    DeviceNames[1] = QString::fromUtf8(c.device);
    StartWrite();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].replyId, 10);
    // Writes are answered until something else is sent, which is the commit or the first read. In
    // both cases the last write sits second from the end.
    AnswerAll([&] { return frames.back().replyId != 10; });
    const std::size_t lastWrite = frames.size() - 2;
    EXPECT_EQ(frames[lastWrite].replyId, 10);
    if (c.commit) {
      EXPECT_EQ(frames.back().bytes, (Bytes{5, 0x06, 0x00, 0x89, 0x54, 0xFC}));
      EXPECT_EQ(frames.back().replyId, 11);
      // Answering the commit with its echo lets the read-back start.
      ReplyEcho();
    }
    // The read-back: every written row is read again, read-only ones are not.
    ASSERT_EQ(frames.back().replyId, 8);
    const std::size_t firstRead = frames.size() - 1;
    AnswerAll();
    std::vector<Bytes> written, read;
    // Bytes 2 and 3 of each frame are the register address. Equal lists mean the read-back visits
    // exactly the written registers, in the same order.
    for (std::size_t i = 0; i <= lastWrite; ++i) written.push_back({frames[i].bytes[2], frames[i].bytes[3]});
    for (std::size_t i = firstRead; i < frames.size(); ++i) read.push_back({frames[i].bytes[2], frames[i].bytes[3]});
    EXPECT_EQ(read, written);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Запись данных|Данные успешно записаны"}));
  }
}

// A commit answer that does not repeat the request is a failed store. That covers a wrong value,
// the wrong register, an exception or a short reply. The message says every item was taken but not
// stored, and nothing is sent after it.
TEST_F(ByteDispatcherTest, ACommitEchoThatDoesNotMatchIsAFailedWrite) {
  struct Case {
    Bytes echo;
    const char* message;  // a refusal is named like every other MODBUS refusal
  } cases[] = {
      {{5, 6, 0x00, 0x89, 0x00, 0x00}, "Ошибка записи значения 0x54FC"},
      {{5, 6, 0x00, 0x88, 0x54, 0xFC}, "Ошибка записи значения 0x54FC"},
      {{5, 0x86, 4}, "Ошибка записи значения 0x54FC (код 4: отказ устройства)"},
      {{5, 0x86, 3}, "Ошибка записи значения 0x54FC (код 3: недопустимое значение данных)"},
      {{5, 6}, "Ошибка записи значения 0x54FC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    frames.clear();
    dialogs.calls.clear();
    StartWrite();
    AnswerAll([&] { return frames.back().replyId == 11; });
    ASSERT_EQ(ReplyId, 11);
    Reply(c.echo);
    // The settings went to the device but were not stored; the message says so.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], "Запись данных|" + std::string(c.message) +
                              "\nЗапись прервана: устройство приняло все уставки (принято пунктов: " +
                              std::to_string(ItemsWritten) + "), но не сохранило их");
    EXPECT_GT(ItemsWritten, 0);
    EXPECT_EQ(frames.back().replyId, 11) << "nothing sent after the failed commit";
    EXPECT_TRUE(ControlsEnabled());
  }
}

// After "Все" the second refusal is not asked about. The write still runs through the read-back,
// and only then is the count of 2 reported.
TEST_F(ByteDispatcherTest, IgnoredWriteErrorsAreReportedAfterTheReadBack) {
  StartWrite();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ReplyException(3);
  EXPECT_EQ(dialogs.calls.at(0).caption, "Запись данных");
  // rfind at position 0 checks for a prefix; the question goes on with the place of the item.
  EXPECT_EQ(dialogs.calls.at(0).text.rfind("Ошибка записи (код 3: недопустимое значение данных)\n", 0), 0u);
  ReplyException(3);
  AnswerAll();
  EXPECT_EQ(Shown().back(), "Запись данных|Данные записаны с ошибками\nКоличество ошибок: 2");
}

// The second write goes unconfirmed in three ways: refused (the question answered No), echoed for
// the next register, or answered by a read reply. Each ends the write at item 2 with nothing more
// sent.
TEST_F(ByteDispatcherTest, AWriteThatIsNotConfirmedEndsTheWrite) {
  enum Kind { Refused, OtherRegister, NotAnEcho };
  for (Kind kind : {Refused, OtherRegister, NotAnEcho}) {
    SCOPED_TRACE(kind);
    frames.clear();
    dialogs.calls.clear();
    StartWrite();
    AnswerAll([&] { return frames.size() == 2; });
    const Bytes sent = frames.back().bytes;
    if (kind == Refused) {
      dialogs.Then(DialogAnswer::PressNo);
      ReplyException(1);
    } else if (kind == OtherRegister) {
      // The low address byte plus one makes the echo name a neighbouring register; it wraps within
      // the byte at 0xFF.
      Reply({5, 6, sent[2], std::uint8_t(sent[3] + 1), sent[4], sent[5]});
    } else {
      Reply({5, 3, 2, 0, 0});
    }
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().rfind("Запись данных|Ошибка записи данных:\nМеню: 2. КОНФИГУРАЦИЯ   УСТРОЙСТВА\nПункт: 2 ", 0),
              0u)
        << Shown().back();
    EXPECT_EQ(frames.size(), 2u) << "nothing more is written";
    EXPECT_EQ(ReplyId, 0);
    EXPECT_TRUE(ControlsEnabled());
  }
}

// A write the device refuses names the value as its row shows it, as the
// program's own refusal does: a number times its row's coefficient, an entry
// by its text.
TEST_F(ByteDispatcherTest, ARefusedWriteNamesTheValueAsItsRowShowsIt) {
  struct Case {
    std::uint16_t menu;
    const char* row;
    const char* typed;   // into a number row
    const char* picked;  // from a selection row
    const char* shown;
  } cases[] = {
      {3, "Ток срабат., А", "175", nullptr, "175"},  // 35 in the relay: nominal current 5
      {2, "Modbus четн.", nullptr, "Нечет", "Нечет"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TMenuPanel* row = nullptr;
    for (TMenuPanel* r : MenuRows.at(c.menu - 1u))
      if (r->NameLabel->text() == QString::fromUtf8(c.row)) row = r;
    ASSERT_NE(row, nullptr);
    if (c.typed) {
      Type(row->ValueEdit, QString::fromUtf8(c.typed));
      // Return commits the typed number; the edit must still show "175" for the message to quote
      // it.
      row->ValueKeyPress(Qt::Key_Return);
      ASSERT_EQ(row->ValueEdit->text().toStdString(), c.shown);
    } else {
      const int index = row->SelCombo->findText(QString::fromUtf8(c.picked));
      ASSERT_GE(index, 0);
      row->SelCombo->setCurrentIndex(index);
      // Emitted by hand because setCurrentIndex alone does not send activated, which is the signal
      // a user's pick sends.
      emit row->SelCombo->activated(index);
    }
    frames.clear();
    dialogs.calls.clear();
    StartWrite();
    // True when the last frame is a single-register write (function 6) to this row's register,
    // whose address is high byte first.
    const auto rowSent = [&] {
      const Bytes& f = frames.back().bytes;
      return f[1] == 0x06 && (f[2] << 8 | f[3]) == row->MbAddr;
    };
    AnswerAll(rowSent);
    ASSERT_TRUE(rowSent());
    dialogs.Then(DialogAnswer::PressNo);
    ReplyException(3);
    // Both the question and the final message carry this place, so the refused value appears as
    // the row shows it, not as the register holds it.
    const std::string place = "Меню: " + MenuPages[c.menu - 1u]->Caption().toStdString() +
                              "\nПункт: " + row->NumLabel->text().toStdString() + " " + c.row +
                              "\nЗначение: " + c.shown;
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.front().text,
              "Ошибка записи (код 3: недопустимое значение данных)\n" + place + "\nИгнорировать ошибку и продолжить?");
    EXPECT_EQ(Shown().back().rfind("Запись данных|Ошибка записи данных:\n" + place + "\n", 0), 0u) << Shown().back();
    EXPECT_EQ(ReplyId, 0);
  }
}

TEST_F(ByteDispatcherTest, IdentityStepsFillTheDeviceColumn) {
  // With no action pending, the identity steps end the operation: controls back and OperationCode
  // 0.
  PendingAction = PendingNone;
  main->Host().EnableControls(false);
  ASSERT_TRUE(RequestInfoModbus(1));
  const char* texts[] = {"ПРК10М-В2-51", "10М-004217", "3.12.457", "ЦЭС Запад", "ПС 110 Лесная", "Ввод 10кВ Т1"};
  for (std::uint8_t step = 1; step <= 6; ++step) {
    ASSERT_EQ(frames.back().replyId, step);
    EXPECT_EQ(frames.back().bytes, InfoModbusFrame(5, step));
    // Each text is sent in code page 1251; the check below finds it decoded back into
    // Dev[2]..Dev[7].
    ReplyText(Utf8ToAnsi(texts[step - 1], 1251));
  }
  // After the six text blocks, one word is read at register 0x0F44; its value 7 is shown as "7" in
  // Dev[8].
  EXPECT_EQ(frames.back().bytes, (Bytes{5, 3, 0x0F, 0x44, 0, 1}));
  Reply({1, 3, 2, 0, 7});
  for (std::uint8_t step = 1; step <= 6; ++step) EXPECT_EQ(InfoValues.Dev[step + 1], texts[step - 1]);
  EXPECT_EQ(InfoValues.Dev[8], "7");
  EXPECT_EQ(frames.size(), 7u);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(OperationCode, 0);
}

TEST_F(ByteDispatcherTest, ABrokenIdentityBlockEndsTheStepsWithoutReadingPastIt) {
  struct Case {
    Bytes reply;
  } cases[] = {
      {{5, 3, 16, 'A', 'B'}},  // 16 bytes announced, two there
      {{5, 0x83, 2}},          // exception
      {{5, 3}},
  };
  for (const auto& c : cases) {
    frames.clear();
    InfoValues.Clear();
    PendingAction = PendingReadSettings;
    main->Host().EnableControls(false);
    RequestInfoModbus(1);
    // The first block is good, so the break hits step 2, whose text lands in Dev[3].
    ReplyText("X");
    Reply(c.reply);
    EXPECT_EQ(InfoValues.Dev[3], "ERROR");
    EXPECT_EQ(frames.size(), 2u) << "no further step";
    // The read that was waiting on the identity is dropped along with the remaining steps.
    EXPECT_EQ(PendingAction, PendingNone);
    EXPECT_TRUE(ControlsEnabled());
  }
  // The address register: a wrong byte count is shown as "ERROR" and the steps end.
  frames.clear();
  // The last step is entered directly; a 4-byte count where one word is expected counts as broken.
  ReplyId = 7;
  Reply({5, 3, 4, 0, 7, 0, 0});
  EXPECT_EQ(InfoValues.Dev[8], "ERROR");
}

}  // namespace
