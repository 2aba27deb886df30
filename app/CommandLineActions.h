#pragma once
// Acting on a command line: the arguments of this start (read when the main
// window is created, the file handled at the first tick of its system timer)
// and the command lines that later starts hand over. The rules are in
// CommandLine.h; the windows are reached through the targets below.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file named by this start's arguments, waiting for the first tick.
extern std::string StartFileName;
extern std::uint16_t StartFileKind;

// What acting on a command line asks of the windows. The program's main fills
// these in; a target that is not set does nothing.
struct TCommandLineTargets {
  // False when the open configuration was kept (the question to save it not
  // answered): the file was not opened and nothing said so.
  std::function<bool(const std::string& fileName)> OpenSettingsFile;
  // Shows the event-recorder window as its tool button does, then opens the file.
  std::function<void(const std::string& fileName)> OpenEventFile;
  std::function<void(const std::string& caption)> SetCaption;
  // The file conversion commands of service mode.
  std::function<void(bool visible)> SetConversionItemsVisible;
  // Restores a minimised main window and brings it to the front.
  std::function<void()> RestoreWindow;
};
extern TCommandLineTargets CommandLineTargets;

// The main window's creation: reads the arguments (without the program's own
// name) into StartFileName and StartFileKind, switches service mode on for
// "rirev" (caption "Rirev") and shows the conversion commands exactly in
// service mode. True when a file waits for the first tick.
bool ReadCommandLine(const std::vector<std::string>& args);

// The first tick after start: opens the waiting file or refuses a service
// file; afterwards nothing waits.
void HandleStartFile();

// How much waits at most: hand-overs, and bytes of the file names they hold.
inline constexpr std::size_t kMaxHandOversWaiting = 100;
inline constexpr std::size_t kMaxHandOverBytesWaiting = 1024 * 1024;

// A command line handed over by a later start: taken, then the main window is
// restored. A file it names, or the message it gives, waits while a message
// is open or an exchange with the device runs (a question then would be
// refused, or the configuration replaced under the exchange) and is opened or
// shown once neither holds, in the order they came. Service mode is switched
// on at once. False when it was not taken because as much waits as may: such
// hand-overs are told in one message, how many and which files, before what
// waits is taken up.
bool TakeHandOver(const std::string& commandLine);

// Takes up one thing that waits: the message about hand-overs not taken, a
// handed-over file or a hand-over's message, unless a message is open or an
// exchange runs; the next one gets the next turn of the event loop, so the
// window answers between them. The system timer's tick calls it too, to go on
// after a wait. A file that is not opened because the open configuration was
// kept gets a message naming it.
void HandleHandedOverFiles();

// The handed-over files that wait.
std::size_t HandedOverFilesWaiting();

// Anything of hand-overs waits: a file, a message, or the word about those not taken.
bool HandOversWait();

// The message for a handed-over settings file left unopened because the open
// configuration was kept.
std::string NotOpenedText(const std::string& fileName);
