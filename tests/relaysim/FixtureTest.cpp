// The relay serving the shared settings fixture, checked through the replies the
// program reads.
#include <gtest/gtest.h>

#include <map>

#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SettingsFile.h"
#include "tools/relaysim/SimText.h"

using namespace relaysim;

namespace {

// The fixture directory is built from the RAVIK_SOURCE_DIR macro, so the tests find their files
// whatever the working directory is.
const std::filesystem::path kFixtures = std::filesystem::path(RAVIK_SOURCE_DIR) / "tests" / "fixtures";

// Loads a fixture and builds its device model. Failures are recorded with EXPECT rather than
// ASSERT, because ASSERT cannot return a value from this function. If the file does not load, the
// model of an empty MENU element is returned so the test can go on and report its own mismatches.
DeviceModel LoadFixture(const char* name) {
  std::string error;
  auto root = LoadSettingsFile(kFixtures / name, &error);
  EXPECT_TRUE(root) << error;
  if (!root) return *DeviceModel::FromDocument(SimElement{"MENU", {}, {}, {}}, nullptr);
  auto model = DeviceModel::FromDocument(*root, &error);
  EXPECT_TRUE(model) << error;
  return *model;
}

// What the program makes of a GETDESCSEL reply and the menu list: its list of internal
// logic signals, built the way the program builds it.
std::vector<DiscSelEntry> RebuildSignals(const SimElement& description, const std::vector<SimMenu>& menus) {
  // The list opens with one fixed entry. Its Tab field is raised once for every protection signal
  // added below.
  std::vector<DiscSelEntry> list{{"Нет", 0, 0, 1, 0}};
  // The signal number counts every PROTECT child, including children that match no menu. An
  // unmatched child still uses up a number.
  int number = 0;
  if (const SimElement* protect = description.Child("PROTECT"))
    for (const auto& p : protect->children) {
      ++number;
      auto field = [&](const char* n) { return p.Child(n) ? p.Child(n)->text : std::string(); };
      auto m = static_cast<std::uint16_t>(ParseIntLoose(field("M")));
      auto mbus = static_cast<std::uint16_t>(ParseIntLoose(field("mbus")));
      // One entry is added per menu whose index equals the signal's M, which means one per stage.
      // With GETMAIN listing "3 0;3 1;3 2", a signal with M 3 gives three entries.
      for (std::size_t k = 0; k < menus.size(); ++k) {
        if (menus[k].index != m) continue;
        std::string l = field("L");
        // Only the first '?' in the label is replaced, and it becomes the 1-based stage. For stage
        // 1, a label "X?" becomes "X2".
        if (auto mark = l.find('?'); mark != std::string::npos)
          l = l.substr(0, mark) + std::to_string(menus[k].stage + 1) + l.substr(mark + 1);
        list.push_back({l, static_cast<std::uint16_t>(number), menus[k].stage,
                        static_cast<std::uint16_t>(k + 1), static_cast<std::uint16_t>(mbus + 256 * menus[k].stage)});
        ++list[0].Tab;
      }
    }
  // Within an IO slot, an "index" child sets the card number for the children after it. The card
  // number starts again at 0 for each slot.
  if (const SimElement* io = description.Child("IO"))
    for (const auto& slot : io->children) {
      std::uint16_t card = 0;
      for (const auto& c : slot.children) {
        if (c.name == "index") {
          card = static_cast<std::uint16_t>(ParseIntLoose(c.text));
          continue;
        }
        std::string name = c.Child("name")->text;
        // A nonzero card number is added to the name, so a name "D" on card 2 becomes "D2". Card 0
        // leaves the name as it is.
        if (card != 0) name += std::to_string(card);
        list.push_back({name, static_cast<std::uint16_t>(ParseIntLoose(c.Child("index")->text)),
                        static_cast<std::uint16_t>(c.name == "INPUT" ? 1 : 2), card, 0});
      }
    }
  return list;
}

// Sends one command with its newline and joins every output chunk. It then drops the last byte,
// which is the reply's newline, and converts the reply from CP1251 to UTF-8. An empty reply stays
// empty.
std::string Ask(Relay& relay, const char* command) {
  std::string reply;
  for (const auto& o : relay.Receive(std::string(command) + "\n")) reply += o.bytes;
  if (!reply.empty()) reply.pop_back();
  return Cp1251ToUtf8(reply);
}

}  // namespace

