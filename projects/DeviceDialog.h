#pragma once
// "Выбор устройства": the choice of a new device's base configuration, and
// the serial number and order code of a device.
#include <QString>
#include <QStringList>

#include "projects/SettingsIdentity.h"

class QWidget;

namespace tabrin {

enum class TDeviceDialogMode {
  Both = 0,       // serial number and order code (a new device)
  Serial = 1,     // serial number only
  OrderCode = 2,  // order code only
};

// The base configurations in programDir "Конфигурации": the names of its
// ".rvk" files less the ending, sorted.
QStringList BaseConfigurations(const QString& programDir);

// Without deviceType: the chosen base configuration, or empty (cancelled or
// none chosen). With deviceType: the serial number as four digits ("11111"
// for an entry that is no number up to 9999) and order.OrderCode set to the
// code shown; empty and order unchanged when cancelled. Reports (and gives
// empty) when programDir holds no base configuration.
QString ShowDeviceDialog(QWidget* owner, const QString& programDir, const QString& deviceType, const QString& serial,
                         TDeviceDialogMode mode, TOrderData& order);

}  // namespace tabrin
