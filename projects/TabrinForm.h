#pragma once
// The main window of Tabrin: the projects on disk as a tree of objects,
// substations, connections and devices, rebuilt from the Path.ini files below
// the program folder's "Проекты". Groups exist on disk only as folders on
// the way to a device.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "projects/SettingsIdentity.h"

class QAction;
class QMenu;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tabrin {

// Node kinds; also the nodes' image indexes.
enum TNodeKind : int { NodeRoot = 0, NodeObject = 1, NodeSubstation = 2, NodeConnection = 3, NodeDevice = 4 };

// The shared state of the window's unit.
struct TTabrinUnit {
  QString ExeDir;  // the program folder, ending in "/"
  // Object, substation, connection and device folder names of the device
  // being handled, at 1..4 ("---" marks an absent level).
  std::array<QString, 5> Dirs;
  QString WorkName;  // old name during a rename, the current number, the chosen base
  bool NewNodeFlag = false;
  QTreeWidgetItem* CurrentNode = nullptr;
  TOrderData OrderData;
};
extern TTabrinUnit TabrinUnit;
inline QString& ExeDir = TabrinUnit.ExeDir;
inline std::array<QString, 5>& Dirs = TabrinUnit.Dirs;
inline QString& WorkName = TabrinUnit.WorkName;
inline bool& NewNodeFlag = TabrinUnit.NewNodeFlag;
inline QTreeWidgetItem*& CurrentNode = TabrinUnit.CurrentNode;
inline TOrderData& OrderData = TabrinUnit.OrderData;
// Puts the unit back to its start state.
void ResetTabrinUnit();

// Starts a program without waiting; each argument is passed as it stands.
using TProcessStarter = std::function<bool(const QString& program, const QStringList& arguments,
                                           const QString& workingFolder)>;
// Installs a starter (an empty one restores the real one) and returns the previous one.
TProcessStarter SetProcessStarter(TProcessStarter starter);
// The real starter: a detached process (its id in pid when given).
bool StartProgramDetached(const QString& program, const QStringList& arguments, const QString& workingFolder,
                          qint64* pid = nullptr);
// Hands a file or folder to the desktop to open.
using TShellOpener = std::function<bool(const QString& path)>;
TShellOpener SetShellOpener(TShellOpener opener);

// The Ravik program Tabrin starts: the one beside Tabrin's own executable.
QString RavikProgram();

class TTabrinForm : public QMainWindow {
 public:
  TTabrinForm();
  ~TTabrinForm() override;

  QTreeWidget* TreeView = nullptr;
  QTimer* SysTimer = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction *M11, *M12, *M13, *M14, *M21, *M22, *M23, *N25, *M24, *M31, *M32, *M33, *M41, *M42;
  QAction *N11, *N12, *N13, *N14, *N2, *N3, *N4, *N8, *N5, *N6, *N7;

  QTreeWidgetItem* Root() const;
  static int Kind(const QTreeWidgetItem* node);
  QTreeWidgetItem* Selected() const;
  void Select(QTreeWidgetItem* node);

  // The projects folder, ending in "/".
  QString ProjectsDir() const;
  void ScanProjects(const QString& folder);
  // Removes every node but the root and scans again.
  void RebuildTree();
  // The devices the last scan found a Path.ini of but did not show, each as
  // its folder below the projects folder and the reason.
  QStringList LeftOutDevices;
  // The scan's result for the user: "Окно обновлено успешно" (only when
  // `success` is asked for) or, when devices were left out, which and why.
  void ReportScan(bool success);
  // Nodes in display order, the root first (index 0).
  QList<QTreeWidgetItem*> AllNodes() const;
  QTreeWidgetItem* FindNodeByText(const QString& text, int fromIndex) const;
  // The node's folder below the projects folder ("" for the root, ending in
  // "/" otherwise), as NodePath gives it but leaving Dirs alone.
  static QString FolderOf(const QTreeWidgetItem* node);
  // Another node whose folder is the node's own, or nullptr. All children
  // of a node share its folder whatever their kind, so an object and a
  // substation of one name below the root, or a group named like a device
  // folder beside it, would be one folder; groups that share a folder pass
  // the clash on to their children of one name.
  QTreeWidgetItem* NodeSharingFolder(const QTreeWidgetItem* node) const;
  // A name is one folder: another node shares the node's folder.
  bool HasSameSibling(const QTreeWidgetItem* node) const { return NodeSharingFolder(node) != nullptr; }
  // A device node type "-" number anywhere in the tree.
  bool DeviceExists(const QString& text) const;

  QTreeWidgetItem* AddTreeNode(QTreeWidgetItem* parent, const QString& baseName);
  void AddDevice();
  void StartRename();
  // End of label editing with the text the user typed.
  void TreeViewEdited(QTreeWidgetItem* node, const QString& text);
  // The node's folder path below the projects folder ("" for the root,
  // ending in "/" otherwise); fills Dirs on the way.
  QString NodePath(const QTreeWidgetItem* node);
  bool RenameNodeFolder();
  void DeleteSelected();
  void OpenSelectedFolder();
  void ChangeDeviceNumber(bool serialMode);
  // Starts Ravik on the device node's settings file.
  void StartRavik(QTreeWidgetItem* device);
  // Enables and shows the menu items for a node.
  void UpdateMenus(const QTreeWidgetItem* node);
  // A later start of Tabrin asked for the window.
  void BringToFront();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  QTreeWidgetItem* AddChild(QTreeWidgetItem* parent, const QString& text, int kind);
  void OpenLabelEditor(QTreeWidgetItem* node);
  void MakeReadOnly();
  void OnItemChanged(QTreeWidgetItem* item);
  void OnItemClicked(QTreeWidgetItem* item);
  void ShowAbout();
  // "Справка": the help file through the desktop, or a message that it is missing.
  void OpenHelp();
  void AddDeviceNode(QTreeWidgetItem* parent, const QString& text);
  // Asks for a number until it is a number and not taken; empty when cancelled.
  // parent: the node the device lies below (a node or folder there of the
  // device's name counts as taken).
  QString AskDeviceNumber(const QString& type, const QString& number, int mode, bool serialMode,
                          const QTreeWidgetItem* parent);
  // The folder name is taken below parent: by a node of any kind, or by a
  // folder on disk.
  bool NameTakenBelow(const QTreeWidgetItem* parent, const QString& name) const;
  // The node (not `except`) whose folder below the projects folder is this one.
  QTreeWidgetItem* NodeWithFolder(const QString& folder, const QTreeWidgetItem* except) const;
  // The device's settings folder (ending in "/"), after NodePath.
  QString DeviceSettingsFolder(const QTreeWidgetItem* device);
  bool DeleteDevice(QTreeWidgetItem* node);
  void DeleteGroup(QTreeWidgetItem* node);
  void DeleteAll();

  bool editing_ = false;
  QTreeWidgetItem* editNode_ = nullptr;
  QString editOldText_;
};

// The one main window while it exists.
extern TTabrinForm* TabrinForm;

}  // namespace tabrin
