#pragma once
// Rules for the names of the project tree: name lengths, the
// texts of device nodes (type "-" four-digit number), numbering of new
// groups and devices, serial numbers. Plain functions without widgets.
#include <QString>
#include <functional>
#include <optional>

namespace tabrin {

// Longest name of a group or device folder.
inline constexpr int kMaxNameLength = 13;

// The text less its last n characters; empty when it is shorter (never negative).
QString TextLessLast(const QString& text, int n);
// The last n characters, or the whole text when it is shorter.
QString LastChars(const QString& text, int n);

// Type and number of a device node text type "-" number.
inline QString DeviceTypeOf(const QString& nodeText) { return TextLessLast(nodeText, 5); }
inline QString DeviceNumberOf(const QString& nodeText) { return LastChars(nodeText, 4); }
inline QString DeviceText(const QString& type, const QString& number) { return type + "-" + number; }

// Whether a name can be a folder of its own is Ravik's archive rule
// (IsSafeFolderName of settings/ArchiveFolders.h), so that both programs
// file a device in the same folder.

// A name of 14 characters or more does not fit.
inline bool IsNameTooLong(const QString& name) { return name.size() > kMaxNameLength; }

// What keeps a name from being a group's or a device's name.
enum class TNameFault {
  None,
  TooLong,        // 14 characters or more (typed group names only)
  NotInCodePage,  // characters that code page 1251, the code page of the
                  // device's settings file and of Path.ini, cannot hold
  NotFolderName,  // a name Ravik would change for its archive folder
};

// A device's folder name: characters of code page 1251 only, and a folder
// name Ravik keeps as it is.
TNameFault FolderNameFault(const QString& name);
// A typed group name: FolderNameFault, and at most 13 characters.
TNameFault NameFault(const QString& name);
// The message for a fault (empty for None).
QString NameFaultText(TNameFault fault);

// The text of an inserted group: base + counter (no counter for 0); a text
// that would reach 14 characters is built from the short form of the base
// ("Подстанция" "Подстан.", "Присоединение" "Присоед.").
QString NumberedGroupName(const QString& base, int counter);

// The number as four digits, "0007".
QString FourDigits(int number);

// A whole decimal number made of the digits 0-9 only ("$FF", "-1", " 7" and
// "" are no numbers); nullopt also when it does not fit into an int.
std::optional<int> ParseDecimal(const QString& text);

// The serial number typed into the device dialog: four digits, or "11111"
// (which no four-digit number can be) when the text is no number up to 9999.
QString SerialEntry(const QString& text);
inline const QString kBadSerial = QStringLiteral("11111");

// The first of "0000".."9999" for which `taken` is false; nullopt when all are.
std::optional<QString> FirstFreeNumber(const std::function<bool(const QString&)>& taken);

// A serial number setting after the device got number `deviceFolder`'s last
// four characters: the old value less its last four characters ("0000" when
// the old value is empty) followed by that number.
QString SerialWithNumber(const QString& oldValue, const QString& deviceFolder);

}  // namespace tabrin
