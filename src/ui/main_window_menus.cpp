// The window's menus and status bar. Each button's command is one QAction that its menu shows
// and its button's click runs; the action is enabled while the button is, so a menu never
// does what a click could not. Recent files and the last folder are kept in QSettings.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

#include <initializer_list>
#include <utility>

#include "render/export.h"
#include "stream/timecode.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/subtitle_list_panel.h"

namespace tivrano {

namespace {

// RememberFile cuts the list to this length. As it is below ten, the number ShowRecentFiles puts
// behind the & stays a single digit and so works as the entry's menu key.
constexpr int kRecentFiles = 8;
// BuildFileMenu and RememberFile read under this key and WriteRememberedFile writes under it, so a
// changed text would leave the lists users already have unread.
const char* const kRecentKey = "recentFiles";
const char* const kLastFolderKey = "lastFolder";

// The stream name whose export writes the chosen list: BASE_spu.xml or BASE.xml is written as
// BASE_spu.xml beside the pictures' folder BASE_SubPng.
std::string ExportedStreamName(std::string list) {
  // The longer ending has to come first, because a name ending in _spu.xml also ends in .xml.
  // "film_spu.xml" loses 8 of its 12 characters and gives "film.sup"; with .xml tried first it
  // would give "film_spu.sup". The break keeps a second ending from being cut as well.
  for (const std::string ending : {"_spu.xml", ".xml"}) {
    // Strictly longer, so that a name made of nothing but the ending is not cut down to an empty
    // base.
    if (list.size() > ending.size() &&
        list.compare(list.size() - ending.size(), ending.size(), ending) == 0) {
      list.resize(list.size() - ending.size());
      break;
    }
  }
  // A name with neither ending is kept whole: "film" gives "film.sup".
  return list + ".sup";
}

// QSettings cannot be copied; the object is built straight in the caller's variable. Each call
// opens the same per-user INI file, so what one object has written is there for the next to read.
QSettings WindowSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tivrano"),
                   QStringLiteral("tivrano"));
}

// Runs a function once the events already waiting have been handled: Qt asks for a paint with
// an event of low priority, so one of the same priority posted later comes after the paint.
class AfterWaitingEvents : public QObject {
 public:
  // The new object is a child of owner and deletes itself after its one run, so nothing is
  // returned to hold on to. If owner is destroyed first, the child goes with it and Qt drops the
  // event still posted to it: run is then not called.
  static void Run(QObject* owner, std::function<void()> run) {
    auto* call = new AfterWaitingEvents(owner, std::move(run));
    // The event must be on the heap, since postEvent takes ownership of it and deletes it after
    // delivery.
    QCoreApplication::postEvent(call, new QEvent(QEvent::User), Qt::LowEventPriority);
  }

 protected:
  // QEvent::User is delivered here. The object is still inside its own event handling, hence
  // deleteLater and not a plain delete.
  void customEvent(QEvent*) override {
    run_();
    deleteLater();
  }

 private:
  AfterWaitingEvents(QObject* owner, std::function<void()> run)
      : QObject(owner), run_(std::move(run)) {}
  std::function<void()> run_;
};

// Runs changed whenever the widget's effective enabled state changes (its own or a parent's).
class EnabledWatch : public QObject {
 public:
  // The watch is a child of the widget it watches and is deleted with it, which is why callers
  // create one with new and keep no pointer. It reports changes only, so a caller that needs the
  // state at the start has to set it itself.
  EnabledWatch(QWidget* watched, std::function<void()> changed)
      : QObject(watched), changed_(std::move(changed)) {
    watched->installEventFilter(this);
  }

 protected:
  // Qt sends EnabledChange after the state has changed, so a callback that asks isEnabled() gets
  // the new value. The base class's answer is returned so that the widget still handles the event
  // itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) changed_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> changed_;
};

QString KindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::DvdSup: return QStringLiteral("DVD SUP");
    case StreamKind::HdDvdSup: return QStringLiteral("HD-DVD SUP");
    case StreamKind::Pgs: return QStringLiteral("Blu-ray PGS");
  }
  // Reached only by a value outside the enumeration. The switch has no default, which lets the
  // compiler warn when a new kind is added without a name.
  return {};
}

// A relative path is resolved against the current directory first; "/a/b.sup" gives "/a".
std::string FolderOfFile(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

}  // namespace

