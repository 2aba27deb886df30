#include "app/CommandLineActions.h"

#include <QApplication>

#include <deque>

#include "app/CommandLine.h"
#include "app/ExchangeState.h"
#include "link/MainWindowLink.h"
#include "settings/MessageDialog.h"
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

// What hand-overs asked for while it could not be done, oldest first.
std::deque<THandedOver> HandedOver;

// Acting on a hand-over now would lose it: a message is open (another would
// be refused, a question to save the configuration as if cancelled), some
// other window is modal, or an exchange runs (its own questions would be
// refused under a message, or the configuration its next requests are built
// from replaced under it).
bool HandOverMustWait() { return MessageDialogOpen() || QApplication::activeModalWidget() || ExchangeRunning(); }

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

void TakeHandOver(const std::string& commandLine) {
  const THandOver h = ReadHandOver(commandLine, RirevMode);
  switch (h.Action) {
    // This start's own waiting file, if any, is left as it is.
    case THandOverAction::OpenSettingsFile:
      HandedOver.push_back({kSettingsStartFile, h.FileName, nullptr});
      break;
    case THandOverAction::OpenEventFile:
      HandedOver.push_back({kEventStartFile, h.FileName, nullptr});
      break;
    case THandOverAction::SwitchRirevOn:
      // On at once, so a later hand-over is read in service mode; only its
      // message may have to wait.
      RirevMode = true;
      if (CommandLineTargets.SetConversionItemsVisible) CommandLineTargets.SetConversionItemsVisible(true);
      ConnectionText = "RirevMode, " + ConnectionText;
      HandedOver.push_back({kNoStartFile, {}, HandOverMessage(h.Action)});
      break;
    case THandOverAction::AlreadyRunning:
    case THandOverAction::RefuseSmr:
    case THandOverAction::RefuseSme:
      HandedOver.push_back({kNoStartFile, {}, HandOverMessage(h.Action)});
      break;
  }
  HandleHandedOverFiles();
  if (CommandLineTargets.RestoreWindow) CommandLineTargets.RestoreWindow();
}

std::string NotOpenedText(const std::string& fileName) {
  return "Файл не открыт:\n" + fileName + "\nТекущая конфигурация осталась открытой: её изменения не сохранены";
}

void HandleHandedOverFiles() {
  // Opening shows dialogs whose loops run the timer: one pass at a time.
  static bool handling = false;
  if (handling) return;
  handling = true;
  while (!HandedOver.empty() && !HandOverMustWait()) {
    const THandedOver next = HandedOver.front();
    HandedOver.pop_front();
    if (next.Message) Show(*next.Message);
    else if (!OpenFile(next.Kind, next.Name))
      MessageDialog("Ошибка открытия файла", NotOpenedText(next.Name), 3, 0, false, false);
  }
  handling = false;
}

std::size_t HandedOverFilesWaiting() {
  std::size_t files = 0;
  for (const THandedOver& waiting : HandedOver) files += waiting.Message ? 0 : 1;
  return files;
}
