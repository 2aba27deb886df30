#pragma once
// The open configuration: one page per menu, one settings row per item,
// built from a settings document (a file or a device reply), and the lists of
// internal logic signals and value providers that the rows choose from.
//
// Menus and items are numbered from 1; list position = number - 1.
#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "settings/MenuPanel.h"
#include "settings/ScrollBox.h"
#include "settings/XmlData.h"

class TXmlDocument;
class TXmlNode;

// One menu page: a header panel above a scroll box. Caption, hint, tag and
// tab visibility are kept here and mirrored into the page control.
class TTabSheet : public QWidget {
 public:
  explicit TTabSheet(QWidget* parent);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QString Hint() const { return hint_; }
  void SetHint(const QString& hint);
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool visible);
  int Tag = 0;
  QFrame* Header = nullptr;
  TScrollBox* Box = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr int kHeaderHeight = 22;
  // The header across the top, the scroll box below it.
  void PlaceParts();
  int TabIndex() const;
  QString caption_;
  QString hint_;
  bool tabVisible_ = true;
  mutable int tabIndex_ = -1;  // where the page was last found in the page control
};

// One internal logic signal of the DESCSEL list.
struct TDiscSel {
  QString L;  // signal name
  uint16_t M = 0;
  uint16_t S = 0;
  uint16_t mbus = 0;
  uint16_t Tab = 0;  // of the first entry: the size of the first group
};

// Model globals.
extern std::vector<TTabSheet*> MenuPages;
extern std::vector<TScrollBox*> MenuBoxes;
extern std::vector<std::vector<TMenuPanel*>> MenuRows;
extern std::vector<uint16_t> MenuItemCounts;
extern uint16_t MenuCount;
extern uint16_t CurrentMenu;
extern uint16_t CurrentItem;
extern uint16_t NextRowTop;
extern QFrame* MenuHeader;
extern QString SettingsFileName;
extern bool ConfigChanged;

// Device description globals filled by the loader and the device reading.
extern std::vector<TDiscSel> DiscSels;
extern std::vector<QString> AnalogSelNames;
extern uint16_t AnalogSelCount;
extern QString DeviceName;
extern std::array<QString, 5> DeviceNames;  // entries 1..4 by source; 0 unused
extern bool ReadNotSaved;
extern bool WheelEnabled;

// Builds menus from a settings document and frees it. Mode 1: one menu (a
// device reply) and its rows fitted; mode 2: a whole configuration; mode 0:
// as 1 without fitting and without hiding the page control. False when the
// document is invalid; what was built stays until the caller closes it.
// Comments and processing instructions are passed over wherever they stand.
bool LoadMenusFromXml(TXmlDocument* doc, int mode);
// The same, leaving the document to the caller.
bool LoadMenusFromDocument(const TXmlDocument& doc, int mode);
// Whether a node is a comment or a processing instruction, which the
// settings model passes over.
bool IsPassedOver(const TXmlNode& node);
// One SMENU element.
bool LoadMenuElement(const TXmlNode& node);
void AddMenuPage(const QString& name, const QString& note);
void AddItemRow();
void FitMenuRows(uint16_t menuPosition);  // 0-based

// Fills of the current row from XmlItem. valueOnly: only a new value for a
// row that was filled before.
bool SetRowSel(bool valueOnly);
bool SetRowFloat(bool valueOnly);
bool SetRowString(bool valueOnly);
bool SetRowBitfield(bool valueOnly);
bool SetRowDiscrete(bool valueOnly);
bool SetRowMsrInp(bool valueOnly);
bool SetRowListSel(bool valueOnly);
bool SetRowPhases();
bool SetRowOrderCode();

// The row (menu, item), both from 1; nullptr when there is none.
TMenuPanel* RowAt(uint16_t menu, uint16_t item);

// DESCSEL element: the internal logic signals. False (and the list emptied)
// when a P has no L.
bool LoadDescSel(const TXmlNode& node);
// Code of an internal logic signal by name; 0 for the first entry or none.
uint16_t DiscSelCode(const QString& name);
// Name of an internal logic signal by code; "Нет" when none matches.
QString DiscSelName(uint16_t code);

// "<AnalogSel>" name ";" ... "</AnalogSel>": appends the value-provider names.
bool ParseAnalogSel(const QString& reply);

// Frees all pages and empties every list of the configuration.
void CloseConfiguration();