// Makes an enabled action owned by the window. The other two makers build on this one and add the
// link to a widget; an action made here directly needs its enabling handled by its caller.
QAction* MainWindow::CommandAction(const char* name, const QString& text,
                                   const std::function<void()>& run) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::fromLatin1(name));
  // The lambda holds its own copy of run, because the reference is gone long before the action is
  // triggered.
  connect(action, &QAction::triggered, this, [run] { run(); });
  // Added to the window as well, so that its keys work wherever the focus is.
  addAction(action);
  return action;
}

// For a command that runs its own function but may be used only while some widget is enabled. The
// state is copied once here, as the watch speaks up only at the next change.
QAction* MainWindow::FollowingAction(QWidget* follow, const char* name, const QString& text,
                                     const std::function<void()>& run) {
  QAction* action = CommandAction(name, text, run);
  action->setEnabled(follow->isEnabled());
  new EnabledWatch(follow, [action, follow] { action->setEnabled(follow->isEnabled()); });
  return action;
}

// The action goes through the button's click, so both take the same path, and click() does nothing
// on a disabled button. The icon is copied once: an icon given to the button later does not reach
// the menu.
QAction* MainWindow::ButtonAction(QAbstractButton* button, const char* name, const QString& text) {
  QAction* action = CommandAction(name, text, [button] { button->click(); });
  action->setIcon(button->icon());
  action->setEnabled(button->isEnabled());
  new EnabledWatch(button, [action, button] { action->setEnabled(button->isEnabled()); });
  return action;
}

// The menus appear in the bar in this order. The buttons, option buttons and the subtitle list
// must exist before this call, since the builders read their state and connect to them at once.
void MainWindow::BuildMenus() {
  BuildFileMenu();
  BuildEditMenu();
  BuildViewMenu();
  BuildToolsMenu();
  BuildHelpMenu();
}

void MainWindow::BuildFileMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("Menu_File"));
  openAction = ButtonAction(loadSupButton, "Action_Open", QStringLiteral("&Open…"));
  openAction->setShortcuts(QKeySequence::Open);
  openSecondaryAction =
      ButtonAction(loadSecondaryButton, "Action_OpenSecondary", QStringLiteral("Open se&condary…"));
  // There is no button to follow here, so the enabling is worked out from sec_ below. That happens
  // at the moment loadPaletteButton changes state, so code that loads or closes a secondary has to
  // set sec_ before it changes that button.
  closeSecondaryAction = CommandAction("Action_CloseSecondary", QStringLiteral("Close seco&ndary"),
                                       [this] { onCloseSecondaryClicked(); });
  closeSecondaryAction->setEnabled(false);
  // Whether a secondary is loaded changes with the enables of the primary's editing.
  new EnabledWatch(loadPaletteButton,
                   [this] { closeSecondaryAction->setEnabled(sec_.has_value()); });
  saveAction = ButtonAction(saveSupButton, "Action_Save", QStringLiteral("&Save"));
  saveAction->setShortcuts(QKeySequence::Save);
  // Runs its own command but is usable exactly when Save is, so it takes the save button's state
  // now and at each change.
  saveAsAction =
      CommandAction("Action_SaveAs", QStringLiteral("Save &as…"), [this] { onSaveAsClicked(); });
  saveAsAction->setShortcuts(QKeySequence::SaveAs);
  saveAsAction->setEnabled(saveSupButton->isEnabled());
  new EnabledWatch(saveSupButton, [this] { saveAsAction->setEnabled(saveSupButton->isEnabled()); });
  saveMergedAction =
      ButtonAction(saveMergedButton, "Action_SaveMerged", QStringLiteral("Save &merged…"));
  // Stays enabled without a stream; onExportPicturesClicked checks for subtitles itself and says
  // so when there are none.
  exportPicturesAction = CommandAction("Action_ExportPictures", QStringLiteral("&Export pictures…"),
                                       [this] { onExportPicturesClicked(); });
  file->addActions({openAction, openSecondaryAction, closeSecondaryAction});
  file->addSeparator();
  file->addActions({saveAction, saveAsAction, saveMergedAction});
  file->addSeparator();
  exportTextAction = CommandAction("Action_ExportText", QStringLiteral("Export &text…"),
                                   [this] { onExportTextClicked(); });
  exportTextAction->setToolTip(
      QStringLiteral("Read every subtitle's text and write it as SRT, WebVTT or ASS"));
  file->addActions({exportPicturesAction, exportTextAction});
  convertAction =
      CommandAction("convertAction", QStringLiteral("Con&vert…"), [this] { onConvertClicked(); });
  convertAction->setToolTip(QStringLiteral("Convert the stream to DVD subtitles or Blu-ray PGS"));
  convertAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  file->addAction(convertAction);
  file->addSeparator();
  recentMenu = file->addMenu(QStringLiteral("&Recent files"));
  recentMenu->setObjectName(QStringLiteral("Menu_Recent"));
  // Needs recentMenu, which ShowRecentFiles clears and fills. The list read here serves the first
  // showing; RememberFile reads it afresh before adding a file.
  recentFiles_ = WindowSettings().value(QString::fromLatin1(kRecentKey)).toStringList();
  ShowRecentFiles();
  file->addSeparator();
  // Quitting closes the window, so it passes through the same close event as the window's own
  // close button.
  QAction* quit = CommandAction("Action_Quit", QStringLiteral("&Quit"), [this] { close(); });
  quit->setShortcuts(QKeySequence::Quit);
  file->addAction(quit);
}

