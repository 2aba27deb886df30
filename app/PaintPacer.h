#pragma once
// Widgets that an exchange changes on every reply (a progress bar, a status
// text) are drawn at most once a frame. Their values change at once; only
// their drawing waits for the end of the frame, so no reply waits for a
// drawing (a progress bar draws itself on the spot at every step) and a
// hundred replies a second cost twenty drawings.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

class QWidget;

class TPaintPacer : public QObject {
 public:
  static constexpr int kFrameMs = 50;

  explicit TPaintPacer(QObject* parent = nullptr);
  ~TPaintPacer() override;

  // Called before the widget is changed: it is drawn at the end of the frame.
  void Hold(QWidget* widget);
  // The frame ends now: every held widget is drawn at the next chance.
  void Release();

 private:
  QTimer frame_;
  std::vector<QPointer<QWidget>> held_;
};
