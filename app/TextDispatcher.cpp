// The text reply dispatcher: every reply line of the USB link arrives here and
// moves the running exchange on by the reply id it was awaited with.
#include <memory>

#include "app/ByteDispatcher.h"
#include "app/DescriptionParsers.h"
#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/IdentityContinuation.h"
#include "app/InfoReply.h"
#include "app/ReplyIds.h"
#include "settings/Interrelations.h"
#include "settings/UnitData.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

constexpr int kWireCodePage = 1251;
const char* const kReadingProgress = "Считывание данных...        ";
const char* const kWritingProgress = "Запись данных...            ";

std::unique_ptr<TXmlDocument> ParseReply(const std::string& text) {
  auto doc = TXmlDocument::Create();
  doc->ParseText(text);
  // Device replies need no document type: a reply with one is no reply.
  if (doc->HasDocType()) doc = TXmlDocument::Create();
  return doc;
}

// Number of SMENU elements under the document's root.
int MenuElementCount(const TXmlDocument& doc) {
  const TXmlNode* root = doc.RootElement();
  if (!root) return 0;
  int count = 0;
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TXmlNode* child = root->ChildAt(i);
    if (child && child->NodeKind() == xeElement && child->NodeName() == "SMENU") ++count;
  }
  return count;
}

// Loads a reply document that must describe exactly one menu, the one after
// CurrentMenu; anything else (no menu, several, a menu that builds no page)
// is refused, and the caller drops what was built.
bool LoadOneMenu(std::unique_ptr<TXmlDocument> doc, int mode) {
  if (!doc || MenuElementCount(*doc) != 1) return false;
  const std::uint16_t before = CurrentMenu;
  const bool loaded = LoadMenusFromXml(doc.release(), mode);
  return loaded && CurrentMenu == before + 1;
}

}  // namespace

void TExchangeHost::ProcessTextReply(const std::string& reply) {
  const std::uint16_t id = ReplyId;
  ReplyId = 0;  // a reply is consumed once
  switch (TextReplyOwner(id)) {
    case TReplyOwner::Nobody:
      return;  // no exchange, the sample block, unknown ids
    case TReplyOwner::Exchange:
      break;
    default:
      if (Monitors.TextReply) Monitors.TextReply(id, reply);
      return;
  }
  switch (id) {
    case TextIoDescription:
    case TextValueProviders:
    case TextMenuList:
      DescriptionReply(id, reply);
      return;
    case TextMenuItems:
      MenuItemsReply(reply);
      return;
    case TextMenuValues:
      MenuValuesReply(reply);
      return;
    case TextItemWritten:
      ItemWrittenReply(reply);
      return;
    case TextMenuSaved:
      MenuSavedReply(reply);
      return;
    case TextDeviceInfo:
      InfoReply(reply);
      return;
    default:
      return;
  }
}

void TExchangeHost::ProcessByteReply(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  DispatchByteReply(*this, bytes, lastIndex);
}

bool TExchangeHost::RequestMenuItems(std::uint16_t position, std::uint16_t replyId) {
  if (position >= MenuStages.size()) return false;
  const TIndexStage& menu = MenuStages[position];
  SendCommand("GETSUBITEMS " + std::to_string(menu.index) + " " + std::to_string(menu.stage) + " 0", replyId);
  return true;
}

// A full read counts its three description replies and then each menu, so the
// bar moves from the first reply on, not only once the menus are known. Until
// then the description counts as a quarter of the bar.
constexpr int kDescriptionReplies = 3;

void TExchangeHost::StartDescriptionRead() {
  SetProgressMax(4 * kDescriptionReplies);
  if (CommandSender) CommandSender("GETDESCSEL", TextIoDescription);
}

