#pragma once
// Why a port could not be opened, told to the user in words: the port's name,
// the cause and what to do about it; and a device that refused a step of its
// identification, with the code it gave. A device that simply does not answer
// on an open port keeps the usual "not connected" texts.
#include <cstdint>
#include <functional>
#include <string>

// The failure of the last identification to open its configured port (Code is
// the system error code, 0 when the port opened or was not tried).
struct TPortProblem {
  std::string Port;
  int Code = 0;
  // The group owning the device file when access was refused ("" unknown).
  std::string Group;
  // The port opened, but the device was still sending the rest of a reply
  // given up, so nothing was asked of it.
  bool LineBusy = false;
};

// A step of the MODBUS identification that the device answered with an
// exception.
enum class TRefusedStep : std::uint8_t { None, Identity, Password, AccessLevel };
struct TDeviceRefusal {
  TRefusedStep Step = TRefusedStep::None;
  std::uint8_t Code = 0;  // the exception code
};

struct TPortProblemsState {
  TPortProblem LastPortProblem;
  // What the device refused in the last identification (Step None: nothing).
  TDeviceRefusal LastRefusal;
};
extern TPortProblemsState PortProblems;
extern TPortProblem& LastPortProblem;
extern TDeviceRefusal& LastDeviceRefusal;

// The message for a port that failed to open with this error code. `group` is
// the owner group of the device file, named in the advice on a refused access.
std::string PortProblemText(const std::string& port, int code, const std::string& group);

// True when the code says the port does not exist on this machine.
bool PortIsMissing(int code);

// Records why `port` failed to open (code from the link object); a code of 0
// clears the record.
void NotePortProblem(const std::string& port, int code);

// Records the device's refusal of an identification step; TRefusedStep::None
// clears the record.
void NoteDeviceRefusal(TRefusedStep step, std::uint8_t code);

// The device's refusal recorded by the last identification, in words with its
// code ("" when it refused nothing).
std::string DeviceRefusalText();

// Records that `port` opened but its line did not fall quiet: the device
// there is still sending.
void NoteLineBusy(const std::string& port);

// What to tell the user when the line stays busy with the rest of a reply
// given up: the device is there, still sending.
std::string LineBusyText();

// What to tell the user when no device was found: the cause of the last failed
// port open, that the line stayed busy, the device's refusal of the identity
// read, or `silentText` when the port opened and nobody answered.
std::string NoDeviceText(const std::string& silentText);

// The question asked before the search looks for the device on other ports
// because the configured one is missing.
std::string MissingPortQuestion(const std::string& port);

// Whether the automatic search may try other ports after the configured port
// failed: always, unless the configured port is missing; then the user is asked
// (answer 1 is "Да"), so it is never replaced by another port unawares.
using TPortQuestion = std::function<std::uint8_t(const std::string& caption, const std::string& text,
                                                 std::uint8_t kind, std::uint8_t buttons)>;
bool SearchBeyondConfiguredPort(const TPortQuestion& ask, const std::string& configuredPort);

// Two port names that lead to one device (a stable link and its target, a
// bare name and its /dev path).
bool IsSamePort(const std::string& a, const std::string& b);
