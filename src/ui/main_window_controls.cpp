// Building the window's controls: geometry, captions, object names and their events.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/number_box.h"
#include "ui/picker_panel.h"
#include "ui/recognized_text_box.h"
#include "ui/subtitle_list_panel.h"

namespace tivrano {

namespace {

// The window's central widget, which holds the controls at the places of the design: the
// window lays them out again whenever it is resized.
class WindowBody : public QWidget {
 public:
  WindowBody(QWidget* parent, std::function<void()> resized)
      : QWidget(parent), resized_(std::move(resized)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    resized_();
  }

 private:
  std::function<void()> resized_;
};

}  // namespace

void MainWindow::BuildControls() {
  setObjectName(QStringLiteral("MainWindow"));
  setAcceptDrops(true);
  setWindowIcon(ThemeIcon(this, "video-display", QStyle::SP_DesktopIcon));
  body_ = new WindowBody(this, [this] { LayOut(); });
  body_->setObjectName(QStringLiteral("WindowBody"));
  setCentralWidget(body_);
  // In the order of the design: the tab order and the column follow it.
  BuildFileRow();
  BuildSecondaryGroup();
  BuildBackgroundGroup();
  BuildPaletteRow();
  BuildView();
  BuildSubtitleList();
  BuildColumn();
  PlaceColumn();
  ConnectControls();
  BuildMenus();
  BuildStatusBar();
  BuildShortcuts();
  SetTabOrder();
  SetOpeningSize();
  ShowTitle();
}

void MainWindow::BuildFileRow() {
  fileCaption = Caption(body_, "Label5", QStringLiteral("Sup File:"), 8, 12);
  fileNameEdit = DisplayBox(body_, "Text1", 72, 8, 377, 21);
  loadSupButton = IconButton(body_, "Command_LoadSup", QStringLiteral("Load SUP"),
                             ThemeIcon(this, "document-open", QStyle::SP_DialogOpenButton), 456, 6);
  saveSupButton = IconButton(body_, "Command_SaveSup", QStringLiteral("Save SUP"),
                             ThemeIcon(this, "document-save", QStyle::SP_DialogSaveButton), 488, 6);
}

// Below the file and palette rows, beside the Background frame: the two buttons in a row,
// then the timing of Save merged.
void MainWindow::BuildSecondaryGroup() {
  secondaryGroup = new QGroupBox(QStringLiteral("2nd"), body_);
  secondaryGroup->setObjectName(QStringLiteral("Frame3"));
  exactTimingCheck = new QCheckBox(QStringLiteral("Exact timing"), secondaryGroup);
  exactTimingCheck->setObjectName(QStringLiteral("Check_ExactTiming"));
  exactTimingCheck->setToolTip(
      QStringLiteral("Save merged writes every subtitle of both streams exactly while it is on"));
  exactTimingCheck->adjustSize();
  exactTimingCheck->move(68, 12 + (25 - exactTimingCheck->height()) / 2);
  const int frame3Width = 68 + exactTimingCheck->width() + 6;
  secondaryGroup->setGeometry(561 - frame3Width, 62, frame3Width, 39);
  loadSecondaryButton =
      IconButton(secondaryGroup, "Command_LoadSecond", QStringLiteral("Load/Merge secondary SUP"),
                 ThemeIcon(this, "list-add", QStyle::SP_FileDialogNewFolder), 8, 12);
  saveMergedButton = IconButton(
      secondaryGroup, "Command_SaveSecond", QStringLiteral("Save merged (prim. + sec.) SUP"),
      ThemeIcon(this, "document-save-as", QStyle::SP_DriveFDIcon), 36, 12);
}

void MainWindow::BuildBackgroundGroup() {
  backgroundGroup = new QGroupBox(QStringLiteral("Background"), body_);
  backgroundGroup->setObjectName(QStringLiteral("Frame1"));
  backgroundGroup->setGeometry(568, 0, 265, 97);
  // The two background options are one group, the two sizes (in frameSizeGroup) another.
  checkerOption = Option(backgroundGroup, "Option_Checker", QStringLiteral("Checker"), 8, 16, true);
  pictureFileOption =
      Option(backgroundGroup, "Option_File", QStringLiteral("Graph. File"), 88, 16, false);
  pictureFileEdit = DisplayBox(backgroundGroup, "Text_GraphFile", 8, 36, 129, 19);
  choosePictureButton = IconButton(
      backgroundGroup, "Command_GetGraphics", QStringLiteral("Load Background graphic form file"),
      ThemeIcon(this, "image-x-generic", QStyle::SP_FileIcon), 144, 33);
  frameSizeGroup = new QGroupBox(QStringLiteral("Size"), backgroundGroup);
  frameSizeGroup->setObjectName(QStringLiteral("Frame2"));
  frame576Option = Option(frameSizeGroup, "Option_720x576", QStringLiteral("720x576"), 8, 16, true);
  frame480Option =
      Option(frameSizeGroup, "Option_720x480", QStringLiteral("720x480"), 8, 36, false);
  frame720Option =
      Option(frameSizeGroup, "Option_1280x720", QStringLiteral("1280x720"), 8, 56, false);
  frame1080Option =
      Option(frameSizeGroup, "Option_1920x1080", QStringLiteral("1920x1080"), 8, 76, false);
  // The four sizes one below the other, 20 pixels apart or as far as the font needs; the
  // frames widen for the longest caption.
  int pitch = 20, widest = 0;
  for (QRadioButton* o : {frame576Option, frame480Option, frame720Option, frame1080Option}) {
    pitch = std::max(pitch, o->height());
    widest = std::max(widest, o->width());
  }
  int row = 0;
  for (QRadioButton* o : {frame576Option, frame480Option, frame720Option, frame1080Option})
    o->move(8, 16 + pitch * row++);
  const int sizeWidth = std::max(89, 8 + widest + 4);
  const int bandHeight = std::max(65, 16 + 4 * pitch + 1);
  frameSizeGroup->setGeometry(176, 0, sizeWidth, bandHeight);
  backgroundGroup->setGeometry(568, 0, 176 + sizeWidth, bandHeight);
}

void MainWindow::BuildPaletteRow() {
  paletteCaption = Caption(body_, "Label4", QStringLiteral("Palette"), 8, 40);
  swatches = new SwatchPanel(body_);
  swatches->clicked = [this](int index) { onPaletteEntryClicked(index); };
  loadPaletteButton = IconButton(body_, "Command_LoadPalette", QStringLiteral("Load Palette"),
                                 ThemeIcon(this, "folder-open", QStyle::SP_DirOpenIcon), 456, 36);
  savePaletteButton = IconButton(body_, "Command_SavePalette", QStringLiteral("Save Palette"),
                                 ThemeIcon(this, "media-floppy", QStyle::SP_DriveFDIcon), 488, 36);
}

// The frame view; LayOut gives it its place below the Size frame.
void MainWindow::BuildView() {
  frameView = new PictureBox(body_);
  frameView->setObjectName(QStringLiteral("Picture1"));
  frameView->setGeometry(8, 72, kFrameWidth + 1, 576 + 1);
  frameView->SetImage(&view_.canvas);
  recognizedText = new RecognizedTextBox(body_);
}

// Between the view and the column; LayOut places it. Its columns that do not fit scroll.
void MainWindow::BuildSubtitleList() {
  subtitleList = new SubtitleListPanel(store_, view_.palette, body_);
  const QTableView* table = subtitleList->Table();
  const int whole = table->horizontalHeader()->length() + 2 * table->frameWidth() +
                    table->verticalScrollBar()->sizeHint().width();
  listWidth_ = std::max(kLeastListWidth, whole) + 4;
  ConnectSubtitleList();
}

// The column right of the view at the places of the design; PlaceColumn moves it.
void MainWindow::BuildColumn() {
  // Navigation.
  prevButton = Button(body_, "Command_Prev", QStringLiteral("Prev"), 732, 72, 49, 25);
  nextButton = Button(body_, "Command_Next", QStringLiteral("Next"), 784, 72, 49, 25);
  prevButton->setEnabled(false);
  nextButton->setEnabled(false);
  savePicsCheck = new QCheckBox(QStringLiteral("SavePics"), body_);
  savePicsCheck->setObjectName(QStringLiteral("Check_SavePics"));
  savePicsCheck->move(744, 96);
  savePicsCheck->setVisible(false);
  // The number box is wide enough for five digits; "of N" sits under it.
  Caption(body_, "Label18", QStringLiteral("SubTitle #"), 736, 100);
  numberBox = new NumberBox(body_);
  numberBox->setObjectName(QStringLiteral("Text_SubNum"));
  numberBox->setGeometry(736, 118, 46, 19);
  numberBox->setText(QStringLiteral("0"));
  countLabel = Caption(body_, "Label_SubCount", QStringLiteral("of 0"), 736, 140);
  countLabel->resize(97, countLabel->height());
  goToButton = Button(body_, "Command_GoTo", QStringLiteral("GoTo"), 784, 115, 49, 25);
  goToButton->setEnabled(false);

  pickers = new PickerPanel(body_);
  pickers->changed = [this] { PickersChanged(); };

  resetButton = Button(body_, "Command_Reload", QStringLiteral("Reset"), 736, 396, 89, 25);
  setForActualButton =
      Button(body_, "Command_SetActual", QStringLiteral("Set for actual"), 736, 424, 89, 25);
  setForAllButton =
      Button(body_, "Command_SetAll", QStringLiteral("Set for all"), 736, 456, 89, 25);
  SetEditingEnabled(false);

  Caption(body_, "Label10", QStringLiteral("Position (X,Y)"), 736, 488);
  xPosEdit = DisplayBox(body_, "Text_XPos", 736, 504, 41, 19, QStringLiteral("0"));
  yPosEdit = DisplayBox(body_, "Text_YPos", 784, 504, 41, 19, QStringLiteral("0"));
  Caption(body_, "Label12", QStringLiteral("Size (W,H)"), 736, 528);
  widthEdit = DisplayBox(body_, "Text_Width", 736, 544, 41, 19, QStringLiteral("0"));
  heightEdit = DisplayBox(body_, "Text_Height", 784, 544, 41, 19, QStringLiteral("0"));
  QLabel* startCaption = Caption(body_, "Label13", QStringLiteral("StartTime"), 736, 568);
  // Shown beside the caption for a subtitle whose display starts with FSTA_DSP.
  forcedLabel = Caption(body_, "Label_Forced", QStringLiteral("forced"),
                        736 + startCaption->width() + 6, 568);
  QFont bold = forcedLabel->font();
  bold.setBold(true);
  forcedLabel->setFont(bold);
  forcedLabel->adjustSize();
  startTimeEdit = DisplayBox(body_, "Text_StartTime", 736, 584, 89, 19, QStringLiteral("0"));
  Caption(body_, "Label11", QStringLiteral("Duration (sec)"), 736, 608);
  durationEdit = DisplayBox(body_, "Text_Dur", 736, 624, 65, 19, QStringLiteral("0"));
}

// Everything placed right of the design's view moves with the view's right edge; buttons grow
// where the font needs it.
void MainWindow::PlaceColumn() {
  constexpr int kDesignViewRight = 729, kDesignViewTop = 72;
  // The design puts a box 16 pixels below its caption; a taller font spreads the rows.
  const double spread = std::max(1.0, (fontMetrics().height() + 1) / 16.0);
  int columnBottom = 0;
  columnWidth_ = 834 - kDesignViewRight;
  for (QObject* child : body_->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || w == frameView || w == subtitleList || w == recognizedText ||
        w->x() < kDesignViewRight || w->y() < kDesignViewTop)
      continue;
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      // The caption and the style's margins; the style's least button width would widen
      // every button of the design.
      const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 12;
      button->resize(std::max(button->width(), needed),
                     std::max(button->height(), button->fontMetrics().height() + 8));
    } else if (qobject_cast<QLineEdit*>(w) != nullptr) {
      w->resize(w->width(), std::max(w->height(), w->fontMetrics().height() + 4));
    }
    const QPoint at = w->pos() - QPoint(kDesignViewRight, kDesignViewTop);
    w->move(QPoint(kDesignViewRight, kDesignViewTop) +
            QPoint(at.x(), static_cast<int>(std::lround(at.y() * spread))));
    column_.emplace_back(w, w->pos() - QPoint(kDesignViewRight, kDesignViewTop));
    if (w->isHidden()) continue;
    columnWidth_ = std::max(columnWidth_, w->x() - kDesignViewRight + w->width() + 1);
    columnBottom = std::max(columnBottom, w->y() - kDesignViewTop + w->height());
  }
  forcedLabel->setVisible(false);
  columnBottom_ = columnBottom;
  wrapRow_ = static_cast<int>(std::lround(kColumnWrapRow * spread));
  // Beside the rows above "Reset" when the window is too short for one column.
  int upper = 0, lower = 0;
  for (const auto& [w, at] : column_) {
    if (w->isHidden()) continue;
    if (at.y() < wrapRow_)
      upper = std::max(upper, at.y() + w->height());
    else
      lower = std::max(lower, at.y() - wrapRow_ + w->height());
  }
  wrappedBottom_ = std::max(upper, lower);
}