// The description replies: the signal description, the value providers and
// the list of menus.
void TExchangeHost::DescriptionReply(std::uint16_t id, const std::string& reply) {
  bool ok = false;
  if (id == TextIoDescription) {
    ok = ParseIoConfig(*ParseReply(kReplyDeclaration + reply));
    if (ok) StepProgress(kReadingProgress);
    if (ok) SendCommand("GETANALOGSEL", TextValueProviders);
  } else if (id == TextValueProviders) {
    // The description is read anew; names of an earlier, broken read go.
    AnalogSelNames.clear();
    AnalogSelCount = 0;
    ok = ParseAnalogSel(QString::fromStdString(AnsiToUtf8(reply, kWireCodePage)));
    if (ok) StepProgress(kReadingProgress);
    if (ok) SendCommand("GETMAIN", TextMenuList);
  } else {
    MenuStages.clear();
    MenuCount = 0;
    ok = ParseMenuList(reply);
    if (ok) {
      BuildDiscSelList();
      ReplyXml = std::string(kReplyDeclaration) + "<MENU name=\"" +
                 Utf8ToAnsi(XmlEscape(DeviceName.toStdString()), kWireCodePage, nullptr) + "\">";
      // The share already shown is kept when the bar is counted anew in menus.
      const int steps = kDescriptionReplies + MenuCount;
      if (Window.RecountProgress) Window.RecountProgress(steps);
      StepProgress(kReadingProgress);
      CurrentMenu = 0;
      ReadNotSaved = true;
      ok = RequestMenuItems(0, TextMenuItems);
    }
  }
  if (ok) return;
  DropDescription();
  EndExchange("Ошибка соединения", "Ошибка считывания данных", 4);
}

// TextMenuItems: one menu of the description; the next menu is requested before
// this one is parsed.
void TExchangeHost::MenuItemsReply(const std::string& reply) {
  if (reply.empty()) ReplyXml.clear();
  else ReplyXml += reply + "</MENU>";
  StepProgress(kReadingProgress);
  const bool last = CurrentMenu + 1 >= MenuCount;
  if (!last) RequestMenuItems(CurrentMenu + 1, TextMenuItems);
  const bool loaded = !ReplyXml.empty() && LoadOneMenu(ParseReply(ReplyXml), 1);
  if (!loaded) {
    AbandonExchange();  // the request already sent for the next menu is not awaited any more
    DropDescription();
    EndExchange("Ошибка соединения", "Ошибка считывания данных", 4);
    return;
  }
  if (!last) {
    ReplyXml = std::string(kReplyDeclaration) + "<MENU>";
    return;
  }
  ReplyXml.clear();
  const bool related = BuildInterrelations();
  if (Window.ShowReadConfiguration) Window.ShowReadConfiguration();
  const bool wasWrite = WriteInProgress;
  WriteInProgress = false;
  if (!related) EndExchange("Считывание данных", "Критическая ошибка вычисления взаимосвязей", 4);
  else if (wasWrite) EndExchange("Запись данных", "Данные успешно записаны", 1);
  else EndExchange("Считывание данных", "Данные успешно считаны", 1);
}

// TextMenuValues: values of an existing menu (read of the current menu, read-back
// after a write).
void TExchangeHost::MenuValuesReply(const std::string& reply) {
  ReplyXml = std::string(kReplyDeclaration) + "<MENU>" + reply + "</MENU>";
  StepProgress(kReadingProgress);
  // A failed read takes back only what this read claimed: values read before
  // and not saved are still unsaved.
  const bool readBefore = ReadNotSaved;
  ReadNotSaved = true;
  bool loaded = false;
  if (CurrentMenu >= 1 && CurrentMenu <= MenuCount && !reply.empty()) {
    --CurrentMenu;
    loaded = LoadOneMenu(ParseReply(ReplyXml), 0);
    if (!loaded) CurrentMenu = 0;
  }
  ReplyXml.clear();
  if (!loaded) {
    ReadNotSaved = readBefore;
    // The read-back of a write tells what the device already holds.
    const std::string note = WriteInProgress ? PartialWriteNote() : std::string();
    WriteInProgress = false;
    EndExchange("Считывание текущего меню", "Ошибка считывания данных" + note, 4);
    return;
  }
  if (WriteInProgress) {
    if (ExchangeAllMenus) {
      CurrentMenu = NextMenuToExchange(CurrentMenu);
      if (CurrentMenu != 0) {
        RequestMenuItems(static_cast<std::uint16_t>(CurrentMenu - 1), TextMenuValues);
        return;
      }
    }
    WriteInProgress = false;
    EndExchange("Запись текущего меню", "Данные успешно записаны", 1);
    return;
  }
  EndExchange("Считывание текущего меню", "Данные успешно считаны", 1);
}

