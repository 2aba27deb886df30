#pragma once
// The words for a document, help file or folder the system could not open
// for the user: the system's opener only says that it failed, the user needs
// to know why.
#include <QString>

// "файл не найден", or that no program on this system opens files of the
// path's type (named as the system's type database names it), or folders.
QString WhyFileNotOpened(const QString& path);
