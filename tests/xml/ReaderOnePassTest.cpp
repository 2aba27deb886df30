// When no hooks follow the reading node by node and no layout is kept, the
// reader takes an element whose start tag stands whole in the text at hand in
// one pass; otherwise it goes step by step. Both ways must build the very same
// tree, with the same positions, and report the same, at every chunk size and
// with or without repair.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/AtomicFile.h"
#include "tests/xml/TreeDump.h"
#include "xml/XmlParser.h"

namespace {

// Both ways agree on text (and on what they report), for a few chunk sizes,
// with and without repair, with and without someone listening.
void ExpectSameTree(const std::string& text, const std::string& what) {
  for (bool listening : {false, true}) {
    for (bool repair : {false, true}) {
      for (std::size_t chunk : {std::size_t{5}, std::size_t{13}, std::size_t{64}, text.size() + 1}) {
        const std::string stepwise = ReadAndDumpTree(text, chunk, true, repair, listening);
        ASSERT_EQ(ReadAndDumpTree(text, chunk, false, repair, listening), stepwise)
            << what << " (chunk " << chunk << (repair ? ", repair" : "") << (listening ? ", listening)" : ")") << "\n"
            << text;
      }
    }
  }
}

const char* const kShapes[] = {
    // leaves with text, with nothing, short forms, blanks inside the tags
    "<r><a>1</a><b></b><c/><d />\n\t<e x=\"1\"/><f\tx='2'\n y=\"3\" >t</f ></r>",
    // text that needs a trim, blanks only, entity references, both quotes
    "<r>\n  <v>  10 \n</v>\n  <w>   </w><q a=\"&amp;&lt;\" b='\"x\"'>&gt; &#65;</q></r>",
    // containers, mixed content, comments, CDATA, instructions inside
    "<r a=\"1\"><s n=\"x\"><t>1</t>mid<u/><!-- c --><![CDATA[<x>]]><?pi data?></s>tail</r>",
    // attributes without a blank between, empty values, many attributes
    ("<r><a x=\"1\"y='2' z=\"\"/><b a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\" a8=\"8\" "
     "a9=\"9\" a10=\"10\" a11=\"11\" a12=\"12\" a13=\"13\" a14=\"14\" a15=\"15\" a16=\"16\" a17=\"17\">v</b></r>"),
    // shapes the one pass leaves to the general way
    "<r><a x = \"1\">1</a><b x=1>2</b><c x=\"1\" 'q'>3</c><d/e>4</d><f=g>5</f><h[i]>6</h><j\x01k>7</j></r>",
    "<r><a>1</b><c>2</c></r>",
    "<r><a><b>1</a></b></r>",
    "<r><a x=\"1\" !>1</a><b ?>2</b><c/ >3</c></r>",
    "<r><a>1<!-- inner --></a><b>x<c/>y</b></r>",
    // unterminated at every kind of place
    "<r><a x=\"1", "<r><a x=\"1\">text", "<r><a>1</a", "<r><a>1</", "<r><a",
    // line ends and a byte order mark
    "\xEF\xBB\xBF<r>\r\n<a>1\r\n2</a>\r<b x=\"\r\n\"/></r>",
    // a declared code page
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r n=\"\xCF\xD0\xCA\"><a>\xC0\xC1</a></r>",
};

TEST(ReaderOnePass, BuildsTheTreeTheStepByStepReadingBuilds) {
  for (const char* shape : kShapes) ExpectSameTree(shape, "shape");
}

// Every byte of a mixed text deleted, or replaced by one of the characters
// that steer the reading: wherever the text breaks, both ways still agree.
TEST(ReaderOnePass, AgreesOnEveryDamagedVariantOfAText) {
  const std::string text =
      "<r a=\"1\">\n\t<s n='x' id=\"7\">\n\t\t<v>10</v>\n\t\t<e/>\n\t\t<l>A;B;</l>\n\t</s>\n\t<t>x<u/>y</t >\n</r>";
  const char kSteering[] = {'<', '>', '/', '"', '\'', '=', ' ', '!', '?', '['};
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string deleted = text;
    deleted.erase(i, 1);
    ExpectSameTree(deleted, "deleted at " + std::to_string(i));
    for (char c : kSteering) {
      std::string replaced = text;
      replaced[i] = c;
      ExpectSameTree(replaced, "replaced at " + std::to_string(i));
    }
  }
}

TEST(ReaderOnePass, AgreesOnTheSettingsFixtureAndAtTheNestingLimit) {
  std::string fixture;
  ASSERT_TRUE(platform::ReadWholeFile(std::filesystem::path(RAVIK_SOURCE_DIR) / "tests/fixtures/prk10m.xml", fixture));
  for (std::size_t chunk : {std::size_t{256}, std::size_t{4099}, fixture.size() + 1}) {
    for (bool listening : {false, true}) {
      EXPECT_EQ(ReadAndDumpTree(fixture, chunk, false, false, listening), ReadAndDumpTree(fixture, chunk, true, false, listening))
          << "chunk " << chunk;
    }
  }
  // Leaves at the deepest level allowed and one below it.
  for (int depth : {TXmlParser::kMaxDepth - 1, TXmlParser::kMaxDepth}) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "<leaf x=\"1\">v</leaf><e/>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    ExpectSameTree(text, "depth " + std::to_string(depth));
  }
}

}  // namespace
