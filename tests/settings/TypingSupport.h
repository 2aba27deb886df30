#pragma once
// Typing into row editors the way a user does: key events, not setText().
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QWidget>

inline void SendKey(QWidget* widget, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

// Replaces the edit's text by typing it (not confirmed with Enter).
inline void Type(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  SendKey(edit, Qt::Key_Delete);
  for (const QChar c : text) SendKey(edit, 0, QString(c));
}
