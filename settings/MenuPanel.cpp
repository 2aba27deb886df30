#include "settings/MenuPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QValidator>
#include <algorithm>
#include <limits>

#include "settings/MenuPanelValues.h"
#include "settings/MessageDialog.h"
#include "settings/SettingsText.h"

namespace {

const QString kNone = QStringLiteral("Нет");
constexpr int kEditHeight = 24;
constexpr int kEditorLeft = 450;
constexpr int kEditorWidth = 120;
constexpr int kCurrentEditWidth = 120;
// Pixels kept free between a widened current-value box and the editor.
constexpr int kEditorGap = 6;

// The width a line edit needs to show text whole: its frame, its text
// margins, the two pixels it keeps beside the text and the cursor's one.
int NeededEditWidth(const QLineEdit& edit, const QString& text) {
  const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
  const QMargins margins = edit.textMargins();
  return edit.fontMetrics().horizontalAdvance(text) + 2 * frame + 4 + margins.left() + margins.right() + 1;
}

int CurrentEditRoom(const QLineEdit& edit) {
  return std::max(kCurrentEditWidth, kEditorLeft - kEditorGap - edit.x());
}

// A value longer than the box was made for (a long text, or one marked as
// outside the description): its start comes first and must be seen, and the
// tip shows it whole when the box cannot.
void FitCurrentEdit(QLineEdit* edit) {
  const int width = std::clamp(NeededEditWidth(*edit, edit->text()), kCurrentEditWidth, CurrentEditRoom(*edit));
  edit->resize(width, edit->height());
  edit->setCursorPosition(0);
  edit->setToolTip(CurrentEditHolds(*edit, edit->text()) ? QString() : edit->text());
}

// The new value as the user is about to write it: the editor widens to it up
// to the range beside it; a longer one is seen whole in the tip, and from its
// start while the editor is not typed in (TValueEdit).
void FitValueEdit(QLineEdit* edit, const QLabel* range) {
  const int room = std::max(kEditorWidth, range->x() - kEditorGap - edit->x());
  const int needed = NeededEditWidth(*edit, edit->text());
  edit->resize(std::clamp(needed, kEditorWidth, room), edit->height());
  edit->setToolTip(needed > room ? edit->text() : QString());
}

// Refuses typing that would make the text longer than the limit, but lets a
// longer text set by code be kept and shortened.
class TypingLimitValidator : public QValidator {
 public:
  explicit TypingLimitValidator(TValueEdit* edit) : QValidator(edit), edit_(edit) {}
  State validate(QString& input, int&) const override {
    if (edit_->SettingByCode()) return Acceptable;
    if (input.size() > edit_->TypingLimit() && input.size() > edit_->LengthBeforeEdit())
      return Invalid;
    return Acceptable;
  }

 private:
  const TValueEdit* edit_;
};

void SetBoldRed(QLabel* label, bool on) {
  QFont font = label->font();
  font.setBold(on);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, on ? Qt::red : Qt::black);
  label->setPalette(palette);
  label->adjustSize();
}

int FindIgnoringCase(const QComboBox* combo, const QString& text) {
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------

// Item texts come from files and devices: shown as they are, never as markup.
TAutoLabel::TAutoLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void TAutoLabel::setText(const QString& text) {
  QLabel::setText(text);
  adjustSize();
}

// ---------------------------------------------------------------------------

TValueEdit::TValueEdit(QWidget* parent) : QLineEdit(parent) {
  // The line edit's own limit (32767 unless set) would cut text set by code:
  // only the typing limit holds.
  QLineEdit::setMaxLength(std::numeric_limits<int>::max());
  setValidator(new TypingLimitValidator(this));
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& text) { lengthBeforeEdit_ = text.size(); });
}

void TValueEdit::setMaxLength(int length) { typingLimit_ = std::max(length, 0); }

void TValueEdit::setText(const QString& text) {
  settingByCode_ = true;
  QLineEdit::setText(text);
  settingByCode_ = false;
  textBeforeTyping_ = QLineEdit::text();
  ++typingBaseCount_;
  // A value longer than the box is seen from its start until the user types in it.
  if (!hasFocus()) setCursorPosition(0);
}

void TValueEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (OnEnter) OnEnter();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TValueEdit::focusInEvent(QFocusEvent* event) {
  textBeforeTyping_ = text();
  ++typingBaseCount_;
  QLineEdit::focusInEvent(event);
}

void TValueEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (OnExit) OnExit();
  // Left for good, not for a menu of its own: seen from its start again.
  if (event->reason() != Qt::PopupFocusReason) setCursorPosition(0);
}

