#pragma once
// Settings files whose text is hard to keep: characters code page 1251
// cannot hold, text that is not of the encoding its declaration names, a
// value longer than a line edit holds, a comment among the menus. Each is
// made from the fixture's text, in either form (readable XML or the compact
// text inside the .rvk), so that what a program writes back can be compared
// with the source byte for byte.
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


const std::string kSubstationValue = "<V>ПС 110 Лесная</V>";
const std::string kObjectValue = "<V>ЦЭС Запад</V>";
const std::string kConfigMenu = "<SMENU name=\"КОНФИГУРАЦИЯ   УСТРОЙСТВА\"";

// How a program must end with a case.
enum class TEnd {
  Kept,            // opened and saved (converted) with the text unchanged, byte for byte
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
};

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
  // A comment among a menu's items: a settings file does not keep one. (Put
// right after the start tag, where the readable form writes it too.)
  cases.push_back({"CommentInsideAMenu",
                   [](std::string text) {
                     const std::size_t menu = text.find(Cp1251(kConfigMenu));
                     EXPECT_NE(menu, std::string::npos);
                     const std::string comment = Cp1251("<!-- проверено 12.03 -->");
                     text.insert(text.find('>', menu) + 1, comment);
                     return text;
                   },
                   TEnd::RefusedOnOpen,
                   [](const std::string&) {
                     return std::string("файл уставок не хранит комментарии XML (комментарий в меню "
                                        "«КОНФИГУРАЦИЯ   УСТРОЙСТВА»)");
                   },
                   {}, false, true});
  // The same among the menus themselves.
  cases.push_back({"CommentAmongTheMenus",
                   [](std::string text) {
                     const std::size_t root = text.find("<MENU ");
                     EXPECT_NE(root, std::string::npos);
                     const std::string comment = "<!-- 8 menus -->";
                     text.insert(text.find('>', root) + 1, comment);
                     return text;
                   },
                   TEnd::RefusedOnOpen,
                   [](const std::string&) {
                     return std::string("файл уставок не хранит комментарии XML (комментарий в элементе MENU)");
                   },
                   {}, false, true});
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
