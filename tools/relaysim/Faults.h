#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relaysim {

// A fault the relay plays on purpose, given on the command line as `--fault FAULT`.
//
//   SELECTOR is one of
//     N           the next N requests (counted from the start of the run)
//     NAME        every request with that name
//     NAME:N      the next N requests with that name
//     NAME:N:K    the N requests with that name that follow its first K
//   A request's name is its command word on the USB text link (GETMAIN, SETSVAL, ...)
//   and "F" with the function code in decimal on MODBUS (F3, F6, F16); on MODBUS
//   "F3@0F44" (function, "@", the first register in four upper-case hex digits)
//   names only the requests of that function at that register. A MODBUS write
//   of an event command is also named by the text protocol's word for it
//   (DELDATEEVENTS, DELALLEVENTS) for the exception, lost and badcrc faults.
//
//   silence:SELECTOR             no reply; the request is not carried out
//   lost:SELECTOR                the request is carried out, its reply never sent
//   error:SELECTOR               USB: "ERROR" in place of the reply; not carried out
//   exception:CODE[:SELECTOR]    MODBUS: exception reply with CODE (decimal or 0x..);
//                                not carried out; the selector defaults to 1
//   garble:SELECTOR              one byte in the middle of the reply is changed
//   badcrc:SELECTOR              MODBUS: the reply's CRC is wrong
//   split:SIZE:PAUSE_MS[:SELECTOR]  the reply goes out in chunks of SIZE bytes with
//                                PAUSE_MS between them; every reply without selector
//   hangup:N                     answers N requests, then closes the line and ends
//   early                        MODBUS: a request that follows the last byte on
//                                the line within 3.5 character times is taken as
//                                part of the frame before it: no reply, not carried out
struct Fault {
  enum class Kind { Silence, Lost, Error, Exception, Garble, BadCrc, Split, Hangup, Early };
  Kind kind = Kind::Silence;
  std::string name;  // request name; empty = any request
  int remaining = -1;  // requests still to hit; -1 = no limit
  int skip = 0;        // matching requests still to let pass before the first hit
  int code = 0;        // exception code
  int chunk = 0;       // split: bytes per chunk
  int pauseMs = 0;     // split: pause between chunks

  // True when this fault takes the request `requestName`; counts it down.
  bool Take(std::string_view requestName);
  bool Matches(std::string_view requestName) const;
};

std::optional<Fault> ParseFault(std::string_view text, std::string* error);

}  // namespace relaysim
