#pragma once
// The main window's status bar: status texts, progress and the clock.
#include <QDateTime>
#include <QString>

// The clock's text in the status bar: "dd.mm.yyyy  hh:nn:ss ".
QString StatusClockText(const QDateTime& now);

// The status text panel's width; a longer text widens it rather than being cut.
inline constexpr int kStatusPanelWidth = 190;
