#pragma once
// Settings files whose text is hard to keep: characters code page 1251
// cannot hold, text that is not of the encoding its declaration names, a
// value longer than a line edit holds, comments, processing instructions,
// attributes and elements the settings have no place for. Each is made from
// the fixture's text, in either form (readable XML or the compact text
// inside the .rvk), so that what a program writes back can be compared with
// the source, or with the fixture it was made from, byte for byte.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "settings/SettingsFiles.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/IndependentPeer.h"
#include "tests/support/Xmllint.h"
#include "xml/XmlConvert.h"

namespace settings_text {

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A UTF-8 literal in code page 1251 (the literals hold only characters it has).
inline std::string Cp1251(const std::string& utf8) {
  std::string bytes;
  platform::WideToMultiByte(1251, QString::fromStdString(utf8).toStdU16String(), bytes);
  return bytes;
}

// Code page 1251 bytes as UTF-8.
inline std::string Utf8Of1251(const std::string& bytes) {
  std::u16string wide;
  platform::MultiByteToWide(1251, bytes, wide);
  return QString::fromStdU16String(wide).toStdString();
}

inline void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// "строке L, позиция C" of the first byte at or after `at` that is to be
// named, in a text whose lines end in LF and whose characters before it are
// one byte each.
inline std::string PlaceOf(const std::string& text, std::size_t at) {
  const std::size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + long(at), '\n')) + 1;
  const std::size_t column = lineStart == std::string::npos || at == 0 ? at + 1 : at - lineStart;
  return "строке " + std::to_string(line) + ", позиция " + std::to_string(column);
}


// "строка L" of the byte at `at`.
inline std::string LineOf(const std::string& text, std::size_t at) {
  return "строка " + std::to_string(std::count(text.begin(), text.begin() + long(at), '\n') + 1);
}

// Whether a text is the readable form (a line end after the declaration).
inline bool IsReadable(const std::string& text) { return text.find("?>\n") != std::string::npos; }

const std::string kSubstationValue = "<V>ПС 110 Лесная</V>";
const std::string kObjectValue = "<V>ЦЭС Запад</V>";
const std::string kConfigMenu = "<SMENU name=\"КОНФИГУРАЦИЯ   УСТРОЙСТВА\"";

// How a program must end with a case.
enum class TEnd {
  Kept,            // opened and saved (converted) with the text unchanged, byte for byte, or as `saved` says
  RefusedOnOpen,   // not opened (converted), the reason named
  RefusedOnSave,   // opened, but not saved, the reason named
};

struct TTextCase {
  std::string name;
  // The fixture's text (1251, either form) made into the file's text.
  std::function<std::string(std::string)> make;
  TEnd end = TEnd::Kept;
  // The reason a refusal names, from the file's text.
  std::function<std::string(const std::string& text)> because;
  // Typed into the "Подстанция" row after opening (open and save only).
  QString typed;
  bool leaveField = false;  // the typing is ended by leaving the field
  // A conversion carries it over unchanged (what only the settings model
  // could not keep).
  bool convertedWhole = false;
  // What the first save names as not kept (its lines), from the file's
  // text; none when nothing is lost.
  std::function<std::vector<std::string>(const std::string& text)> unkept = nullptr;
  // The text a save writes, from the fixture's text the file was made of;
  // none when it is the file's own text.
  std::function<std::string(const std::string& fixture)> saved = nullptr;
};

// The question before the first save of a file holding the parts.
inline std::string UnkeptNotice(const std::vector<std::string>& parts) {
  std::string text =
      "Сохранение файла|В сохраненном файле не останется того, что есть в открытом файле,\nно не входит в уставки:";
  for (const std::string& part : parts) text += "\n" + part;
  return text + "\nСохранить без этого?";
}

// The fixture itself: what a save writes of a file that held only more than
// the settings keep, or held them in another encoding.
inline std::string TheFixture(const std::string& fixture) { return fixture; }

