#pragma once
// The open configuration written out as a settings document: root MENU with
// the value providers, the internal logic signals and one SMENU per menu with
// one S per row, in the order and number format the settings reader expects.
#include <QString>
#include <memory>
#include <string>

class TXmlDocument;
class TMenuPanel;

// Takes what the rows' editors hold and has not been confirmed yet: a float
// row validates its typed text, a string row drops surrounding blanks.
void TakeRowEdits();

// The settings document of the open configuration, in code page 1251. Rows
// keep their change marks.
std::unique_ptr<TXmlDocument> BuildSettingsDocument();

// Writes the open configuration to fileName (form by its ending, see
// SaveXmlFile). Only after the file is complete are the rows marked
// unchanged, the caption set and the configuration counted as saved; a
// failed save leaves every mark as it was. A configuration holding text a
// settings file cannot keep as it is (see FitsSettingsFile) is not saved.
// False when nothing was saved; reason, when given, then names the text
// that kept it from being saved (empty for other failures).
bool BuildSettingsXml(const QString& fileName, QString* reason = nullptr);

// Number text of the settings document: shortest general form, up to 15
// significant digits, "." separator, exponent form for very small and very
// large magnitudes ("1E-5").
std::string SettingsNumberText(double value);
