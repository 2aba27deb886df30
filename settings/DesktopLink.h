#pragma once
// Hands a web or mail link, or a file (QUrl::fromLocalFile), to the desktop.
// Its opener, xdg-open, takes the link and only then looks for a browser, a
// mail program or a viewer for the file's type: one that finds none ends
// with an error after the link was handed over, so whether the link was
// opened is known only when the opener has ended.
#include <QString>
#include <functional>

class QObject;
class QUrl;

// Starts opening `link`; false when no opener could be started at all.
// When the opener ends in failure, `failed` is called with the reason
// (while `context` lives; the opener is its child until it ends).
bool OpenLinkOnDesktop(const QUrl& link, QObject* context, std::function<void(const QString& why)> failed);

// For `context` about to go: its openers still running go on unwatched (a
// browser xdg-open waits for is not closed with the window).
void ReleaseLinkOpeners(QObject* context);