// Puts `part` before the first `before` of text; in the readable form a line
// end and the indent that `before` stands at follow it, as the writer lays
// out a node of its own.
inline std::string PutBefore(std::string text, const std::string& before, const std::string& part) {
  const std::size_t at = text.find(before);
  EXPECT_NE(at, std::string::npos) << before;
  if (at == std::string::npos) return text;
  std::string put = part;
  if (IsReadable(text)) put += "\n" + text.substr(text.rfind('\n', at) + 1, at - text.rfind('\n', at) - 1);
  text.insert(at, put);
  return text;
}

const std::string kConfigMenuWhere = "в меню «КОНФИГУРАЦИЯ   УСТРОЙСТВА»";

inline std::string NotInEncoding(const std::string& name, const std::string& text, std::size_t at) {
  return "текст XML не в кодировке «" + name + "», объявленной в нем (неверный знак в " + PlaceOf(text, at) + ")";
}

inline std::string UnfitSubstation(const std::string& value) {
  return "Текст «" + value +
         "» (меню «КОНФИГУРАЦИЯ   УСТРОЙСТВА», пункт «Подстанция»)\nсодержит символы, которые нельзя сохранить в "
         "файле уставок.";
}

// The cases that come with the file itself (no typing).
inline std::vector<TTextCase> FileCases() {
  std::vector<TTextCase> cases;
  // Declared UTF-8 and holding characters code page 1251 does not have.
  cases.push_back({"Utf8BeyondCodePage",
                   [](std::string text) {
                     text = Utf8Of1251(text);
                     Replace(text, "encoding=\"windows-1251\"", "encoding=\"utf-8\"");
                     Replace(text, kSubstationValue, "<V>ПС Ω-1 ✓</V>");
                     return text;
                   },
                   TEnd::RefusedOnSave, [](const std::string&) { return UnfitSubstation("ПС Ω-1 ✓"); }, {}, false,
                   false});
  // Declared UTF-8, written in code page 1251.
  cases.push_back({"DeclaredUtf8Written1251",
                   [](std::string text) {
                     Replace(text, "encoding=\"windows-1251\"", "encoding=\"utf-8\"");
                     return text;
                   },
                   TEnd::RefusedOnOpen, [](const std::string& text) {
                     const std::size_t high = std::find_if(text.begin(), text.end(), [](char c) {
                                                return static_cast<unsigned char>(c) >= 0x80;
                                              }) - text.begin();
                     return NotInEncoding("utf-8", text, high);
                   },
                   {}, false, false});
  // Declared windows-1251, holding a byte that code page does not define.
  cases.push_back({"ByteCodePageLacks",
                   [](std::string text) {
                     Replace(text, Cp1251(kSubstationValue), Cp1251("<V>ПС") + "\x98" + Cp1251("110</V>"));
                     return text;
                   },
                   TEnd::RefusedOnOpen, [](const std::string& text) {
                     return NotInEncoding("windows-1251", text, text.find('\x98'));
                   },
                   {}, false, false});
  // A value longer than a line edit holds unless told otherwise.
  cases.push_back({"ValueOf100000Characters",
                   [](std::string text) {
                     std::string value;
                     for (int i = 0; value.size() < 100000; ++i) value += Cp1251("Объект №") + std::to_string(i) + ";";
                     Replace(text, Cp1251(kObjectValue), "<V>" + value + "</V>");
                     return text;
                   },
                   TEnd::Kept, nullptr, {}, false, false});
  // What the settings do not keep opens, and the first save names it with
  // its line before writing the file without it. A comment among a menu's
  // items (put right after the start tag, where the readable form writes it
  // too).
  const auto at = [](const std::string& text, const std::string& what) { return LineOf(text, text.find(what)); };
  cases.push_back({"CommentInsideAMenu",
                   [](std::string text) {
                     const std::size_t menu = text.find(Cp1251(kConfigMenu));
                     EXPECT_NE(menu, std::string::npos);
                     const std::string comment = Cp1251("<!-- проверено 12.03 -->");
                     text.insert(text.find('>', menu) + 1, comment);
                     return text;
                   },
                   TEnd::Kept, nullptr, {}, false, true,
                   [at](const std::string& text) {
                     return std::vector<std::string>{at(text, "<!--") + ": комментарий «проверено 12.03» (" +
                                                     kConfigMenuWhere + ")"};
                   },
                   TheFixture});
  // The same among the menus themselves.
  cases.push_back({"CommentAmongTheMenus",
                   [](std::string text) {
                     const std::size_t root = text.find("<MENU ");
                     EXPECT_NE(root, std::string::npos);
                     const std::string comment = "<!-- 8 menus -->";
                     text.insert(text.find('>', root) + 1, comment);
                     return text;
                   },
                   TEnd::Kept, nullptr, {}, false, true,
                   [at](const std::string& text) {
                     return std::vector<std::string>{at(text, "<!--") + ": комментарий «8 menus» (в элементе MENU)"};
                   },
                   TheFixture});
  // A comment at the top, before the settings.
  cases.push_back({"CommentAtTheTop",
                   [](std::string text) {
                     text.insert(text.find("<MENU "), Cp1251("<!-- уставки на 2024 год -->"));
                     return text;
                   },
                   TEnd::Kept, nullptr, {}, false, true,
                   [at](const std::string& text) {
                     return std::vector<std::string>{at(text, "<!--") +
                                                     ": комментарий «уставки на 2024 год» (вне элемента MENU)"};
                   },
                   TheFixture});
  // A style sheet named at the top.
  cases.push_back({"StylesheetAtTheTop",
                   [](std::string text) {
                     return PutBefore(text, "<MENU ", "<?xml-stylesheet type=\"text/xsl\" href=\"menu.xsl\"?>");
                   },
                   TEnd::Kept, nullptr, {}, false, true,
                   [at](const std::string& text) {
                     return std::vector<std::string>{at(text, "<?xml-stylesheet") +
                                                     ": инструкция обработки «xml-stylesheet» (вне элемента MENU)"};
                   },
                   TheFixture});
  // An attribute of an item that the settings have no place for.
  cases.push_back({"UnknownAttributeOfAnItem",
                   [](std::string text) {
                     const std::size_t item = text.rfind("<S ", text.find(Cp1251(kSubstationValue)));
                     text.insert(text.find('>', item), Cp1251(" unit=\"кВ\""));
                     return text;
                   },
                   TEnd::Kept, nullptr, {}, false, true,
                   [at](const std::string& text) {
                     return std::vector<std::string>{at(text, " unit=") + ": атрибут unit=«кВ» (" + kConfigMenuWhere +
                                                     ", пункт «Подстанция»)"};
                   },
                   TheFixture});
  // A child element of an item that the settings have no place for.
  cases.push_back({"UnknownChildOfAnItem",
                   [](std::string text) {
                     return PutBefore(text, Cp1251(kObjectValue), Cp1251("<NOTE>сверено с бланком</NOTE>"));
                   },
                   TEnd::Kept, nullptr, {}, false, true,
                   [at](const std::string& text) {
                     return std::vector<std::string>{at(text, "<NOTE>") + ": элемент NOTE (" + kConfigMenuWhere +
                                                     ", пункт «Объект»)"};
                   },
                   TheFixture});
  // An element among the menus that is none of what a settings file holds
  // there: the file is refused, naming it and its line.
  cases.push_back({"UnknownElementAtTheTop",
                   [](std::string text) { return PutBefore(text, "<ANALOGSEL>", "<VERSION>2</VERSION>"); },
                   TEnd::RefusedOnOpen,
                   [](const std::string& text) {
                     return "описание меню или пунктов уставок неверно: неизвестный элемент VERSION в элементе MENU (" +
                            LineOf(text, text.find("<VERSION>")) + ")";
                   },
                   {}, false, true});
  // An encoding name the code-page table does not know is read as UTF-8: a
  // UTF-8 text opens, and saves as the same settings (in code page 1251).
  cases.push_back({"Utf8UnderANameOutsideTheTable",
                   [](std::string text) {
                     text = Utf8Of1251(text);
                     Replace(text, "encoding=\"windows-1251\"", "encoding=\"utf8\"");
                     return text;
                   },
                   TEnd::Kept, nullptr, {}, false, false, nullptr, TheFixture});
  // The same name over a text that is no UTF-8 is refused where it is not.
  const auto firstHigh = [](const std::string& text) {
    return std::size_t(std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
                       text.begin());
  };
  cases.push_back({"NameOutsideTheTableOver1251",
                   [](std::string text) {
                     Replace(text, "encoding=\"windows-1251\"", "encoding=\"cp1251\"");
                     return text;
                   },
                   TEnd::RefusedOnOpen,
                   [firstHigh](const std::string& text) {
                     return "кодировка «cp1251», объявленная в тексте XML, неизвестна, а в кодировке UTF-8 текст не "
                            "читается (неверный знак в " +
                            PlaceOf(text, firstHigh(text)) + ")";
                   },
                   {}, false, false});
  // An empty name is said as such.
  cases.push_back({"EmptyEncodingNameOver1251",
                   [](std::string text) {
                     Replace(text, "encoding=\"windows-1251\"", "encoding=\"\"");
                     return text;
                   },
                   TEnd::RefusedOnOpen,
                   [firstHigh](const std::string& text) {
                     return "в объявлении XML пустое имя кодировки (encoding=\"\"), а в кодировке UTF-8 текст не "
                            "читается (неверный знак в " +
                            PlaceOf(text, firstHigh(text)) + ")";
                   },
                   {}, false, false});
  return cases;
}

