// The window's state: start-up, the view of the subtitle on show and the enables.
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "edit/partner.h"
#include "platform/file_helpers.h"
#include "platform/qt_interaction.h"
#include "render/merged_view.h"
#include "stream/loader.h"
#include "ui/controls.h"
#include "ui/number_box.h"
#include "ui/picker_panel.h"
#include "ui/recognized_text_box.h"
#include "ui/subtitle_list_panel.h"

namespace tivrano {

namespace {

constexpr const char* kColourEditingDvdOnly = "Colour editing applies to DVD streams only";

// The frame a stream of another kind says it is drawn on, when it is one of the four; else
// the smallest that holds its pictures.
FrameSize StreamFrameSize(const SubtitleStore& store, const AreaExtent& extent) {
  for (FrameSize s : kFrameSizes)
    if (FrameWidthOf(s) == store.frame.width && FrameHeightOf(s) == store.frame.height) return s;
  return ChooseFrame(extent);
}

}  // namespace

MainWindow::MainWindow(Interaction& ui, QWidget* parent) : QMainWindow(parent), ui_(ui) {
  view_.canvasChanged = [this] { CanvasChanged(); };
  view_.notify = [this](const std::string& message) { ui_.Message(message); };
  BuildControls();
  connect(&current_, &CurrentSubtitle::changed, this, [this] {
    ShowNumber();
    ShowStatus();
  });
  connect(&current_, &CurrentSubtitle::changed, subtitleList,
          [this](int index) { subtitleList->Follow(index); });
  connect(&current_, &CurrentSubtitle::changed, recognizedText,
          [this](int index) { recognizedText->Follow(index); });
  connect(&undo_, &QUndoStack::cleanChanged, this, [this] { ShowTitle(); });
}

// The controls outlive this body (QWidget deletes them later) and the focus leaves them
// then: the number box must not call back into the window by that time, and the list's
// in-place editor, which commits what it holds when it loses the focus, loses it here, while
// the stream it writes to is still there.
MainWindow::~MainWindow() {
  if (numberBox != nullptr) numberBox->leftWithoutEnter = nullptr;
  if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus))
    focus->clearFocus();
  WriteRememberedFile();
}

void MainWindow::Startup(const StartupArgs& args) {
  // The picker events set off while the lists fill must not redraw.
  view_.SuppressRedraw = true;
  FillPickers();
  view_.SuppressRedraw = false;
  // With a file, --save-pics exports the whole stream at once on the pool; the box is
  // ticked afterwards, so that every subtitle shown from then on is exported as it is shown.
  if (args.savePics && args.path.empty()) savePicsCheck->setChecked(true);

  if (args.path.empty()) return;
  // On screen first, so that the load report and any message open over the window.
  show();
  // A name that cannot be resolved (a missing file) is still loaded, so that the loader
  // says why as it does for the Open dialog's choice.
  std::string path = ResolveLongPath(args.path);
  if (path.empty()) path = QFileInfo(Q(args.path)).absoluteFilePath().toStdString();
  if (RunPrimaryLoad(path) == LoadOutcome::Loaded && args.savePics) ExportWhole(path);
  if (args.savePics) savePicsCheck->setChecked(true);
  ApplyLoadEnables();
}

StreamExport MainWindow::ExportWhole(const std::string& streamName) {
  BusyPointer busy(ui_);
  const StreamExport exported = ExportStream(store_, view_.palette, streamName);
  busy.Off();
  std::string problems;
  for (const std::string& p : exported.problems) problems += p + "\r\n";
  if (!exported.listMessage.empty()) problems += exported.listMessage + "\r\n";
  if (!problems.empty()) ui_.Message(problems.substr(0, problems.size() - 2));
  return exported;
}

void MainWindow::FillPickers() {
  pickers->Fill();
  RefreshSwatches();
}

