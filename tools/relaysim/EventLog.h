#pragma once
// The relay's event log: its description (the EVENTLOG document it hands out
// over USB, which also places the MODBUS command block and event record), the
// events, and both protocols' event commands.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/relaysim/SimElement.h"

namespace relaysim {

struct SimEvent {
  std::uint32_t sec = 0;
  std::uint16_t msec = 0, idx = 0;
  std::uint16_t act = 0, lvl = 0;  // codes: positions in the description's tables
  std::string name, prm1, prm2;    // UTF-8
};

class SimEventLog {
 public:
  // Events file: root element with an EVENTLOG child (the description) and E
  // children (sec, msec, idx, act, lvl, name, prm1, prm2).
  static std::optional<SimEventLog> Load(const std::filesystem::path& path, std::string* error);
  static std::optional<SimEventLog> FromDocument(const SimElement& root, std::string* error);

  // From the addAfter-th count request on, every count request first adds
  // `count` new events after the newest one (a relay that keeps recording).
  void AddEventsWhileRunning(int count, int addAfter) {
    addCount_ = count;
    addAfter_ = addAfter;
  }

  // USB: the reply to an event command, nothing for other commands.
  std::optional<std::string> HandleUsb(std::string_view word, std::string_view arguments, bool mayWrite);
  // MODBUS: the reply (with CRC) to a request on the command block (functions
  // 3, 6, 16) or the event data (function 4); nothing for other registers.
  std::optional<std::string> HandleModbus(std::string_view frame, std::uint8_t address, bool mayWrite);

  // MODBUS: the text protocol's word for the command a write to the command
  // register carries (DELDATEEVENTS, DELALLEVENTS); empty for any other request.
  std::string ModbusCommandWord(std::string_view frame) const;

  const std::vector<SimEvent>& Events() const { return events_; }

 private:
  struct Layout {
    std::uint16_t cmdBase = 0, timeFrom = 0, timeTo = 0, command = 0;
    std::uint16_t readCode = 0, deleteDateCode = 0, deleteAllCode = 0;
    std::uint16_t dataBase = 0, time = 0, act = 0, lvl = 0;
    std::uint16_t nameOffset = 0, nameLength = 0, prm1Offset = 0, prm1Length = 0, prm2Offset = 0, prm2Length = 0;
  };
  struct Key {
    std::uint32_t sec = 0;
    std::uint16_t msec = 0, idx = 0;
  };

  void CountRequested();
  std::size_t FirstFrom(Key from) const;
  std::size_t CountBetween(Key from, Key to) const;
  bool DeleteDay(std::uint32_t sec);
  std::string RecordBytes(const SimEvent& e) const;
  std::string EventXml(std::size_t first, std::size_t count) const;
  // Carries out the command register's value; writeOfBlock: the whole block was written.
  void RunCommand(bool writeOfBlock, bool mayWrite);

  SimElement description_;
  Layout layout_;
  std::vector<SimEvent> events_;
  std::vector<std::uint16_t> block_;  // the command block's registers
  std::uint16_t status_ = 0;          // what the command register reads back
  std::size_t cursor_ = 0;            // the record the next data read returns
  std::size_t cursorEnd_ = 0;         // end of the range asked for
  int countRequests_ = 0;
  int addCount_ = 0;
  int addAfter_ = 1;
  int added_ = 0;
  std::size_t actWords_ = 0, lvlWords_ = 0;
};

}  // namespace relaysim
