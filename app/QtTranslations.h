#pragma once
// Qt's own dialogs (file dialogs, standard buttons) speak Russian like the rest
// of the program: the system's translations of Qt are loaded at start-up.
class QCoreApplication;

// False when the system has no Russian translations of Qt (the dialogs then
// stay in English; nothing else changes).
bool InstallQtTranslations(QCoreApplication& app);
