#pragma once
// A main window without a window for the settings model's tests: a page
// control and the texts the model sets, plus loading helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/ArchiveFolders.h"
#include "settings/DialogSeam.h"
#include "settings/Interrelations.h"
#include "settings/MainWindowPort.h"
#include "settings/PageControl.h"
#include "settings/UnitData.h"
#include "tests/support/SavedGlobals.h"
#include "xml/XmlDocument.h"

class TestMainWindow : public TMainWindowPort {
 public:
  TPageControl* PageControl() override { return &tabs; }
  bool RirevMode() const override { return rirev; }
  void SetCaption(const QString& text) override { caption = text; }
  void SetHeadPanelVisible(bool visible) override { headPanelVisible = visible; }

  TPageControl tabs{nullptr};
  bool rirev = false;
  QString caption;
  bool headPanelVisible = true;
};

inline std::string FixturePath(const std::string& name) {
  return std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/" + name;
}

class ModelTest : public SavedGlobalsTest {
 protected:
  void SetUp() override {
    Keep(SiteNames);
    MainPort = &window;
    CloseConfiguration();
  }
  void TearDown() override {
    CloseConfiguration();
    MainPort = nullptr;
    SavedGlobalsTest::TearDown();
  }

  // A settings file as the program opens it (before the interrelations).
  bool LoadFile(const std::string& name) {
    auto doc = TXmlDocument::Create();
    if (!doc->LoadDocumentFile(FixturePath(name))) return false;
    return LoadMenusFromXml(doc.release(), 2);
  }
  // A settings document given as UTF-8 text of its root element.
  bool LoadText(const std::string& menuXml) {
    auto doc = TXmlDocument::Create();
    doc->ParseText("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + menuXml);
    return LoadMenusFromXml(doc.release(), 2);
  }

  // The row of menu `menu` (from 1) whose caption is `name`.
  static TMenuPanel* Row(uint16_t menu, const QString& name) {
    if (menu == 0 || menu > MenuRows.size()) return nullptr;
    for (TMenuPanel* row : MenuRows[menu - 1])
      if (row->NameLabel->text() == name) return row;
    return nullptr;
  }
  static QStringList BoxItems(const QComboBox* box) {
    QStringList items;
    if (box)
      for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  // Hidden by the model (the pages themselves are never on screen here).
  static bool Hidden(const QWidget* row) { return !row->isVisibleTo(row->parentWidget()); }
  // The user picks an entry of a row's first box.
  static void Choose(TMenuPanel* row, const QString& text) {
    row->SelCombo->setCurrentIndex(row->SelCombo->findText(text));
  }

  TestMainWindow window;
  ScriptedDialogs dialogs;
};
