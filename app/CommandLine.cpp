#include "app/CommandLine.h"

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Position of `word` at the second character or later, else npos.
std::size_t FindFromSecond(std::string_view text, std::string_view word) {
  return text.size() < 2 ? std::string_view::npos : text.find(word, 1);
}

// Drops the first character (a quote) and everything up to and including the
// next quote; without a closing quote the whole rest goes.
std::string_view DropQuotedPart(std::string_view s) {
  s.remove_prefix(1);
  const std::size_t close = s.find('"');
  return close == std::string_view::npos ? std::string_view() : s.substr(close + 1);
}

// The running instance drops the quoted part in front up to its next quote,
// so a quote inside it would cut it short.
std::string QuotedProgram(const std::string& program) {
  std::string text = "\"";
  for (char c : program)
    if (c != '"') text += c;
  return text + '"';
}

}  // namespace

std::string TrimText(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlankOrControl(text[first])) ++first;
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

std::uint16_t StartFileKindOf(std::string_view name) {
  if (EndsWith(name, "rvk")) return kSettingsStartFile;
  if (EndsWith(name, "slg")) return kEventStartFile;
  if (EndsWith(name, "smr")) return kMsrConfigStartFile;
  if (EndsWith(name, "sme")) return kEventDescStartFile;
  return kNoStartFile;
}

TStartArguments ReadStartArguments(const std::vector<std::string>& args) {
  TStartArguments r;
  for (const std::string& arg : args) {
    r.FileName = TrimText(r.FileName + " " + arg);
    const std::uint16_t kind = StartFileKindOf(r.FileName);
    if (kind != kNoStartFile) {
      r.FileKind = kind;
      break;
    }
    if (r.FileName == "rirev") r.Rirev = true;
  }
  return r;
}

const TCommandLineMessage* StartFileRefusal(std::uint16_t kind) {
  if (kind == kMsrConfigStartFile) return &kSmrRefusedMessage;
  if (kind == kEventDescStartFile) return &kSmeRefusedMessage;
  return nullptr;
}

namespace {

THandOverAction ActionOfKind(std::uint16_t kind) {
  switch (kind) {
    case kSettingsStartFile: return THandOverAction::OpenSettingsFile;
    case kEventStartFile: return THandOverAction::OpenEventFile;
    case kMsrConfigStartFile: return THandOverAction::RefuseSmr;
    case kEventDescStartFile: return THandOverAction::RefuseSme;
    default: return THandOverAction::AlreadyRunning;
  }
}

}  // namespace

THandOver ReadHandOver(std::string_view commandLine, bool rirevMode) {
  THandOver r;
  std::string s = TrimText(commandLine);
  if (!s.empty() && s.front() == '"') s = TrimText(DropQuotedPart(s));
  if (s.empty()) return r;  // a start without arguments

  if (s.front() == '"') {
    s.erase(0, 1);
    const std::size_t close = s.find('"');
    if (close != std::string::npos) s.erase(close, 1);
  }

  struct FileRule {
    std::string_view extension;
    THandOverAction action;
  };
  static constexpr FileRule kFileRules[] = {
      {".rvk", THandOverAction::OpenSettingsFile},
      {".slg", THandOverAction::OpenEventFile},
      {".smr", THandOverAction::RefuseSmr},
      {".sme", THandOverAction::RefuseSme},
  };
  // A text a first start would take for a file is that one file's name;
  // ".rvk" inside it ("x.rvk.bak.rvk", a folder "old.rvk.d") is part of the name.
  if (const std::uint16_t kind = StartFileKindOf(s); kind != kNoStartFile) {
    r.Action = ActionOfKind(kind);
    r.FileName = s;
    return r;
  }
  for (const FileRule& rule : kFileRules) {
    const std::size_t at = FindFromSecond(s, rule.extension);
    if (at == std::string::npos) continue;
    r.Action = rule.action;
    r.FileName = s.substr(0, at + rule.extension.size());
    return r;
  }
  if (s.rfind("rirev", 0) == 0 && !rirevMode) r.Action = THandOverAction::SwitchRirevOn;
  return r;
}

const TCommandLineMessage* HandOverMessage(THandOverAction action) {
  switch (action) {
    case THandOverAction::AlreadyRunning: return &kAlreadyRunningMessage;
    case THandOverAction::RefuseSmr: return &kSmrRefusedMessage;
    case THandOverAction::RefuseSme: return &kSmeRefusedMessage;
    case THandOverAction::SwitchRirevOn: return &kRirevOnMessage;
    case THandOverAction::OpenSettingsFile:
    case THandOverAction::OpenEventFile: break;
  }
  return nullptr;
}

TOutgoingHandOver BuildHandOver(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& currentDir) {
  const std::string self = QuotedProgram(program);
  std::string joined;
  for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
  if (TrimText(joined).empty()) return {self, "", "", ""};

  // The file named is the one a first start with these arguments would open.
  // Arguments that name none there go no further: the running instance would
  // find a file inside them ("a.rvk.bak" holds "a.rvk") or take a word for
  // the switch that a first start does not. What goes is what a first start
  // does: the switch, or only the start.
  const TStartArguments start = ReadStartArguments(args);
  if (start.FileKind == kNoStartFile) {
    const std::string ignored = TrimText(joined) == "rirev" ? "" : joined;
    if (start.Rirev) return {self + " rirev", "rirev", "", ignored};
    return {self, "", "", ignored};
  }
  // Not normalised: "a/../x.rvk" is where the system finds it, links and all.
  // A full path starts with '/' and ends as the name does, so the running
  // instance reads it back whole.
  const std::filesystem::path full = currentDir / std::filesystem::path(start.FileName);
  if (!full.is_absolute()) return {self, "", start.FileName, ""};
  return {self + " " + full.string(), full.string(), "", ""};
}
