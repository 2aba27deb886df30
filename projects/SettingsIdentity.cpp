/*
 * Reads and rewrites the identity settings held in the "SMENU" menus of a device's settings XML
 * document. OrderCodeInfoOf collects the order code and its cells from the "НАСТРОЙКА" menu.
 * UpdateIdentity first checks that every identity text fits the document's code page, then passes
 * one state number through UpdateMenu for each menu, so each "D" or "V" value is rewritten by the
 * identity item named most recently. UpdateSettingsFile reads the source, runs UpdateIdentity,
 * serializes the document and writes it to dest in one atomic step; source and dest may be the
 * same file.
 */
#include "projects/SettingsIdentity.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "projects/ProjectNames.h"
#include "settings/SettingsFiles.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace tabrin {

namespace {

// The first character of a UTF-8 value as one QString character.
QString FirstCharacter(const TXmlNode* node) {
  const QString value = QString::fromStdString(node->ValueUtf8());
  // QString::left(1) takes one UTF-16 unit, so a character outside the BMP would give only half of
  // a surrogate pair.
  return value.isEmpty() ? QString() : value.left(1);
}

QString ValueOf(const TXmlNode* node) { return QString::fromStdString(node->ValueUtf8()); }

// The root element when it has children.
TXmlNode* SettingsRoot(TXmlDocument& doc) {
  TXmlNode* root = doc.RootElement();
  return root && root->ChildCount() > 0 ? root : nullptr;
}

void ReadCells(const TXmlNode* config, TOrderData& data) {
  for (int c = 0; c < config->ChildCount(); ++c) {
    const TXmlNode* cell = config->ChildAt(c);
    // Every "pos" starts a new cell, and the "Letter" children after it add characters to that
    // cell; a Letter that comes before any pos is dropped.
    if (cell->NameView() != "Cell" || cell->ChildCount() == 0) continue;
    for (int k = 0; k < cell->ChildCount(); ++k) {
      const TXmlNode* part = cell->ChildAt(k);
      if (part->NameView() == "pos") {
        // A position that is not a plain decimal, such as "-1" or "", is stored as 0.
        data.OrderCodeCells.push_back({ParseDecimal(ValueOf(part)).value_or(0), QString()});
      } else if (part->NameView() == "Letter" && part->ChildCount() > 0 && !data.OrderCodeCells.empty()) {
        const TXmlNode* chr = part->ChildAt(0);
        if (chr->NameView() == "chr") data.OrderCodeCells.back().Chars += FirstCharacter(chr);
      }
    }
  }
}

// One "S" item of the service menu; false when it is not the order code.
void ReadOrderCodeItem(const TXmlNode* item, TOrderData& data) {
  for (int k = 0; k < item->ChildCount(); ++k) {
    const TXmlNode* child = item->ChildAt(k);
    const std::string_view name = child->NameView();
    if (name == "name") {
      // Reading stops at a "name" that is not the order code, but "V" or "Config" children that
      // come before the name have already been read.
      if (ValueOf(child) != QStringLiteral("Код заказа")) return;
    } else if (name == "V") {
      data.OrderCode = ValueOf(child);
      data.Found = true;
    } else if (name == "Config" && child->ChildCount() > 0) {
      ReadCells(child, data);
    }
  }
}

bool IsIdentityMenu(const QString& name) {
  return name == QStringLiteral("КОНФИГУРАЦИЯ   УСТРОЙСТВА") || name == QStringLiteral("ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ") ||
         name == QStringLiteral("НАСТРОЙКА");
}

int StateOfName(const QString& name) {
  if (name == QStringLiteral("Объект")) return 1;
  if (name == QStringLiteral("Подстанция")) return 2;
  if (name == QStringLiteral("Присоединение")) return 3;
  if (name == QStringLiteral("Серийн.номер")) return 4;
  if (name == QStringLiteral("Код заказа")) return 5;
  return 0;
}

// Rewrites the identity items of one menu; the state runs on across items.
// Returns how many identity items were met.
int UpdateMenu(TXmlNode* menu, int& state, const TIdentity& identity) {
  int met = 0;
  for (int m = 0; m < menu->ChildCount(); ++m) {
    TXmlNode* child = menu->ChildAt(m);
    if (child->NameView() == "name") {
      // If the menu's name is not one of the identity menus, the rest of that menu is skipped and
      // only the items counted so far are returned.
      if (!IsIdentityMenu(ValueOf(child))) return met;
      continue;
    }
    if (child->NameView() != "S" || child->ChildCount() == 0) continue;
    for (int k = 0; k < child->ChildCount(); ++k) {
      TXmlNode* part = child->ChildAt(k);
      const std::string_view name = part->NameView();
      if (name == "name") {
        const int named = StateOfName(ValueOf(part));
        // The state is left unchanged, so a "D" or "V" later in this item is not written.
        if (named == 0) break;  // not an identity item
        state = named;
        ++met;
      } else if (name == "D" || name == "V") {
        QString value;
        switch (state) {
          case 1:
          case 2:
          // States 1 to 3 map to Dirs[0..2], the object, substation and connection names.
          case 3: value = identity.Dirs[size_t(state - 1)]; break;
          // Example: an old value "AB1234" with device folder "MR-0007" becomes "AB" + "0007",
          // which is "AB0007".
          case 4: value = SerialWithNumber(ValueOf(part), identity.Dirs[3]); break;
          case 5:
            // This continue belongs to the part loop, so SetValueUtf8 is skipped and the file
            // keeps its own order code.
            if (!identity.OrderCode) continue;
            value = *identity.OrderCode;
            break;
          default: continue;
        }
        part->SetValueUtf8(value.toStdString());
      }
    }
  }
  return met;
}

// True when the document's code page can hold every text of the identity;
// the writer would otherwise put "?" in place of what it cannot hold.
bool Encodable(const TXmlDocument& doc, const TIdentity& identity) {
  // Only a TextEncoding of 0 means a single-byte code page, so only that case needs the per-text
  // check.
  if (doc.TextEncoding != 0) return true;  // a Unicode form holds every text
  std::vector<QString> texts(identity.Dirs.begin(), identity.Dirs.end());
  if (identity.OrderCode) texts.push_back(*identity.OrderCode);
  for (const QString& text : texts) {
    std::string bytes;
    bool defaultUsed = false;
    // A failed conversion and a substituted default character both make the identity unwritable.
    if (!platform::WideToMultiByte(doc.FileCodePage, text.toStdU16String(), bytes, &defaultUsed) || defaultUsed)
      return false;
  }
  return true;
}

}  // namespace

