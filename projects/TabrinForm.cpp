/*
 * Builds and runs the main window's tree of projects: the constructor makes the tree, the menus
 * and a retry timer, adds the root, scans the projects folder and selects the root. Each item's
 * kind is stored in its Qt::UserRole data, and that kind decides which menu actions are enabled
 * and which kinds may go below which. A rename is a guarded label edit: OpenLabelEditor records
 * the node and its old text and sets editing_, OnItemChanged takes the typed text, puts the old
 * text back and hands the typed text to TreeViewEdited, and MakeReadOnly ends the edit. Program
 * starts and desktop opens go through replaceable hooks, falling back to a detached QProcess and
 * the desktop link opener.
 */
#include "projects/TabrinForm.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "platform/ProgramDir.h"
#include "projects/MessageDialog.h"
#include "settings/DesktopLink.h"
#include "settings/FileOpenFailure.h"
#include "settings/FocusInSight.h"
#include "projects/ProjectNames.h"
#include "settings/UnitAbout.h"

namespace tabrin {

TTabrinUnit TabrinUnit;
TTabrinForm* TabrinForm = nullptr;

// Dirs is a reference into TabrinUnit, so it stays valid after the whole struct is replaced; all
// five levels, index 0 included, become "---", and ExeDir is left empty.
void ResetTabrinUnit() {
  TabrinUnit = TTabrinUnit{};
  for (QString& level : Dirs) level = QStringLiteral("---");
}

namespace {

// Function-local statics are built on first use, whatever the static initialisation order; an
// empty std::function means that no hook is installed.
TProcessStarter& Starter() {
  static TProcessStarter starter;
  return starter;
}
TShellOpener& Opener() {
  static TShellOpener opener;
  return opener;
}

}  // namespace

// The current hook is moved out and the new one moved in; handing the returned hook back later
// restores it, and an empty one makes StartProgram use StartProgramDetached.
TProcessStarter SetProcessStarter(TProcessStarter starter) {
  TProcessStarter previous = std::move(Starter());
  Starter() = std::move(starter);
  return previous;
}

TShellOpener SetShellOpener(TShellOpener opener) {
  TShellOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

bool StartProgramDetached(const QString& program, const QStringList& arguments, const QString& workingFolder,
                          qint64* pid) {
  // Does not wait for the program: the result only says whether it was started, and pid is filled
  // only when given.
  return QProcess::startDetached(program, arguments, workingFolder, pid);
}

// An installed starter replaces the detached start entirely; the fallback asks for no pid.
bool StartProgram(const QString& program, const QStringList& arguments, const QString& folder) {
  if (Starter()) return Starter()(program, arguments, folder);
  return StartProgramDetached(program, arguments, folder);
}

void OpenForUser(const QString& caption, const QString& path) {
  // The desktop only says that it failed; the user is told what and why.
  const auto say = [caption, path](const QString& why) {
    MessageDialog(caption, QStringLiteral("Не удалось открыть:\n") + path + QLatin1Char('\n') + why, 0, 3);
  };
  // An installed opener answers at once, so its failure is said here and the desktop is never
  // asked.
  if (Opener()) {
    if (!Opener()(path)) say(WhyFileNotOpened(path));
    return;
  }
  // The opener's failure comes once it has ended; it is said while the
  // main window lives.
  QObject* context = TabrinForm ? static_cast<QObject*>(TabrinForm) : QCoreApplication::instance();
  // Without the main window, the application object is the context; a false return is said at once
  // with WhyFileNotOpened's reason.
  if (!OpenLinkOnDesktop(QUrl::fromLocalFile(path), context, say)) say(WhyFileNotOpened(path));
}

// Only joins the executable's folder and the name; nothing checks that the file is there.
QString RavikProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Ravik"); }

TTabrinForm::TTabrinForm() {
  // The global is set before the scan and the About window are made.
  TabrinForm = this;
  setWindowTitle(QStringLiteral("Tabrin"));
  resize(600, 400);
  setMinimumSize(400, 150);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(300, 200));

  TreeView = new QTreeWidget(this);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setHeaderHidden(true);
  TreeView->setIndentation(35);
  // No trigger opens an editor: labels are edited only when OpenLabelEditor calls editItem.
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  // itemEntered, which sets the cursor below, is emitted only while mouse tracking is on.
  TreeView->setMouseTracking(true);
  QFont font(QStringLiteral("Arial Narrow"));
  font.setBold(true);
  TreeView->setFont(font);
  // Lets eventFilter turn the Delete key into DeleteSelected.
  TreeView->installEventFilter(this);
  setCentralWidget(TreeView);
  // The tree taking the focus shows its current node.
  KeepFocusInSight(this);

  SysTimer = new QTimer(this);
  // One 100 ms shot after TreeViewEdited refused a name that clashes with another node's folder.
  SysTimer->setSingleShot(true);
  SysTimer->setInterval(100);
  // editing_ is cleared before the old name (WorkName) goes back, so the text change is ignored by
  // OnItemChanged; then the editor opens again on the selected node.
  connect(SysTimer, &QTimer::timeout, this, [this] {
    if (QTreeWidgetItem* node = Selected()) {
      editing_ = false;
      node->setText(0, WorkName);
      OpenLabelEditor(node);
    }
  });

  // The actions must exist before any signal that calls UpdateMenus, which uses them without
  // checking for null.
  BuildMenus();
  // The same About window as Ravik's, under Tabrin's caption; a link it
  // cannot open is said in Tabrin's message box.
  if (!About) {
    auto* about = new TAbout(this, QStringLiteral("О Tabrin"));  // sets About
    about->ShowLinkFailure = [](const QString& caption, const QString& text) { MessageDialog(caption, text, 0, 3); };
  }
  // itemChanged also fires for flag changes and for other text changes; OnItemChanged keeps only
  // the end of the open edit.
  connect(TreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
  connect(TreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { OnItemClicked(item); });
  // A label editor closed without a new text (Escape, or the text left as
  // it was) reports no change: the edit ends all the same, so that the
  // Delete key works again and the tree is read-only.
  connect(TreeView->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    if (editing_) MakeReadOnly();
  });
  connect(TreeView, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node, QTreeWidgetItem*) { UpdateMenus(node); });
  connect(TreeView, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item, int) {
    // The pointing hand marks devices, the one kind a click can act on (see OnItemClicked).
    TreeView->setCursor(Kind(item) == NodeDevice ? Qt::PointingHandCursor : Qt::ArrowCursor);
  });
  connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click on a node selects it first, so the menu acts on that node; on empty space the
    // current node stays.
    if (QTreeWidgetItem* node = TreeView->itemAt(at)) Select(node);
    UpdateMenus(Selected());
    PopupMenu->popup(TreeView->viewport()->mapToGlobal(at));
  });

  // Start: the root, then the projects on disk.
  ResetTabrinUnit();
  // Set only after ResetTabrinUnit, which empties ExeDir.
  ExeDir = QString::fromStdString(platform::ProgramDir().string());
  // The trailing slash lets ProjectsDir and the help path be built by plain concatenation.
  if (!ExeDir.endsWith(QLatin1Char('/'))) ExeDir += QLatin1Char('/');
  // With no parent the root becomes top-level item 0, the one Root returns.
  AddChild(nullptr, QStringLiteral("Проекты"), NodeRoot);
  // Emptied first, so ReportScan tells only of this scan.
  LeftOutDevices.clear();
  ScanProjects(ProjectsDir());
  Select(Root());
  // false: at start only left-out devices are reported, never a success message.
  ReportScan(false);
}

