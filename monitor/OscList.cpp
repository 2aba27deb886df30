/*
 * Keeps the disturbance-record list as shared globals and fills it from device rows and from saved
 * files. OscCells holds the shown text columns, OscRecords the device's T and M, and
 * OscUnit.OscRowByKey maps a time key to its row. AppendRow grows all three together and
 * OscClearList empties them together, so a row number from 1 indexes each at row - 1. Every change
 * is reported through OscRowsChanged, which an open OscListBatch holds back until the outermost
 * batch closes. OscSaveRecordSet converts texts to code page 1251, stages each new file beside its
 * target and keeps old contents in memory before committing, so a failed commit can roll back.
 */
#include "monitor/OscList.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeState.h"
#include "monitor/ComtradeText.h"
#include "platform/AtomicFile.h"
#include "settings/MessageDialog.h"
#include "settings/UnitData.h"
#include "xml/XmlConvert.h"

// Set by the window. The row is from 1, or 0 for the whole list, as described in OscList.h.
std::function<void(std::uint16_t row)> OscListChanged;

namespace {

// Saved files are written in this code page, and INF reasons read from disk are converted from it.
constexpr int kFileCodePage = 1251;
const char* const kRecordFolder = "Осциллограммы";
const char* const kProjectsFolder = "Проекты";
// A configuration text longer than this is no record of ours.
constexpr std::uintmax_t kLongestCfg = 4u << 20;

// batchDepth counts live OscListBatch objects. batchChanged remembers that a change was held back
// while one was open.
int batchDepth = 0;
bool batchChanged = false;

std::string RowNumberText(std::uint16_t row) {
  // Left-padded with spaces to at least 4 characters: row 7 gives "   7", row 1234 gives " 1234".
  std::string text = " " + std::to_string(row);
  while (text.size() < 4) text.insert(text.begin(), ' ');
  return text;
}

// The new row's number; 0 when the list is full (the row is left out).
std::uint16_t AppendRow(const std::string& key) {
  // The cut flag stays set until OscClearList, so OscListCutNote keeps reporting it.
  if (OscRowCount >= kOscLongestList) {
    OscUnit.OscListCut = true;
    return 0;
  }
  ++OscRowCount;
  // Both vectors follow OscRowCount so row - 1 indexes each.
  OscRecords.resize(OscRowCount);
  OscCells.resize(OscRowCount);
  TOscRow& row = OscCells[OscRowCount - 1u];
  row = TOscRow{};
  row[OscColNumber] = RowNumberText(OscRowCount);
  row[OscColTime] = key;
  // emplace leaves an existing key's row number in place; callers check OscFindRow first.
  OscUnit.OscRowByKey.emplace(key, OscRowCount);
  return OscRowCount;
}

std::string Trimmed(const std::string& text) {
  // Only spaces are trimmed; an all-space text gives an empty string.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool ReadSmallFile(const std::filesystem::path& path, std::string& bytes) {
  std::error_code ec;
  // The size is checked before reading, so an oversized or unreadable entry is never loaded.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kLongestCfg) return false;
  return platform::ReadWholeFile(path, bytes);
}

bool HasExtension(const std::string& name, const char* upper) {
  // The dot must be the fourth character from the end, and the letters match case-insensitively;
  // "a.cfg" and ".CFG" both match.
  if (name.size() < 4 || name[name.size() - 4] != '.') return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[name.size() - 3 + i])) != upper[i]) return false;
  return true;
}