void MainWindow::BuildEditMenu() {
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("Menu_Edit"));
  undoAction = CommandAction("Action_Undo", QStringLiteral("&Undo"), [this] { UndoEdit(); });
  undoAction->setShortcuts(QKeySequence::Undo);
  redoAction = CommandAction("Action_Redo", QStringLiteral("&Redo"), [this] { RedoEdit(); });
  // Ctrl+Shift+Z everywhere, besides the platform's own keys.
  QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
  // The platform's list may hold Ctrl+Shift+Z too, so keys already in the list are skipped. That
  // one stays first, and the first key is the one the menu shows.
  for (const QKeySequence& k : QKeySequence::keyBindings(QKeySequence::Redo))
    if (!redoKeys.contains(k)) redoKeys << k;
  redoAction->setShortcuts(redoKeys);
  // The two can-signals fire only when a yes turns to a no or back. With two steps done and one
  // undone, undo stays possible but names another step, and only indexChanged tells of that.
  connect(&undo_, &QUndoStack::canUndoChanged, this, [this] { ShowUndoState(); });
  connect(&undo_, &QUndoStack::canRedoChanged, this, [this] { ShowUndoState(); });
  connect(&undo_, &QUndoStack::indexChanged, this, [this] { ShowUndoState(); });
  new EnabledWatch(loadPaletteButton, [this] { ShowUndoState(); });
  ShowUndoState();
  edit->addActions({undoAction, redoAction});
  edit->addSeparator();
  // The edits of the subtitles selected in the list, as its buttons run them.
  for (const auto& [button, name, text] :
       {std::tuple{"List_Shift", "Action_ShiftSelection", QStringLiteral("S&hift times…")},
        std::tuple{"List_Forced", "Action_ToggleForced", QStringLiteral("Toggle &forced")},
        std::tuple{"List_Delete", "Action_DeleteSelection", QStringLiteral("&Delete")}}) {
    // The buttons are found by object name inside the list panel. A name that is not found adds no
    // entry, so renaming a button there means changing it here too.
    if (auto* b = subtitleList->findChild<QAbstractButton*>(QString::fromLatin1(button)))
      edit->addAction(ButtonAction(b, name, text));
  }
  BuildEditCommands(edit);
  edit->addSeparator();
  setForActualAction =
      ButtonAction(setForActualButton, "Action_SetForActual", QStringLiteral("Set for &actual"));
  setForAllAction =
      ButtonAction(setForAllButton, "Action_SetForAll", QStringLiteral("Set for a&ll"));
  edit->addActions({setForActualAction, setForAllAction});
}

void MainWindow::ShowUndoState() {
  // As the keys: only while the stream and its colours can be edited (not over a secondary
  // stream).
  const bool editable = loadPaletteButton->isEnabled();
  undoAction->setEnabled(editable && undo_.canUndo());
  redoAction->setEnabled(editable && undo_.canRedo());
  // The text follows the stack alone, not whether editing is allowed: a step named "Delete" reads
  // "Undo Delete" even while the action is greyed out.
  undoAction->setText(undo_.canUndo() ? QStringLiteral("&Undo %1").arg(undo_.undoText())
                                      : QStringLiteral("&Undo"));
  redoAction->setText(undo_.canRedo() ? QStringLiteral("&Redo %1").arg(undo_.redoText())
                                      : QStringLiteral("&Redo"));
}

