#pragma once
// One settings row on a menu page: number, caption, current value and an
// editor for the new value whose kind depends on the item type.
//
// Value logic (rounding, range text, bit positions, number parsing) lives in
// MenuPanelValues.h so it can be tested without widgets.
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/XmlData.h"

enum TLineType : uint8_t {
  Fvoid = 0,
  Fsel = 1,
  Ffloat = 2,
  Fstring = 3,
  Fbitfield = 4,
  Fphases = 5,
  Fdiscrete = 6,
  FmsrInp = 7,
  FlistSel = 8,
  ForderCode = 9,
};

class TMenuPanel;

// One entry offered by a selection box: its text and its value code.
struct TListEntry {
  QString text;
  int16_t code = 0;
};
using TListEntries = std::vector<TListEntry>;

// A label that sizes itself to its text, also when code sets the text.
class TAutoLabel : public QLabel {
 public:
  explicit TAutoLabel(QWidget* parent);
  // Hides QLabel::setText so the label is resized with every new text.
  void setText(const QString& text);
};

// The new-value edit. Its length limit holds back typing only: text set by
// code is kept whole, so a value longer than the limit is never cut (not by
// the line edit's own limit either).
class TValueEdit : public QLineEdit {
 public:
  explicit TValueEdit(QWidget* parent);
  // Hides QLineEdit::setMaxLength, which would also cut text set by code.
  void setMaxLength(int length);
  int maxLength() const { return typingLimit_; }
  // Hides QLineEdit::setText so text set by code passes the typing limit.
  void setText(const QString& text);
  std::function<void()> OnEnter;  // Enter or Return pressed
  std::function<void()> OnExit;   // the field lost the focus

  // The text before the user's typing: what the field held when it got the
  // focus, or what code set last.
  const QString& TextBeforeTyping() const { return textBeforeTyping_; }
  // Counts the times TextBeforeTyping was taken anew: a typing that starts
  // after a new count is a new one.
  unsigned TypingBaseCount() const { return typingBaseCount_; }

  // Read by the typing limit.
  int TypingLimit() const { return typingLimit_; }
  qsizetype LengthBeforeEdit() const { return lengthBeforeEdit_; }
  bool SettingByCode() const { return settingByCode_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int typingLimit_ = 32767;
  QString textBeforeTyping_;
  unsigned typingBaseCount_ = 0;
  qsizetype lengthBeforeEdit_ = 0;
  bool settingByCode_ = false;
};

// One bit of a bitfield row: a click, Enter or Space toggles it.
class TBitEdit : public QLineEdit {
 public:
  explicit TBitEdit(QWidget* parent);
  std::function<void()> OnToggle;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A drop-down list without typing that reports opening and closing.
//
// While its row keeps a value that none of the entries stands for, the box
// shows that value (in red) in place of the entry it falls back to: the
// value is what a write sends, and it is no entry of the list.
class TRowCombo : public QComboBox {
 public:
  explicit TRowCombo(QWidget* parent);
  std::function<void(bool dropped)> OnDrop;
  void showPopup() override;
  void hidePopup() override;
  // The text the box shows.
  QString ShownText() const;
  // Shows text in place of the selected entry, widened to it as far as the
  // row has room; an empty text shows the entry again.
  void ShowKeptText(const QString& text, const QString& tip = {});
  const QString& KeptText() const { return keptText_; }
  // Whether the box has room to show text whole.
  bool Holds(const QString& text) const;

 protected:
  void initStyleOption(QStyleOptionComboBox* option) const override;

 private:
  int Room() const;
  int NeededWidth(const QString& text) const;
  bool dropped_ = false;
  QString keptText_;
};

// While one lives, rows are filled by the program (from a file, a device
// reply or the evaluation of the interrelations after a load): the changes
// this makes to rows are no edits and leave their kept values in place.
class TProgramFill {
 public:
  TProgramFill();
  ~TProgramFill();
  TProgramFill(const TProgramFill&) = delete;
  TProgramFill& operator=(const TProgramFill&) = delete;
  static bool Active();
};

// A current-value box is as wide as its text needs, at least 120 pixels and
// at most up to the row's editor, and shows a text longer than that from its
// start. Whether a text would be shown whole in the box `edit`:
bool CurrentEditHolds(const QLineEdit& edit, const QString& text);

class TMenuPanel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(int LineType READ LineTypeValue WRITE SetLineTypeValue)

