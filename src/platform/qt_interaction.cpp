/*
 * Puts the program's questions to the user in modal Qt dialogs and builds the filter and path
 * strings these need. Each call makes its dialog on the stack over owner_, runs exec() and turns
 * the outcome into plain values, with a fixed result for a cancel. The file dialogs get their
 * filters from BuildNameFilters, and a saved name then goes through WithFilterExtension with the
 * filter string that Qt reports as selected. busyDepth_ links the calls: SetBusy counts in it,
 * Message reads it and the destructor brings it back to zero.
 */
#include "platform/qt_interaction.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "platform/file_helpers.h"

namespace tivrano {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Message texts use CR LF between lines; Qt wants LF.
QString LinesForQt(const std::string& text) {
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

// The custom-colour row of QColorDialog is process-wide, which is what keeps the user's
// custom colours for the run. It starts black, once.
void PrepareCustomColors() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::black);
}

// Wide enough that a window manager shows the whole title beside its buttons, and the text's
// longest line unwrapped up to a sensible limit (longer lines wrap).
int DialogWidthFor(const QWidget* dialog, const QString& title, const QString& text) {
  const QFontMetrics fm(dialog->font());
  int longest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    longest = std::max(longest, fm.horizontalAdvance(line));
  }
  QFont bold = dialog->font();
  bold.setBold(true);
  const int titleWidth = QFontMetrics(bold).horizontalAdvance(title) + 160;
  // The cap applies to the text, not to the title. A longest line of 300 pixels under a title of
  // 200 gives max(360, 380, 240) = 380; a line of 900 is held to 640, but a title of 600 still
  // widens the dialog to 760.
  return std::max({titleWidth, std::min(longest + 80, 640), 240});
}

// A folder that does not exist is passed over and Qt keeps its own starting place. Only the last
// part of path is selected, so a directory in path cannot override folder.
void PresetFile(QFileDialog& dialog, const std::string& folder, const std::string& path) {
  if (!folder.empty() && QFileInfo(Q(folder)).isDir()) dialog.setDirectory(Q(folder));
  const QString name = QFileInfo(Q(path)).fileName();
  if (!name.isEmpty()) dialog.selectFile(name);
}

}  // namespace

QtInteraction::QtInteraction(QWidget* owner, QString title)
    : owner_(owner), title_(std::move(title)) {}

// Override cursors form one stack for the whole application, so each one pushed here has to be
// popped, or the wait pointer would outlive this object.
QtInteraction::~QtInteraction() {
  while (busyDepth_ > 0) SetBusy(false);
}

MsgAnswer QtInteraction::Message(const std::string& text, MsgButtons buttons, MsgIcon icon) {
  QMessageBox::StandardButtons shown = QMessageBox::Ok;
  QMessageBox::StandardButton preset = QMessageBox::Ok;
  if (buttons == MsgButtons::OkCancel) shown = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == MsgButtons::SaveDiscardCancel) {
    shown = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    preset = QMessageBox::Save;
  }
  if (buttons == MsgButtons::YesNo) {
    shown = QMessageBox::Yes | QMessageBox::No;
    preset = QMessageBox::No;  // as a Qt save dialog's own question
  }
  QMessageBox box(icon == MsgIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, title_,
                  LinesForQt(text), shown, owner_);
  box.setDefaultButton(preset);
  // QMessageBox sizes itself from its text alone; a spacer row holds it to the wanted width.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // The spacer has no height and spans all columns in a new last row, so it sets a minimum width
    // without moving the other rows. The layout owns it from here on.
    grid->addItem(new QSpacerItem(DialogWidthFor(&box, title_, LinesForQt(text)), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  // A message must be readable even while a load shows the busy pointer.
  const bool busy = busyDepth_ > 0;
  // The arrow is pushed on top of the wait cursors and popped after exec(), which brings the wait
  // cursor back. busyDepth_ stays as it is, because the pair is complete within this call.
  if (busy) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = box.exec();
  if (busy) QGuiApplication::restoreOverrideCursor();
  switch (answer) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Save: return MsgAnswer::Save;
    case QMessageBox::Discard: return MsgAnswer::Discard;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    // Cancel has no case of its own: it arrives here with any other value, so an unexpected result
    // counts as a refusal.
    default: return MsgAnswer::Cancel;
  }
}