void MainWindow::BuildViewMenu() {
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("Menu_View"));
  QAction* prev = ButtonAction(prevButton, "Action_Previous", QStringLiteral("&Previous subtitle"));
  QAction* next = ButtonAction(nextButton, "Action_Next", QStringLiteral("&Next subtitle"));
  QAction* goTo = ButtonAction(goToButton, "Action_GoTo", QStringLiteral("&Go to subtitle…"));
  goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  view->addActions({prev, next, goTo});
  view->addSeparator();

  // The frame sizes and the backgrounds as their option buttons: checked as they are.
  QMenu* frames = view->addMenu(QStringLiteral("&Frame size"));
  frames->setObjectName(QStringLiteral("Menu_FrameSize"));
  frameActions = new QActionGroup(this);
  for (QRadioButton* o : {frame576Option, frame480Option, frame720Option, frame1080Option}) {
    // The name is left empty here and set on the next line, because it is put together from the
    // button's text. Changing that text therefore changes the action's object name.
    QAction* a = ButtonAction(o, "", o->text());
    a->setObjectName(QStringLiteral("Action_Frame_") + o->text());
    a->setCheckable(true);
    a->setChecked(o->isChecked());
    // The option button holds the truth and the action mirrors it. Choosing the action clicks the
    // button, whose toggled signal sets the check mark; setChecked does not emit triggered, so the
    // click is not sent round again. A button changed from elsewhere reaches the menu the same
    // way.
    connect(o, &QRadioButton::toggled, a, &QAction::setChecked);
    // The group is exclusive by default, so checking one size clears the others, and choosing the
    // checked one again leaves it checked.
    frameActions->addAction(a);
    frames->addAction(a);
  }

  QMenu* zoom = view->addMenu(QStringLiteral("&Zoom"));
  zoom->setObjectName(QStringLiteral("Menu_Zoom"));
  zoomActions = new QActionGroup(this);
  // Zoom has no buttons to mirror: the group itself keeps the check mark and each action passes
  // its factor to the view, with 0 standing for Fit.
  for (const auto& [name, text, factor] :
       {std::tuple{"Action_ZoomFit", QStringLiteral("&Fit"), 0},
        std::tuple{"Action_Zoom100", QStringLiteral("&100 %"), 1},
        std::tuple{"Action_Zoom200", QStringLiteral("&200 %"), 2}}) {
    // A plain copy, because before C++20 a lambda cannot capture a name from a structured binding.
    const int f = factor;
    QAction* a = CommandAction(name, text, [this, f] { frameView->SetZoom(f); });
    a->setCheckable(true);
    // Marks Fit without calling SetZoom, since setting a check does not trigger the action. The
    // mark is right only as long as the view itself starts at 0.
    a->setChecked(f == 0);
    zoomActions->addAction(a);
    zoom->addAction(a);
  }

  QMenu* background = view->addMenu(QStringLiteral("&Background"));
  background->setObjectName(QStringLiteral("Menu_Background"));
  backgroundActions = new QActionGroup(this);
  for (QRadioButton* o : {checkerOption, pictureFileOption}) {
    QAction* a = ButtonAction(
        o, "", o == checkerOption ? QStringLiteral("&Checker") : QStringLiteral("&Picture file"));
    a->setObjectName(o == checkerOption ? QStringLiteral("Action_Checker")
                                        : QStringLiteral("Action_PictureBackground"));
    a->setCheckable(true);
    a->setChecked(o->isChecked());
    // Mirrors the button just as the frame sizes do; the click goes to the button and the check
    // comes back from it.
    connect(o, &QRadioButton::toggled, a, &QAction::setChecked);
    backgroundActions->addAction(a);
    background->addAction(a);
  }
  background->addSeparator();
  background->addAction(ButtonAction(choosePictureButton, "Action_ChooseBackground",
                                     QStringLiteral("C&hoose picture…")));
}