// ---------------------------------------------------------------------------

TBitEdit::TBitEdit(QWidget* parent) : QLineEdit(parent) {}

void TBitEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && OnToggle) OnToggle();
}

void TBitEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    if (OnToggle) OnToggle();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

TRowCombo::TRowCombo(QWidget* parent) : QComboBox(parent) { setEditable(false); }

void TRowCombo::showPopup() {
  dropped_ = true;
  if (OnDrop) OnDrop(true);
  QComboBox::showPopup();
  // The entry the box falls back to is not the value: none is shown chosen.
  if (!keptText_.isEmpty()) view()->setCurrentIndex(QModelIndex());
}

QString TRowCombo::ShownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return option.currentText;
}

void TRowCombo::initStyleOption(QStyleOptionComboBox* option) const {
  QComboBox::initStyleOption(option);
  if (keptText_.isEmpty()) return;
  option->currentText = keptText_;
  option->currentIcon = QIcon();
}

int TRowCombo::Room() const {
  const QWidget* row = parentWidget();
  return std::max(kEditorWidth, row ? row->width() - kEditorGap - x() : kEditorWidth);
}

int TRowCombo::NeededWidth(const QString& text) const {
  QStyleOptionComboBox option;
  QComboBox::initStyleOption(&option);
  const QSize content(fontMetrics().horizontalAdvance(text), fontMetrics().height());
  return style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this).width();
}

bool TRowCombo::Holds(const QString& text) const { return NeededWidth(text) <= Room(); }

void TRowCombo::ShowKeptText(const QString& text, const QString& tip) {
  keptText_ = text;
  resize(text.isEmpty() ? kEditorWidth : std::clamp(NeededWidth(text), kEditorWidth, Room()), height());
  QPalette shown = palette();
  const QPalette normal = QApplication::palette(this);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    for (const auto role : {QPalette::Text, QPalette::ButtonText})
      shown.setColor(group, role, text.isEmpty() ? normal.color(group, role) : QColor(Qt::red));
  setPalette(shown);
  setToolTip(text.isEmpty() ? QString() : tip);
  update();
}

void TRowCombo::hidePopup() {
  QComboBox::hidePopup();
  if (dropped_) {
    dropped_ = false;
    if (OnDrop) OnDrop(false);
  }
}

// ---------------------------------------------------------------------------

TMenuPanel::TMenuPanel(QWidget* parent) : QFrame(parent) {
  setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  resize(width(), 41);

  NumLabel = new TAutoLabel(this);
  NumLabel->move(20, 10);
  NameLabel = new TAutoLabel(this);
  NameLabel->move(80, 10);
  CurrentEdit = NewCurrentEdit(270, 7);
  RangeLabel = new TAutoLabel(this);
  RangeLabel->move(620, 10);
  StepLabel = new TAutoLabel(this);
  StepLabel->move(750, 10);
}

namespace {
std::size_t changedRows = 0;
}  // namespace

std::size_t TMenuPanel::ChangedRows() { return changedRows; }

TMenuPanel::~TMenuPanel() {
  if (Changed) --changedRows;
}

bool CurrentEditHolds(const QLineEdit& edit, const QString& text) {
  return NeededEditWidth(edit, text) <= CurrentEditRoom(edit);
}

QLineEdit* TMenuPanel::NewCurrentEdit(int left, int top) {
  auto* edit = new QLineEdit(this);
  edit->setGeometry(left, top, kCurrentEditWidth, kEditHeight);
  edit->setEnabled(false);
  connect(edit, &QLineEdit::textChanged, edit, [edit] { FitCurrentEdit(edit); });
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Button));
  edit->setPalette(palette);
  return edit;
}

TRowCombo* TMenuPanel::NewCombo(int left, int top, int phase) {
  auto* combo = new TRowCombo(this);
  combo->setGeometry(left, top, kEditorWidth, kEditHeight);
  connect(combo, &QComboBox::currentIndexChanged, this, [this](int) {
    if (listUpdateDepth_ == 0) ValueChange();
  });
  // A phase whose box moves holds what the box shows from now on; the
  // other phases keep theirs.
  connect(combo, &QComboBox::currentTextChanged, this, [this, phase] {
    if (lineType_ == Fphases && !TProgramFill::Active()) ForgetKeptPhase(phase);
  });
  // A choice from the list is an edit even when it is the entry shown.
  connect(combo, &QComboBox::activated, this, [this, phase](int) { EntryPicked(phase); });
  combo->OnDrop = [this](bool dropped) {
    if (dropped)
      SelDropDown();
    else
      SelCloseUp();
  };
  combo->show();
  return combo;
}

