/*
 * Words why the desktop could not open a local path or a link, choosing the message from what the
 * file system and Qt's MIME database say about it.
 */
#include "settings/FileOpenFailure.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QUrl>

QString WhyFileNotOpened(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("файл не найден");
  if (info.isDir()) return QStringLiteral("в системе нет программы для просмотра папок");
  // When the database gives the type no description, the extension is shown instead, as "*.xyz",
  // or "без расширения" when there is none.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
  QString kind = type.comment();
  if (kind.isEmpty()) kind = info.suffix().isEmpty() ? QStringLiteral("без расширения") : "*." + info.suffix();
  return QStringLiteral("в системе нет программы для файлов типа «") + kind + QStringLiteral("» (") + type.name() +
         QLatin1Char(')');
}

QString WhyLinkNotOpened(const QUrl& link) {
  const QString scheme = link.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return QStringLiteral("в системе нет почтовой программы");
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return QStringLiteral("в системе нет программы для просмотра веб-страниц");
  // Any other scheme is named in lower case, so an "FTP:" link gives «ftp».
  return QStringLiteral("в системе нет программы для ссылок «") + scheme + QStringLiteral("»");
}