// The result is "" both for a cancel and for OK on an empty field; a caller cannot tell them
// apart.
std::string QtInteraction::InputBox(const std::string& prompt, const std::string& title,
                                    const std::string& defaultText) {
  QInputDialog dialog(owner_);
  const QString shownTitle = title.empty() ? title_ : Q(title);
  dialog.setWindowTitle(shownTitle);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(LinesForQt(prompt));
  dialog.setTextValue(Q(defaultText));
  // The dialog's layout, made on demand by sizeHint, sets its size; a spacer in it holds
  // the wanted width.
  const int width = DialogWidthFor(&dialog, shownTitle, LinesForQt(prompt));
  (void)dialog.sizeHint();
  // The layout can still be null, and then a minimum width on the dialog itself does the same job.
  if (QLayout* layout = dialog.layout()) {
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  } else {
    dialog.setMinimumWidth(width);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue().toStdString();
}

int QtInteraction::ChooseRow(const std::string& prompt, const std::string& title,
                             const std::vector<std::string>& headers,
                             const std::vector<std::vector<std::string>>& rows, int current) {
  QDialog dialog(owner_);
  dialog.setWindowTitle(title.empty() ? title_ : Q(title));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(LinesForQt(prompt), &dialog));
  auto* list = new QTreeWidget(&dialog);
  list->setObjectName(QStringLiteral("Choose_List"));
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  QStringList labels;
  for (const std::string& h : headers) labels << Q(h);
  list->setHeaderLabels(labels);
  for (const std::vector<std::string>& row : rows) {
    QStringList cells;
    for (const std::string& c : row) cells << Q(c);
    list->addTopLevelItem(new QTreeWidgetItem(cells));
  }
  for (int k = 0; k < list->columnCount(); ++k) list->resizeColumnToContents(k);
  // topLevelItem gives null for an index outside the list, so a `current` of -1 selects no row
  // here.
  if (QTreeWidgetItem* chosen = list->topLevelItem(current)) list->setCurrentItem(chosen);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Activating a row, by a double click or Enter depending on the platform, ends the dialog as OK
  // does.
  QObject::connect(list, &QTreeWidget::itemActivated, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  list->setFocus();
  if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) return -1;
  // The list is never sorted, so a row's place in it is also its index in `rows`.
  return list->indexOfTopLevelItem(list->currentItem());
}

