/*
 * Sends command lines to a Relay in USB mode and checks the reply text the settings program
 * parses. Most tests talk through Ask, which does the code-page round trip and insists on exactly
 * one LF-ended reply line. The cases cover description replies, writes read back through
 * GETSUBITEMS and GETINFO, refused writes, the password's access level, and lines split or joined
 * across Receive calls. The last of these calls Receive directly to see each output.
 */
#include <gtest/gtest.h>

#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SimText.h"
#include "tests/relaysim/TestDevice.h"

using namespace relaysim;
using relaysim::testing::TestModel;

namespace {

// Sends one command line through the relay, as the program does (code page 1251 + LF),
// and gives back the reply line in UTF-8 without its LF.
std::string Ask(Relay& relay, const std::string& command) {
  std::string reply;
  // Receive may give back several outputs, and their bytes are joined into one reply.
  for (const auto& out : relay.Receive(Utf8ToCp1251(command) + "\n")) reply += out.bytes;
  EXPECT_FALSE(reply.empty()) << command;
  // Stopping here means back() and pop_back() are never called on an empty string.
  if (reply.empty()) return reply;
  EXPECT_EQ(reply.back(), '\n') << command;
  reply.pop_back();
  // Once the final LF is removed, any LF left means the relay answered with more than one line.
  EXPECT_EQ(reply.find('\n'), std::string::npos) << "a reply is one line: " << command;
  return Cp1251ToUtf8(reply);
}

// By default there is no password and the access level is 1, which GETID reports as <1>.
RelayOptions Usb(std::string password = {}, int level = 1) {
  RelayOptions o;
  o.protocol = Protocol::Usb;
  o.modbusAddress = 5;
  o.password = std::move(password);
  o.accessLevel = level;
  return o;
}

}  // namespace

TEST(UsbProtocol, DescriptionRepliesHaveTheFormsTheProgramParses) {
  Relay relay(TestModel(), Usb());
  struct Case {
    const char* command;
    // GETSUBITEMS needs three numbers, and with fewer it answers ERROR. An index no menu has, such
    // as 9, is also ERROR. Commands are matched with their case, so getid is refused.
    const char* reply;
  } cases[] = {
      {"GETID", "ПРК-10М<1>"},
      {"GETMAIN", "<MENU>1 0;2 0;3 0;3 1;</MENU>"},
      {"GETANALOGSEL", "<AnalogSel>Нет;Ia;Ib;Ic;</AnalogSel>"},
      {"GETINFO",
       "<INFO><VariantPRK>ПРК-10М.В2</VariantPRK><OrderCode>ПРК10М-51</OrderCode><SerialNmbr>0042</SerialNmbr>"
       "<VersionFW>3.1</VersionFW><Object>ЦЭС</Object><Substation>ПС 110</Substation><Connection></Connection>"
       "<ModBusAddr>5</ModBusAddr></INFO>"},
      // The signal list of the settings file, told back as protection functions (a
      // "?" for the stage number) and as the inputs and outputs of the cards.
      {"GETDESCSEL",
       "<DESCSEL><IO><SLOT><index>0</index><INPUT><index>1</index><name>ДВ1</name></INPUT>"
       "<OUTPUT><index>1</index><name>Реле1</name></OUTPUT></SLOT>"
       "<SLOT><index>2</index><INPUT><index>1</index><name>ДВ1</name></INPUT></SLOT></IO>"
       "<PROTECT><P><M>3</M><L>Сраб. МТЗ-?</L><mbus>64</mbus></P><P><M>2</M><L>Сраб. ЗМН</L><mbus>96</mbus></P>"
       "</PROTECT></DESCSEL>"},
      {"GETSUBITEMS 3 1 0",
       "<SMENU name=\"МТЗ-2\" note=\"\" index=\"3\" stage=\"1\" maxStageStngID=\"0\" menuID=\"4\">"
       "<S name=\"Уставка\" id=\"262145\" type=\"float\" mbaddr=\"528\" linkedMenuIdx=\"0\" ro=\"0\">"
       "<pr>1</pr><min>0</min><max>50</max><D>0</D><V>2</V></S></SMENU>"},
      {"GETSUBITEMS 9 0 0", "ERROR"},
      {"GETSUBITEMS 3", "ERROR"},
      {"GETMAIN 1", "ERROR"},
      {"HELLO", "ERROR"},
      {"getid", "ERROR"},
  };
  // All the cases share one relay, since none of them changes a value.
  for (const auto& c : cases) EXPECT_EQ(Ask(relay, c.command), c.reply) << c.command;
}

