#pragma once
// What an opened settings file holds that the settings model does not keep:
// comments, processing instructions, attributes and elements it has no place
// for, text beside the elements. A save writes the configuration, not the
// file it came from, so such parts are gone after it: the first save of an
// opened file names them, with their lines, and asks before it writes.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TXmlDocument;
class TXmlNode;

// The lines of the text a document was read from (the XML text: a Base64
// form decoded), for naming where a node of it stands.
class TXmlTextLines {
 public:
  TXmlTextLines(const TXmlDocument& doc, std::string_view text);
  // The line (from 1) where the node begins in the text.
  int LineOf(const TXmlNode& node) const;

 private:
  std::string text_;                   // the text as the reader took it, in UTF-8
  std::vector<std::size_t> lineEnds_;  // where each LF stands in it
};

// The parts of `read` (a settings document as read from its file) that
// `written` (the document a save of the configuration made of it writes)
// does not hold, in document order, each as "строка 3: комментарий «…»
// (в меню «…»)". An attribute written as an element, or an element as an
// attribute, is kept: only its form changes.
QStringList UnkeptParts(const TXmlDocument& read, const TXmlDocument& written, const TXmlTextLines& lines);

// The first child of the settings root that is none of what a settings
// document holds there (a menu, the device name, the value providers, the
// internal logic signals; comments and processing instructions are passed
// over), named with its line; empty when there is none.
QString UnknownRootPart(const TXmlDocument& read, const TXmlTextLines& lines);

// What the first save of the opened configuration must name: set when a file
// is opened, forgotten when the configuration closes.
void SetUnkeptOnSave(QStringList parts);
void ForgetUnkeptOnSave();
// Asked before a save writes the open configuration: when the file it was
// opened from held parts the saved file will not keep, and the user has not
// yet agreed to their loss, names them and asks whether to save without
// them. True to go on (and the question is not asked again for this file);
// false when the save is given up.
bool ConfirmUnkeptOnSave();