std::string QtInteraction::ShowOpenDialog(const std::string& suggestedPath,
                                          const std::string& filterDescription,
                                          const std::string& filterPattern) {
  QFileDialog dialog(owner_, title_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(BuildNameFilters(filterDescription, filterPattern));
  PresetFile(dialog, FolderOf(suggestedPath), suggestedPath);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const std::string chosen = dialog.selectedFiles().first().trimmed().toStdString();
  // A path of fewer than three bytes is replaced by the suggested one; ShowSaveDialog treats the
  // same case as a cancel.
  return chosen.size() >= 3 ? chosen : suggestedPath;
}

std::string QtInteraction::ShowSaveDialog(const std::string& initialFolder,
                                          const std::string& suggestedPath,
                                          const std::string& filterDescription,
                                          const std::string& filterPattern, int* chosenFilter) {
  // Set before any return, so that a cancelled dialog leaves -1 rather than the caller's old
  // value.
  if (chosenFilter) *chosenFilter = -1;
  QFileDialog dialog(owner_, title_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The question before a file is replaced comes after the dialog (AskSaveName), once the
  // name has its extension.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = BuildNameFilters(filterDescription, filterPattern);
  dialog.setNameFilters(filters);
  // An empty initialFolder falls back to the folder of the suggested path, which AskSaveName
  // relies on when it shows the dialog again after a No.
  PresetFile(dialog, initialFolder.empty() ? FolderOf(suggestedPath) : initialFolder,
             suggestedPath);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const std::string chosen = dialog.selectedFiles().first().trimmed().toStdString();
  if (chosen.size() < 3) return {};
  // The index is found by comparing whole filter strings, so filters that share an extension are
  // told apart by their labels. Two identical strings would both give the first one's place.
  if (chosenFilter) *chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  return WithFilterExtension(chosen, dialog.selectedNameFilter());
}

uint32_t QtInteraction::PickColor(uint32_t initialRgb) {
  PrepareCustomColors();
  const QColor initial(initialRgb & 0xFF, (initialRgb >> 8) & 0xFF, (initialRgb >> 16) & 0xFF);
  QColorDialog dialog(initial, owner_);
  dialog.setWindowTitle(title_);
  if (dialog.exec() != QDialog::Accepted) return initialRgb;
  const QColor c = dialog.selectedColor();
  if (!c.isValid()) return initialRgb;
  // Packs the channels as they were unpacked above, red lowest: red 10, green 20, blue 30 give 10
  // + 20 * 256 + 30 * 65536 = 0x1E140A.
  const uint32_t rgb = static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                       (static_cast<uint32_t>(c.blue()) << 16);
  // Only a picked colour is raised, so black comes back as 2; the returns above hand initialRgb
  // back unchanged, even when it is 0 or 1.
  return ClampPickedColor(rgb);
}

// Calls nest, and the pointer turns normal only when each true has had its false. A false too many
// does nothing, so it cannot pop a cursor pushed elsewhere.
void QtInteraction::SetBusy(bool busy) {
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++busyDepth_;
  } else if (busyDepth_ > 0) {
    QGuiApplication::restoreOverrideCursor();
    --busyDepth_;
  }
}

// Builds one filter in Qt's form from a description and patterns separated by ";". "SUP Files
// (*.SUP)" with "*.SUP" becomes "SUP Files (*.SUP *.sup)": the lower-case forms are added because
// file names may be case-sensitive, and duplicates are dropped.
QString BuildNameFilter(const std::string& description, const std::string& patterns) {
  // The description already names its patterns in brackets; show it without them, since
  // the bracket is where QFileDialog looks for the blank-separated list.
  QString label = Q(description);
  static const QRegularExpression trailingBracket(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  label.remove(trailingBracket);
  QStringList list;
  for (const QString& p : Q(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    if (!list.contains(t)) list << t;
  }
  // The loop below appends to `list`, so it walks a copy; appending to the list being walked could
  // invalidate the iterators.
  const QStringList given = list;
  for (const QString& p : given) {
    if (!list.contains(p.toLower())) list << p.toLower();
  }
  if (label.isEmpty()) label = list.join(QLatin1Char(' '));
  return label + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

std::string WithFilterExtension(const std::string& path, const QString& nameFilter) {
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // The search starts at the second character, so the leading dot of a hidden file is not taken
  // for an extension. With the filter "SUP Files (*.SUP *.sup)", "film" becomes "film.sup", while
  // "film.v2" already has a dot and stays.
  if (name.empty() || name.find('.', 1) != std::string::npos) return path;
  static const QRegularExpression firstPattern(QStringLiteral("\\(\\s*\\*\\.([A-Za-z0-9]+)"));
  const QRegularExpressionMatch m = firstPattern.match(nameFilter);
  // A filter whose first pattern names no plain extension, such as "*" or "*.*", leaves the path
  // as typed.
  if (!m.hasMatch()) return path;
  return path + "." + m.captured(1).toLower().toStdString();
}

// Pairs the two "|" lists by position. Empty parts are kept, so an index in the result is also the
// index in `descriptions`, which the chosenFilter of ShowSaveDialog depends on. A description
// without a partner gets an empty pattern, and surplus patterns are ignored.
QStringList BuildNameFilters(const std::string& descriptions, const std::string& patterns) {
  const QStringList d = Q(descriptions).split(QLatin1Char('|'));
  const QStringList p = Q(patterns).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i < d.size(); ++i) {
    filters << BuildNameFilter(d[i].toStdString(),
                               i < p.size() ? p[i].toStdString() : std::string());
  }
  return filters;
}

// "/subs/film.sup" gives "/subs", "/film.sup" gives "/" and not an empty string, and "film.sup"
// gives "", which callers can tell from the root.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ProgramFolder() {
  QString dir = QCoreApplication::applicationDirPath();
  if (dir.isEmpty()) dir = QDir::currentPath();
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  return dir.toStdString();
}

// Makes the path absolute, then rebuilds it from the root, replacing each part by the name
// LookupStoredName returns for it in the folder built so far. The first part that yields an empty
// name makes the whole result empty.
std::string ResolveLongPath(const std::string& path) {
  if (path.empty()) return {};
  QString full = Q(path);
  if (QDir::isRelativePath(full)) full = QDir::current().absoluteFilePath(full);
  // Cleaning comes before the walk, so "." and ".." are worked out on the text alone and never
  // looked up: "/a/../b" is resolved as "/b".
  full = QDir::cleanPath(full);
  const QStringList parts = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  std::string result;
  for (const QString& part : parts) {
    const std::string stored = LookupStoredName(result.empty() ? "/" : result, part.toStdString());
    if (stored.empty()) return {};
    result += "/" + stored;
  }
  // The root itself has no parts, so the loop leaves nothing and "/" is put back.
  return result.empty() ? "/" : result;
}

}  // namespace tivrano