 public:
  explicit TMenuPanel(QWidget* parent = nullptr);
  ~TMenuPanel() override;

  // Fired with true when a list of the row opens, false when it closes.
  std::function<void(bool dropped)> OnListDrop;
  // Fired when the row is flagged as changed (true, MenuIndex, ItemIndex) or
  // unchanged (false, 0, 0).
  std::function<void(bool changed, uint16_t menuIndex, uint16_t itemIndex)> OnChanged;

  TLineType GetLineType() const { return lineType_; }
  // Builds the editor of the type once: 1, 6, 7, 8 a selection box; 2, 3, 9
  // a value edit; 4 bit edits; 5 phase boxes (set PhaseCount first). Other
  // values, and a row that already has its editor, are left as they are.
  void SetLineType(TLineType type);

  uint16_t MenuIndex = 0;  // from 1
  uint16_t ItemIndex = 0;  // from 1
  // Set by ValueChange and cleared by UnChange only, which keep the count below.
  bool Changed = false;
  // Rows that exist and are marked as changed: asking it costs nothing, where
  // looking through every row of a large configuration at every row's change
  // would make loading it slower per row the more rows it has.
  static std::size_t ChangedRows();

  TAutoLabel* NumLabel = nullptr;
  TAutoLabel* NameLabel = nullptr;
  QLineEdit* CurrentEdit = nullptr;
  TAutoLabel* RangeLabel = nullptr;
  TAutoLabel* StepLabel = nullptr;

  uint16_t Digits = 0;
  uint32_t Id = 0;
  uint16_t MbAddr = 0xFFFF;
  uint16_t LinkedMenuIdx = 0;
  uint16_t Ro = 0;
  double DefaultValue = 0;
  std::vector<uint32_t> StngIDs;
  std::vector<uint32_t> ExcludeIDs;

  TRowCombo* SelCombo = nullptr;
  TListEntries ListItems;
  QString SelText1, SelText2, SelText3;

  TValueEdit* ValueEdit = nullptr;
  float Coef = 1.0f;
  double MinValue = 0, MaxValue = 0, Value = 0;
  double ReadValue = 0;  // unscaled value as the device or the file gave it
  QString DefaultText;
  bool IsText = false;
  uint32_t NomCoefIID = 0, NomCoefUID = 0;
  int16_t Code = 0;

  TAutoLabel* BitsCaption = nullptr;
  TAutoLabel* BitsHeader = nullptr;
  std::array<TAutoLabel*, 8> BitLabels{};
  std::array<TBitEdit*, 8> BitEdits{};
  uint16_t BitCount = 0;  // at most 8
  uint8_t LSBFirst = 0;

  std::array<TAutoLabel*, 3> PhaseLabels{};
  TRowCombo* PhaseCombo2 = nullptr;
  TRowCombo* PhaseCombo3 = nullptr;
  TListEntries PhaseList2, PhaseList3;
  QLineEdit* PhaseEdit2 = nullptr;
  QLineEdit* PhaseEdit3 = nullptr;
  uint16_t PhaseCount = 0;
  uint8_t PhaseChanged = 0;  // 1, 2, 4: the list update of phase 1, 2, 3 moved the selection
  uint16_t PhasesType = 0;

  std::vector<TEnumList> EnumLists;
  std::vector<TCell> Cells;

  // Fields of the interrelations between settings.
  float NomCoefI = 0, NomCoefU = 0;
  // Numbers (from 1) of the menus whose tab this selection governs.
  std::vector<uint16_t> StageMenus;
  std::vector<TMenuPanel*> CountDependents, CoefIDependents, CoefUDependents,
      ValueListDependents, ListSelDependents, PhaseDependents, CoefDependents, Providers,
      PhaseExcluders, ExcludedInputs;

  void CreateSel();
  void CreateFloat();
  void CreateBitfield();
  void CreatePhases();

