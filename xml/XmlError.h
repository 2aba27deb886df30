#pragma once
// The one exception class of the XML library. Messages are the library's own
// fixed English texts ("significant digits out of range", ...), so callers and
// tests can tell the failures apart by what().
#include <stdexcept>
#include <string>

class EXmlError : public std::runtime_error {
 public:
  explicit EXmlError(const std::string& message) : std::runtime_error(message) {}
};
