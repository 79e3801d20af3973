#pragma once
// MainWindow, the program's one window: the menus, the file and palette rows on top, the frame
// view on the left, the subtitle list beside it, then the column of navigation, pickers and
// subtitle values, the status bar below.
// The window owns the two stores, the palette and the view state; its handlers are thin and
// call the stream, edit, palette and render layers. Every question and message goes through
// the Interaction it was given, so tests drive it with a scripted one.

#include <QMainWindow>
#include <QUndoStack>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "container/subtitle_files.h"
#include "convert/converted_stream.h"
#include "edit/assignment.h"
#include "edit/exact_merge.h"
#include "edit/pgs_merge.h"
#include "edit/placement.h"
#include "edit/subtitle_range.h"
#include "model/subtitle_store.h"
#include "ocr/stream_ocr.h"
#include "platform/interaction.h"
#include "render/view.h"
#include "stream/loader.h"
#include "ui/current_subtitle.h"
#include "ui/format_choosing_save.h"
#include "ui/picture_box.h"
#include "ui/window_rules.h"

class QAbstractButton;
class QAction;
class QActionGroup;
class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tivrano {

class ConvertDialog;
class NumberBox;
class PickerPanel;
class RecognizedTextBox;
class SubtitleListPanel;
struct MoveChoice;
struct Retiming;
class SwatchPanel;

class MainWindow : public QMainWindow {
 public:
  // ui answers every message and dialog; it must outlive the window. The dialogs start in
  // the folder of the file on view, else the last one a file came from (StartFolder).
  explicit MainWindow(Interaction& ui, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up sequence after the controls exist. With a command-line file the window is
  // shown first, then the file is loaded and its report comes up over the window.
  void Startup(const StartupArgs& args);

  // The handlers, public so that tests can run them as a click would.
  void onLoadSupClicked();
  void onPrevClicked();
  void onNextClicked();
  void onGoToClicked();
  void onResetClicked();
  void onSetForActualClicked();
  void onSetForAllClicked();
  void onSaveSupClicked();
  void onLoadPaletteClicked();
  void onSavePaletteClicked();
  void onPaletteEntryClicked(int index);
  void onFrame576Selected();
  void onFrame480Selected();
  void onFrame720Selected();
  void onFrame1080Selected();
  void onCheckerBackgroundSelected();
  void onPictureBackgroundSelected();
  void onChooseBackgroundClicked();
  void onLoadSecondaryClicked();
  // Drops the secondary stream: the primary is shown alone and may be edited again.
  void onCloseSecondaryClicked();
  void onSaveMergedClicked();
  void SaveExactMergedStream();  // Save merged with Exact timing ticked
  void SavePgsMergedStream();    // Save merged over a PGS primary
  // Convert…: the choices and the preview in a dialog of their own, then the output name; the
  // converted stream is written once the dialog is accepted.
  void onConvertClicked();
  void ShowKeyboardHelp();
  // The progress dialog of a long save or convert, shown at once and window-modal: its Cancel
  // is the only input the window takes meanwhile.
  std::unique_ptr<QProgressDialog> OpenProgress(const QString& label, int total);
  // Ctrl+Z and Ctrl+Shift+Z: undo and redo the edits (Set for actual, Set for all, the
  // subtitle list's, the palette's changes), while they could be made (not over a secondary
  // stream).
  void UndoEdit();
  void RedoEdit();
  // The Edit menu's edits of the stream (main_window_edit_commands.cpp), each one undo step:
  // Retime… and Move… on the selection or all through their dialogs, the forced flag of the
  // selection, the forced subtitles kept alone or deleted.
  void onRetimeClicked();
  void onMoveClicked();
  void SetForcedOfSelection(bool forced);
  // Keeps the subtitles whose flag is forced, dropping the others.
  void KeepForced(bool forced);

  const SubtitleStore& Store() const { return store_; }
  const std::optional<SecondaryStream>& Secondary() const { return sec_; }
  const ViewContext& View() const { return view_; }
  // File > Convert… (Ctrl+Shift+C).
  QAction* ConvertAction() const { return convertAction; }
  // The subtitle on view; panels that show the stream follow its changed signal.
  const CurrentSubtitle& Current() const { return current_; }
  // Set for actual, Set for all or a palette change since the stream was loaded or saved.
  bool HasUnsavedEdits() const { return !undo_.isClean(); }

 protected:
  // With unsaved edits, closing asks to save them first; Cancel keeps the window open.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class ByteEdit;     // one undoable edit of the file image (main_window_edits.cpp)
  class StoreEdit;    // one undoable edit that read the stream again
  class PaletteEdit;  // one undoable change of the swatch colours

  // The controls (main_window_controls.cpp; the handlers are in main_window_commands.cpp),
  // built in named steps.
  void BuildControls();
  void BuildFileRow();
  void BuildSecondaryGroup();
  void BuildBackgroundGroup();
  void BuildPaletteRow();
  void BuildView();
  void BuildSubtitleList();
  void BuildColumn();
  void PlaceColumn();
  void SetOpeningSize();
  void ConnectControls();
  // The menus, their actions and the status bar (main_window_menus.cpp). A button's command
  // is one action, which the menu shows and the button's click runs; it is enabled while the
  // button is.
  void BuildMenus();
  void BuildFileMenu();
  void BuildEditMenu();
  void BuildViewMenu();
  void BuildToolsMenu();
  void BuildHelpMenu();
  QAction* CommandAction(const char* name, const QString& text, const std::function<void()>& run);
  QAction* ButtonAction(QAbstractButton* button, const char* name, const QString& text);
  // A command enabled while follow is.
  QAction* FollowingAction(QWidget* follow, const char* name, const QString& text,
                           const std::function<void()>& run);
  void BuildEditCommands(QMenu* edit);
  // Shows an edit's dialog window-modal; accepted runs when it is accepted.
  void OpenEditDialog(QDialog* dialog, const std::function<void()>& accepted);
  // The frame a move places the subtitles in: a PGS stream's own, else the view's.
  PlacementFrame PlacementFrameOfView() const;
  void RunMove(const MoveChoice& choice, const SubtitleSelection& rows);
  void BuildStatusBar();
  // The stream's kind, frame, count and the current subtitle's times.
  void ShowStatus();
  void ShowUndoState();
  // Recent files and the last folder, kept between runs: shown at once, written to the
  // settings once the window has painted (the write waits on the disk), or as it closes.
  void RememberFile(const std::string& path);
  void WriteRememberedFile();
  void ShowRecentFiles();
  // Where the dialogs start: the current file's folder, else the last one used, else home.
  std::string StartFolder() const;
  void onSaveAsClicked();
  void onExportPicturesClicked();
  // Export text… (main_window_text.cpp): the output and the language asked, every subtitle
  // read by OCR under a progress dialog with Cancel, the file written as tivrano-cli ocr
  // writes it.
  void onExportTextClicked();
  // The language to read in, the stream's own offered; none when cancelled or not a language
  // (said already).
  std::optional<std::string> AskTextLanguage();
  // Every subtitle as a picture beside streamName, and a list of them; problems are shown.
  StreamExport ExportWhole(const std::string& streamName);
  void ShowAbout();
  // The keyboard (main_window_keys.cpp): shortcuts, their tooltips and the tab order.
  void BuildShortcuts();
  void SetTabOrder();
  // GoTo's rules for a typed answer: "" does nothing, a bad number says "Illegal number!".
  void GoToAnswer(const std::string& answer);
  // Shows number n (1..Count()) and sets Prev and Next as GoTo does.
  void GoToSubtitle(int32_t n);
  // frameView takes the room the window gives it, the subtitle list beside it what it opened
  // with (less in a narrow window); the column keeps its place relative to the list's top
  // right corner.
  void LayOut();
  int ViewTop() const;  // below the top rows
  void SetFrameSize(FrameSize size);
  // A frame size the user chose: kept for the loads to come and drawn at once.
  void FrameSizeChosen(FrameSize size);
  // What is on view drawn again as it is shown now (the pickers' colours, the frame), so that
  // nothing of an earlier frame stays.
  void RedrawOnView();
  QRadioButton* FrameOption(FrameSize size) const;
  void FillPickers();
  void RefreshSwatches();
  void PickersChanged();
  PickerValues Pickers() const;
  void CopyShownValues();
  void CanvasChanged();

  // Shows primary subtitle i through the single view; false when it could not be shown.
  bool ShowPrimary(int32_t i);
  // Shows primary subtitle i merged with secondary subtitle k: paired, or with Exact timing
  // ticked the packet the exact merge writes for the stretch at subtitle i's start.
  bool ShowMerged(int32_t i, int32_t k);
  bool ShowExactMerged(int32_t i);
  // A primary of another kind than DVD SUP with secondary subtitle k over it, each in its own
  // colours, as the PGS merge writes them.
  bool ShowPgsMerged(int32_t i, int32_t k);
  // The colours of a DVD secondary: the palette it brought, else the window's.
  Palette SecondaryColours() const;
  // The exact merge as Save merged runs it: the view's frame and palette, the offset.
  ExactMergeOptions ExactOptions() const;
  // The PGS merge of the loaded streams with the offset given at load.
  PgsMergeOptions PgsOptions() const;
  // Shows subtitle i for Prev, Next and GoTo: the number box on success, the error on failure.
  bool ShowForNavigation(int32_t i);
  // The subtitle list (main_window_list.cpp): a row made current is shown as GoTo shows it;
  // the edits of its selection and of its Start and End cells.
  void ConnectSubtitleList();
  void ShowFromList(int32_t i);
  void onShiftSelectionClicked();
  void onToggleForcedClicked();
  void onDeleteSelectionClicked();
  void onListTimeEdited(int32_t i, bool end, int64_t ticks);
  // The subtitle an edit of the selection goes to: the one on view when it is selected.
  int32_t EditedSubtitle(const SubtitleSelection& rows) const;
  void RunRetime(const QString& name, const Retiming& retiming, int32_t subtitle);
  // After an edit that read the stream again, or its undo or redo: the list, the count and
  // the enables; subtitle (the edit's) on view, else the one on view or the last one left.
  void StreamEdited(int32_t subtitle);
  // Shows the subtitle of a kept state again, as navigation shows it, and makes it the
  // current one; for none and a failure only the number.
  void ShowAgain(CurrentSubtitle::State kept);
  // Puts path into the file box and loads it. A load that reads nothing (a missing or
  // unreadable file, one that is no subtitle stream, one cut short) gives back the streams,
  // the file box, the palette, the frame and the subtitle on view as they were.
  LoadOutcome RunPrimaryLoad(const std::string& path);
  // What RunPrimaryLoad takes out of the window before a load, to give back on failure.
  struct KeptPrimary {
    SubtitleStore store;
    std::optional<SecondaryStream> secondary;
    CurrentSubtitle::State current;
    Palette palette;
    std::optional<Palette> swatchesBeforeText;
    std::optional<YccPalette> paletteRead;
    std::string inputLang;
    FrameSize frame = FrameSize::SD576;
    FrameSize userFrame = FrameSize::SD576;
    QString fileName;
    std::vector<ocr::SubtitleText> recognized;  // the text under the view
  };
  KeptPrimary TakePrimary();
  // drawn: the load drew on the view, which then shows the kept subtitle again.
  void GiveBack(KeptPrimary kept, bool drawn);
  // The stream to read of a file that holds several (a VobSub index or a Matroska file):
  // chosen from a list of their numbers, kinds, languages and names. Nothing when the question was
  // cancelled or the file cannot be read (said already); an empty choice means the only or first
  // one.
  std::optional<std::optional<int>> ChooseTrack(const std::string& path);
  // An index's palette onto the swatches (as Load Palette would) and its size onto the frame.
  void TakeInput(const InputInfo& info);
  // What a save in another format than SUP writes besides the SPUs: swatches, frame, language.
  OutputOptions OutputChoice() const;
  void ApplyLoadEnables(bool withGoTo);
  void SetEditingEnabled(bool on);
  // The controls a secondary load disables and Load SUP enables again.
  void SetPrimaryEditingEnabled(bool on);
  // The pickers' and swatches' tooltips: why they are disabled for a stream other than DVD.
  void ExplainColourEditing();
  // While a subtitle of another kind is on view the swatches show the entries its picture uses
  // and the pickers nothing; a DVD stream gets the DVD palette and its picker values back.
  void ShowOwnPalette(const Picture& picture);
  void ShowDvdPanel();
  // Load SUP and Load/Merge secondary SUP, for the file chosen in their dialog or given.
  void LoadSup(const std::string* given);
  void LoadSecond(const std::string* given);
  // Load Palette for the chosen or dropped file, as one undoable edit.
  void LoadPalette(const std::string& path);
  // A file dropped on the window, taken as its kind says; false when it was not taken.
  bool TakeDroppedFile(const std::string& path, bool asSecondary);

  // Runs edit and keeps the bytes it changed in the file image as one undo step.
  void RecordEdit(const QString& name, const std::function<void()>& edit);
  // The same for an edit that reads the stream again (a retime, a deletion: times, lengths
  // and subtitles may change), made on subtitle: edit returns false when it changed nothing.
  // Undo and redo put the store back whole and show that subtitle.
  void RecordEdit(const QString& name, int32_t subtitle, const std::function<bool()>& edit);
  // After the file image changed by an undo or redo: usage again, and the subtitle the edit
  // was made on (else the one on show) shown.
  void EditApplied(int32_t subtitle);
  // Runs edit (a palette load, a swatch's colour) and keeps the colours it changed as one
  // undo step; the swatches and the subtitle on show follow.
  void RecordPaletteEdit(const QString& name, const std::function<void()>& edit);
  // After the colours changed: the swatches, and subtitle (the edit's) shown, else the one
  // on show redrawn.
  void PaletteApplied(int32_t subtitle);
  // Shows subtitle as GoTo would; false when the stream has no such subtitle.
  bool ShowEditedSubtitle(int32_t subtitle);
  // "Save changes to FILE?" while edits are unsaved: true to go on (saved or discarded).
  bool MayDropEdits();
  // Save SUP; true when the file was written.
  bool SaveSup();
  // The conversion of a written SUP file into the chosen format; shows what it says.
  bool FinishSave(FormatChoosingSave& save);
  // The stream converted as chosen and written to the file the save dialog names
  // (main_window_convert.cpp).
  void WriteConversion(const ConversionChoice& choice);
  void ShowTitle();
  // The number box and the count beside it, after the current subtitle changed.
  void ShowNumber();
  // The loader's word on the first packet: subtitle 1 on view when it could be shown, none
  // when not; the window repaints.
  void FirstPacketRead(bool shown);
  // Enter in the number box: the typed number goes through GoTo's rules.
  void NumberEntered();
  void ShowSubCount();
  // After a load: Next, GoTo and the editing controls as the loaded count allows.
  void ApplyLoadEnables();

  Interaction& ui_;
  SubtitleStore store_;
  // While a secondary stream is loaded (it may hold no subtitle: an empty file).
  std::optional<SecondaryStream> sec_;
  bool ownPaletteShown_ = false;  // the swatches show a non-DVD subtitle's entries
  bool SecondaryLoaded() const { return sec_ && sec_->store.Count() >= 1; }
  // The merged view pairs DVD SPUs: a primary of another kind is shown alone.
  bool MergedViewApplies() const { return SecondaryLoaded() && TakesSecondary(); }
  // A DVD primary merges as DVD SUP, a Blu-ray PGS one as PGS.
  bool TakesSecondary() const { return store_.IsDvd() || store_.kind == StreamKind::Pgs; }
  // The secondary store, or an empty one when none is loaded (for the refusals).
  const SubtitleStore& SecondaryOrEmpty() const;
  std::string MergedRefusal() const;
  ViewContext view_;
  std::optional<YccPalette> paletteRead_;  // what the last palette load read
  // The loaded file's language (a VobSub index's id:, a Matroska track's), which a save as
  // VobSub or Matroska keeps; empty for a file that names none.
  std::string inputLang_;
  // The palette a secondary VobSub or Matroska stream brought: the exact merge maps its
  // colours to the nearest primary entries.
  std::optional<std::array<uint32_t, 16>> secondaryPalette_;
  // While a text secondary over a DVD primary holds its colours in the swatches the primary
  // leaves: the swatches as they were before, which go back with the secondary.
  std::optional<Palette> swatchesBeforeText_;
  void PutTextColours(const Palette& merged);
  void TakeTextColoursOut();
  // The subtitle on show, which the number box shows; the box itself may hold a number
  // being typed.
  CurrentSubtitle current_;
  QUndoStack undo_;  // the edits of the loaded stream; clean where it was loaded or saved

  // The central widget: every control of the design lies on it.
  QWidget* body_ = nullptr;
  // The commands of the menus (object names Action_...).
  QAction* openAction = nullptr;
  QAction* openSecondaryAction = nullptr;
  QAction* closeSecondaryAction = nullptr;  // enabled while a secondary stream is loaded
  QAction* saveAction = nullptr;
  QAction* saveAsAction = nullptr;
  QAction* saveMergedAction = nullptr;
  QAction* exportPicturesAction = nullptr;
  QAction* exportTextAction = nullptr;
  QAction* convertAction = nullptr;
  QMenu* recentMenu = nullptr;
  QStringList recentFiles_;  // newest first, as the menu shows them
  QString lastFolder_;
  bool rememberedUnwritten_ = false;  // recentFiles_ and lastFolder_ not in the settings yet
  QAction* undoAction = nullptr;
  QAction* redoAction = nullptr;
  QAction* setForActualAction = nullptr;
  QAction* setForAllAction = nullptr;
  QActionGroup* frameActions = nullptr;
  QActionGroup* zoomActions = nullptr;
  QActionGroup* backgroundActions = nullptr;
  QLabel* statusKind = nullptr;   // Status_Kind
  QLabel* statusFrame = nullptr;  // Status_Frame
  QLabel* statusCount = nullptr;  // Status_Count
  QLabel* statusTimes = nullptr;  // Status_Times

  // Controls. Each keeps the object name of the design (beside it): tests, scripts and the
  // docs find them by it.
  QLabel* fileCaption = nullptr;               // Label5
  QLineEdit* fileNameEdit = nullptr;           // Text1
  QToolButton* loadSupButton = nullptr;        // Command_LoadSup
  QToolButton* saveSupButton = nullptr;        // Command_SaveSup
  QGroupBox* secondaryGroup = nullptr;         // Frame3, "2nd"
  QToolButton* loadSecondaryButton = nullptr;  // Command_LoadSecond
  QToolButton* saveMergedButton = nullptr;     // Command_SaveSecond
  QCheckBox* exactTimingCheck = nullptr;       // Check_ExactTiming: Save merged exactly
  QGroupBox* backgroundGroup = nullptr;        // Frame1
  QRadioButton* checkerOption = nullptr;       // Option_Checker
  QRadioButton* pictureFileOption = nullptr;   // Option_File
  QLineEdit* pictureFileEdit = nullptr;        // Text_GraphFile
  QToolButton* choosePictureButton = nullptr;  // Command_GetGraphics
  QGroupBox* frameSizeGroup = nullptr;         // Frame2
  QRadioButton* frame576Option = nullptr;      // Option_720x576
  QRadioButton* frame480Option = nullptr;      // Option_720x480
  QRadioButton* frame720Option = nullptr;      // Option_1280x720
  QRadioButton* frame1080Option = nullptr;     // Option_1920x1080
  // The controls right of the view, with their places from the view's top right corner.
  std::vector<std::pair<QWidget*, QPoint>> column_;
  // The frame size the user last clicked; a load that needs a larger one selects that.
  FrameSize userFrame_ = FrameSize::SD576;
  int columnWidth_ = 105;
  int columnBottom_ = 0;   // of the column in one piece, from the view's top
  int wrappedBottom_ = 0;  // of the column wrapped at wrapRow_
  int wrapRow_ = 0;
  // The design's row of "Reset", from the view's top: where a short window wraps the column.
  static constexpr int kColumnWrapRow = 396 - 72;
  QLabel* paletteCaption = nullptr;          // Label4
  SwatchPanel* swatches = nullptr;           // Label1_0..15
  QToolButton* loadPaletteButton = nullptr;  // Command_LoadPalette
  QToolButton* savePaletteButton = nullptr;  // Command_SavePalette
  PictureBox* frameView = nullptr;           // Picture1
  // Under the view once Export text… has read the stream: Text_Recognized.
  RecognizedTextBox* recognizedText = nullptr;
  // Between the view and the column: its table is List_Subtitles.
  SubtitleListPanel* subtitleList = nullptr;
  int listWidth_ = 0;  // as it opens; a narrow window narrows it down to kLeastListWidth
  static constexpr int kLeastListWidth = 240;
  static constexpr int kLeastViewWidth = 361;
  QPushButton* prevButton = nullptr;          // Command_Prev
  QPushButton* nextButton = nullptr;          // Command_Next
  QCheckBox* savePicsCheck = nullptr;         // Check_SavePics
  NumberBox* numberBox = nullptr;             // Text_SubNum
  QLabel* countLabel = nullptr;               // Label_SubCount, "of N"
  QPushButton* goToButton = nullptr;          // Command_GoTo
  PickerPanel* pickers = nullptr;             // ImageCombo1..4, Combo1_0..3
  QPushButton* resetButton = nullptr;         // Command_Reload, "Reset"
  QPushButton* setForActualButton = nullptr;  // Command_SetActual
  QPushButton* setForAllButton = nullptr;     // Command_SetAll
  QLineEdit* xPosEdit = nullptr;              // Text_XPos
  QLineEdit* yPosEdit = nullptr;              // Text_YPos
  QLineEdit* widthEdit = nullptr;             // Text_Width
  QLineEdit* heightEdit = nullptr;            // Text_Height
  QLineEdit* startTimeEdit = nullptr;         // Text_StartTime
  QLabel* forcedLabel = nullptr;              // Label_Forced, "forced" beside the start time
  QLineEdit* durationEdit = nullptr;          // Text_Dur
  ConvertDialog* convertDialog_ = nullptr;    // the last one opened
  QDialog* editDialog_ = nullptr;             // the last Retime… or Move… opened
};

}  // namespace tivrano
