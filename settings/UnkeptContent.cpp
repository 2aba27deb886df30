/*
 * Compares a settings document as read from its file with the document a save of its configuration
 * writes, and lists what the read one holds that the written one lacks, each part with its line.
 * TUnkeptFinder walks the read document's top-level nodes. It matches the root element against the
 * written root and reports everything else. Inside an element it pairs named children with written
 * ones by name and occurrence, descending into matched elements. TXmlTextLines decodes the source
 * text as the reader did, so a node's stream position maps to a line. The list is held in one
 * static until the user agrees to lose it or the configuration closes.
 */
#include "settings/UnkeptContent.h"

#include <algorithm>
#include <map>
#include <utility>

#include "settings/MessageDialog.h"
#include "settings/SettingsText.h"
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"
#include "xml/XmlParserCodePage.h"
#include "xml/XmlParserDecoder.h"

namespace {

// Builds the QString from the view's pointer and length, so views that are not null-terminated
// convert correctly.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The name of a menu or an item: its attribute, or a child element, "name".
QString NameOf(const TXmlNode& node) {
  // The first child that qualifies wins, whichever kind comes first in document order; no such
  // child gives an empty string.
  for (int i = 0; i < node.ChildCount(); ++i)
    if (const TXmlNode* child = node.ChildAt(i);
        child && (child->NodeKind() == xeAttribute || child->NodeKind() == xeElement) && child->NameView() == "name")
      return QString::fromStdString(child->ValueUtf8());
  return {};
}

// Attributes and elements are the children paired by name with their written counterparts.
bool IsNamed(const TXmlNode& node) { return node.NodeKind() == xeAttribute || node.NodeKind() == xeElement; }

// Character data and CDATA both count as element text.
bool IsText(const TXmlNode& node) { return node.NodeKind() == xeCharData || node.NodeKind() == xeCData; }

// Where a node stands, as the parts name it.
enum class TLevel { InRoot, InMenu, Deeper };

// Collects parts_ in document order over one comparison; it holds a reference to the line table,
// which must outlive it.
class TUnkeptFinder {
 public:
  explicit TUnkeptFinder(const TXmlTextLines& lines) : lines_(lines) {}

  // When the written document has no root, the read root is reported as one unkept element. Nodes
  // outside the root are labelled with the read root's name, or "MENU" when there is none.
  void Document(const TXmlDocument& read, const TXmlDocument& written) {
    const TXmlNode* readRoot = read.RootElement();
    const TXmlNode* writtenRoot = written.RootElement();
    const QString outside = QStringLiteral("вне элемента ") + Q(readRoot ? readRoot->NameView() : "MENU");
    for (const TXmlNode* node : read.RootNodes()) {
      if (!node || node->NodeKind() == xeDeclaration) continue;  // written anew, in the file's code page
      if (node == readRoot && writtenRoot)
        Element(*node, *writtenRoot, QStringLiteral("в элементе ") + Q(node->NameView()), TLevel::InRoot);
      else
        Unkept(*node, outside);
    }
  }

  QStringList Parts() const { return parts_; }

 private:
  // Each part reads "строка N: what (where)", N taken from the decoded source text.
  void Add(const TXmlNode& node, const QString& what, const QString& where) {
    parts_ << QStringLiteral("строка %1: ").arg(lines_.LineOf(node)) + what + QStringLiteral(" (") + where +
                  QStringLiteral(")");
  }

  // A node that has no place in the written document at all.
  void Unkept(const TXmlNode& node, const QString& where) {
    // An unkept element is reported once, by name; its children are not walked. Whitespace is
    // never reported, and kinds without their own wording are named by their node name.
    switch (node.NodeKind()) {
      case xeComment:
        // Comment text is trimmed of bytes up to space and its inner runs of blanks are collapsed
        // before quoting.
        Add(node, QStringLiteral("комментарий ") + ShortQuote(Q(TrimmedRaw(node)).simplified()), where);
        break;
      case xeInstruction:
      case xeStylesheet: {
        const std::string_view text = TrimmedRaw(node);
        // A processing instruction is named by its target, the raw text up to the first blank, so
        // "target data" gives "target"; a stylesheet node uses the fixed target xml-stylesheet.
        const std::string_view target =
            node.NodeKind() == xeStylesheet ? std::string_view("xml-stylesheet") : text.substr(0, text.find_first_of(" \t\n"));
        Add(node, QStringLiteral("инструкция обработки ") + ShortQuote(Q(target)), where);
        break;
      }
      case xeCharData:
      case xeCData:
        Add(node, QStringLiteral("текст ") + ShortQuote(QString::fromStdString(node.ValueUtf8()).simplified()), where);
        break;
      case xeAttribute:
        Add(node,
            QStringLiteral("атрибут ") + Q(node.NameView()) + QStringLiteral("=") +
                ShortQuote(QString::fromStdString(node.ValueUtf8())),
            where);
        break;
      case xeElement:
        Add(node, QStringLiteral("элемент ") + Q(node.NameView()), where);
        break;
      case xeWhiteSpace:
        break;  // layout only
      default:
        Add(node, Q(node.NameView()), where);
        break;
    }
  }

