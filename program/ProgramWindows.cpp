#include "program/ProgramWindows.h"

#include "app/SettingsExchange.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "link/UnitComm.h"
#include "monitor/MonitorRouting.h"
#include "monitor/UnitLog.h"
#include "monitor/UnitMsr.h"
#include "monitor/UnitOsc.h"
#include "settings/UnitAbout.h"

TProgramWindows::TProgramWindows(const std::function<void(TMain&)>& afterMain) {
  main = std::make_unique<TMain>();  // sets Main
  if (afterMain) afterMain(*main);
  port = std::make_unique<TSPort>();  // loads Config.ini
  SPort = port.get();
  msr = std::make_unique<TMsr>();  // sets Msr
  log = std::make_unique<TLog>();  // sets Log
  osc = std::make_unique<TOsc>();  // sets Osc
  info = std::make_unique<TInfo>();    // sets Info
  about = std::make_unique<TAbout>();  // sets About
  // Every window that takes part in device exchanges registers with the host.
  InstallSettingsExchange(main->Host());
  msr->Install(main->Host());
  log->Install(main->Host());
  osc->Install(main->Host());
  monitor::InstallMonitorRouting(main->Host());
}

TProgramWindows::~TProgramWindows() {
  about.reset();
  info.reset();
  osc.reset();
  log.reset();
  msr.reset();
  port.reset();
  main.reset();
}