TEST(UsbProtocol, WrittenValuesComeBackInTheMenuAndSaveConfirms) {
  // Item ids are decimal: 131077 = 0x20005 Ступени, 131079 = 0x20007 Ток, 131073 = 0x20001 Объект,
  // 131080 = 0x20008 Фазы, 131078 = 0x20006 Маска.
  Relay relay(TestModel(), Usb());
  EXPECT_EQ(Ask(relay, "SETSVAL 2 1 131077 2"), "OK");           // sel "Ступени"
  EXPECT_EQ(Ask(relay, "SETSVAL 2 1 131079 -2.25"), "OK");       // float "Ток"
  // The outer quotes mark the text, and the inner ones stay in the value, as the menu check below
  // shows.
  EXPECT_EQ(Ask(relay, "SETSSTR 2 1 131073 \"ПС \"Южная\"\""), "OK");  // text with quotes inside
  // The three phase codes 3, 0 and 1 come back as PLS "3;0;1;".
  EXPECT_EQ(Ask(relay, "SETPHASES 2 1 131080 3 0 1"), "OK");
  // 5 is 0b0101, so it fits the item's 4 bits.
  EXPECT_EQ(Ask(relay, "SETSVAL 2 1 131078 5"), "OK");           // bitfield
  EXPECT_EQ(Ask(relay, "SAVE"), "OK");
  std::string menu = Ask(relay, "GETSUBITEMS 2 0 0");
  // A sel item's V holds the chosen position, 2, while L keeps the list unchanged.
  EXPECT_NE(menu.find("<L>0;1;2;</L><D>0</D><V>2</V>"), std::string::npos) << menu;
  EXPECT_NE(menu.find("<V>-2.25</V>"), std::string::npos) << menu;
  EXPECT_NE(menu.find("<V>ПС \"Южная\"</V>"), std::string::npos) << menu;
  EXPECT_NE(menu.find("<PLS>3;0;1;</PLS>"), std::string::npos) << menu;
  EXPECT_NE(menu.find("<LSBFirst>0</LSBFirst><L>Маска</L><D>0</D><V>5</V>"), std::string::npos) << menu;
  // The identity follows the rows it is made of.
  EXPECT_NE(Ask(relay, "GETINFO").find("<Object>ПС \"Южная\"</Object>"), std::string::npos);
}

TEST(UsbProtocol, RefusedWritesLeaveTheValueAlone) {
  struct Case {
    const char* command;
    // The limits come from the test device. Ступени lists "0;1;2;", so 3 is past its end. Ток has
    // a max of 100, and 16 is 0b10000, which needs 5 bits. 131083 = 0x2000B is the ro item, and
    // 65538 = 0x10002 the order code. Фазы has PC 3, so four codes are too many.
    const char* why;
  } cases[] = {
      {"SETSVAL 2 1 131077 3", "selection past its list"},
      {"SETSVAL 2 1 131077 -1", "selection text not in the list"},
      {"SETSVAL 2 1 131079 100.5", "number above its maximum"},
      {"SETSVAL 2 1 131079 1,5", "number with a comma"},
      {"SETSVAL 2 1 131079 nan", "not a number"},
      {"SETSVAL 2 1 131078 16", "bitfield wider than its 4 bits"},
      {"SETSVAL 2 1 131083 1", "read-only item"},
      {"SETSVAL 2 1 65538 1", "order code"},
      {"SETSVAL 2 1 999 1", "no such item"},
      {"SETSVAL 3 1 131077 1", "item of another menu"},
      {"SETSVAL 2 1 131073 1", "number into a text item"},
      {"SETSSTR 2 1 131077 \"1\"", "text into a selection"},
      {"SETSSTR 2 1 131073 \"12345678901234567\"", "text longer than its 16 bytes"},
      {"SETSSTR 2 1 131073 ПС", "text without quotes"},
      {"SETPHASES 2 1 131080 1 2 3 1", "more phases than the item has"},
      {"SETPHASES 2 1 131080 4", "phase code past the provider list"},
      {"SETSVAL 2 1 131077", "value missing"},
      {"SETSVAL 2 1 131077 1 2", "two values"},
  };
  for (const auto& c : cases) {
    // Each case gets a new relay, so a write wrongly accepted in one case cannot change what the
    // next case compares.
    Relay relay(TestModel(), Usb());
    // The whole menu text must match before and after, not only the ERROR reply.
    std::string before = Ask(relay, "GETSUBITEMS 2 0 0");
    EXPECT_EQ(Ask(relay, c.command), "ERROR") << c.why;
    EXPECT_EQ(Ask(relay, "GETSUBITEMS 2 0 0"), before) << c.why;
  }
}

TEST(UsbProtocol, PasswordGivesTheAccessLevelAndGuardsWrites) {
  // The steps run in order on one relay. Until the right password is given, GETID reports level 0
  // and writes are refused.
  Relay relay(TestModel(), Usb("1234", 2));
  struct Step {
    const char* command;
    const char* reply;
  } steps[] = {
      {"SETSVAL 2 1 131077 2", "ERROR"},  // nobody logged in yet
      {"GETID", "ПРК-10М<0>"},
      {"GETID \"1234\"", "ПРК-10М<2>"},  // first attempt: password in quotes
      {"SETSVAL 2 1 131077 2", "OK"},
      {"GETID 4321", "ПРК-10М<0>"},  // wrong password takes access away
      {"SAVE", "ERROR"},
      {"GETID 1234", "ПРК-10М<2>"},  // the port search sends it without quotes
      {"SAVE", "OK"},
      {"GETID", "ПРК-10М<0>"},
  };
  // The last step shows that a GETID without a password also drops the level back to 0, just as a
  // wrong password does.
  for (const auto& s : steps) EXPECT_EQ(Ask(relay, s.command), s.reply) << s.command;
}

TEST(UsbProtocol, LinesMayArriveInPiecesAndTogether) {
  Relay relay(TestModel(), Usb());
  // A line without its LF is held, and nothing is answered yet.
  EXPECT_TRUE(relay.Receive("GET").empty());
  EXPECT_TRUE(relay.Receive("MA").empty());
  // A CR before the LF is accepted. The two complete lines give two outputs in order, and the
  // trailing "SA" stays buffered.
  auto out = relay.Receive("IN\r\nGETID\nSA");
  ASSERT_EQ(out.size(), 2u);
  // GETMAIN's reply is plain ASCII, so it is compared without a code-page conversion.
  EXPECT_EQ(out[0].bytes, "<MENU>1 0;2 0;3 0;3 1;</MENU>\n");
  EXPECT_EQ(Cp1251ToUtf8(out[1].bytes), "ПРК-10М<1>\n");
  EXPECT_TRUE(relay.HasPendingInput());
}