  // Callers pass only comment and instruction nodes, whose raw text is read through TXmlCharData.
  // Every byte up to space, control bytes included, is stripped from both ends.
  static std::string_view TrimmedRaw(const TXmlNode& node) {
    std::string_view text = static_cast<const TXmlCharData&>(node).RawText();
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
  }

  // Where the children of `element` stand, `element` standing at `level`
  // and named by `where`.
  static std::pair<QString, TLevel> Inside(const TXmlNode& element, const QString& where, TLevel level) {
    // SMENU directly under the root labels its contents by menu name and moves to InMenu. S
    // directly in a menu appends its item name, so a child of S name="B" in SMENU name="A" is
    // placed "в меню «A», пункт «B»". Deeper elements keep their parent's label.
    if (level == TLevel::InRoot && element.NameView() == "SMENU")
      return {QStringLiteral("в меню ") + ShortQuote(NameOf(element)), TLevel::InMenu};
    if (level == TLevel::InRoot) return {QStringLiteral("в элементе ") + Q(element.NameView()), TLevel::Deeper};
    if (level == TLevel::InMenu && element.NameView() == "S")
      return {where + QStringLiteral(", пункт ") + ShortQuote(NameOf(element)), TLevel::Deeper};
    return {where, TLevel::Deeper};
  }

  // The children of `read` against those of `written`, its counterpart:
  // attributes and elements by name, the n-th of a name against the n-th.
  void Element(const TXmlNode& read, const TXmlNode& written, const QString& where, TLevel level) {
    // Written named children grouped by name, in document order.
    std::map<std::string_view, std::vector<const TXmlNode*>> counterparts;
    for (int i = 0; i < written.ChildCount(); ++i)
      if (const TXmlNode* child = written.ChildAt(i); child && IsNamed(*child))
        counterparts[child->NameView()].push_back(child);
    // Counts the read children met per name, so the n-th read child of a name pairs with the n-th
    // written one; with three read S against two written, the third is reported.
    std::map<std::string_view, std::size_t> met;
    // A value position of 0 or more marks the child that holds the element's value text.
    const bool writtenHasValue = static_cast<const TXmlContainerNode&>(written).ValuePosition() >= 0;
    const int readValue = static_cast<const TXmlContainerNode&>(read).ValuePosition();
    for (int i = 0; i < read.ChildCount(); ++i) {
      const TXmlNode* child = read.ChildAt(i);
      if (!child) continue;
      if (IsText(*child)) {
        // Text is kept only when it is the read element's value child and the written counterpart
        // also has a value; text beside child elements is reported.
        if (i != readValue || !writtenHasValue) Unkept(*child, where);
        continue;
      }
      if (!IsNamed(*child)) {
        Unkept(*child, where);
        continue;
      }
      const std::size_t n = met[child->NameView()]++;
      const auto found = counterparts.find(child->NameView());
      if (found == counterparts.end() || n >= found->second.size()) {
        Unkept(*child, where);
        continue;
      }
      const TXmlNode& counterpart = *found->second[n];
      // A matched attribute, whether it was written as an attribute or an element, needs no
      // further check.
      if (child->NodeKind() != xeElement) continue;  // an attribute's value is kept either way
      const auto [inside, deeper] = Inside(*child, where, level);
      if (counterpart.NodeKind() == xeElement) {
        Element(*child, counterpart, inside, deeper);
      } else {
        // Written as an attribute: only its value is kept.
        const int value = static_cast<const TXmlContainerNode&>(*child).ValuePosition();
        // Only the read element's value child survives as the attribute's value; every other
        // child, attributes and comments included, is reported under the element's label.
        for (int k = 0; k < child->ChildCount(); ++k)
          if (const TXmlNode* part = child->ChildAt(k); part && k != value) Unkept(*part, inside);
      }
    }
  }

  const TXmlTextLines& lines_;
  QStringList parts_;
};

// The parts the first save of the open configuration must name.
QStringList& UnkeptOnSave() {
  // A function-local static shared by SetUnkeptOnSave, ForgetUnkeptOnSave and ConfirmUnkeptOnSave.
  static QStringList parts;
  return parts;
}

}  // namespace

