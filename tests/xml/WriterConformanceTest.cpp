// What our writer produces must be well-formed XML for an independent reader
// (libxml2's xmllint) and mean the same tree: the same elements, attributes and
// text. Documents of many shapes are built through the node interface, written
// compact and readable in UTF-8 and in code page 1251, and checked with
// `xmllint --c14n`; its canonical output is then compared with the source tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xml/XmlDocument.h"
#include "tests/support/IndependentPeer.h"
#include "tests/support/Xmllint.h"

namespace {

class Random {
 public:
  explicit Random(unsigned seed) : state_(seed * 2654435761u + 1) {}
  unsigned Next(unsigned n) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % n;
  }

 private:
  unsigned state_;
};

// Pieces of names and texts; all of them exist in code page 1251.
const char* const kNameStarts[] = {"S", "name", "type", "val", "SMENU", "\xD0\x94", "\xD0\xB6", "x_"};
const char* const kNameRests[] = {"", "1", "-a", ".b", "\xD0\xB0\xD1\x82\xD0\xB0", "Z"};
const char* const kTextPieces[] = {"a",  "Z",  "0", " ",  "<",  ">", "&", "'", "\"",
                                   "\xD0\x94", "\xD0\xB6", "\xD0\x81", "\xE2\x84\x96", "\xE2\x82\xAC", "\n", "1.5"};
const char* const kCDataPieces[] = {"a", "<", ">", " ", "\xD0\x94", "x"};

std::string Trimmed(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\n'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

std::string MakeName(Random& r) {
  return std::string(kNameStarts[r.Next(8)]) + kNameRests[r.Next(6)];
}

std::string MakeText(Random& r, bool attribute) {
  std::string s;
  const unsigned n = 1 + r.Next(12);
  for (unsigned i = 0; i < n; ++i) {
    std::string piece = kTextPieces[r.Next(16)];
    if (attribute && piece == "\n") piece = " ";
    s += piece;
  }
  return Trimmed(s);
}

void Fill(TXmlDocument& doc, TXmlNode* elem, Random& r, int depth) {
  const unsigned attrs = r.Next(4);
  for (unsigned i = 0; i < attrs; ++i) {
    const std::string name = MakeName(r) + std::to_string(i);  // distinct names
    elem->AddAttribute(name, MakeText(r, true));
  }
  const unsigned kids = depth < 4 ? r.Next(5) : 0;
  bool hasValue = false;
  if (r.Next(3) != 0) {
    const std::string text = MakeText(r, false);
    if (!text.empty()) {
      elem->SetValueUtf8(text);
      hasValue = true;
    }
  }
  for (unsigned i = 0; i < kids; ++i) {
    switch (r.Next(6)) {
      case 0: {
        TXmlNode* c = doc.NewNode(xeComment);
        static_cast<TXmlCharData*>(c)->SetRawText(" note " + std::to_string(i) + " ");
        elem->AddChild(c);
        break;
      }
      case 1:
        // One CDATA section at most, and only where there is no value, so that
        // no two text pieces of an element meet in the canonical form.
        if (!hasValue) {
          hasValue = true;
          std::string raw;
          for (unsigned k = 0, n = 1 + r.Next(6); k < n; ++k) raw += kCDataPieces[r.Next(6)];
          raw = "[" + raw + "]";
          TXmlNode* c = doc.NewNode(xeCData);
          static_cast<TXmlCharData*>(c)->SetRawText(raw);
          elem->AddChild(c);
          break;
        }
        [[fallthrough]];
      default:
        Fill(doc, elem->NewChildElement(MakeName(r)), r, depth + 1);
        break;
    }
  }
}

// name{sorted attributes}[text pieces joined]{children}, from a tree of ours.
std::string Picture(const TXmlNode* node) {
  std::map<std::string, std::string> attrs;
  std::string text, kids;
  for (int i = 0; i < node->ChildCount(); ++i) {
    const TXmlNode* c = node->ChildAt(i);
    switch (c->NodeKind()) {
      case xeAttribute:
        attrs[c->NodeName()] = c->ValueUtf8();
        break;
      case xeCharData:
        text += c->ValueUtf8();
        break;
      case xeCData:
        text += static_cast<const TXmlCharData*>(c)->RawText();
        break;
      case xeElement:
        kids += Picture(c);
        break;
      default:
        break;
    }
  }
  std::string s = "<" + node->NodeName();
  for (const auto& [k, v] : attrs) s += " " + k + "=[" + v + "]";
  return s + ">" + text + kids + "</>";
}

TEST(WriterConformance, LibxmlReadsWhatWeWrite) {
  REQUIRE_INDEPENDENT_PEER(xmllint::Present(), "xmllint");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ravik_conformance_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int checked = 0;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    for (int codePage : {65001, 1251}) {
      for (int layout : {0, 1}) {
        Random r(seed);
        auto doc = TXmlDocument::CreateWithRoot("MENU");
        doc->SetFileCodePage(codePage);
        if (seed % 5 == 0) {
          TXmlNode* c = doc->NewNode(xeComment);
          static_cast<TXmlCharData*>(c)->SetRawText("top");
          doc->RootNodes().Insert(1, c);
        }
        Fill(*doc, doc->RootElement(), r, 0);
        const std::string expected = Picture(doc->RootElement());
        doc->SetLayout(layout);
        doc->LineEndKind = static_cast<std::uint8_t>(seed % 2);
        const std::filesystem::path file = dir / "doc.xml";
        ASSERT_TRUE(doc->SaveDocumentFile(file.string()));

        std::string canonical;
        const std::string context =
            "seed " + std::to_string(seed) + " cp " + std::to_string(codePage) + " layout " + std::to_string(layout);
        ASSERT_TRUE(xmllint::Canonical(file.string(), canonical)) << context << "\n" << doc->AsText();

        auto back = TXmlDocument::Create();
        back->ParseText(canonical);
        ASSERT_NE(back->RootElement(), nullptr) << context;
        EXPECT_EQ(Picture(back->RootElement()), expected) << context << "\n" << canonical;
        ++checked;
      }
    }
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(checked, 120);
}

}  // namespace