void MainWindow::BuildToolsMenu() {
  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  tools->setObjectName(QStringLiteral("Menu_Tools"));
  tools->addAction(
      ButtonAction(loadPaletteButton, "Action_LoadPalette", QStringLiteral("&Load palette…")));
  tools->addAction(
      ButtonAction(savePaletteButton, "Action_SavePalette", QStringLiteral("&Save palette…")));
  tools->addAction(ButtonAction(resetButton, "Action_Reset", QStringLiteral("&Reset colours")));
  tools->addSeparator();
  QAction* exact = CommandAction("Action_ExactTiming", QStringLiteral("&Exact timing"),
                                 [this] { exactTimingCheck->click(); });
  exact->setCheckable(true);
  connect(exactTimingCheck, &QCheckBox::toggled, exact, &QAction::setChecked);
  tools->addAction(exact);
}

void MainWindow::BuildHelpMenu() {
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Menu_Help"));
  QAction* keys =
      CommandAction("Action_Keys", QStringLiteral("&Keys"), [this] { ShowKeyboardHelp(); });
  keys->setShortcuts(QKeySequence::HelpContents);
  // Where the platform's help keys lack F1, setShortcut puts F1 in their place; it replaces the
  // keys set above and does not add to them.
  if (!keys->shortcuts().contains(QKeySequence(Qt::Key_F1))) keys->setShortcut(Qt::Key_F1);
  QAction* about =
      CommandAction("Action_About", QStringLiteral("&About Tivrano"), [this] { ShowAbout(); });
  help->addActions({keys, about});
}

void MainWindow::ShowAbout() {
  const QString version = QCoreApplication::applicationVersion();
  // The space belongs to the version, so that without one the name stands alone with no blank
  // after it.
  ui_.Message("Tivrano" + (version.isEmpty() ? std::string() : " " + version.toStdString()) +
              "\r\nA viewer, editor and converter of bitmap subtitle streams: DVD SUP, VobSub, "
              "Blu-ray PGS and their Matroska tracks.");
}

void MainWindow::BuildStatusBar() {
  // Permanent widgets sit at the right end of the bar and are not covered by its temporary
  // messages.
  auto label = [this](const char* name) {
    auto* l = new QLabel(statusBar());
    l->setObjectName(QString::fromLatin1(name));
    statusBar()->addPermanentWidget(l);
    return l;
  };
  // ShowStatus takes a non-null statusKind as the sign that all four labels exist, so nothing
  // between here and the last label may call it.
  statusKind = label("Status_Kind");
  statusFrame = label("Status_Frame");
  statusCount = label("Status_Count");
  statusTimes = label("Status_Times");
  // Of a fixed size, so that a step to the next subtitle repaints the times and lays out
  // nothing.
  statusTimes->setFixedSize(statusTimes->fontMetrics().horizontalAdvance(
                                QStringLiteral("#00000  00:00:00.00 – 00:00:00.00  forced")) +
                                8,
                            statusTimes->sizeHint().height());
  statusBar()->setSizeGripEnabled(true);
  ShowStatus();
}

void MainWindow::ShowStatus() {
  if (statusKind == nullptr) return;  // not built yet
  // The file name field decides whether a stream counts as loaded; store_.kind holds a value
  // either way and would name a kind with nothing open.
  const bool loaded = !fileNameEdit->text().isEmpty();
  statusKind->setText(loaded ? KindName(store_.kind) : QStringLiteral("No stream"));
  statusFrame->setText(QStringLiteral("%1x%2").arg(view_.frame.Width()).arg(view_.frame.Height()));
  // A count below zero is shown as 0.
  const int32_t count = std::max(store_.Count(), 0);
  statusCount->setText(count == 1 ? QStringLiteral("1 subtitle")
                                  : QStringLiteral("%1 subtitles").arg(count));
  const int32_t i = current_.OnView(store_);
  // With no subtitle on view the old times must go, or they would seem to belong to the stream as
  // it is now.
  if (!store_.Has(i)) {
    statusTimes->clear();
    return;
  }
  const Subtitle& s = store_[i];
  QString times = QStringLiteral("#%1  %2").arg(i + 1).arg(Q(TimecodeText(s.start)));
  // A stop time, where the subtitle has one, goes before its end. The end is shown only if it lies
  // after the start; otherwise the start stands alone. Index 4 shows as #5.
  const int64_t end = s.stop ? *s.stop : s.end;
  if (end > s.start) times += QStringLiteral(" – ") + Q(TimecodeText(end));
  if (s.forced) times += QStringLiteral("  forced");
  statusTimes->setText(times);
}