// The cases typed into a row of the fixture.
inline std::vector<TTextCase> TypedCases() {
  const auto same = [](std::string text) { return text; };
  return {
      // Refused where it is typed: the row gets its text back, and the file
      // saves as it was.
      {"TypedBeyondCodePageAndLeft", same, TEnd::Kept, nullptr, QStringLiteral("ПС Ω"), true, false},
      // Still in the field when saving: the save names it.
      {"TypedBeyondCodePageAndSaved", same, TEnd::RefusedOnSave,
       [](const std::string&) { return UnfitSubstation("ПС Ω"); }, QStringLiteral("ПС Ω"), false, false},
  };
}

// The fixture's text in the form of the file name's ending.
inline std::string FixtureText(bool readable) {
  return readable ? ReadFileBytes(AppFixturePath("prk10m.xml"))
                  : DecodeBase64(ReadFileBytes(AppFixturePath("prk10m.rvk")));
}

// The file's bytes for its text: readable XML as it is, else Base64 lines.
inline std::string FileBytes(const std::string& text, bool readable) {
  return readable ? text : Base64FileText(text);
}

// The XML text of a written file (a Base64 form decoded) in a file of its
// own, for xmllint.
inline std::string AsXmlFile(const std::string& path, const std::string& folder) {
  if (path.size() > 4 && path.substr(path.size() - 4) == ".xml") return path;
  const std::string xml = folder + "decoded-" + std::filesystem::path(path).filename().string() + ".xml";
  std::ofstream(xml, std::ios::binary) << DecodeBase64(ReadFileBytes(path));
  return xml;
}