// The file beside cfg with the given extension (either case), if it is there.
std::optional<std::filesystem::path> Sibling(const std::filesystem::path& cfg, const char* upper) {
  std::error_code ec;
  // Only the all-upper and all-lower extensions are tried, upper first.
  for (bool lower : {false, true}) {
    std::string ext = upper;
    if (lower)
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::filesystem::path p = cfg;
    p.replace_extension(ext);
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

}  // namespace

void OscRowsChanged(std::uint16_t row) {
  // Inside a batch the row number is dropped; the batch later reports the whole list as 0.
  if (batchDepth > 0) {
    batchChanged = true;
    return;
  }
  if (OscListChanged) OscListChanged(row);
}

OscListBatch::OscListBatch() { ++batchDepth; }

OscListBatch::~OscListBatch() {
  // Only the outermost batch reports, and only when something changed. For example, the nested
  // batches of OscLoadDiskList and OscAddDiskRecords give one call.
  if (--batchDepth > 0 || !batchChanged) return;
  batchChanged = false;
  OscRowsChanged(0);
}

std::string OscListCutNote() {
  if (!OscUnit.OscListCut) return {};
  const std::string n = std::to_string(kOscLongestList);
  return "Осциллограмм больше " + n + ", показаны первые " + n;
}

std::uint16_t OscFindRow(const std::string& key) {
  const auto it = OscUnit.OscRowByKey.find(key);
  // A mapping that points past the current rows counts as not found.
  if (it == OscUnit.OscRowByKey.end() || it->second > OscRowCount || it->second > OscCells.size()) return 0;
  return it->second;
}

void OscAddListRow(const std::string& t, const std::string& m, const std::string& reason) {
  const std::string padded = PadMilliseconds(m);
  // The key uses T as a decimal number (0 when it is not one) and the padded milliseconds, the
  // same shape CfgRecordKey gives saved files.
  const std::string key = OscListKey(DecimalOrZero(t), padded);
  std::uint16_t row = OscFindRow(key);
  if (row != 0) {
    // A matching row changes status only when it was on disk. A new, read or gone status is kept,
    // while T, M and the reason are refreshed.
    if (OscCells[row - 1u][OscColStatus] == kOscOnDisk) OscCells[row - 1u][OscColStatus] = kOscRead;
  } else {
    row = AppendRow(key);
    // A full list drops the row without a change report.
    if (row == 0) return;
    OscCells[row - 1u][OscColStatus] = kOscNew;
  }
  OscRecords[row - 1u] = {t, padded};
  OscCells[row - 1u][OscColReason] = reason;
  OscRowsChanged(row);
}

void OscClearList() {
  OscRowCount = 0;
  OscCells.clear();
  OscRecords.clear();
  OscUnit.OscRowByKey.clear();
  OscUnit.OscListCut = false;
  OscConfig.FirstTime = 0;
  OscConfig.FirstTimeMs = 0;
  OscConfig.TriggerTime = 0;
  OscConfig.TriggerTimeMs = 0;
  // Clearing also turns off read-all, so a new list never continues an earlier run.
  OscReadAll = false;
  OscRowsChanged(0);
}

void OscMarkAllRows(const char* status) {
  for (auto& row : OscCells) row[OscColStatus] = status;
  OscRowsChanged(0);
}

std::string OscArchiveBase() {
  std::string base = ArchiveDir.empty() ? ExeDir : ArchiveDir;
  // An empty base stays empty rather than becoming "/".
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

std::string OscScanDeviceDir() {
  std::string folder = OscArchiveBase() + kProjectsFolder + "/";
  // Each site name from SiteObject to SiteConnection becomes one folder level; empty names and
  // "---" add none.
  for (int i = SiteObject; i <= SiteConnection; ++i) {
    const std::string name = Trimmed(SiteNames[i]);
    if (!name.empty() && name != "---") folder += SafeFolderName(name) + "/";
  }
  const QString serial = QString::fromStdString(SiteNames[SiteSerial]);
  // The last four characters of the serial tell devices of one name apart; a serial "AB123456"
  // gives "3456", and a shorter serial gives "0000".
  const QString tail = serial.size() >= 4 ? serial.right(4) : QStringLiteral("0000");
  return folder + SafeFolderName((DeviceName + "-" + tail).toStdString()) + "/";
}

void OscLoadDiskList() {
  // The batch makes the clear and the scan one redraw.
  const OscListBatch batch;
  OscClearList();
  OscAddDiskRecords();
}

void OscAddDiskRecords() {
  const OscListBatch batch;
  // OscDeviceDir is reset to the scanned folder on every scan.
  OscDeviceDir = OscScanDeviceDir();
  const std::filesystem::path folder = std::filesystem::path(OscDeviceDir) / kRecordFolder;
  std::error_code ec;
  std::vector<std::filesystem::path> configs;
  // A missing or unreadable folder ends the iteration without error, leaving no rows added.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (HasExtension(p.filename().string(), "CFG") && it->is_regular_file(ec)) configs.push_back(p);
  }
  // Sorting by path gives a stable order, since directory order is unspecified.
  std::sort(configs.begin(), configs.end());
  for (const auto& cfg : configs) {
    if (!Sibling(cfg, "DAT")) continue;
    std::string text;
    if (!ReadSmallFile(cfg, text)) continue;
    const std::optional<std::string> key = CfgRecordKey(text);
    // A CFG without a usable key, or with one already listed, adds nothing.
    if (!key || OscFindRow(*key) != 0) continue;
    const std::uint16_t row = AppendRow(*key);
    // A full list ends the scan; the remaining files are not looked at.
    if (row == 0) break;
    TOscRow& cells = OscCells[row - 1u];
    cells[OscColStatus] = kOscOnDisk;
    cells[OscColFile] = cfg.filename().string();
    cells[OscColDevice] = DeviceName.toStdString();
    cells[OscColObject] = SiteNames[SiteObject];
    cells[OscColSubstation] = SiteNames[SiteSubstation];
    cells[OscColConnection] = SiteNames[SiteConnection];
    std::string inf;
    if (const auto infPath = Sibling(cfg, "INF"); infPath && ReadSmallFile(*infPath, inf))
      if (const auto reason = InfReason(inf)) cells[OscColReason] = AnsiToUtf8(*reason, kFileCodePage);
  }
  // Inside the batch, this report takes effect when the batch closes.
  OscRowsChanged(0);
}

namespace {

// The record folder, made as needed; empty when it cannot be (a projects
// folder that cannot be made is reported here).
std::string MakeRecordFolder() {
  const std::string base = OscArchiveBase();
  if (!ForceSubDir(base, kProjectsFolder)) {
    MessageDialog("Ошибка сохранения файла", "Ошибка!\nВозможно диск защищен от записи", 4, 0, false, false);
    return {};
  }
  // The folder for writing comes from BuildArchivePath, not from OscScanDeviceDir.
  OscDeviceDir = BuildArchivePath(base + kProjectsFolder + "/");
  if (!ForceSubDir(OscDeviceDir, kRecordFolder)) return {};
  return OscDeviceDir + kRecordFolder + "/";
}

bool FitsFileName(const std::string& fileName) {
  // A name that SafeFolderName would change is refused rather than written under another name.
  const std::string name = SafeFolderName(fileName);
  return !name.empty() && name == fileName;
}

}  // namespace

TOscSetFailure OscSaveRecordSet(const std::vector<TOscRecordFile>& files) {
  TOscSetFailure failure;
  std::vector<std::string> bytes(files.size());
  std::vector<bool> skip(files.size(), false);
  const auto leaveOut = [&](std::size_t i, bool unfitText) {
    skip[i] = true;
    failure.skipped.push_back({files[i].name, unfitText});
  };
  // Every text is converted before anything on disk is touched, so a refused required file fails
  // the set with no file changed.
  for (std::size_t i = 0; i < files.size(); ++i) {
    bool replaced = false;
    bytes[i] = Utf8ToAnsi(files[i].text, kFileCodePage, &replaced);
    // A conversion that had to replace characters, or an unfit name, leaves an optional file out
    // instead of failing the set.
    if (files[i].optional && (!FitsFileName(files[i].name) || replaced)) {
      leaveOut(i, replaced);
      continue;
    }
    if (!FitsFileName(files[i].name) || replaced) {
      failure.file = files[i].name;
      if (replaced) failure.unfitText = true;
      return failure;
    }
  }
  const std::string folder = MakeRecordFolder();
  if (folder.empty()) {
    // The set is reported under its first file's name when the folder cannot be made.
    failure.file = files.empty() ? std::string() : files.front().name;
    return failure;
  }
  // Every file is written whole beside its target before any old one is
  // replaced; a replacement failing part way puts back what it replaced.
  std::vector<platform::AtomicFileWriter> writers(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (skip[i]) continue;
    const std::filesystem::path target = std::filesystem::path(folder) / files[i].name;
    // An optional file that cannot be staged is aborted and left out; a required one fails the set
    // before any old file is replaced.
    if (files[i].optional && !(writers[i].Open(target) && writers[i].Write(bytes[i]))) {
      writers[i].Abort();
      leaveOut(i, false);
      continue;
    }
    if (!writers[i].Open(target) || !writers[i].Write(bytes[i])) {
      failure.file = files[i].name;
      return failure;
    }
  }
  std::vector<std::optional<std::string>> old(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!FitsFileName(files[i].name)) continue;  // an optional file left out: no path to look at
    const std::filesystem::path target = std::filesystem::path(folder) / files[i].name;
    std::error_code ec;
    // What is in the way of an optional file is only its business when it is
    // an old file of that name.
    const bool inTheWay = files[i].optional ? std::filesystem::is_regular_file(target, ec)
                                            : std::filesystem::exists(target, ec);
    if (inTheWay) {
      std::string kept;
      // Old contents are kept in memory so a later failed commit can put them back.
      if (!platform::ReadWholeFile(target, kept)) {
        failure.file = files[i].name;
        return failure;
      }
      old[i] = std::move(kept);
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path target = std::filesystem::path(folder) / files[i].name;
    // A committed file moves on. An optional file that fails to commit becomes a skipped one.
    if (!skip[i] && writers[i].Commit()) continue;
    if (!skip[i] && files[i].optional) leaveOut(i, false);
    // A skipped file is fine when nothing of its name was there, or when the old file was removed.
    if (skip[i] && (!old[i] || platform::RemoveFile(target))) continue;
    failure.file = files[i].name;
    failure.skipped.clear();
    // Files before i are rolled back: old content rewritten, or a new file removed when there was
    // none. A skipped file with no old content needs nothing.
    for (std::size_t k = 0; k < i; ++k) {
      const std::filesystem::path done = std::filesystem::path(folder) / files[k].name;
      bool restored = true;
      if (old[k]) restored = platform::WriteFileAtomically(done, *old[k]);
      else if (!skip[k]) restored = platform::RemoveFile(done);
      if (!restored) failure.leftNew.push_back(files[k].name);
    }
    return failure;
  }
  // Reaching the end means success: file is empty, and skipped may still name optional files left
  // out.
  return failure;
}
