#include "app/CommandLineActions.h"

#include <QApplication>

#include <deque>

#include "app/CommandLine.h"
#include "app/ExchangeState.h"
#include "app/OperationCodes.h"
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

struct THandedOverFile {
  std::uint16_t Kind;
  std::string Name;
};

// Files handed over while they could not be opened, oldest first.
std::deque<THandedOverFile> HandedOverFiles;

// Opening a file now would lose it: a message is open (its question to save
// the configuration would be refused as if cancelled), some other window is
// modal, or the settings are being exchanged (the configuration would be
// replaced under the exchange).
bool FilesMustWait() {
  return MessageDialogOpen() || QApplication::activeModalWidget() || ReplyId != 0 ||
         OperationCode == OpReadSettings || OperationCode == OpWriteSettings;
}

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
      HandedOverFiles.push_back({kSettingsStartFile, h.FileName});
      HandleHandedOverFiles();
      break;
    case THandOverAction::OpenEventFile:
      HandedOverFiles.push_back({kEventStartFile, h.FileName});
      HandleHandedOverFiles();
      break;
    case THandOverAction::SwitchRirevOn:
      RirevMode = true;
      if (CommandLineTargets.SetConversionItemsVisible) CommandLineTargets.SetConversionItemsVisible(true);
      ConnectionText = "RirevMode, " + ConnectionText;
      Show(*HandOverMessage(h.Action));
      break;
    case THandOverAction::AlreadyRunning:
    case THandOverAction::RefuseSmr:
    case THandOverAction::RefuseSme:
      Show(*HandOverMessage(h.Action));
      break;
  }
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
  while (!HandedOverFiles.empty() && !FilesMustWait()) {
    const THandedOverFile file = HandedOverFiles.front();
    HandedOverFiles.pop_front();
    if (!OpenFile(file.Kind, file.Name))
      MessageDialog("Ошибка открытия файла", NotOpenedText(file.Name), 3, 0, false, false);
  }
  handling = false;
}

std::size_t HandedOverFilesWaiting() { return HandedOverFiles.size(); }
