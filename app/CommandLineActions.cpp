#include "app/CommandLineActions.h"

#include "app/CommandLine.h"
#include "link/MainWindowLink.h"
#include "settings/MessageDialog.h"
#include "link/PortSettings.h"

std::string StartFileName;
std::uint16_t StartFileKind = kNoStartFile;
TCommandLineTargets CommandLineTargets;

namespace {

void Show(const TCommandLineMessage& m) { MessageDialog(m.Caption, m.Text, m.Kind, 0, false, false); }

void OpenFile(std::uint16_t kind, const std::string& fileName) {
  const auto& open = kind == kSettingsStartFile ? CommandLineTargets.OpenSettingsFile : CommandLineTargets.OpenEventFile;
  if (open) open(fileName);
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
      OpenFile(kSettingsStartFile, h.FileName);
      break;
    case THandOverAction::OpenEventFile:
      OpenFile(kEventStartFile, h.FileName);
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
