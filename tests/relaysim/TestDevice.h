/*
 * Builds a small device description by hand from SimElement nodes and parses it into the
 * DeviceModel that the relay tests run against. Leaf makes a text-only element, Item an S setting,
 * Menu an SMENU that holds items, and Signal a P entry of the signal list. TestDocument nests
 * these under a MENU root, with ANALOGSEL, DESCSEL and four menus. Attributes and children keep
 * the order given here. The USB tests compare replies such as GETSUBITEMS in that same order, so
 * reordering a list here changes what those tests expect. TestModel runs the tree through
 * DeviceModel::FromDocument.
 */
#pragma once
// A small relay built in code: enough menus and items of every kind to check the
// protocols without a settings file.
#include <initializer_list>
#include <string>
#include <utility>

#include "tools/relaysim/DeviceModel.h"

namespace relaysim::testing {

// A named element that carries only text and has no attributes or children.
inline SimElement Leaf(std::string name, std::string text) {
  SimElement e;
  e.name = std::move(name);
  e.text = std::move(text);
  return e;
}

// An S element in the settings writer's form: six attributes, then child elements.
inline SimElement Item(std::string name, unsigned id, std::string type, int mbaddr, int ro,
                       std::initializer_list<std::pair<const char*, const char*>> fields) {
  // The six attributes are set in the order the GETSUBITEMS reply prints them, and linkedMenuIdx
  // is always "0". Each field becomes a Leaf child, in the order listed.
  SimElement s;
  s.name = "S";
  s.attributes = {{"name", name}, {"id", std::to_string(id)}, {"type", type},
                  {"mbaddr", std::to_string(mbaddr)}, {"linkedMenuIdx", "0"}, {"ro", std::to_string(ro)}};
  for (auto& [k, v] : fields) s.children.push_back(Leaf(k, v));
  return s;
}

// Note and maxStageStngID are fixed, and only index, stage and menuID vary. GETMAIN reports each
// menu as "index stage".
inline SimElement Menu(std::string name, int index, int stage, int menuId, std::initializer_list<SimElement> items) {
  SimElement m;
  m.name = "SMENU";
  m.attributes = {{"name", name}, {"note", ""}, {"index", std::to_string(index)}, {"stage", std::to_string(stage)},
                  {"maxStageStngID", "0"}, {"menuID", std::to_string(menuId)}};
  for (const auto& i : items) m.children.push_back(i);
  return m;
}

// Children are made in the order L, M, S, Tab, mbus. The numbers are written out as decimal text.
inline SimElement Signal(const char* l, int m, int s, int tab, int mbus) {
  SimElement p;
  p.name = "P";
  p.children = {Leaf("L", l), Leaf("M", std::to_string(m)), Leaf("S", std::to_string(s)), Leaf("Tab", std::to_string(tab)),
                Leaf("mbus", std::to_string(mbus))};
  return p;
}

// The ids are written in hex, but the protocol gives them in decimal. For example, 0x20005 is sent
// as 131077 and 0x40001 as 262145, and mbaddr 0x210 comes back as 528.
inline SimElement TestDocument() {
  SimElement root;
  root.name = "MENU";
  root.attributes = {{"name", "ПРК-10М"}};
  SimElement analog;
  analog.name = "ANALOGSEL";
  analog.children = {Leaf("L", "Нет;Ia;Ib;Ic;")};
  root.children.push_back(analog);
  SimElement desc;
  desc.name = "DESCSEL";
  // "Нет", two stages of one protection function (menus 3 and 4 share index 3),
  // one single-stage function, then card 0 and card 2 signals.
  desc.children = {Signal("Нет", 0, 0, 4, 0),       Signal("Сраб. МТЗ-1", 1, 0, 3, 64), Signal("Сраб. МТЗ-2", 1, 1, 4, 320),
                   Signal("Сраб. ЗМН", 2, 0, 2, 96), Signal("ДВ1", 1, 1, 0, 0),         Signal("Реле1", 1, 2, 0, 0),
                   Signal("ДВ12", 1, 1, 2, 0)};
  root.children.push_back(desc);
  // Every item in this menu has ro 1. These are the values GETINFO reports, and a write to the
  // orderCode item 0x10002 (65538) is refused.
  root.children.push_back(Menu("ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ", 1, 0, 1,
                               {Item("Модиф.ПРК", 0x10001, "string", 0, 1, {{"D", ""}, {"V", "ПРК-10М.В2"}}),
                                Item("Код заказа", 0x10002, "orderCode", 8, 1, {{"D", ""}, {"V", "ПРК10М-51"}}),
                                Item("Серийн.номер", 0x10003, "string", 16, 1, {{"D", ""}, {"V", "0042"}}),
                                Item("Версия ПО", 0x10004, "string", 24, 1, {{"D", ""}, {"V", "3.1"}})}));
  // This menu holds one item of each value type. It also holds a read-only float (0x2000B =
  // 131083) and a sel with mbaddr -1, which the refused-write cases rely on.
  root.children.push_back(Menu(
      "КОНФИГУРАЦИЯ   УСТРОЙСТВА", 2, 0, 2,
      {Item("Объект", 0x20001, "string", 0x20, 0, {{"D", ""}, {"V", "ЦЭС"}}),
       Item("Подстанция", 0x20002, "string", 0x28, 0, {{"D", ""}, {"V", "ПС 110"}}),
       Item("Присоединение", 0x20003, "string", 0x30, 0, {{"D", ""}, {"V", ""}}),
       Item("Modbus адрес", 0x20004, "float", 0x100, 0, {{"pr", "0"}, {"min", "1"}, {"max", "247"}, {"D", "1"}, {"V", "5"}}),
       Item("Ступени", 0x20005, "sel", 0x101, 0, {{"L", "0;1;2;"}, {"D", "0"}, {"V", "1"}}),
       Item("Маска", 0x20006, "bitfield", 0x102, 0, {{"bits", "4"}, {"LSBFirst", "0"}, {"L", "Маска"}, {"D", "0"}, {"V", "0x0F"}}),
       Item("Ток", 0x20007, "float", 0x103, 0, {{"pr", "2"}, {"min", "-10"}, {"max", "100"}, {"D", "0"}, {"V", "1.5"}}),
       Item("Фазы", 0x20008, "phases", 0x104, 0,
            {{"phasesType", "1"}, {"PC", "3"}, {"PV", "1"}, {"PLI", "1;2;3;"}, {"PLS", "1;2;3;"}}),
       Item("Сигнал", 0x20009, "discrete", 0x105, 0, {{"pr", "0"}, {"min", "0"}, {"max", "0"}, {"D", "0"}, {"V", "8"}}),
       Item("Вход", 0x2000A, "msrInp", 0x106, 0, {{"paseSelStngID", ""}, {"nomCoefIStngID", "0"}, {"nomCoefUStngID", "0"}, {"V", "-1"}}),
       Item("Только чтение", 0x2000B, "float", 0x107, 1, {{"pr", "1"}, {"min", "0"}, {"max", "10"}, {"D", "0"}, {"V", "2.5"}}),
       Item("Без адреса", 0x2000C, "sel", -1, 0, {{"L", "нет;да;"}, {"D", "0"}, {"V", "0"}})}));
  // Menus 3 and 4 share index 3 and differ by stage, 0 and 1. That is why GETMAIN lists "3 0;3 1;"
  // and why GETSUBITEMS 3 1 0 picks МТЗ-2.
  root.children.push_back(Menu("МТЗ-1", 3, 0, 3, {Item("Уставка", 0x30001, "float", 0x200, 0, {{"pr", "1"}, {"min", "0"}, {"max", "50"}, {"D", "0"}, {"V", "1"}})}));
  root.children.push_back(Menu("МТЗ-2", 3, 1, 4, {Item("Уставка", 0x40001, "float", 0x210, 0, {{"pr", "1"}, {"min", "0"}, {"max", "50"}, {"D", "0"}, {"V", "2"}})}));
  return root;
}

// Each call parses TestDocument again into a new DeviceModel.
inline DeviceModel TestModel() { return *DeviceModel::FromDocument(TestDocument(), nullptr); }

}  // namespace relaysim::testing