// Strips the byte-order mark only when the document recorded one that fits in the text. The
// code-page table is used only for ANSI text whose file code page is neither 0 nor 65001 and whose
// high half is known; otherwise the decoder gets no table.
TXmlTextLines::TXmlTextLines(const TXmlDocument& doc, std::string_view text) {
  // The text as the reader took it: the mark left out, the rest converted
  // to UTF-8 with CR LF and lone CR turned into LF.
  if (doc.ByteOrderInfo.isMark && std::size_t(doc.ByteOrderInfo.length) <= text.size())
    text.remove_prefix(std::size_t(doc.ByteOrderInfo.length));
  xmltext::TextDecoder decoder;
  xmltext::TextDecoder::HighTable table;
  const bool paged = doc.TextEncoding == xmltext::kEncodingAnsi && doc.FileCodePage != 0 &&
                     doc.FileCodePage != 65001 && xmltext::HighHalfOfCodePage(doc.FileCodePage, table);
  decoder.SetEncoding(doc.TextEncoding, paged ? &table : nullptr);
  decoder.Feed(reinterpret_cast<const unsigned char*>(text.data()), text.size(), text_);
  decoder.Finish(text_);
  // Records every LF position, so line N ends at lineEnds_[N-1].
  for (std::size_t at = text_.find('\n'); at != std::string::npos; at = text_.find('\n', at + 1)) lineEnds_.push_back(at);
}

int TXmlTextLines::LineOf(const TXmlNode& node) const {
  // A negative stream position is treated as the start of the text.
  auto at = static_cast<std::size_t>(std::max<std::int64_t>(0, node.StreamPosition));
  if (node.NodeKind() == xeCharData) {
    // Text in an element is met where it ends (at the next tag): its place
    // is where it begins.
    // (Text outside the root element is met where its blanks begin.)
    const std::string_view raw = static_cast<const TXmlCharData&>(node).RawText();
    // Inside an element the raw text is searched backward from where it was met, and the match
    // counts only when it ends by that position. Outside the root it is searched forward. Empty
    // raw text keeps the stream position.
    const std::size_t begins = raw.empty()               ? std::string::npos
                               : node.Parent() == nullptr ? text_.find(raw, at)
                                                          : text_.rfind(raw, at);
    if (begins != std::string::npos && (node.Parent() == nullptr || begins + raw.size() <= at)) at = begins;
  }
  at = std::min(at, text_.size());
  return int(std::lower_bound(lineEnds_.begin(), lineEnds_.end(), at) - lineEnds_.begin()) + 1;
}

QStringList UnkeptParts(const TXmlDocument& read, const TXmlDocument& written, const TXmlTextLines& lines) {
  TUnkeptFinder finder(lines);
  finder.Document(read, written);
  return finder.Parts();
}

// Reports only the first unknown child. Comments, instructions and whitespace are skipped, the
// "name" attribute is allowed, and the elements SMENU, name, ANALOGSEL and DESCSEL are allowed.
QString UnknownRootPart(const TXmlDocument& read, const TXmlTextLines& lines) {
  const TXmlNode* root = read.RootElement();
  if (!root) return {};
  const QString rootName = Q(root->NameView());
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TXmlNode* child = root->ChildAt(i);
    if (!child || IsPassedOver(*child) || child->NodeKind() == xeWhiteSpace) continue;
    const std::string_view name = child->NameView();
    const QString line = QStringLiteral(" (строка %1)").arg(lines.LineOf(*child));
    if (child->NodeKind() == xeAttribute) {
      if (name == "name") continue;
      return QStringLiteral("неизвестный атрибут ") + Q(name) + QStringLiteral(" элемента ") + rootName + line;
    }
    if (child->NodeKind() == xeElement) {
      if (name == "SMENU" || name == "name" || name == "ANALOGSEL" || name == "DESCSEL") continue;
      return QStringLiteral("неизвестный элемент ") + Q(name) + QStringLiteral(" в элементе ") + rootName + line;
    }
    // Any other kind that reaches here, text above all, is shown by its collapsed value.
    return QStringLiteral("текст ") + ShortQuote(QString::fromStdString(child->ValueUtf8()).simplified()) +
           QStringLiteral(" в элементе ") + rootName + line;
  }
  return {};
}

void SetUnkeptOnSave(QStringList parts) { UnkeptOnSave() = std::move(parts); }

void ForgetUnkeptOnSave() { UnkeptOnSave().clear(); }

bool ConfirmUnkeptOnSave() {
  QStringList& parts = UnkeptOnSave();
  if (parts.isEmpty()) return true;
  // At most ten parts are listed; thirteen give ten lines and "и еще 3".
  constexpr qsizetype kListed = 10;
  QString text = QStringLiteral("В сохраненном файле не останется того, что есть в открытом файле,\nно не входит в "
                                "уставки:\n");
  text += parts.mid(0, kListed).join(QLatin1Char('\n'));
  if (parts.size() > kListed) text += QStringLiteral("\nи еще %1").arg(parts.size() - kListed);
  text += QStringLiteral("\nСохранить без этого?");
  // "Да" and "Отмена"; anything but "Да" gives the save up.
  if (MessageDialog("Сохранение файла", text.toStdString(), 3, 3, false, false) != 1) return false;
  // Cleared once the user agrees, so later saves of the same file proceed without asking.
  parts.clear();
  return true;
}