void MainWindow::RefreshSwatches() {
  // While a stream of another kind is on view the swatches show its palette, not the DVD one.
  if (!ownPaletteShown_) swatches->Refresh(view_.palette);
  pickers->RefreshIcons(view_.palette);
  subtitleList->ColoursChanged();
}

PickerValues MainWindow::Pickers() const { return pickers->Values(); }

void MainWindow::PickersChanged() {
  if (view_.SuppressRedraw) return;
  const PickerValues p = Pickers();
  RedrawFromPickers(view_, store_, current_.OnView(store_), p.colors, p.opacities);
}

void MainWindow::CopyShownValues() {
  // Filling the pickers must not redraw: the view has already drawn these values.
  const bool suppressed = view_.SuppressRedraw;
  view_.SuppressRedraw = true;
  const ShownValues& s = view_.shown;
  if (store_.IsDvd()) {
    ShowDvdPanel();
    pickers->Show(s);
  } else {
    ShowOwnPalette(view_.decoded);  // another kind has no four slots to show
  }
  xPosEdit->setText(Q(s.xPos));
  yPosEdit->setText(Q(s.yPos));
  widthEdit->setText(Q(s.width));
  heightEdit->setText(Q(s.height));
  startTimeEdit->setText(Q(s.startTime));
  forcedLabel->setVisible(s.forced);
  durationEdit->setText(Q(s.duration));
  view_.SuppressRedraw = suppressed;
}

void MainWindow::CanvasChanged() {
  // The box keeps the size the window gives it; the part of the frame that changed is
  // scaled into it at the next paint.
  frameView->ImageChanged(TakeCanvasChanges(view_));
}

void MainWindow::ShowNumber() {
  numberBox->setText(current_.Text());
  ShowSubCount();
}

const SubtitleStore& MainWindow::SecondaryOrEmpty() const {
  static const SubtitleStore none;
  return sec_ ? sec_->store : none;
}

void MainWindow::FirstPacketRead(bool shown) {
  current_.Set(shown ? 0 : -1);
  // Repainted now, so that the first subtitle shows while the rest is read.
  update();
}

void MainWindow::ShowAgain(CurrentSubtitle::State kept) {
  const int32_t i = !kept.failed && store_.HasEntry(kept.index) ? kept.index : -1;
  if (i >= 0) {
    const int32_t k = MergedViewApplies() ? FindSecondaryPartner(i, store_, sec_->store) : -1;
    if (k >= 0 && SecondaryOrEmpty().HasEntry(k)) {
      ShowMerged(i, k);
    } else {
      ShowPrimary(i);
    }
    update();
  }
  current_.Restore(kept);
}

void MainWindow::ApplyLoadEnables() {
  const LoadEnables e = EnablesAfterLoad(store_.Count(), current_.Number());
  if (e.nextAndGoTo) {
    nextButton->setEnabled(true);
    goToButton->setEnabled(true);
  }
  SetEditingEnabled(e.editing);
  if (!store_.IsDvd()) {
    pickers->SetPickersEnabled(false);
    swatches->SetSwatchesEnabled(false);
    if (!ownPaletteShown_) ShowOwnPalette(Picture{});  // no subtitle of it drawn
  } else {
    ShowDvdPanel();  // also after a DVD stream with no subtitle to show
  }
  ExplainColourEditing();
  ShowSubCount();
  subtitleList->Reload();
  subtitleList->Follow(current_.OnView(store_));
}

void MainWindow::ShowSubCount() {
  countLabel->setText(QStringLiteral("of %1").arg(std::max(store_.Count(), 0)));
}

void MainWindow::NumberEntered() {
  const std::string typed = numberBox->text().trimmed().toStdString();
  numberBox->setText(current_.Text());
  if (store_.Count() < 1) return;  // nothing to go to
  GoToAnswer(typed);
}

void MainWindow::SetEditingEnabled(bool on) {
  resetButton->setEnabled(on);
  // The colour slots they set are a DVD SPU's.
  setForActualButton->setEnabled(on && store_.IsDvd());
  setForAllButton->setEnabled(on && store_.IsDvd());
  subtitleList->SetEditingEnabled(on);
}

