#pragma once
// The words for a document, help file, folder or link the system could not
// open for the user: the system's opener only says that it failed, the user
// needs to know why.
#include <QString>

class QUrl;

// "файл не найден", or that no program on this system opens files of the
// path's type (named as the system's type database names it), or folders.
QString WhyFileNotOpened(const QString& path);

// That no program on this system opens the link: no mail program for a mail
// link, no web browser for a web page, else none for links of its scheme.
QString WhyLinkNotOpened(const QUrl& link);