TTabrinForm::~TTabrinForm() {
  ReleaseLinkOpeners(this);
  // The global is cleared only while it still points at this window.
  if (TabrinForm == this) TabrinForm = nullptr;
  // CurrentNode points into this window's tree and must not outlive it.
  CurrentNode = nullptr;
}

void TTabrinForm::BuildMenus() {
  // Each entry gets a menu-bar action and, when twin is true, a context-menu copy with the same
  // caption and operation; UpdateMenus enables each pair together.
  auto pair = [this](QMenu* menu, const QString& caption, std::function<void()> operation, bool twin) {
    QAction* main = menu->addAction(caption, this, operation);
    QAction* popup = twin ? PopupMenu->addAction(caption, this, operation) : nullptr;
    return std::pair{main, popup};
  };
  // Must come before the first call of pair, which adds to PopupMenu.
  PopupMenu = new QMenu(this);
  QMenu* insert = menuBar()->addMenu(QStringLiteral("Вставить"));
  std::tie(M11, N11) = pair(insert, QStringLiteral("Объект"), [this] { AddTreeNode(Selected(), QStringLiteral("Объект")); }, true);
  std::tie(M12, N12) =
      pair(insert, QStringLiteral("Подстанция"), [this] { AddTreeNode(Selected(), QStringLiteral("Подстанция")); }, true);
  std::tie(M13, N13) = pair(insert, QStringLiteral("Присоединение"),
                            [this] { AddTreeNode(Selected(), QStringLiteral("Присоединение")); }, true);
  // Devices go through AddDevice, not AddTreeNode.
  std::tie(M14, N14) = pair(insert, QStringLiteral("Устройство"), [this] { AddDevice(); }, true);
  QMenu* edit = menuBar()->addMenu(QStringLiteral("Редактировать"));
  std::tie(M21, N2) = pair(edit, QStringLiteral("Переименовать"), [this] { StartRename(); }, true);
  std::tie(M22, N3) = pair(edit, QStringLiteral("Изменить сер. номер"), [this] { ChangeDeviceNumber(true); }, true);
  std::tie(M23, N4) = pair(edit, QStringLiteral("Изменить код заказа"), [this] { ChangeDeviceNumber(false); }, true);
  std::tie(N25, N8) = pair(edit, QStringLiteral("Открыть папку"), [this] { OpenSelectedFolder(); }, true);
  std::tie(M24, N5) = pair(edit, QStringLiteral("Удалить"), [this] { DeleteSelected(); }, true);
  QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
  std::tie(M31, N6) = pair(view, QStringLiteral("Показать все"), [this] { TreeView->expandAll(); }, true);
  std::tie(M32, N7) = pair(view, QStringLiteral("Свернуть все"), [this] {
    TreeView->collapseAll();
    // The root is expanded again, so the top-level nodes stay in view after collapsing.
    Root()->setExpanded(true);
  }, true);
  // Only in the menu bar; after the rebuild a success message is asked for.
  M33 = pair(view, QStringLiteral("Обновить окно"), [this] {
          RebuildTree();
          ReportScan(true);
        }, false).first;
  QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
  M41 = pair(help, QStringLiteral("Справка"), [this] { OpenHelp(); }, false).first;
  M42 = pair(help, QStringLiteral("О программе"), [this] { ShowAbout(); }, false).first;
  // The number items start hidden; UpdateMenus shows them only for a device.
  for (QAction* action : {M22, M23, N3, N4}) action->setVisible(false);
}

