// The same MODBUS settings read against an independent server: a small
// server built on libmodbus, holding the register values the simulated relay
// holds, must give the same model as the relay does.
//
// libmodbus is loaded at run time, so the test program needs nothing of it to
// build; without it installed the test is skipped.
#include <dlfcn.h>
#include <modbus/modbus.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <type_traits>

#include "tests/app/ByteDispatcherRelaySupport.h"
#include "platform/Pty.h"
#include "tests/support/IndependentPeer.h"

namespace {

// The libmodbus functions used here.
struct LibModbus {
  void* handle = nullptr;
  decltype(&modbus_new_rtu) new_rtu = nullptr;
  decltype(&modbus_set_slave) set_slave = nullptr;
  decltype(&modbus_connect) connect = nullptr;
  decltype(&modbus_close) close = nullptr;
  decltype(&modbus_free) free = nullptr;
  decltype(&modbus_read_registers) read_registers = nullptr;
  decltype(&modbus_set_socket) set_socket = nullptr;
  decltype(&modbus_set_indication_timeout) set_indication_timeout = nullptr;
  decltype(&modbus_receive) receive = nullptr;
  decltype(&modbus_reply) reply = nullptr;
  decltype(&modbus_mapping_new) mapping_new = nullptr;
  decltype(&modbus_mapping_free) mapping_free = nullptr;

  bool Load() {
    handle = dlopen("libmodbus.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto get = [this](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      return fn != nullptr;
    };
    return get(new_rtu, "modbus_new_rtu") && get(set_slave, "modbus_set_slave") && get(connect, "modbus_connect") &&
           get(close, "modbus_close") && get(free, "modbus_free") &&
           get(read_registers, "modbus_read_registers") && get(set_socket, "modbus_set_socket") &&
           get(set_indication_timeout, "modbus_set_indication_timeout") && get(receive, "modbus_receive") &&
           get(reply, "modbus_reply") && get(mapping_new, "modbus_mapping_new") &&
           get(mapping_free, "modbus_mapping_free");
  }
  ~LibModbus() {
    if (handle) dlclose(handle);
  }
};

constexpr int kSlave = 5;
constexpr int kRegisters = 0x1000;  // 0x0000 .. 0x0FFF: identity, commit, settings, address

// Holding registers 0x0000-0x0FFF served by libmodbus on the far end of a
// pseudo-terminal, in a thread of its own.
class LibModbusServer {
 public:
  LibModbusServer(LibModbus& lib, const std::vector<std::uint16_t>& registers) : lib_(lib) {
    if (!pty_.Create()) return;
    mapping_ = lib_.mapping_new(0, 0, kRegisters, 0);
    ctx_ = lib_.new_rtu(pty_.DevicePath().c_str(), 9600, 'N', 8, 1);
    if (!mapping_ || !ctx_) return;
    std::copy(registers.begin(), registers.end(), mapping_->tab_registers);
    // The far end is already open: libmodbus works on it as on its own line.
    lib_.set_socket(ctx_, pty_.FarFd());
    lib_.set_slave(ctx_, kSlave);
    lib_.set_indication_timeout(ctx_, 0, 100000);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LibModbusServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (ctx_) {
      lib_.set_socket(ctx_, -1);  // the pseudo-terminal closes its own end
      lib_.free(ctx_);
    }
    if (mapping_) lib_.mapping_free(mapping_);
  }
  bool Running() const { return thread_.joinable(); }
  const std::string& Path() const { return pty_.DevicePath(); }
  int Requests() const { return requests_; }
  std::uint16_t Register(int address) const { return mapping_->tab_registers[address]; }

 private:
  void Serve() {
    std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stop_) {
      const int length = lib_.receive(ctx_, query);
      if (length <= 0) continue;  // time-out or a frame for another device
      ++requests_;
      lib_.reply(ctx_, query, length, mapping_);
    }
  }

  LibModbus& lib_;
  platform::PtyPair pty_;
  modbus_mapping_t* mapping_ = nullptr;
  modbus_t* ctx_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
};

// Reads, as a libmodbus client, every register a device with the open
// configuration serves: the identity texts, the access word, the MODBUS
// address and each row's register(s).
bool ReadDeviceRegisters(LibModbus& lib, const std::string& path, std::vector<std::uint16_t>& registers) {
  modbus_t* ctx = lib.new_rtu(path.c_str(), 9600, 'N', 8, 1);
  if (!ctx) return false;
  lib.set_slave(ctx, kSlave);
  bool ok = lib.connect(ctx) == 0;
  registers.assign(kRegisters, 0);
  auto read = [&](int first, int count) {
    if (ok && lib.read_registers(ctx, first, count, &registers[std::size_t(first)]) != count) ok = false;
  };
  for (int block = 0; block < 7; ++block) read(block * 8, 8);
  read(0x0088, 1);
  read(0x0F44, 1);
  for (const auto& rows : MenuRows)
    for (const TMenuPanel* row : rows)
      if (row && RowHasModbusValue(*row)) read(row->MbAddr, IsTextRow(*row) ? 8 : 1);
  lib.close(ctx);
  lib.free(ctx);
  return ok;
}

using ModbusServerTest = ModbusLinkTest;

TEST_F(ModbusServerTest, ReadingALibmodbusServerGivesTheModelTheRelayGives) {
  LibModbus lib;
  REQUIRE_INDEPENDENT_PEER(lib.Load(), "libmodbus (libmodbus.so.5)");

  // libmodbus does not keep the RTU silence between its requests, so this
  // relay only counts the early ones.
  relay = StartAppRelay(*port, "modbus");
  ASSERT_TRUE(relay);
  std::vector<std::uint16_t> registers;
  ASSERT_TRUE(ReadDeviceRegisters(lib, relay->Path(), registers));
  ScrambleShownValues();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId;
  ASSERT_EQ(Shown().back(), "Считывание данных|Данные успешно считаны");
  const auto fromRelay = ShownValues();
  const std::size_t relayRequests = frames.size();
  relay.reset();

  LibModbusServer server(lib, registers);
  ASSERT_TRUE(server.Running());
  UseModbusPort(server.Path());
  dialogs.calls.clear();
  frames.clear();
  ScrambleShownValues();
  dialogs.Then(DialogAnswer::PressYes, true);
  ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?",
                                               "Считывание данных|Данные успешно считаны"}));
  EXPECT_EQ(ShownValues(), fromRelay);
  EXPECT_EQ(frames.size(), relayRequests);
  EXPECT_GE(server.Requests(), int(relayRequests));
}

}  // namespace
