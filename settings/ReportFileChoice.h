#pragma once
// Where a text report of the open configuration goes (the memory maps and
// the settings protocol): the archive's "Проекты" folder, the device's site
// folders below it and "Протокол" there, offered in the save dialog and made
// only once the user confirmed the file; a file that exists is replaced only
// when the user says so.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// The chosen file, with ".txt" added when its name lacks it; empty when the
// user gave up, the archive cannot be written to or a proposed folder could
// not be made (those are reported here).
// onOverwriteAnswer hears each answer to the question about an existing
// file (1 replace, 2 choose again, else give up) before it is acted on.
std::optional<QString> ChooseReportFile(const QString& suggestedName,
                                        const std::function<void(std::uint8_t)>& onOverwriteAnswer = {});