void TTabrinForm::ShowAbout() {
  if (About) About->show();  // without waiting
}

void TTabrinForm::OpenHelp() {
  const QString help = ExeDir + QStringLiteral("Tabrin_help.chm");
  // Without the file the command would do nothing at all: say what is missing.
  if (!QFileInfo(help).isFile()) {
    MessageDialog(QStringLiteral("Справка"), QStringLiteral("Файл справки не найден:\n") + help, 0, 3);
    return;
  }
  OpenForUser(QStringLiteral("Справка"), help);
}

void TTabrinForm::UpdateMenus(const QTreeWidgetItem* node) {
  // A null node leaves every action as it was.
  if (!node) return;
  const int kind = Kind(node);
  auto both = [](QAction* main, QAction* twin, bool enabled) {
    main->setEnabled(enabled);
    if (twin) twin->setEnabled(enabled);
  };
  // The comparisons rely on the kinds' order, root 0 up to device 4; for a substation (2): object
  // off, substation off, connection on, device on.
  both(M11, N11, kind == NodeRoot);
  both(M12, N12, kind <= NodeObject);
  both(M13, N13, kind <= NodeSubstation);
  both(M14, N14, kind != NodeDevice);
  both(M21, N2, kind != NodeRoot);
  const bool device = kind == NodeDevice;
  // For a device, rename is hidden and the two number changes are shown in its place.
  for (QAction* action : {M21, N2}) action->setVisible(!device);
  for (QAction* action : {M22, M23, N3, N4}) action->setVisible(device);
}

