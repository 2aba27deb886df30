#pragma once
// Interrelations between settings: the links that the settings document
// declares between items are turned into link lists on the rows, applied once
// after a configuration is built and followed on every change of a row.
#include <QString>
#include <cstdint>

#include "settings/MenuPanel.h"

// Fills the link lists and applies them to the whole configuration. False
// after the error message of the first link that names a missing item or one
// of the wrong kind; what was done up to there stays.
bool BuildInterrelations();
// Drops the evaluation state when the configuration is closed.
void ForgetInterrelations();

// Change event of every row: Changed with the row's menu and item (from 1),
// or (false, 0, 0) when a row is marked unchanged.
void ItemRowChange(bool changed, uint16_t menu, uint16_t item);
// Drop-down event of every row.
void ItemRowFlag(bool dropped);

// The row whose Id is id, searched from menu and item (zero-based) on; they
// are set to its place. Returns its LineType, Fvoid when not found.
TLineType FindSetting(uint32_t id, uint16_t& menuIndex, uint16_t& itemIndex);

// Presets the selections named by the order-code row's cells.
void ApplyOrderCode(uint16_t menuIndex, uint16_t itemIndex, bool updateCurrent);

float FloatCoef(uint16_t menuIndex, uint16_t itemIndex);
float PhaseCoef(const QString& text, const TMenuPanel* phasesRow);
bool EnumListAvailable(const TEnumList& list);
bool ProviderHasText(const QString& text);

// Code of the first entry among 0..high whose text equals text; 0xFFFF when none.
uint16_t ListCodeByText(const QString& text, const TListEntries& list, int high);
uint16_t ListCodeByText(const QString& text, const TListEntries& list);  // the whole list
// Text of the first entry among 0..high whose code equals code; empty when none.
QString ListTextByCode(int code, const TListEntries& list, int high);
QString ListTextByCode(int code, const TListEntries& list);  // the whole list
// Position of name in AnalogSelNames, searched from the end down to 1, as
// decimal text; "0" when not found.
QString ProviderNameIndex(const QString& name);

void ShowInterrelationError(const QString& tag);

// Called after a menu's tab was shown or hidden: the signals of that menu are
// offered in discrete rows only while it is shown.
void UpdateMenuVisibility(uint16_t menuIndex, bool visible);

// The settings model's rule of showing a menu and a row (zero-based), used by
// the main window's SetMenuVisible and SetItemVisible.
void ApplyMenuVisible(uint16_t menu, bool visible);
void ApplyItemVisible(uint16_t menu, uint16_t item, bool visible);
