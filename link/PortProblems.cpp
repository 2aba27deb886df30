/*
 * Keeps the last port-open failure and the last device refusal in one global state, which the two
 * reference aliases expose, and turns them into messages with advice for the user. Callers record
 * an outcome through NotePortProblem, NoteLineBusy or NoteDeviceRefusal. NoDeviceText later picks
 * one message by a fixed priority, and SearchBeyondConfiguredPort uses the recorded code to decide
 * whether other ports may be tried.
 */
#include "link/PortProblems.h"

#include "link/ModbusFrame.h"
#include "platform/SerialErrors.h"
#include "platform/SerialPorts.h"
#include "link/SerialPort.h"

#include <cerrno>
#include <charconv>

TPortProblemsState PortProblems;
TPortProblem& LastPortProblem = PortProblems.LastPortProblem;
TDeviceRefusal& LastDeviceRefusal = PortProblems.LastRefusal;

// These codes mean the device path does not exist, as opposed to existing but being unusable.
bool PortIsMissing(int code) { return code == ENOENT || code == ENODEV || code == ENXIO || code == ENOTDIR; }

std::string PortProblemText(const std::string& port, int code, const std::string& group) {
  // An empty port name is shown as a placeholder so the message never has a gap.
  const std::string name = port.empty() ? "(без имени)" : port;
  // Missing-port codes are tested before the switch, so they always get the not-found text.
  if (PortIsMissing(code)) return "Порт " + name + " не найден.\nПроверьте подключение устройства и настройки порта";
  switch (code) {
    case EACCES:
    case EPERM:
      // On Linux serial ports belong to a group (dialout on most systems);
      // membership takes effect at the next login.
      if (!group.empty() && group != "root")
        return "Нет доступа к порту " + name + ".\nДобавьте пользователя в группу " + group +
               ":\nsudo usermod -aG " + group + " $USER\nи войдите в систему заново";
      // Without a known group, or when root owns the file, the text states only that read and
      // write rights are needed.
      return "Нет доступа к порту " + name + ".\nНужны права на чтение и запись порта";
    case EBUSY:
    case EWOULDBLOCK:
      return "Порт " + name + " занят другой программой.\nЗакройте её и повторите";
    case ENOTTY:
    case EISDIR:
      return name + " не является последовательным портом.\nВыберите порт в настройках порта";
    case EINVAL:
      return "Порт " + name + " не поддерживает выбранные настройки.\nИзмените битрейт или четность";
    default: {
      // Any other code is shown by its number; 16 characters hold any int in decimal.
      char digits[16];
      auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
      return "Не удалось открыть порт " + name + " (ошибка " + std::string(digits, end) + ")";
    }
  }
}

void NotePortProblem(const std::string& port, int code) {
  // Code 0 means the port opened, so the whole record is emptied, LineBusy included.
  if (code == 0) {
    LastPortProblem = {};
    return;
  }
  std::string group;
  // The owner group is looked up only for refused access, because that is the only text that names
  // it.
  if (code == EACCES || code == EPERM) group = platform::DeviceGroupName(SerialDevicePath(port));
  LastPortProblem = {port, code, group};
}

void NoteDeviceRefusal(TRefusedStep step, std::uint8_t code) {
  // None resets the record to its defaults, the code included.
  LastDeviceRefusal = step == TRefusedStep::None ? TDeviceRefusal{} : TDeviceRefusal{step, code};
}

std::string DeviceRefusalText() {
  const TDeviceRefusal& refusal = LastDeviceRefusal;
  const char* what = nullptr;
  switch (refusal.Step) {
    // When nothing was refused, the text is empty.
    case TRefusedStep::None: return {};
    case TRefusedStep::Identity: what = "Устройство отказало в идентификации"; break;
    case TRefusedStep::Password: what = "Устройство отказало во входе с паролем"; break;
    case TRefusedStep::AccessLevel: what = "Устройство отказало в чтении уровня доступа"; break;
  }
  return std::string(what) + " (код " + ModbusExceptionText(refusal.Code) + ")";
}

void NoteLineBusy(const std::string& port) {
  // Clearing first leaves Code at 0, so the busy line is not also reported as an open failure.
  LastPortProblem = {};
  LastPortProblem.Port = port;
  LastPortProblem.LineBusy = true;
}

std::string LineBusyText() {
  return "Линия занята: устройство продолжает передачу.\nПовторите операцию позже";
}

std::string NoDeviceText(const std::string& silentText) {
  // The priority is a busy line, then an open failure, then a refusal of the identity read.
  // Refusals of the password or access-level step fall through to silentText.
  if (LastPortProblem.LineBusy) return LineBusyText();
  if (LastPortProblem.Code != 0)
    return PortProblemText(LastPortProblem.Port, LastPortProblem.Code, LastPortProblem.Group);
  if (LastDeviceRefusal.Step == TRefusedStep::Identity) return DeviceRefusalText();
  return silentText;
}

std::string MissingPortQuestion(const std::string& port) {
  return "Порт " + port + " не найден.\nИскать устройство на других портах?";
}

bool SearchBeyondConfiguredPort(const TPortQuestion& ask, const std::string& configuredPort) {
  // Any outcome other than a missing port, including no failure at all, allows the wider search
  // without asking.
  if (!PortIsMissing(LastPortProblem.Code)) return true;
  // With no way to ask, a missing port keeps the search on the configured port.
  if (!ask) return false;
  return ask("Поиск устройства", MissingPortQuestion(configuredPort), 2, 1) == 1;
}

bool IsSamePort(const std::string& a, const std::string& b) {
  return platform::SamePortPath(a, b);
}