// Tries the open file's folder, then the last one remembered, then the home folder. While a write
// is pending the settings still hold the older folder, so lastFolder_ is used instead.
std::string MainWindow::StartFolder() const {
  const std::string file = fileNameEdit->text().toStdString();
  if (!file.empty()) return FolderOfFile(file);
  const QString last = rememberedUnwritten_
                           ? lastFolder_
                           : WindowSettings().value(QString::fromLatin1(kLastFolderKey)).toString();
  // The remembered folder may have been deleted or its drive removed since, so it counts only if
  // it is still there.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last.toStdString();
  return QDir::homePath().toStdString();
}

void MainWindow::RememberFile(const std::string& path) {
  const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  // Other runs may have opened files since: their list, unless this one's is still unwritten.
  if (!rememberedUnwritten_)
    recentFiles_ = WindowSettings().value(QString::fromLatin1(kRecentKey)).toStringList();
  // Removing before prepending moves a known file to the front without listing it twice: A, B, C
  // becomes C, A, B when C is opened again.
  recentFiles_.removeAll(absolute);
  recentFiles_.prepend(absolute);
  while (recentFiles_.size() > kRecentFiles) recentFiles_.removeLast();
  lastFolder_ = QFileInfo(absolute).absolutePath();
  ShowRecentFiles();
  // Only the call that finds the flag unset queues a write. Files remembered before it runs just
  // change the members, and the one write stores them all.
  if (!std::exchange(rememberedUnwritten_, true))
    AfterWaitingEvents::Run(this, [this] { WriteRememberedFile(); });
}

// Clears the flag as it tests it, so a call with nothing pending does nothing. If the list was
// already written by an earlier call, the queued one finds the flag down and returns.
void MainWindow::WriteRememberedFile() {
  if (!std::exchange(rememberedUnwritten_, false)) return;
  QSettings settings = WindowSettings();
  settings.setValue(QString::fromLatin1(kRecentKey), recentFiles_);
  settings.setValue(QString::fromLatin1(kLastFolderKey), lastFolder_);
}

// Rebuilds the whole menu from recentFiles_. clear() deletes the entries the menu owns, so a
// pointer to one of them must not be kept past this call.
void MainWindow::ShowRecentFiles() {
  recentMenu->clear();
  int n = 0;
  for (const QString& path : recentFiles_) {
    ++n;
    // The file name is filled in last, so a "%1" inside it is not taken for a place to fill.
    QAction* a =
        recentMenu->addAction(QStringLiteral("&%1 %2").arg(n).arg(QFileInfo(path).fileName()));
    a->setObjectName(QStringLiteral("Action_Recent_%1").arg(n));
    a->setToolTip(path);
    a->setData(path);
    connect(a, &QAction::triggered, this, [this, path] {
      // The entries are not greyed out with the Open button, so its state is checked here when one
      // is chosen.
      if (!loadSupButton->isEnabled()) return;
      // A local copy, because LoadSup is given a pointer to it. Should the load rebuild this menu,
      // the action and the path captured with it are deleted, while p lasts until the call
      // returns.
      const std::string p = path.toStdString();
      LoadSup(&p);
    });
  }
  recentMenu->setEnabled(n > 0);
}

void MainWindow::onExportPicturesClicked() {
  if (store_.Count() < 1) {
    ui_.Message("There is no subtitle to export");
    return;
  }
  const std::string stream = fileNameEdit->text().toStdString();
  // An existing list or pictures' folder is replaced whole: asked first, as the saves ask.
  const std::string list =
      AskSaveName(ui_, StartFolder(), ExportListFile(stream), "Picture list (*.xml)", "*.xml",
                  [](const std::string& chosen) {
                    // Names what an export under the chosen name would replace. It goes through
                    // ExportedStreamName just as the export below does, so the question is about
                    // the very list and folder that get written: "film.xml" asks about those of
                    // "film.sup".
                    const std::string named = ExportedStreamName(chosen);
                    return std::vector<std::string>{ExportListFile(named), ExportFolder(named)};
                  });
  if (list.empty()) return;
  const std::string named = ExportedStreamName(list);
  const StreamExport exported = ExportWhole(named);
  // The count is reported only when the export is complete; for any other outcome this method adds
  // no message of its own.
  if (exported.Complete())
    ui_.Message(std::to_string(exported.exported) + " pictures exported to " + ExportFolder(named));
}

}  // namespace tivrano
