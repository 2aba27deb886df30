#pragma once
// What text a settings file keeps as it is. Settings files are written in
// code page 1251: a character it cannot hold would be written as "?", and a
// control character that XML does not allow as well, so such text is refused
// where it is typed and before a save would change it.
#include <QString>

#include <string>

// True when every character is one of code page 1251 and none is a control
// character other than TAB, LF and CR.
bool FitsSettingsFile(const QString& text);

// The refusal of typed text that does not fit.
QString TextNotFittingSettingsFile();

// A text shown inside a message: at most a line's worth, the rest as "…".
QString ShortQuote(const QString& text);

// A file name shown on a line of a message: a long one keeps its start and
// its end around "…", cut between characters.
std::string NameForALine(const std::string& name);