void MainWindow::SetPrimaryEditingEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           loadPaletteButton, savePaletteButton, saveSupButton, backgroundGroup, frameSizeGroup}) {
    w->setEnabled(on);
  }
  pickers->SetPickersEnabled(on && store_.IsDvd());
  swatches->SetSwatchesEnabled(on && store_.IsDvd());
  subtitleList->SetEditingEnabled(on && resetButton->isEnabled());
  ExplainColourEditing();
}

void MainWindow::ExplainColourEditing() {
  // A stream of another kind carries its own palette, which the pickers and swatches do not
  // colour: disabled, they say why.
  const QString why = store_.IsDvd() ? QString() : QString::fromUtf8(kColourEditingDvdOnly);
  pickers->setToolTip(why);
  for (QWidget* w : pickers->findChildren<QWidget*>()) w->setToolTip(why);
  swatches->SetExplanation(why);
}

void MainWindow::ShowOwnPalette(const Picture& picture) {
  pickers->ShowNothing();
  ownPaletteShown_ = true;
  swatches->ShowEntries(picture);
}

void MainWindow::ShowDvdPanel() {
  if (!ownPaletteShown_) return;
  ownPaletteShown_ = false;
  pickers->ShowKept();
  RefreshSwatches();
}

bool MainWindow::ShowPrimary(int32_t i) {
  if (!store_.HasEntry(i)) return false;
  const bool ok = ShowStoreSubtitle(view_, store_, i, fileNameEdit->text().toStdString());
  if (ok) CopyShownValues();
  if (!ok && !store_.IsDvd()) ShowOwnPalette(Picture{});  // none of the last one's entries
  return ok;
}

bool MainWindow::ShowMerged(int32_t i, int32_t k) {
  if (!store_.HasEntry(i) || !SecondaryOrEmpty().HasEntry(k)) return false;
  if (!store_.IsDvd()) return ShowPgsMerged(i, k);
  if (exactTimingCheck->isChecked()) return ShowExactMerged(i);
  const ByteSpan primaryBody = store_.Body(i);
  const ByteSpan secondaryBody = sec_->store.Body(k);
  MergedSubtitle m;
  m.index = i;
  m.primaryBody = primaryBody;
  m.primaryControl = store_[i].control;
  m.secondaryBody = secondaryBody;
  m.secondaryControl = sec_->store[k].control;
  m.start = store_[i].start;
  const bool ok =
      ShowMergedSubtitle(view_, store_, sec_->yOffset, m, fileNameEdit->text().toStdString());
  // A secondary that cannot be shown still leaves the primary drawn with its values.
  CopyShownValues();
  return ok;
}

bool MainWindow::ShowExactMerged(int32_t i) {
  const std::vector<uint8_t> packet =
      ExactMergedPacketAt(store_, SecondaryOrEmpty(), ExactOptions(), store_[i].start);
  if (packet.size() <= static_cast<size_t>(kBodyFileOffset)) return ShowPrimary(i);
  // The packet is shown as a subtitle of its own.
  const SpuPacketView shown = ParseSupPacket(packet);
  const bool ok = ShowSubtitle(view_, shown.body, shown.control, shown.start,
                               fileNameEdit->text().toStdString());
  CopyShownValues();
  return ok;
}

bool MainWindow::ShowPgsMerged(int32_t i, int32_t k) {
  const bool ok = ShowPgsMergedSubtitle(view_, store_, i, sec_->store, k, sec_->yOffset,
                                        SecondaryColours(), fileNameEdit->text().toStdString());
  // A secondary that cannot be shown still leaves the primary drawn with its values.
  CopyShownValues();
  return ok;
}

Palette MainWindow::SecondaryColours() const {
  Palette colours = view_.palette;
  if (secondaryPalette_) colours.Colors = *secondaryPalette_;
  return colours;
}