  // Brings the phase 1 (2, 3) box in line with the first Count entries of
  // ListItems (PhaseList2, PhaseList3), Count 0 meaning all, and selects Text.
  void SetNumItem(uint16_t count, const QString& text);
  void SetNumItem2(uint16_t count, const QString& text);
  void SetNumItem3(uint16_t count, const QString& text);

  // Op is "+" or "-" followed by an entry text: puts the entry back in its
  // place in the box or removes it. "Нет" is never added or removed.
  void AddRemItem(const QString& op);
  void AddRemItem2(const QString& op);
  void AddRemItem3(const QString& op);

  void LoadBits(uint16_t value);
  QString SaveBits() const;

  // Validates the new value of a float row: a typed number is divided by
  // Coef, kept at Digits places and held within the limits, as the device
  // keeps it; the row shows exactly that value times Coef, and the range.
  void NewVarControl();
  QString RoundVal(uint16_t digits, double x) const;

  void UnChange();
  void Active(bool enabled);

  // The value the device or the file gave the row. It is what the row
  // stores and writes until the user edits the row, also when the item's
  // description does not cover it (a code outside the list, bits above the
  // width). KeptCode stays after an edit so the bits a bitfield row cannot
  // show are kept all the same. Each phase of a phases row keeps its own
  // until its own list is picked from or moves.
  bool ValueKept = false;
  int64_t KeptCode = 0;                   // selection-like codes, bitfield bits
  std::array<uint16_t, 3> KeptPhases{};  // phases: provider positions per phase
  uint8_t KeptPhaseMask = 0;             // phases (bit 0 the first) still kept
  bool PhaseKept(int phase) const { return ValueKept && ((KeptPhaseMask >> phase) & 1u) != 0; }  // phase 0..2
  // The current-value column shows the kept value marked as outside the
  // description.
  bool OutsideShown = false;
  void KeepCode(int64_t code);
  void KeepPhases(const std::array<uint16_t, 3>& codes);
  // The user edited the row: its editor holds the value from now on.
  void ForgetKeptValue();
  // The same for one phase (0..2) of a phases row; the whole row otherwise.
  void ForgetKeptPhase(int phase);
  // The selection box of phase 0..2 (the first box for other rows).
  TRowCombo* PhaseBox(int phase) const;

  // Editor event handlers; also callable directly.
  void ValueKeyPress(int key);
  void ValueExit();
  void BitClick(int position);  // 1..8
  void SelDropDown();
  void SelCloseUp();
  void ValueChange();

 private:
  int LineTypeValue() const { return lineType_; }
  void SetLineTypeValue(int type) { SetLineType(static_cast<TLineType>(type)); }

  TRowCombo* NewCombo(int left, int top, int phase);
  // The user picked an entry of the box of phase 0..2 (the first box for
  // other rows), the entry shown or another.
  void EntryPicked(int phase);
  QLineEdit* NewCurrentEdit(int left, int top);
  void SetNumItemOn(int phase, TRowCombo* combo, const TListEntries& list, QString& selText,
                    uint16_t count, const QString& text);
  void AddRemItemOn(TRowCombo* combo, const TListEntries& list, const QString& op);
  void ToggleBit(TBitEdit* edit);
  int BitPositionOf(int step) const;
  // A text row whose typed text a settings file could not keep: the text
  // before the typing is put back and the user told. False when it fits.
  bool RefuseUnfitText();

  TLineType lineType_ = Fvoid;
  // Set while the row rearranges its own boxes, whose own rules decide
  // whether the row counts as changed.
  int listUpdateDepth_ = 0;
  // True once the user typed into the value edit since it was last validated.
  bool valueTyped_ = false;
  // Whether the row was marked changed before the user's typing began: a
  // refused text put back marks it so again.
  bool changedBeforeTyping_ = false;
  unsigned typingSeen_ = 0;
  // The value before the first change since the row was last unchanged.
  double unchangedValue_ = 0;
  // The text the last validation showed in the value edit.
  std::string shownText_;
  // The caption text after the bit numbers were cut off it.
  QString bitsName_;
  bool bitsNameCut_ = false;
};