// TextItemWritten: one item written.
void TExchangeHost::ItemWrittenReply(const std::string& reply) {
  if (reply == "OK") {
    NoteItemAccepted();
    StepProgress(kWritingProgress);
    if (SettingsExchange.SendItemValue && SettingsExchange.SendItemValue()) return;
    SendCommand("SAVE", TextMenuSaved);
    return;
  }
  std::string where;
  if (CurrentMenu >= 1 && CurrentMenu <= MenuPages.size() && MenuPages[CurrentMenu - 1])
    where = MenuPages[CurrentMenu - 1]->Caption().toStdString();
  std::string item;
  if (const TMenuPanel* row = RowAt(CurrentMenu, CurrentItem))
    item = row->NumLabel->text().toStdString() + " " + row->NameLabel->text().toStdString();
  WriteInProgress = false;
  EndExchange("Запись текущего меню", "Ошибка записи!\nМеню: " + where + "\n" + "Пункт: " + item + PartialWriteNote(), 4);
}

// TextMenuSaved: a written menu stored by the device.
void TExchangeHost::MenuSavedReply(const std::string& reply) {
  if (reply != "OK") {
    WriteInProgress = false;
    EndExchange("Ошибка соединения", "Ошибка записи данных" + PartialWriteNote(), 4);
    return;
  }
  NoteMenuSaved();
  if (ExchangeAllMenus) {
    CurrentItem = 0;
    CurrentMenu = NextMenuToExchange(CurrentMenu);
    while (CurrentMenu != 0) {
      if (SettingsExchange.SendItemValue && SettingsExchange.SendItemValue()) return;
      CurrentItem = 0;
      CurrentMenu = NextMenuToExchange(CurrentMenu);
    }
    // Every menu is written and stored: read them back.
    NoteWriteSaved();
    StepProgress("");
    SecondKindPass = false;
    CurrentMenu = NextMenuToExchange(0);
    int pages = 0;
    for (std::size_t k = 0; k < std::min<std::size_t>({MenuCount, MenuStages.size(), MenuPages.size()}); ++k)
      if (MenuPages[k] && MenuPages[k]->TabVisible() &&
          (MenuStages[k].kind == MenuKindConfiguration || MenuStages[k].kind == MenuKindOther))
        ++pages;
    SetProgressMax(pages);
    ShowStatus(QString::fromUtf8("Считывание данных...        0%"), 5);
    if (CurrentMenu != 0) {
      RequestMenuItems(static_cast<std::uint16_t>(CurrentMenu - 1), TextMenuValues);
      return;
    }
    WriteInProgress = false;
    EndExchange("Запись текущего меню", "Нет меню для считывания после записи....странно", 3);
    return;
  }
  NoteWriteSaved();
  StepProgress("");
  SetProgressMax(1);
  ShowStatus(QString::fromUtf8("Считывание данных...        0%"), 5);
  if (CurrentMenu >= 1 && RequestMenuItems(static_cast<std::uint16_t>(CurrentMenu - 1), TextMenuValues)) return;
  WriteInProgress = false;
  EndExchange("Ошибка соединения", "Ошибка записи данных" + PartialWriteNote(), 4);
}

// TextDeviceInfo: the device identity; then the continuation that asked for it.
void TExchangeHost::InfoReply(const std::string& reply) {
  const bool ok = ParseInfoReply(*ParseReply(kReplyDeclaration + reply), InfoValues);
  if (!ok) {
    InfoValues.Dev[1] = "Не подключено";
    // An operation that waited for the identity is told why it ends (a reply
    // that holds "ERROR" anywhere arrives empty).
    const bool waited = PendingAction != PendingNone;
    PendingAction = PendingNone;
    if (waited) EndExchange("Ошибка соединения", "Ошибка считывания информации об устройстве", 4);
    else EndExchange("", "", 0);
    return;
  }
  ContinueAfterIdentity(*this);
}