PgsMergeOptions MainWindow::PgsOptions() const {
  PgsMergeOptions options;
  // The primary's own frame and rate, as the command line merges it.
  options.frameWidth = store_.frame.width > 0 ? store_.frame.width : view_.frame.Width();
  options.frameHeight = store_.frame.height > 0 ? store_.frame.height : view_.frame.Height();
  const uint8_t secondaryRate = sec_ ? sec_->store.frame.rateCode : 0;
  options.rateCode = store_.frame.rateCode ? store_.frame.rateCode
                     : secondaryRate       ? secondaryRate
                                           : options.rateCode;
  options.offset = sec_ ? sec_->yOffset : 0;
  options.palette = view_.palette.Colors;
  options.secondaryPalette = secondaryPalette_;
  return options;
}

ExactMergeOptions MainWindow::ExactOptions() const {
  ExactMergeOptions options;
  options.frameWidth = view_.frame.Width();
  options.frameHeight = view_.frame.Height();
  options.offset = sec_->yOffset;
  options.palette = view_.palette.Colors;
  options.secondaryPalette = secondaryPalette_;
  return options;
}

bool MainWindow::ShowForNavigation(int32_t i) {
  // While a secondary stream is loaded, a subtitle with a partner goes to the merged view.
  const int32_t k = MergedViewApplies() ? FindSecondaryPartner(i, store_, sec_->store) : -1;
  const bool ok = k >= 0 && SecondaryOrEmpty().HasEntry(k) ? ShowMerged(i, k) : ShowPrimary(i);
  if (ok) {
    current_.Set(i);
  } else {
    ui_.Message(kMsgConvertError);
    current_.SetFailed();
  }
  // frameView and every box that changed have asked for their own repaint: the event loop
  // paints them once, together, and nothing else of the window.
  return ok;
}

std::optional<std::optional<int>> MainWindow::ChooseTrack(const std::string& path) {
  const InputTracks t = ListInputTracks(path);
  if (!t.ok) {
    ui_.Message(t.error);
    return std::nullopt;
  }
  if (t.tracks.size() <= 1) return std::optional<std::optional<int>>(std::in_place, std::nullopt);
  std::vector<std::vector<std::string>> rows;
  for (const InputTrack& tr : t.tracks)
    rows.push_back({std::to_string(tr.id), tr.kind, tr.lang, tr.name, tr.note});
  const int row = ui_.ChooseRow("The file holds several subtitle streams:", "Choose a stream",
                                {"Number", "Kind", "Language", "Name", "Note"}, rows, 0);
  if (row < 0) return std::nullopt;
  if (static_cast<size_t>(row) >= t.tracks.size()) {
    ui_.Message("Illegal number!");
    return std::nullopt;
  }
  return std::optional<int>(t.tracks[static_cast<size_t>(row)].id);
}

void MainWindow::TakeInput(const InputInfo& info) {
  inputLang_ = ValidLanguageId(info.lang) ? info.lang : std::string();
  if (info.hasPalette) {
    view_.palette.Colors = info.palette;
    YccPalette ycc{};
    for (size_t i = 0; i < 16; ++i) ycc[i] = RgbToYcc(info.palette[i]);
    paletteRead_ = ycc;
    RefreshSwatches();
  }
  // The index names the stream's frame: taken as if its option had been clicked.
  for (FrameSize s : kFrameSizes) {
    if (FrameWidthOf(s) == info.width && FrameHeightOf(s) == info.height)
      SetFrameSize(userFrame_ = s);
  }
}

OutputOptions MainWindow::OutputChoice() const {
  OutputOptions o;
  o.palette = view_.palette.Colors;
  o.width = view_.frame.Width();
  o.height = view_.frame.Height();
  if (!inputLang_.empty()) o.lang = inputLang_;
  return o;
}

