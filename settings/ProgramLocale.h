#pragma once
// Both programs speak Russian throughout, Qt's own parts included: standard
// buttons, file dialogs with their type names and dates, month and day names.
class QCoreApplication;

// Before the application object exists: the dates that Qt writes the system's
// way (the file dialogs' "modified" column) follow the Russian conventions.
// Only the time category changes, so numbers keep the program's own "."; a
// locale forced for everything (LC_ALL) is kept for all but the time.
void PrepareRussianDates();

// Once the application object exists: Russian is the default locale (month and
// day names, type names of files), and the system's Russian translations of Qt
// are loaded. False when the system has no such translations (standard buttons
// and file dialogs then stay in English; nothing else changes).
bool UseRussianLocale(QCoreApplication& app);