void TMenuPanel::SetLineType(TLineType type) {
  if (lineType_ != Fvoid) return;  // the editor is built once
  switch (type) {
    case Fsel:
    case Fdiscrete:
    case FmsrInp:
    case FlistSel:
      lineType_ = type;
      CreateSel();
      break;
    case Ffloat:
    case Fstring:
    case ForderCode:
      lineType_ = type;
      CreateFloat();
      break;
    case Fbitfield:
      lineType_ = type;
      CreateBitfield();
      break;
    case Fphases:
      lineType_ = type;
      CreatePhases();
      break;
    default:
      break;
  }
}

void TMenuPanel::CreateSel() {
  if (SelCombo) return;
  resize(width(), 38);
  SelCombo = NewCombo(kEditorLeft, 7, 0);
}

void TMenuPanel::CreateFloat() {
  if (ValueEdit) return;
  resize(width(), 38);
  ValueEdit = new TValueEdit(this);
  ValueEdit->setGeometry(kEditorLeft, 7, kEditorWidth, kEditHeight);
  connect(ValueEdit, &QLineEdit::textChanged, this, [this] {
    FitValueEdit(ValueEdit, RangeLabel);
    // The first change the user makes after the text before typing was
    // taken: how the row was marked then.
    if (!ValueEdit->SettingByCode() && typingSeen_ != ValueEdit->TypingBaseCount()) {
      typingSeen_ = ValueEdit->TypingBaseCount();
      changedBeforeTyping_ = Changed;
    }
    ValueChange();
  });
  connect(ValueEdit, &QLineEdit::textEdited, this, [this] {
    valueTyped_ = true;
    ForgetKeptValue();
  });
  ValueEdit->OnEnter = [this] { ValueKeyPress(Qt::Key_Return); };
  ValueEdit->OnExit = [this] { ValueExit(); };
  ValueEdit->show();
}

void TMenuPanel::CreateBitfield() {
  if (BitEdits[0]) return;
  resize(width(), 48);
  NumLabel->move(NumLabel->x(), 16);
  NameLabel->move(NameLabel->x(), 5);
  CurrentEdit->move(CurrentEdit->x(), 18);
  BitsCaption = new TAutoLabel(this);
  BitsCaption->move(80, 24);
  BitsHeader = new TAutoLabel(this);
  BitsHeader->move(273, 3);
  QFont bold = font();
  bold.setBold(true);
  for (int n = 1; n <= 8; ++n) {
    auto* label = new TAutoLabel(this);
    label->setText(QString::number(n));
    label->move(17 * n + 437, 3);
    label->hide();
    BitLabels[n - 1] = label;

    auto* edit = new TBitEdit(this);
    edit->setGeometry(17 * n + 433, 18, 15, kEditHeight - 4);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setFont(bold);
    edit->setMaxLength(1);
    edit->setText(QStringLiteral("0"));
    edit->hide();
    connect(edit, &QLineEdit::textChanged, this, [this] { ValueChange(); });
    edit->OnToggle = [this, n] { BitClick(n); };
    BitEdits[n - 1] = edit;
  }
}

void TMenuPanel::CreatePhases() {
  if (SelCombo) return;
  resize(width(), PhasesRowHeight(PhaseCount));
  SelCombo = NewCombo(kEditorLeft, 7, 0);
  if (PhaseCount >= 2) {
    NumLabel->move(NumLabel->x(), 25);
    NameLabel->move(NameLabel->x(), 25);
    PhaseLabels[0] = new TAutoLabel(this);
    PhaseLabels[0]->setText(QStringLiteral("Фаза А"));
    PhaseLabels[0]->move(210, 10);
    PhaseLabels[1] = new TAutoLabel(this);
    PhaseLabels[1]->setText(QStringLiteral("Фаза В"));
    PhaseLabels[1]->move(210, 40);
    PhaseEdit2 = NewCurrentEdit(270, 37);
    PhaseCombo2 = NewCombo(kEditorLeft, 37, 1);
  }
  if (PhaseCount >= 3) {
    NumLabel->move(NumLabel->x(), 40);
    NameLabel->move(NameLabel->x(), 40);
    PhaseLabels[2] = new TAutoLabel(this);
    PhaseLabels[2]->setText(QStringLiteral("Фаза С"));
    PhaseLabels[2]->move(210, 70);
    PhaseEdit3 = NewCurrentEdit(270, 67);
    PhaseCombo3 = NewCombo(kEditorLeft, 67, 2);
  }
}