void TTabrinForm::BringToFront() {
  // A minimised window is restored before it is raised and activated.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

QTreeWidgetItem* TTabrinForm::Root() const { return TreeView->topLevelItem(0); }

// Null gives -1, below every kind; an item without kind data reads as 0, the root's kind.
int TTabrinForm::Kind(const QTreeWidgetItem* node) { return node ? node->data(0, Qt::UserRole).toInt() : -1; }

QTreeWidgetItem* TTabrinForm::Selected() const { return TreeView->currentItem(); }

void TTabrinForm::Select(QTreeWidgetItem* node) {
  // Null is ignored, so the current item stays.
  if (node) TreeView->setCurrentItem(node);
}

QString TTabrinForm::ProjectsDir() const { return ExeDir + QStringLiteral("Проекты/"); }

QTreeWidgetItem* TTabrinForm::AddChild(QTreeWidgetItem* parent, const QString& text, int kind) {
  auto* node = new QTreeWidgetItem(QStringList{text});
  node->setData(0, Qt::UserRole, kind);
  QFont font = TreeView->font();
  font.setBold(true);
  if (kind == NodeDevice) {
    font.setUnderline(true);
    node->setForeground(0, QColor(Qt::blue));
  }
  node->setFont(0, font);
  node->setIcon(0, style()->standardIcon(kind == NodeDevice ? QStyle::SP_DriveHDIcon : QStyle::SP_DirIcon));
  // editing_ is cleared around the insertion, so any itemChanged it raises is not taken for the
  // end of an edit; an open edit then goes on.
  const bool wasEditing = editing_;
  editing_ = false;  // adding a node is no label edit
  if (parent)
    parent->addChild(node);
  else
    TreeView->addTopLevelItem(node);
  editing_ = wasEditing;
  // CurrentNode follows the most recently added node.
  CurrentNode = node;
  return node;
}

QList<QTreeWidgetItem*> TTabrinForm::AllNodes() const {
  QList<QTreeWidgetItem*> nodes;
  // Depth-first in display order, collapsed children included, so the root is at index 0.
  for (QTreeWidgetItemIterator it(TreeView); *it; ++it) nodes << *it;
  return nodes;
}

QTreeWidgetItem* TTabrinForm::FindNodeByText(const QString& text, int fromIndex) const {
  const QList<QTreeWidgetItem*> nodes = AllNodes();
  // A negative start counts as 0; the first match at or after the start is returned.
  for (int n = std::max(0, fromIndex); n < nodes.size(); ++n)
    if (nodes[n]->text(0) == text) return nodes[n];
  return nullptr;
}

QString TTabrinForm::FolderOf(const QTreeWidgetItem* node) {
  if (!node || Kind(node) == NodeRoot) return {};
  // Recursion up to the root, which adds nothing: object "A" holding substation "B" gives "A/B/".
  return FolderOf(node->parent()) + node->text(0) + QLatin1Char('/');
}

QTreeWidgetItem* TTabrinForm::NodeWithFolder(const QString& folder, const QTreeWidgetItem* except) const {
  for (QTreeWidgetItem* node : AllNodes())
    if (node != except && Kind(node) != NodeRoot && FolderOf(node) == folder) return node;
  return nullptr;
}

QTreeWidgetItem* TTabrinForm::NodeSharingFolder(const QTreeWidgetItem* node) const {
  if (!node || Kind(node) == NodeRoot) return nullptr;
  return NodeWithFolder(FolderOf(node), node);
}

bool TTabrinForm::NameTakenBelow(const QTreeWidgetItem* parent, const QString& name) const {
  const QString folder = FolderOf(parent) + name + QLatin1Char('/');
  if (NodeWithFolder(folder, nullptr)) return true;
  std::error_code ec;
  // chopped(1) drops the trailing slash: parent "A/" and name "X" give the projects folder plus
  // "A/X".
  const std::filesystem::path path((ProjectsDir() + folder).chopped(1).toStdString());
  // symlink_status does not follow links, so even a dangling link counts as taken; on error ec is
  // set, the status reads as not found and the name counts as free.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool TTabrinForm::DeviceExists(const QString& text) const {
  // Matches the whole text against device nodes anywhere in the tree, unlike NameTakenBelow, which
  // looks at one folder.
  for (const QTreeWidgetItem* node : AllNodes())
    if (Kind(node) == NodeDevice && node->text(0) == text) return true;
  return false;
}

QTreeWidgetItem* TTabrinForm::AddTreeNode(QTreeWidgetItem* parent, const QString& baseName) {
  if (!parent) return nullptr;
  // Any base name other than the three group names makes a device.
  int kind = NodeDevice;
  if (baseName == QStringLiteral("Объект")) kind = NodeObject;
  if (baseName == QStringLiteral("Подстанция")) kind = NodeSubstation;
  if (baseName == QStringLiteral("Присоединение")) kind = NodeConnection;
  // The menus offer each kind only below the kinds above it.
  if (Kind(parent) >= kind) return nullptr;
  QTreeWidgetItem* node = AddChild(parent, baseName, kind);
  parent->setExpanded(true);
  if (kind < NodeDevice) {
    // Groups are numbered until no node shares their folder: "Объект" clashing tries
    // NumberedGroupName(baseName, 1), then 2, and so on; devices keep the text as given.
    for (int counter = 1; HasSameSibling(node); ++counter) node->setText(0, NumberedGroupName(baseName, counter));
  }
  // A new node has no folder yet, so TreeViewEdited only names it and renames nothing on disk.
  NewNodeFlag = true;
  Select(node);
  OpenLabelEditor(node);
  return node;
}

void TTabrinForm::StartRename() {
  QTreeWidgetItem* node = Selected();
  // The root is never renamed, and devices change name only through their numbers.
  if (!node || Kind(node) == NodeRoot || Kind(node) == NodeDevice) return;
  // Cleared so that the accepted name renames the folder on disk too.
  NewNodeFlag = false;
  OpenLabelEditor(node);
}

void TTabrinForm::OpenLabelEditor(QTreeWidgetItem* node) {
  editing_ = false;  // a change of the flags is reported as a change of the item
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  editNode_ = node;
  // Kept so that OnItemChanged can put the old text back.
  editOldText_ = node->text(0);
  // Set only after the flag change, so that change is not taken for the edit.
  editing_ = true;
  TreeView->editItem(node, 0);
}

void TTabrinForm::MakeReadOnly() {
  // Cleared first, so the flag change below is not taken for an edit.
  editing_ = false;
  QTreeWidgetItem* node = editNode_;
  editNode_ = nullptr;
  if (node) node->setFlags(node->flags() & ~Qt::ItemIsEditable);
}

void TTabrinForm::OnItemChanged(QTreeWidgetItem* item) {
  // Only the node being edited counts, and only while the edit is open.
  if (!editing_ || item != editNode_) return;
  const QString typed = item->text(0);
  // Cleared before the old text goes back, so that setText is not taken for another edit.
  editing_ = false;
  item->setText(0, editOldText_);
  TreeViewEdited(item, typed);
}

void TTabrinForm::TreeViewEdited(QTreeWidgetItem* node, const QString& text) {
  if (!node) return;
  editing_ = false;
  // The node holds the old text again here (OnItemChanged put it back), so WorkName gets the old
  // name.
  WorkName = node->text(0);
  const int kind = Kind(node);
  const QString caption = kind == NodeSubstation   ? QStringLiteral("Переименование подстанции")
                          : kind == NodeConnection ? QStringLiteral("Переименование присоединения")
                                                   : QStringLiteral("Переименование объекта");
  MakeReadOnly();
  // An unchanged name ends the edit without a message.
  if (text == WorkName) return;
  // The name becomes a folder and goes into the settings files and Path.ini:
  // one that Ravik would have to change for its archive, or that they cannot
  // hold, is refused before anything is touched.
  if (const TNameFault fault = NameFault(text); fault != TNameFault::None) {
    // A too-long name is told under the object caption, whatever the node's kind.
    MessageDialog(fault == TNameFault::TooLong ? QStringLiteral("Переименование объекта") : caption,
                  NameFaultText(fault), 0, 3);
    return;
  }
  // The new text is set first because NodeSharingFolder reads the node's own text.
  node->setText(0, text);
  Select(node);
  // Whatever kind the other node is, one name would be one folder.
  if (const QTreeWidgetItem* other = NodeSharingFolder(node)) {
    const int otherKind = Kind(other);
    const QString exists = otherKind == NodeSubstation   ? QStringLiteral("Такая подстанция уже существует")
                           : otherKind == NodeConnection ? QStringLiteral("Такое присоединение уже существует")
                           : otherKind == NodeDevice     ? QStringLiteral("Такое устройство уже существует")
                                                         : QStringLiteral("Такой объект уже существует");
    MessageDialog(caption, exists, 0, 3);
    // The new text stays until the timer puts the old name back and reopens the editor.
    SysTimer->start();
    return;
  }
  if (NewNodeFlag) return;
  // When the folder rename fails, the node gets its old name back; what was said about the failure
  // is left to RenameNodeFolder.
  if (!RenameNodeFolder()) {
    node->setText(0, WorkName);
    return;
  }
  const QString done = kind == NodeSubstation   ? QStringLiteral("Подстанция успешно переименована")
                       : kind == NodeConnection ? QStringLiteral("Присоединение успешно переименовано")
                                                : QStringLiteral("Объект успешно переименован");
  MessageDialog(caption, done, 0, 1);
}

QString TTabrinForm::NodePath(const QTreeWidgetItem* node) {
  if (!node) return {};
  const int kind = Kind(node);
  if (kind == NodeRoot) return {};
  QString path = NodePath(node->parent()) + node->text(0) + QLatin1Char('/');
  // Only the levels on the path are written: for a device directly below an object, Dirs[2] and
  // Dirs[3] keep what they held.
  if (kind >= NodeObject && kind <= NodeDevice) Dirs[size_t(kind)] = node->text(0);
  return path;
}

void TTabrinForm::OnItemClicked(QTreeWidgetItem* item) {
  // A click ends any open label edit.
  if (editing_) MakeReadOnly();
  // Ravik starts only for a device that is the current item.
  if (item && Kind(item) == NodeDevice && item == Selected()) StartRavik(item);
}

bool TTabrinForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TreeView && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !editing_) {
    DeleteSelected();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tabrin
