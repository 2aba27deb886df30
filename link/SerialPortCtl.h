#pragma once
// Visual companions of the serial-port component: a drop-down list offering
// the values of one line setting, and a two-state indicator light.
#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "link/SerialPort.h"

enum TSerialProperty { cpNone, cpPort, cpBaudRate, cpDataBits, cpStopBits, cpParity, cpFlowControl };

// What the list control keeps: its kind, the bound port and the last chosen value per kind.
struct TSerialSelect {
  std::vector<std::string> Items;
  TSerialProperty Kind = cpNone;
  QPointer<TCustomSerialPort> Port;
  bool AutoApply = false;
  std::string PortName;
  TBaudRate BaudRate = br9600;
  TDataBits DataBits = dbEight;
  TStopBits StopBits = sbOneStopBit;
  TParityBits Parity = prNone;
  TFlowControl FlowControl = fcCustom;
};

class TSerialComboBox : public QComboBox {
 public:
  explicit TSerialComboBox(QWidget* parent = nullptr);

  TCustomSerialPort* SerialPort() const { return select_.Port; }
  void SetSerialPort(TCustomSerialPort* port);
  TSerialProperty SerialProperty() const { return select_.Kind; }
  void SetSerialProperty(TSerialProperty kind);
  bool AutoApply() const { return select_.AutoApply; }
  void SetAutoApply(bool v) { select_.AutoApply = v; }
  // The selected entry ("" when none); writing selects an equal entry if there is one.
  std::string Text() const;
  void SetText(const std::string& text);
  const TSerialSelect& Selection() const { return select_; }

 private:
  void Fill();
  void SelectPortValue();
  void SelectionChanged(int index);
  std::string PortValueText() const;

  TSerialSelect select_;
  QMetaObject::Connection portGone_;
};

enum TSerialLedSignal { lsConn, lsCTS, lsDSR, lsRLSD, lsRing, lsRx, lsTx };
enum TLedKind { lkRedLight, lkGreenLight, lkBlueLight, lkYellowLight, lkPurpleLight, lkBulb, lkCustom };
enum TLedState { lsOff, lsOn };

class TSerialLed : public QWidget {
 public:
  explicit TSerialLed(QWidget* parent = nullptr);
  ~TSerialLed() override;

  TSerialPort* SerialPort() const { return port_; }
  void SetSerialPort(TSerialPort* port);
  TSerialLedSignal LedSignal() const { return signal_; }
  void SetLedSignal(TSerialLedSignal v) { signal_ = v; }
  TLedKind Kind() const { return kind_; }
  void SetKind(TLedKind kind);
  TLedState State() const { return state_; }
  // Refused with ESerialPort (error 19) while a port is bound: the port drives the light then.
  void SetState(TLedState state);
  const QImage& GlyphOn() const { return glyphOn_; }
  const QImage& GlyphOff() const { return glyphOff_; }
  // Only for lkCustom; otherwise the kind's own pictures stay.
  void SetGlyphOn(const QImage& image);
  void SetGlyphOff(const QImage& image);
  int RingDuration() const { return ringTimer_.interval(); }
  void SetRingDuration(int ms) { ringTimer_.setInterval(ms); }

  std::function<void(QObject* sender, TLedState state)> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void LoadPictures();
  void ChangeState(TLedState state);
  void FollowPort();

  QPointer<TSerialPort> port_;
  TSerialLink link_;
  QTimer ringTimer_;
  TSerialLedSignal signal_ = lsConn;
  TLedKind kind_ = lkRedLight;
  TLedState state_ = lsOff;
  QImage glyphOn_, glyphOff_;
};

// The 15 x 15 picture of a light kind in one state (empty for lkCustom).
QImage SerialLedPicture(TLedKind kind, TLedState state);