// --- change flag ------------------------------------------------------------

namespace {
int programFillDepth = 0;
}  // namespace

TProgramFill::TProgramFill() { ++programFillDepth; }
TProgramFill::~TProgramFill() { --programFillDepth; }
bool TProgramFill::Active() { return programFillDepth > 0; }

void TMenuPanel::KeepCode(int64_t code) {
  ForgetKeptValue();  // the boxes show the new value's entry until ShowKeptValue marks it
  KeptCode = code;
  ValueKept = true;
}

void TMenuPanel::KeepPhases(const std::array<uint16_t, 3>& codes) {
  ForgetKeptValue();
  KeptPhases = codes;
  KeptPhaseMask = 7;
  ValueKept = true;
}

TRowCombo* TMenuPanel::PhaseBox(int phase) const {
  return phase == 0 ? SelCombo : phase == 1 ? PhaseCombo2 : phase == 2 ? PhaseCombo3 : nullptr;
}

void TMenuPanel::ForgetKeptValue() {
  ValueKept = false;
  KeptPhaseMask = 0;
  for (int phase = 0; phase < 3; ++phase)
    if (TRowCombo* box = PhaseBox(phase); box && !box->KeptText().isEmpty()) box->ShowKeptText({});
}

void TMenuPanel::ForgetKeptPhase(int phase) {
  if (lineType_ != Fphases) {
    ForgetKeptValue();
    return;
  }
  KeptPhaseMask &= static_cast<uint8_t>(~(1u << phase));
  if ((KeptPhaseMask & 7u) == 0) ValueKept = false;
  if (TRowCombo* box = PhaseBox(phase); box && !box->KeptText().isEmpty()) box->ShowKeptText({});
}

void TMenuPanel::EntryPicked(int phase) {
  // The entry the box fell back to, picked while the box showed the value
  // kept in its place: the row stores another value now, although the box
  // did not move. (Another entry picked has moved the box, which made the
  // change already.)
  const TRowCombo* box = PhaseBox(phase);
  const bool keptShown = box && !box->KeptText().isEmpty();
  ForgetKeptPhase(phase);
  if (keptShown) ValueChange();
}

void TMenuPanel::ValueChange() {
  // The value the row had before this change began, to tell a change that
  // ends where it started.
  if (!Changed) unchangedValue_ = Value;
  // A phases row forgets the kept value of a phase whose own box moved.
  if (!TProgramFill::Active() && lineType_ != Fphases) ForgetKeptValue();
  SetBoldRed(NumLabel, true);
  if (!Changed) ++changedRows;
  Changed = true;
  if (OnChanged) OnChanged(true, MenuIndex, ItemIndex);
}

void TMenuPanel::UnChange() {
  SetBoldRed(NumLabel, false);
  if (Changed) --changedRows;
  Changed = false;
  if (OnChanged) OnChanged(false, 0, 0);
}

void TMenuPanel::Active(bool enabled) {
  switch (lineType_) {
    case Fsel:
    case Fdiscrete:
    case FmsrInp:
    case FlistSel:
      if (SelCombo) SelCombo->setEnabled(enabled);
      break;
    case Ffloat:
    case Fstring:
    case ForderCode:
      if (ValueEdit) ValueEdit->setEnabled(enabled);
      break;
    case Fbitfield:
      for (auto* edit : BitEdits)
        if (edit) edit->setEnabled(enabled);
      break;
    case Fphases:
      if (SelCombo) SelCombo->setEnabled(enabled);
      if (PhaseCount > 1 && PhaseCombo2) PhaseCombo2->setEnabled(enabled);
      if (PhaseCount > 2 && PhaseCombo3) PhaseCombo3->setEnabled(enabled);
      break;
    default:
      break;
  }
}

// --- value edit ---------------------------------------------------------------

QString TMenuPanel::RoundVal(uint16_t digits, double x) const {
  return QString::fromStdString(RoundValue(digits, x));
}