// The XML and RVK forms of the fixture must give the same name and menus. Each menu item is
// compared through its ToXml text. The identity fields and Modbus address are read from the XML
// form.
TEST(Fixture, BothFileFormsGiveTheSameDevice) {
  DeviceModel xml = LoadFixture("prk10m.xml");
  DeviceModel rvk = LoadFixture("prk10m.rvk");
  EXPECT_EQ(xml.DeviceName(), "ПРК-10М");
  EXPECT_EQ(xml.Menus().size(), 9u);
  EXPECT_EQ(rvk.DeviceName(), xml.DeviceName());
  ASSERT_EQ(rvk.Menus().size(), xml.Menus().size());
  for (std::size_t m = 0; m < xml.Menus().size(); ++m) {
    // Item counts are asserted before the inner loop indexes both vectors by the XML side's size.
    ASSERT_EQ(rvk.Menus()[m].items.size(), xml.Menus()[m].items.size());
    for (std::size_t i = 0; i < xml.Menus()[m].items.size(); ++i)
      EXPECT_EQ(ToXml(rvk.Menus()[m].items[i].element), ToXml(xml.Menus()[m].items[i].element));
  }
  Identity id = xml.GetIdentity();
  EXPECT_EQ(id.modification, "ПРК-10М.В2");
  EXPECT_EQ(id.orderCode, "ПРК10М-В2-51");
  EXPECT_EQ(id.serial, "10М-004217");
  EXPECT_EQ(id.object, "ЦЭС Запад");
  EXPECT_EQ(id.connection, "Ввод 10кВ Т1");
  EXPECT_EQ(xml.ConfiguredModbusAddress(), 5);
}

TEST(Fixture, MenuListAndSignalDescriptionRebuildTheFile) {
  DeviceModel model = LoadFixture("prk10m.xml");
  // The menus and expected signal list are copied out before the model is moved into the relay.
  std::vector<SimMenu> menus = model.Menus();
  std::vector<DiscSelEntry> expected = model.DiscSels();
  RelayOptions options;
  Relay relay(std::move(model), options);
  EXPECT_EQ(Ask(relay, "GETMAIN"), "<MENU>1 0;2 0;3 0;3 1;3 2;4 0;5 0;6 0;7 0;</MENU>");
  EXPECT_EQ(Ask(relay, "GETANALOGSEL"), "<AnalogSel>Нет;Ia1;Ib1;Ic1;Ia2;Ib2;Ic2;3I0;Ua;Ub;Uc;3U0;</AnalogSel>");

  std::string error;
  // Ask returned UTF-8, so the reply is turned back into CP1251 and given a Windows-1251
  // declaration. The parser then gets the same kind of bytes it reads from a settings file.
  auto description = ParseSettingsXml(Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"Windows-1251\" ?>") +
                                          Utf8ToCp1251(Ask(relay, "GETDESCSEL")),
                                      &error);
  ASSERT_TRUE(description) << error;
  auto rebuilt = RebuildSignals(*description, menus);
  // The sizes are asserted first so the loop below indexes both lists in range. Each mismatch
  // reports its index.
  ASSERT_EQ(rebuilt.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rebuilt[i].L, expected[i].L) << i;
    EXPECT_EQ(rebuilt[i].M, expected[i].M) << i;
    EXPECT_EQ(rebuilt[i].S, expected[i].S) << i;
    EXPECT_EQ(rebuilt[i].Tab, expected[i].Tab) << i;
    EXPECT_EQ(rebuilt[i].mbus, expected[i].mbus) << i;
  }
}

TEST(Fixture, EveryMenuIsServedAsTheFileHoldsIt) {
  DeviceModel model = LoadFixture("prk10m.xml");
  std::vector<SimMenu> menus = model.Menus();
  Relay relay(std::move(model), RelayOptions{});
  for (const auto& menu : menus) {
    // Each menu is requested by its index and stage, with a trailing 0.
    std::string command = "GETSUBITEMS " + std::to_string(menu.index) + " " + std::to_string(menu.stage) + " 0";
    std::string reply = Ask(relay, command.c_str());
    std::string error;
    // The reply is wrapped in a MENU root so that it parses as a document whose only child is the
    // served menu.
    auto parsed = ParseSettingsXml(Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"Windows-1251\" ?><MENU>" +
                                                reply + "</MENU>"),
                                   &error);
    ASSERT_TRUE(parsed) << command << ": " << error;
    ASSERT_EQ(parsed->children.size(), 1u) << command;
    const SimElement& smenu = parsed->children[0];
    EXPECT_EQ(*smenu.Field("name"), menu.name);
    std::size_t items = 0;
    for (const auto& c : smenu.children) {
      // Only S children are compared with the file's items. The counter catches extra items
      // through the ASSERT_LT before indexing, and missing items through the final count check.
      if (c.name != "S") continue;
      ASSERT_LT(items, menu.items.size()) << command;
      EXPECT_EQ(ToXml(c), ToXml(menu.items[items++].element)) << command;
    }
    EXPECT_EQ(items, menu.items.size()) << command;
  }
}
