#include "settings/DesktopLink.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#include "settings/FileOpenFailure.h"

namespace {

// xdg-open's answer when no program on the system takes the link.
constexpr int kNoMethodAvailable = 3;

// What the system lacks to open `link`: for a file, a program for its type.
QString WhyNothingOpens(const QUrl& link) {
  return link.isLocalFile() ? WhyFileNotOpened(link.toLocalFile()) : WhyLinkNotOpened(link);
}

// Why the opener failed: what the system lacks when it found no program for
// the link, else its exit code and the last line it wrote of the failure.
QString WhyOpenerFailed(const QUrl& link, QProcess& opener) {
  if (opener.exitStatus() != QProcess::NormalExit)
    return QStringLiteral("программа xdg-open завершилась аварийно");
  if (opener.exitCode() == kNoMethodAvailable) return WhyNothingOpens(link);
  QString why = QStringLiteral("программа xdg-open завершилась с кодом ") + QString::number(opener.exitCode());
  const QStringList said = QString::fromLocal8Bit(opener.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
  if (!said.last().trimmed().isEmpty()) why += QStringLiteral(": ") + said.last().trimmed();
  return why;
}

}  // namespace

bool OpenLinkOnDesktop(const QUrl& link, QObject* context, std::function<void(const QString& why)> failed) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  // Without xdg-open Qt looks for a browser or mail program of its own; it
  // can tell at once whether it started one.
  if (opener.isEmpty()) return QDesktopServices::openUrl(link);
  auto* process = new QProcess(context);
  process->setProperty("linkOpener", true);
  process->setProgram(opener);
  // A file goes by its path: every opener xdg-open hands over to takes one.
  process->setArguments({link.isLocalFile() ? link.toLocalFile() : link.toString(QUrl::FullyEncoded)});
  process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
  QObject::connect(process, &QProcess::finished, process, [process, link, failed] {
    process->deleteLater();
    if ((process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) && failed)
      failed(WhyOpenerFailed(link, *process));
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, link, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    if (failed) failed(WhyNothingOpens(link));
  });
  process->start();
  return true;
}

void ReleaseLinkOpeners(QObject* context) {
  for (QProcess* process : context->findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
    if (!process->property("linkOpener").toBool()) continue;
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    process->setParent(nullptr);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  }
}
