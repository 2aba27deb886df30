#include "app/CommandLineActions.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <utility>

#include "app/CommandLine.h"
#include "app/ExchangeState.h"
#include "link/MainWindowLink.h"
#include "settings/MessageDialog.h"
#include "settings/SettingsText.h"
#include "link/PortSettings.h"

std::string StartFileName;
std::uint16_t StartFileKind = kNoStartFile;
TCommandLineTargets CommandLineTargets;

namespace {

void Show(const TCommandLineMessage& m) { MessageDialog(m.Caption, m.Text, m.Kind, 0, false, false); }

// True when the file was opened or what stopped it was said.
bool OpenFile(std::uint16_t kind, const std::string& fileName) {
  if (kind == kSettingsStartFile) return !CommandLineTargets.OpenSettingsFile || CommandLineTargets.OpenSettingsFile(fileName);
  if (CommandLineTargets.OpenEventFile) CommandLineTargets.OpenEventFile(fileName);
  return true;
}

// A file to open, or a message to show (Message set, no file).
struct THandedOver {
  std::uint16_t Kind = kNoStartFile;
  std::string Name;
  const TCommandLineMessage* Message = nullptr;
};

// What hand-overs asked for while it could not be done, oldest first, and
// the bytes of the file names in it.
std::deque<THandedOver> HandedOver;
std::size_t HandedOverBytes = 0;

// Hand-overs not taken since that was last told.
struct TNotTaken {
  std::size_t Count = 0;
  std::size_t Files = 0;  // of them, those that named a file to open
  std::vector<std::string> FirstFiles;
};
TNotTaken NotTaken;

constexpr std::size_t kFilesNamed = 5;

// Queues what a hand-over asks for, when there is room; else only counts it.
bool Queue(THandedOver item) {
  if (HandedOver.size() >= kMaxHandOversWaiting || HandedOverBytes + item.Name.size() > kMaxHandOverBytesWaiting) {
    ++NotTaken.Count;
    if (!item.Message) {
      ++NotTaken.Files;
      if (NotTaken.FirstFiles.size() < kFilesNamed) NotTaken.FirstFiles.push_back(NameForALine(item.Name));
    }
    return false;
  }
  HandedOverBytes += item.Name.size();
  HandedOver.push_back(std::move(item));
  return true;
}

// The message for hand-overs not taken: how many, and the first few of the
// files they named.
std::string NotTakenText(const TNotTaken& notTaken) {
  std::string text = "Программа не приняла переданных ей запусков: " + std::to_string(notTaken.Count) +
                     ".\nОни пришли, когда очередь ожидающих запусков была заполнена.";
  if (notTaken.Files == 0) return text;
  text += "\nНе открыты файлы (" + std::to_string(notTaken.Files) + "):";
  for (const std::string& name : notTaken.FirstFiles) text += "\n" + name;
  if (notTaken.Files > notTaken.FirstFiles.size())
    text += "\nи ещё " + std::to_string(notTaken.Files - notTaken.FirstFiles.size());
  return text;
}

// The next thing that waits is taken up at the next turn of the event loop.
// A timer, not a posted call: the window's own timers and input come first.
void TakeUpNextLater() {
  static QPointer<QTimer> turn;
  if (!turn) {
    if (!QCoreApplication::instance()) return;
    turn = new QTimer(QCoreApplication::instance());
    turn->setSingleShot(true);
    turn->setInterval(0);
    QObject::connect(turn, &QTimer::timeout, [] { HandleHandedOverFiles(); });
  }
  if (!turn->isActive()) turn->start();
}

// Acting on a hand-over now would lose it: a message is open or waits to be
// shown (a question to save the configuration would be refused as if
// cancelled, or come before what that message tells), some
// other window is modal, or an exchange runs (its own questions would be
// refused under a message, or the configuration its next requests are built
// from replaced under it).
bool HandOverMustWait() { return MessageDialogBusy() || QApplication::activeModalWidget() || ExchangeRunning(); }

}  // namespace

bool ReadCommandLine(const std::vector<std::string>& args) {
  const TStartArguments start = ReadStartArguments(args);
  StartFileName = start.FileName;
  StartFileKind = start.FileKind;
  if (start.Rirev) {
    RirevMode = true;
    if (CommandLineTargets.SetCaption) CommandLineTargets.SetCaption("Rirev");
  }
  if (CommandLineTargets.SetConversionItemsVisible) CommandLineTargets.SetConversionItemsVisible(RirevMode);
  return StartFileKind != kNoStartFile;
}

void HandleStartFile() {
  const std::uint16_t kind = StartFileKind;
  const std::string fileName = StartFileName;
  // Cleared first: what the file's opening shows runs its own event loop, in
  // which the timer must not open the file a second time.
  StartFileKind = kNoStartFile;
  StartFileName.clear();
  if (kind == kSettingsStartFile || kind == kEventStartFile) OpenFile(kind, fileName);
  else if (const TCommandLineMessage* refusal = StartFileRefusal(kind)) Show(*refusal);
}

bool TakeHandOver(const std::string& commandLine) {
  const THandOver h = ReadHandOver(commandLine, RirevMode);
  // This start's own waiting file, if any, is left as it is.
  THandedOver item{kNoStartFile, {}, HandOverMessage(h.Action)};
  if (h.Action == THandOverAction::OpenSettingsFile) item = {kSettingsStartFile, h.FileName, nullptr};
  else if (h.Action == THandOverAction::OpenEventFile) item = {kEventStartFile, h.FileName, nullptr};
  if (!Queue(std::move(item))) {
    // Answered at once; what is not taken is told when what waits is taken up.
    if (CommandLineTargets.RestoreWindow) CommandLineTargets.RestoreWindow();
    return false;
  }
  if (h.Action == THandOverAction::SwitchRirevOn) {
    // On at once, so a later hand-over is read in service mode; only its
    // message may have to wait.
    RirevMode = true;
    if (CommandLineTargets.SetConversionItemsVisible) CommandLineTargets.SetConversionItemsVisible(true);
    ConnectionText = "RirevMode, " + ConnectionText;
  }
  HandleHandedOverFiles();
  if (CommandLineTargets.RestoreWindow) CommandLineTargets.RestoreWindow();
  return true;
}

std::string NotOpenedText(const std::string& fileName) {
  return "Файл не открыт:\n" + fileName + "\nТекущая конфигурация осталась открытой: её изменения не сохранены";
}

void HandleHandedOverFiles() {
  // Opening shows dialogs whose loops run timers: one at a time.
  static bool handling = false;
  if (handling || !HandOversWait() || HandOverMustWait()) return;
  handling = true;
  if (NotTaken.Count > 0) {
    // What was not taken is told first, once for all of it.
    const TNotTaken told = std::exchange(NotTaken, {});
    MessageDialog("Внимание", NotTakenText(told), 3, 0, false, false);
  } else {
    const THandedOver next = std::move(HandedOver.front());
    HandedOver.pop_front();
    HandedOverBytes -= next.Name.size();
    if (next.Message) Show(*next.Message);
    else if (!OpenFile(next.Kind, next.Name))
      MessageDialog("Ошибка открытия файла", NotOpenedText(next.Name), 3, 0, false, false);
  }
  handling = false;
  if (HandOversWait()) TakeUpNextLater();
}

std::size_t HandedOverFilesWaiting() {
  std::size_t files = 0;
  for (const THandedOver& waiting : HandedOver) files += waiting.Message ? 0 : 1;
  return files;
}

bool HandOversWait() { return NotTaken.Count > 0 || !HandedOver.empty(); }
