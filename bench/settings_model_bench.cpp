// Opening a configuration of many menus into the main window (pages, rows,
// interrelations, then the requests the new widgets left for the event loop)
// and closing it again: menus per second for 250, 1000 and 4000 menus in the
// same run. The small configuration is the reference: with the time growing
// in step with the menus the rate of the large ones stays near its rate; a
// cost per menu that grows with the menus shows as a falling rate.
//
// Each size opens once per repetition, so every size starts from the heap the
// one before left; the median of 9 is reported. Run with
// --benchmark_enable_random_interleaving=true to interleave the sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/UnitMain.h"
#include "settings/DialogSeam.h"
#include "settings/Interrelations.h"
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"

namespace {

std::string MenusText(int menus) {
  std::string text = "<?xml version=\"1.0\"?><MENU name=\"D\">";
  for (int m = 1; m <= menus; ++m)
    text += "<SMENU name=\"M" + std::to_string(m) + "\" note=\"\" index=\"" + std::to_string(m % 200) +
            "\" stage=\"0\" menuID=\"" + std::to_string(m) + "\"><S name=\"F\" id=\"" + std::to_string(m * 65536 + 1) +
            "\" type=\"float\"><pr>1</pr><min>0</min><max>99</max><V>1.5</V></S>"
            "<S name=\"S\" id=\"" + std::to_string(m * 65536 + 2) + "\" type=\"sel\"><L>a;b;</L><V>1</V></S></SMENU>";
  return text + "</MENU>";
}

TMain& Window() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  static ScriptedDialogs* dialogs = new ScriptedDialogs;
  static TMain* main = [] {
    auto* m = new TMain;
    m->TimerSys->stop();
    return m;
  }();
  (void)app;
  dialogs->calls.clear();
  return *main;
}

void BM_OpenMenus(benchmark::State& state) {
  Window();
  const int menus = static_cast<int>(state.range(0));
  const std::string text = MenusText(menus);
  for (auto _ : state) {
    auto doc = TXmlDocument::Create();
    doc->ParseText(text);
    const bool loaded = LoadMenusFromXml(doc.release(), 2) && BuildInterrelations();
    QCoreApplication::sendPostedEvents();  // what the event loop does next
    CloseConfiguration();
    QCoreApplication::sendPostedEvents();
    if (!loaded) state.SkipWithError("the configuration did not load");
  }
  state.SetItemsProcessed(state.iterations() * menus);  // menus per second
}
BENCHMARK(BM_OpenMenus)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

}  // namespace