// What was written is the source, byte for byte and as xmllint reads both.
inline void ExpectSameFile(const std::string& written, const std::string& source, const std::string& folder) {
  ASSERT_TRUE(std::filesystem::exists(written)) << written;
  const std::string got = ReadFileBytes(written);
  const std::string want = ReadFileBytes(source);
  if (got != want) {
    const std::size_t at = std::mismatch(got.begin(), got.begin() + long(std::min(got.size(), want.size())), want.begin())
                               .first - got.begin();
    const std::size_t from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << "the written file differs from " << source << " at byte " << at << ":\n  written: "
                  << ::testing::PrintToString(got.substr(from, 80))
                  << "\n  source:  " << ::testing::PrintToString(want.substr(from, 80));
  }
  if (!xmllint::Present()) {
    // The byte comparison stands alone on a developer's machine without it.
    if (IndependentPeersRequired()) ADD_FAILURE() << "xmllint is missing, and a CI run needs every independent peer";
    return;
  }
  std::string writtenCanonical, sourceCanonical;
  EXPECT_TRUE(xmllint::Canonical(AsXmlFile(written, folder), writtenCanonical)) << "xmllint refuses " << written;
  ASSERT_TRUE(xmllint::Canonical(AsXmlFile(source, folder), sourceCanonical)) << "xmllint refuses " << source;
  EXPECT_TRUE(writtenCanonical == sourceCanonical) << "xmllint reads another document in " << written;
}

}  // namespace settings_text
