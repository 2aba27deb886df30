#include "settings/FileOpenFailure.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

QString WhyFileNotOpened(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("файл не найден");
  if (info.isDir()) return QStringLiteral("в системе нет программы для просмотра папок");
  const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
  QString kind = type.comment();
  if (kind.isEmpty()) kind = info.suffix().isEmpty() ? QStringLiteral("без расширения") : "*." + info.suffix();
  return QStringLiteral("в системе нет программы для файлов типа «") + kind + QStringLiteral("» (") + type.name() +
         QLatin1Char(')');
}