TOrderData OrderCodeInfoOf(TXmlDocument& doc) {
  TOrderData data;
  const TXmlNode* root = SettingsRoot(doc);
  if (!root) return data;
  for (int m = 0; m < root->ChildCount(); ++m) {
    const TXmlNode* menu = root->ChildAt(m);
    if (menu->NameView() != "SMENU" || menu->ChildCount() == 0) continue;
    for (int k = 0; k < menu->ChildCount(); ++k) {
      const TXmlNode* child = menu->ChildAt(k);
      if (child->NameView() == "name") {
        if (ValueOf(child) != QStringLiteral("НАСТРОЙКА")) break;
      } else if (child->NameView() == "S" && child->ChildCount() > 0 && data.OrderCodeCells.size() <= 1) {
        ReadOrderCodeItem(child, data);
      }
    }
  }
  return data;
}

TOrderData ReadOrderCodeInfo(const QString& fileName) {
  std::unique_ptr<TXmlDocument> doc = ReadSettingsDocument(fileName);
  return OrderCodeInfoOf(*doc);
}

TUpdateResult UpdateIdentity(TXmlDocument& doc, const TIdentity& identity) {
  TXmlNode* root = SettingsRoot(doc);
  if (!root) return TUpdateResult::NotSettings;
  // This check runs before any node changes, so a refused identity leaves doc untouched.
  if (!Encodable(doc, identity)) return TUpdateResult::NotEncodable;
  int state = 0;
  int met = 0;
  for (int m = 0; m < root->ChildCount(); ++m) {
    TXmlNode* menu = root->ChildAt(m);
    if (menu->NameView() == "SMENU" && menu->ChildCount() > 0) met += UpdateMenu(menu, state, identity);
  }
  // When met is 0, no identity item has set the state, so no value has been written.
  return met == 0 ? TUpdateResult::NoIdentity : TUpdateResult::Saved;
}

TUpdateResult UpdateSettingsFile(const QString& source, const QString& dest, const TIdentity& identity) {
  std::unique_ptr<TXmlDocument> doc = ReadSettingsDocument(source);
  const TUpdateResult changed = UpdateIdentity(*doc, identity);
  if (changed != TUpdateResult::Saved) return changed;
  doc->SetLayout(0);
  // Text the file's code page cannot hold would be written as "?": such a
  // file is left as it is.
  doc->RefuseReplacedChars = true;
  const std::string bytes = doc->AsText();
  // An empty text means either that a character was refused or that serialization failed, and
  // CharsReplaced tells the two cases apart.
  if (bytes.empty()) return doc->CharsReplaced() ? TUpdateResult::NotEncodable : TUpdateResult::WriteFailed;
  const std::filesystem::path target(dest.toStdString());
  // The bytes are passed through Base64FileText first, so dest gets that form whatever its file
  // ending.
  return platform::WriteFileAtomically(target, Base64FileText(bytes)) ? TUpdateResult::Saved
                                                                      : TUpdateResult::WriteFailed;
}

bool EnsureDir(const QString& folder) {
  const std::filesystem::path path(folder.toStdString());
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return true;
  // The error_code overloads do not throw. Success is judged only by the final check, so a folder
  // that already exists or was made by someone else counts as success. Missing parent folders are
  // not created.
  std::filesystem::create_directory(path, ec);
  return std::filesystem::is_directory(path, ec);
}

}  // namespace tabrin