// The window opens with the design's view of 721 x 577 and can grow from there; the top rows
// and the column set its least size, the column wrapped. The menu and status bars come on
// top of the body's size.
void MainWindow::SetOpeningSize() {
  const int top = ViewTop();
  const int least = std::max(backgroundGroup->geometry().right() + 1,
                             8 + kFrameWidth + 1 + listWidth_ + columnWidth_);
  body_->setMinimumSize(std::max(backgroundGroup->geometry().right() + 1,
                                 8 + kLeastViewWidth + kLeastListWidth + 2 * columnWidth_),
                        top + std::max(289, wrappedBottom_ + 13));
  const int bars = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
  resize(least, top + std::max(577, columnBottom_ + 6) + 7 + bars);
  LayOut();
}

void MainWindow::ConnectControls() {
  connect(loadSupButton, &QToolButton::clicked, this, [this] { onLoadSupClicked(); });
  connect(saveSupButton, &QToolButton::clicked, this, [this] { onSaveSupClicked(); });
  connect(loadSecondaryButton, &QToolButton::clicked, this, [this] { onLoadSecondaryClicked(); });
  connect(saveMergedButton, &QToolButton::clicked, this, [this] { onSaveMergedClicked(); });
  // The merged view shows what Save merged writes: the check box changes it.
  connect(exactTimingCheck, &QCheckBox::toggled, this, [this] {
    if (SecondaryLoaded()) ShowAgain(current_.Saved());
  });
  connect(loadPaletteButton, &QToolButton::clicked, this, [this] { onLoadPaletteClicked(); });
  connect(savePaletteButton, &QToolButton::clicked, this, [this] { onSavePaletteClicked(); });
  connect(choosePictureButton, &QToolButton::clicked, this,
          [this] { onChooseBackgroundClicked(); });
  connect(prevButton, &QPushButton::clicked, this, [this] { onPrevClicked(); });
  connect(nextButton, &QPushButton::clicked, this, [this] { onNextClicked(); });
  connect(goToButton, &QPushButton::clicked, this, [this] { onGoToClicked(); });
  connect(resetButton, &QPushButton::clicked, this, [this] { onResetClicked(); });
  connect(setForActualButton, &QPushButton::clicked, this, [this] { onSetForActualClicked(); });
  connect(setForAllButton, &QPushButton::clicked, this, [this] { onSetForAllClicked(); });
  connect(frame576Option, &QRadioButton::clicked, this, [this] { onFrame576Selected(); });
  connect(frame480Option, &QRadioButton::clicked, this, [this] { onFrame480Selected(); });
  connect(frame720Option, &QRadioButton::clicked, this, [this] { onFrame720Selected(); });
  connect(frame1080Option, &QRadioButton::clicked, this, [this] { onFrame1080Selected(); });
  connect(checkerOption, &QRadioButton::clicked, this, [this] { onCheckerBackgroundSelected(); });
  connect(pictureFileOption, &QRadioButton::clicked, this,
          [this] { onPictureBackgroundSelected(); });
  connect(numberBox, &QLineEdit::returnPressed, this, [this] { NumberEntered(); });
  numberBox->leftWithoutEnter = [this] { numberBox->setText(current_.Text()); };
  connect(savePicsCheck, &QCheckBox::toggled, this, [this](bool on) { view_.SavePics = on; });
}