void TMenuPanel::NewVarControl() {
  if (!ValueEdit) return;
  const bool typed = valueTyped_;
  const bool wasChanged = Changed;
  const double unchangedValue = unchangedValue_;
  const FloatEntry entry = ValidateFloatEntry(ValueEdit->text().toStdString(), valueTyped_,
                                              shownText_, Value, MinValue, MaxValue, Coef, Digits);
  Value = entry.value;
  shownText_ = entry.shown;
  RangeLabel->setText(QString::fromStdString(RangeText(Digits, MinValue, MaxValue, Coef)));
  ValueEdit->setText(QString::fromStdString(entry.shown));
  valueTyped_ = false;
  // Typed back to the value it had: the row is not changed after all.
  if (typed && wasChanged && Value == unchangedValue && !TProgramFill::Active()) UnChange();
}

bool TMenuPanel::RefuseUnfitText() {
  if (!IsText || !ValueEdit || FitsSettingsFile(ValueEdit->text())) return false;
  // Text that came with the file is not typed: the save names it.
  if (ValueEdit->text() == ValueEdit->TextBeforeTyping()) return false;
  // Put back first: the message may move the focus and end the editing again.
  // Typed over a row that was not changed, it is not changed after all.
  const bool wasChanged = typingSeen_ == ValueEdit->TypingBaseCount() ? changedBeforeTyping_ : Changed;
  ValueEdit->setText(ValueEdit->TextBeforeTyping());
  if (!wasChanged && Changed && !TProgramFill::Active()) UnChange();
  MessageDialog("Ввод значения", TextNotFittingSettingsFile().toStdString(), 3, 0, false, false);
  return true;
}

void TMenuPanel::ValueKeyPress(int key) {
  if (!ValueEdit || (key != Qt::Key_Return && key != Qt::Key_Enter)) return;
  if (IsText) RefuseUnfitText();
  else NewVarControl();
  ValueEdit->selectAll();
}

void TMenuPanel::ValueExit() {
  if (!ValueEdit) return;
  if (RefuseUnfitText()) return;
  if (IsText) {
    const QString text = ValueEdit->text().trimmed();
    ValueEdit->setText(text.isEmpty() ? QStringLiteral("---") : text);
  } else {
    NewVarControl();
  }
}

// --- bits ---------------------------------------------------------------------

int TMenuPanel::BitPositionOf(int step) const {
  return BitPosition(step, std::min<int>(BitCount, 8), LSBFirst == 1);
}

void TMenuPanel::ToggleBit(TBitEdit* edit) {
  if (!edit) return;
  edit->setText(edit->text() == QStringLiteral("1") ? QStringLiteral("0") : QStringLiteral("1"));
  edit->setCursorPosition(edit->text().size());
}

void TMenuPanel::BitClick(int position) {
  if (position < 1 || position > 8) return;
  ToggleBit(BitEdits[position - 1]);
}

void TMenuPanel::LoadBits(uint16_t value) {
  if (!BitEdits[0]) return;
  const int count = std::min<int>(BitCount, 8);
  BitsHeader->setText(QString());
  QString header;
  QString current;
  for (int step = 1; step <= count; ++step) {
    const int position = BitPositionOf(step);
    BitLabels[position - 1]->show();
    BitEdits[position - 1]->show();
    const QString bit = (value >> (step - 1)) & 1 ? QStringLiteral("1") : QStringLiteral("0");
    BitEdits[position - 1]->setText(bit);
    header += QString::number(step) + QLatin1Char(' ');
    if (LSBFirst == 1)
      current += bit + QLatin1Char(' ');
    else
      current = bit + QLatin1Char(' ') + current;
  }
  BitsHeader->setText(header);
  CurrentEdit->setText(current);
  // The caption ends with the bit numbers; they are cut off once per caption
  // put into the row, not again when only a new value is loaded.
  if (!bitsNameCut_ || NameLabel->text() != bitsName_) {
    const QString name = NameLabel->text();
    bitsName_ = name.left(std::max<qsizetype>(0, name.size() - count));
    bitsNameCut_ = true;
    NameLabel->setText(bitsName_);
  }
}

QString TMenuPanel::SaveBits() const {
  unsigned sum = 0;
  if (BitEdits[0]) {
    const int count = std::min<int>(BitCount, 8);
    for (int step = 1; step <= count; ++step)
      if (BitEdits[BitPositionOf(step) - 1]->text() == QStringLiteral("1")) sum += 1u << (step - 1);
  }
  return QString::number(sum);
}

// --- selection boxes ------------------------------------------------------------

void TMenuPanel::SelDropDown() {
  if (OnListDrop) OnListDrop(true);
}

void TMenuPanel::SelCloseUp() {
  if (OnListDrop) OnListDrop(false);
}

void TMenuPanel::SetNumItem(uint16_t count, const QString& text) {
  SetNumItemOn(1, SelCombo, ListItems, SelText1, count, text);
}

