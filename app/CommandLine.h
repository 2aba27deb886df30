#pragma once
// How Ravik reads a command line: the arguments of its own start, and the text
// that a second start hands over to the running instance. Pure rules, no window:
// the main window acts on what they decide.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What a command line names (`StartFileKind`).
enum TStartFileKind : std::uint16_t {
  kNoStartFile = 0,
  kSettingsStartFile = 1,   // "rvk": opened as a settings file
  kEventStartFile = 2,      // "slg": opened in the event-recorder window
  kMsrConfigStartFile = 3,  // "smr": refused, a service file
  kEventDescStartFile = 4,  // "sme": refused, a service file
};

// A message the main window shows for a command line (MessageDialog, button "Да").
struct TCommandLineMessage {
  const char* Caption;
  const char* Text;
  std::uint8_t Kind;
};

inline constexpr TCommandLineMessage kAlreadyRunningMessage{"Внимание", "Программа уже запущена", 3};
inline constexpr TCommandLineMessage kSmrRefusedMessage{"Ошибка открытия файла", "Файлы *.smr служебные", 3};
inline constexpr TCommandLineMessage kSmeRefusedMessage{"Ошибка открытия файла", "Файлы *.sme служебные", 3};
inline constexpr TCommandLineMessage kRirevOnMessage{"Rirev", "Включен режим администратора", 1};

// The text without the blanks and control characters at both ends.
std::string TrimText(std::string_view text);

// What a name is taken for, by its last three characters: "rvk", "slg", "smr"
// or "sme" give the kind, anything else names no file. The one rule by which
// both a first start's arguments and a handed-over name are judged.
std::uint16_t StartFileKindOf(std::string_view name);

// What the arguments of a first start ask for.
struct TStartArguments {
  std::string FileName;                  // `StartFileName`
  std::uint16_t FileKind = kNoStartFile;  // `StartFileKind`
  bool Rirev = false;                    // the word "rirev" switched service mode on
};

// The arguments (without the program's own name) are joined one by one with a
// blank and trimmed, so a path split at its blanks is whole again. After each
// one the text so far is judged by StartFileKindOf: a kind ends the scan;
// otherwise the text as a whole equal to "rirev" switches service mode on and
// the scan goes on.
TStartArguments ReadStartArguments(const std::vector<std::string>& args);

// The refusal shown on the first timer tick for a service file (kinds 3 and 4);
// null for the other kinds.
const TCommandLineMessage* StartFileRefusal(std::uint16_t kind);

// What the running instance does with a handed-over command line.
enum class THandOverAction {
  AlreadyRunning,    // "Программа уже запущена"
  OpenSettingsFile,  // FileName is the settings file
  OpenEventFile,     // FileName is the event file
  RefuseSmr,         // "Файлы *.smr служебные"
  RefuseSme,         // "Файлы *.sme служебные"
  SwitchRirevOn,     // service mode on, "Включен режим администратора"
};

struct THandOver {
  THandOverAction Action = THandOverAction::AlreadyRunning;
  std::string FileName;  // the file named (for the four file actions)
};

// Reads the whole command line of a second start: the program's own quoted path
// in front is dropped, then quotes around the rest. A text that StartFileKindOf
// takes for a file names itself, whole, as a first start's arguments would:
// a settings file or an event file (opened), a service file (refused).
// Otherwise ".rvk" found from the second character on names the text up to
// and including it, and ".slg", ".smr" and ".sme" likewise. A text that starts with "rirev" switches service mode
// on (unless it is on already), and anything else, the empty text too, says
// the program is already running. The text is bytes: a file name in it is the
// name the file system holds, whatever its encoding.
THandOver ReadHandOver(std::string_view commandLine, bool rirevMode);

// The message shown for a hand-over action; null for the two that open a file
// (they show their own messages).
const TCommandLineMessage* HandOverMessage(THandOverAction action);

// What a second start hands over, and what it says it handed over.
struct TOutgoingHandOver {
  std::string Text;   // the whole command line, as ReadHandOver reads it
  std::string Named;  // the file's full path, "rirev" for the switch, else ""
  // The file named that could not be handed over ("" when none): its name is
  // not a full path and the folder of this start is not known.
  std::string Unsent;
  std::string Ignored;  // the arguments, when they name no file a start opens ("" when none)
};

// The command line a second start hands over: the program's path in double
// quotes (any quote in it left out: the running instance drops that part up
// to its next quote), then the file named. The file named is the one a first
// start with the same arguments opens (ReadStartArguments); arguments that
// name none there go as what a first start does with them: "rirev" when they
// switch service mode on, else nothing after the path, and Ignored holds
// them. The running instance has a working folder of its own, so that file
// name goes as a full path made in `currentDir`, the folder of the start that
// names it, whether the file is there or not: the running instance then opens
// that file or reports it missing, and never looks for it in its own folder.
// It reads that path whole by the same rule (StartFileKindOf), so it names the
// same file of the same kind. Words that name no file ("rirev") go as they
// are. A relative name in a folder that is not known makes the hand-over the
// program's path alone: nothing is opened, and Unsent names the file.
TOutgoingHandOver BuildHandOver(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& currentDir);