MainWindow::KeptPrimary MainWindow::TakePrimary() {
  KeptPrimary k;
  k.store = std::exchange(store_, SubtitleStore{});
  k.secondary = std::exchange(sec_, std::nullopt);
  k.current = current_.Saved();
  k.palette = view_.palette;
  k.swatchesBeforeText = swatchesBeforeText_;
  TakeTextColoursOut();  // the new stream gets the swatches without the text's colours
  k.paletteRead = paletteRead_;
  k.inputLang = std::exchange(inputLang_, std::string());
  k.frame = view_.frame.size;
  k.userFrame = userFrame_;
  k.fileName = fileNameEdit->text();
  // The text read belongs to this stream: the view takes its room while another loads.
  k.recognized = recognizedText->Release();
  LayOut();
  return k;
}

void MainWindow::GiveBack(KeptPrimary kept, bool drawn) {
  store_ = std::move(kept.store);
  sec_ = std::move(kept.secondary);
  view_.palette = kept.palette;
  swatchesBeforeText_ = kept.swatchesBeforeText;
  paletteRead_ = kept.paletteRead;
  if (!kept.recognized.empty()) {
    recognizedText->Take(std::move(kept.recognized), kept.current.index);
    LayOut();
  }
  inputLang_ = kept.inputLang;
  userFrame_ = kept.userFrame;
  SetFrameSize(kept.frame);
  // The file box names the old stream again, so that saving and exporting do not put its
  // bytes under the new name.
  fileNameEdit->setText(kept.fileName);
  RefreshSwatches();
  // Shown again only where the load drew over it: the pickers keep what the user chose.
  if (drawn) {
    ShowAgain(kept.current);
  } else {
    current_.Restore(kept.current);
  }
}

LoadOutcome MainWindow::RunPrimaryLoad(const std::string& path) {
  const std::optional<std::optional<int>> track = ChooseTrack(path);
  if (!track) return LoadOutcome::CannotRead;
  KeptPrimary kept = TakePrimary();
  fileNameEdit->setText(Q(path));
  bool drawn = false;
  LoadHooks hooks;
  hooks.otherKinds = true;  // a PGS stream is drawn with its own palette
  hooks.showFirst = [this, &drawn](const SpuPacketView& p) {
    drawn = true;
    const bool ok =
        ShowSubtitle(view_, p.body, p.control, p.start, fileNameEdit->text().toStdString());
    if (ok) CopyShownValues();
    return ok;
  };
  hooks.firstPacketRead = [this](bool shown) { FirstPacketRead(shown); };
  const LoadResult result = LoadPrimaryInput(path, *track, store_, ui_, hooks,
                                             [this](const InputInfo& info) { TakeInput(info); });
  // Given back before any message opens over the window, whose paint shows the old stream.
  if (result.Loaded()) {
    undo_.clear();  // the edits belonged to the stream that was replaced
  } else {
    GiveBack(std::move(kept), drawn);
  }
  for (const std::string& m : result.messages) ui_.Message(m);
  ShowTitle();
  ShowStatus();
  if (!result.Loaded()) return result.outcome;
  RememberFile(path);
  // Pictures beyond 720 x 576 get the smallest frame that holds them, before the report
  // comes up over the view; a stream that fits has the frame the user last chose.
  const AreaExtent extent = StreamExtent(store_);
  const FrameSize wanted =
      store_.IsDvd() ? (Holds(FrameSize::SD576, extent) ? userFrame_ : ChooseFrame(extent))
                     : StreamFrameSize(store_, extent);
  if (wanted != view_.frame.size) {
    SetFrameSize(wanted);
    const PickerValues p = Pickers();
    RedrawFromPickers(view_, store_, current_.OnView(store_), p.colors, p.opacities);
  }
  // A stream of another kind is read whole before its first subtitle is drawn, on its frame.
  if (!store_.IsDvd() && store_.Count() > 0) ShowForNavigation(0);
  ui_.Message(result.report);
  return result.outcome;
}

}  // namespace tivrano