void TMenuPanel::SetNumItem2(uint16_t count, const QString& text) {
  SetNumItemOn(2, PhaseCombo2, PhaseList2, SelText2, count, text);
}

void TMenuPanel::SetNumItem3(uint16_t count, const QString& text) {
  SetNumItemOn(3, PhaseCombo3, PhaseList3, SelText3, count, text);
}

void TMenuPanel::SetNumItemOn(int phase, TRowCombo* combo, const TListEntries& list,
                              QString& selText, uint16_t count, const QString& text) {
  if (!combo || list.empty()) return;
  const int oldIndex = combo->currentIndex();
  const int oldCount = combo->count();
  // Count 0 means the whole list: then the box is made to show the list as it
  // is now, also when the list was swapped for another of the same length.
  const bool wholeList = count == 0;
  const int wanted = wholeList ? static_cast<int>(list.size()) : count;
  ++listUpdateDepth_;
  if (oldCount != wanted || wholeList) {
    if (oldCount != wanted) {
      if (oldIndex + 1 > wanted) combo->setCurrentIndex(wanted - 1);
      while (combo->count() > wanted) combo->removeItem(combo->count() - 1);
    }
    for (int i = 0; i < wanted && i < static_cast<int>(list.size()); ++i) {
      if (i < combo->count()) {
        if (combo->itemText(i) != list[i].text) combo->setItemText(i, list[i].text);
      } else {
        combo->addItem(list[i].text);
      }
    }
  }
  if (!text.isEmpty()) combo->setCurrentIndex(FindIgnoringCase(combo, text));
  if (combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
  --listUpdateDepth_;

  const int newIndex = combo->currentIndex();
  if (newIndex != oldIndex || combo->count() == 1 || oldCount == 1)
    PhaseChanged |= static_cast<uint8_t>(1u << (phase - 1));
  bool notify = false;
  if (phase == 1)
    notify = (PhaseChanged & 1) && PhaseCount < 2;
  else if (phase == 2)
    notify = PhaseChanged != 0 && PhaseCount < 3;
  else
    notify = PhaseChanged != 0;
  if (notify) {
    PhaseChanged = 0;
    ValueChange();
  }
  selText = combo->currentText();
}

void TMenuPanel::AddRemItem(const QString& op) { AddRemItemOn(SelCombo, ListItems, op); }

void TMenuPanel::AddRemItem2(const QString& op) { AddRemItemOn(PhaseCombo2, PhaseList2, op); }

void TMenuPanel::AddRemItem3(const QString& op) { AddRemItemOn(PhaseCombo3, PhaseList3, op); }

void TMenuPanel::AddRemItemOn(TRowCombo* combo, const TListEntries& list, const QString& op) {
  if (!combo || op.isEmpty()) return;
  const QChar sign = op.front();
  const QString text = op.mid(1);
  if (text.compare(kNone, Qt::CaseInsensitive) == 0) return;

  if (sign == QLatin1Char('-')) {
    const int found = FindIgnoringCase(combo, text);
    if (found < 0) return;
    const bool wasSelected = found == combo->currentIndex();
    ++listUpdateDepth_;
    combo->removeItem(found);
    // The box would move the selection to a neighbour; a removed choice
    // leaves nothing selected, and then the first entry is taken.
    if (wasSelected) combo->setCurrentIndex(-1);
    const bool noneSelected = combo->currentIndex() < 0;
    if (noneSelected && combo->count() > 0) combo->setCurrentIndex(0);
    --listUpdateDepth_;
    if (noneSelected || combo->count() == 1) ValueChange();
    return;
  }

  if (sign != QLatin1Char('+')) return;
  int k = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].text == text) {
      k = static_cast<int>(i);
      break;
    }
  if (k < 0 || FindIgnoringCase(combo, text) >= 0) return;
  int insertAt = 0;
  for (int j = k - 1; j >= 0; --j) {
    const int inCombo = FindIgnoringCase(combo, list[j].text);
    if (inCombo >= 0) {
      insertAt = inCombo + 1;
      break;
    }
  }
  const int before = combo->count();
  const int selected = combo->currentIndex();
  ++listUpdateDepth_;
  combo->insertItem(insertAt, list[k].text);
  // Inserting must not change the choice, also not into an empty box.
  combo->setCurrentIndex(selected < 0 ? -1 : (insertAt <= selected ? selected + 1 : selected));
  --listUpdateDepth_;
  if (before == 1) ValueChange();
}
