#pragma once
// The measurement window's two dialogs: the alarm settings of one row
// (thresholds, which of them are active, sound) and the choice of the rows
// shown. Their checks are plain functions; the dialogs are built in code when
// opened and answer through their buttons.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

// The four thresholds in the order ErrUp, WarUp, WarDown, ErrDown.
inline constexpr const char* kThresholdNames[4] = {"Верхний аварийный", "Верхний предупредительный",
                                                   "Нижний предупредительный", "Нижний аварийный"};

// The enabled thresholds must strictly decrease in the order above: the
// message of the first pair that does not ("Верхний аварийный\nменьше\n" +
// the lower one's name), empty when they do.
std::string ThresholdOrderError(const std::array<bool, 4>& enabled, const std::array<double, 4>& values);
// A threshold text after leaving its edit: its number (or `entered` when it
// is none) rounded to three decimals.
std::string NormaliseThreshold(const std::string& text, double entered);
// The sounds the boxes offer: only what the program can play here.
inline constexpr const char* kSystemBeepName = "Системный сигнал";
const std::vector<std::string>& AlarmSoundNames();
// The offered sound a stored name plays as (a name stored by another system
// plays as the system beep).
std::string AlarmSoundShown(const std::string& stored);

// "Сигнализация для <name>, <unit>".
class TAlarmDialog : public QDialog {
 public:
  TAlarmDialog(QWidget* parent, const std::string& name, const std::string& unit,
               const std::array<double, 4>& thresholds, const std::array<std::string, 4>& sounds, std::uint16_t mask);

  std::array<QCheckBox*, 4> LimitChecks{};
  std::array<QLineEdit*, 4> ThresholdEdits{};
  std::array<QComboBox*, 4> SoundBoxes{};
  QCheckBox* SoundCheck = nullptr;
  QPushButton* ButYes = nullptr;
  QPushButton* ButCancel = nullptr;

  // "Да" (1) or "Отмена" (0); "Да" closes with 6 only when the thresholds are in order.
  void ButLimitClick(int tag);
  void LClick(int index);  // 0-based
  void L0Click();
  void VExit(int index);

  // What the dialog holds now.
  std::uint16_t Mask() const;
  std::array<double, 4> Thresholds() const;
  std::array<std::string, 4> Sounds() const;

  // Plays a sound chosen in a box; tests record it.
  std::function<void(const std::string&)> PlaySound;

 private:
  void LayOut();
  std::array<double, 4> entered_{};
  std::array<std::string, 4> stored_;
};

// "Выбор каналов": one check box per row.
class TChannelDialog : public QDialog {
 public:
  // Captions and shown state of the rows, in row order.
  TChannelDialog(QWidget* parent, const std::vector<std::pair<std::string, bool>>& rows);
  std::vector<QCheckBox*> ChannelBoxes;
  QScrollArea* ChannelScroll = nullptr;
  QCheckBox* ChannelAllCheck = nullptr;
  QPushButton* ButYes = nullptr;
  QPushButton* ButCancel = nullptr;
  void ButEnterClick(int tag);
  void ChSel0Click();
};