int MainWindow::ViewTop() const {
  return std::max(backgroundGroup->geometry().bottom(), secondaryGroup->geometry().bottom()) + 1 +
         7;
}

void MainWindow::LayOut() {
  const int top = ViewTop();
  // Too short for the column: its lower rows go beside the upper ones.
  const bool wrap = body_->height() < top + columnBottom_ + 13;
  const int columns = (wrap ? 2 : 1) * columnWidth_;
  // The list narrows before the view does.
  const int list =
      std::clamp(body_->width() - 8 - columns - kLeastViewWidth, kLeastListWidth, listWidth_);
  const int viewWidth = std::max(1, body_->width() - 8 - columns - list);
  const int height = std::max(1, body_->height() - top - 7);
  // The text read by Export text… takes the bottom of the view's room.
  const int text = recognizedText->isHidden() ? 0 : recognizedText->PreferredHeight() + 4;
  const int viewHeight = std::max(1, height - text);
  frameView->setGeometry(8, top, viewWidth, viewHeight);
  if (text > 0) recognizedText->setGeometry(8, top + viewHeight + 4, viewWidth, text - 4);
  subtitleList->setGeometry(8 + viewWidth + 4, top, list - 4, height);
  // The column's places count from the list's top right corner (729, 72 in the design, where
  // the view ended).
  const QPoint corner(8 + viewWidth + list, top);
  for (const auto& [w, at] : column_) {
    const bool lower = wrap && at.y() >= wrapRow_;
    w->move(corner + at + (lower ? QPoint(columnWidth_, -wrapRow_) : QPoint()));
  }
}

}  // namespace tivrano
