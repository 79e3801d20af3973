#pragma once
// The window's side of Interaction: Qt message boxes, the input box, the file and colour
// dialogs and the busy pointer, all titled with the main window's caption. Also the few
// file-system lookups the window makes at start-up.

#include <QString>

#include <string>

#include "platform/interaction.h"

class QWidget;

namespace tivrano {

class QtInteraction : public Interaction {
 public:
  // owner may be null; the dialogs then have no parent.
  explicit QtInteraction(QWidget* owner = nullptr, QString title = QStringLiteral("Tivrano"));
  ~QtInteraction() override;

  void SetOwner(QWidget* owner) { owner_ = owner; }

  MsgAnswer Message(const std::string& text, MsgButtons buttons = MsgButtons::Ok,
                    MsgIcon icon = MsgIcon::None) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string ShowOpenDialog(const std::string& suggestedPath, const std::string& filterDescription,
                             const std::string& filterPattern) override;
  std::string ShowSaveDialog(const std::string& initialFolder, const std::string& suggestedPath,
                             const std::string& filterDescription, const std::string& filterPattern,
                             int* chosenFilter = nullptr) override;
  // A dialog with the rows in a list (Choose_List), OK and Cancel; a double click takes a row.
  int ChooseRow(const std::string& prompt, const std::string& title,
                const std::vector<std::string>& headers,
                const std::vector<std::vector<std::string>>& rows, int current) override;
  uint32_t PickColor(uint32_t initialRgb) override;
  void SetBusy(bool busy) override;

 private:
  QWidget* owner_;
  QString title_;
  int busyDepth_ = 0;
};

// "SUP Files (*.SUP)" + "*.SUP;*.sup" -> "SUP Files (*.SUP *.sup)": the form QFileDialog
// reads (it splits patterns at blanks, not at ";"). Lower-case twins of the patterns are
// added because POSIX names are case-sensitive and native dialogs may match them so.
QString BuildNameFilter(const std::string& description, const std::string& patterns);
// The same for "|"-joined filters, one entry each.
QStringList BuildNameFilters(const std::string& descriptions, const std::string& patterns);

// A save name typed without an extension gets the first one of the chosen name filter, in
// lower case: "film" with "SUP Files (*.SUP *.sup)" is "film.sup". Names with an extension
// and filters without one ("*") are kept.
std::string WithFilterExtension(const std::string& path, const QString& nameFilter);

// The folder part of a path, up to but not including its last "/"; "" when it has none.
std::string FolderOf(const std::string& path);

// The folder the program runs from, without a trailing "/".
std::string ProgramFolder();

// Rebuilds path component by component from the names the file system stores. A relative
// path is taken from the current folder, "." and ".." are resolved first. Gives "" when
// any component does not exist (or for an empty path).
std::string ResolveLongPath(const std::string& path);

}  // namespace tivrano
