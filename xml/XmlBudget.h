#pragma once
// What reading a document may take of the process, and what each piece that
// reading makes takes of it. Both readers (the text and the binary form)
// count against one such budget, so that no text or stream, however small,
// can make a document that exhausts memory.
#include <cstddef>
#include <string_view>

#include "xml/XmlError.h"

// The most a read may hold at once: what it holds of its source, and the
// document made of it.
inline constexpr std::size_t kMaxDocumentBytes = 256u * 1024u * 1024u;

// What a node of the kind (a TXmlNodeKind) takes of the process, before it
// is made.
std::size_t NodeFootprint(int kind);
// What a new symbol of the text takes.
std::size_t SymbolFootprint(std::string_view text);

// Raised where a read would take more than its budget.
class EXmlBudget : public EXmlError {
 public:
  explicit EXmlBudget(const std::string& message) : EXmlError(message) {}
};

class TXmlBudget {
 public:
  // `spent`: what the read holds already (its source, say).
  explicit TXmlBudget(std::size_t spent = 0, std::size_t limit = kMaxDocumentBytes)
      : spent_(spent), limit_(limit) {}

  // Counts bytes about to be taken; false, counting nothing, when they do
  // not fit in what is left.
  bool Take(std::size_t bytes) {
    if (spent_ > limit_ || bytes > limit_ - spent_) return false;
    spent_ += bytes;
    return true;
  }
  // The same, raising EXmlBudget when they do not fit.
  void Charge(std::size_t bytes) {
    if (!Take(bytes)) throw EXmlBudget("document past its memory limit");
  }

  std::size_t Spent() const { return spent_; }
  std::size_t Limit() const { return limit_; }

 private:
  std::size_t spent_;
  std::size_t limit_;
};
