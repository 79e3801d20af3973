// Building the window's controls: geometry, captions, object names and their events.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/number_box.h"
#include "ui/picker_panel.h"

namespace tivrano {

void frmTest::BuildControls() {
  setObjectName(QStringLiteral("frmTest"));
  setAcceptDrops(true);
  setWindowTitle(QStringLiteral("Tivrano"));
  setWindowIcon(ThemeIcon(this, "video-display", QStyle::SP_DesktopIcon));

  // File row.
  Label5 = Caption(this, "Label5", QStringLiteral("Sup File:"), 8, 12);
  Text1 = DisplayBox(this, "Text1", 72, 8, 377, 21);
  Command_LoadSup =
      IconButton(this, "Command_LoadSup", QStringLiteral("Load SUP"),
                 ThemeIcon(this, "document-open", QStyle::SP_DialogOpenButton), 456, 6);
  Command_SaveSup =
      IconButton(this, "Command_SaveSup", QStringLiteral("Save SUP"),
                 ThemeIcon(this, "document-save", QStyle::SP_DialogSaveButton), 488, 6);

  // Below the file and palette rows, beside the Background frame: the two buttons in a row,
  // then the timing of Save merged.
  Frame3 = new QGroupBox(QStringLiteral("2nd"), this);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  Check_ExactTiming = new QCheckBox(QStringLiteral("Exact timing"), Frame3);
  Check_ExactTiming->setObjectName(QStringLiteral("Check_ExactTiming"));
  Check_ExactTiming->setToolTip(
      QStringLiteral("Save merged writes every subtitle of both streams exactly while it is on"));
  Check_ExactTiming->adjustSize();
  Check_ExactTiming->move(68, 12 + (25 - Check_ExactTiming->height()) / 2);
  const int frame3Width = 68 + Check_ExactTiming->width() + 6;
  Frame3->setGeometry(561 - frame3Width, 62, frame3Width, 39);
  Command_LoadSecond =
      IconButton(Frame3, "Command_LoadSecond", QStringLiteral("Load/Merge secondary SUP"),
                 ThemeIcon(this, "list-add", QStyle::SP_FileDialogNewFolder), 8, 12);
  Command_SaveSecond =
      IconButton(Frame3, "Command_SaveSecond", QStringLiteral("Save merged (prim. + sec.) SUP"),
                 ThemeIcon(this, "document-save-as", QStyle::SP_DriveFDIcon), 36, 12);

  Frame1 = new QGroupBox(QStringLiteral("Background"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(568, 0, 265, 97);
  // The two background options are one group, the two sizes (in Frame2) another.
  Option_Checker = Option(Frame1, "Option_Checker", QStringLiteral("Checker"), 8, 16, true);
  Option_File = Option(Frame1, "Option_File", QStringLiteral("Graph. File"), 88, 16, false);
  Text_GraphFile = DisplayBox(Frame1, "Text_GraphFile", 8, 36, 129, 19);
  Command_GetGraphics =
      IconButton(Frame1, "Command_GetGraphics", QStringLiteral("Load Background graphic form file"),
                 ThemeIcon(this, "image-x-generic", QStyle::SP_FileIcon), 144, 33);
  Frame2 = new QGroupBox(QStringLiteral("Size"), Frame1);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  Option_720x576 = Option(Frame2, "Option_720x576", QStringLiteral("720x576"), 8, 16, true);
  Option_720x480 = Option(Frame2, "Option_720x480", QStringLiteral("720x480"), 8, 36, false);
  Option_1280x720 = Option(Frame2, "Option_1280x720", QStringLiteral("1280x720"), 8, 56, false);
  Option_1920x1080 = Option(Frame2, "Option_1920x1080", QStringLiteral("1920x1080"), 8, 76, false);
  // The four sizes one below the other, 20 pixels apart or as far as the font needs; the
  // frames widen for the longest caption.
  int pitch = 20, widest = 0;
  for (QRadioButton* o : {Option_720x576, Option_720x480, Option_1280x720, Option_1920x1080}) {
    pitch = std::max(pitch, o->height());
    widest = std::max(widest, o->width());
  }
  int row = 0;
  for (QRadioButton* o : {Option_720x576, Option_720x480, Option_1280x720, Option_1920x1080})
    o->move(8, 16 + pitch * row++);
  const int sizeWidth = std::max(89, 8 + widest + 4);
  const int bandHeight = std::max(65, 16 + 4 * pitch + 1);
  Frame2->setGeometry(176, 0, sizeWidth, bandHeight);
  Frame1->setGeometry(568, 0, 176 + sizeWidth, bandHeight);

  // Palette row.
  Label4 = Caption(this, "Label4", QStringLiteral("Palette"), 8, 40);
  Swatches = new SwatchPanel(this);
  Swatches->clicked = [this](int index) { Label1_Click(index); };
  Command_LoadPalette = IconButton(this, "Command_LoadPalette", QStringLiteral("Load Palette"),
                                   ThemeIcon(this, "folder-open", QStyle::SP_DirOpenIcon), 456, 36);
  Command_SavePalette =
      IconButton(this, "Command_SavePalette", QStringLiteral("Save Palette"),
                 ThemeIcon(this, "media-floppy", QStyle::SP_DriveFDIcon), 488, 36);

  // The frame view; LayOut gives it its place below the Size frame.
  Picture1 = new PictureBox(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setGeometry(8, 72, kFrameWidth + 1, 576 + 1);
  Picture1->SetImage(&view_.canvas);

  // Navigation column.
  Command_Prev = Button(this, "Command_Prev", QStringLiteral("Prev"), 732, 72, 49, 25);
  Command_Next = Button(this, "Command_Next", QStringLiteral("Next"), 784, 72, 49, 25);
  Command_Prev->setEnabled(false);
  Command_Next->setEnabled(false);
  Check_SavePics = new QCheckBox(QStringLiteral("SavePics"), this);
  Check_SavePics->setObjectName(QStringLiteral("Check_SavePics"));
  Check_SavePics->move(744, 96);
  Check_SavePics->setVisible(false);
  // The number box is wide enough for five digits; "of N" sits under it.
  Caption(this, "Label18", QStringLiteral("SubTitle #"), 736, 100);
  Text_SubNum = new NumberBox(this);
  Text_SubNum->setObjectName(QStringLiteral("Text_SubNum"));
  Text_SubNum->setGeometry(736, 118, 46, 19);
  Text_SubNum->setText(QStringLiteral("0"));
  Label_SubCount = Caption(this, "Label_SubCount", QStringLiteral("of 0"), 736, 140);
  Label_SubCount->resize(97, Label_SubCount->height());
  Command_GoTo = Button(this, "Command_GoTo", QStringLiteral("GoTo"), 784, 115, 49, 25);
  Command_GoTo->setEnabled(false);

  PickerColumn = new PickerPanel(this);
  PickerColumn->changed = [this] { PickersChanged(); };

  Command_Reload = Button(this, "Command_Reload", QStringLiteral("Reset"), 736, 396, 89, 25);
  Command_SetActual =
      Button(this, "Command_SetActual", QStringLiteral("Set for actual"), 736, 424, 89, 25);
  Command_SetAll = Button(this, "Command_SetAll", QStringLiteral("Set for all"), 736, 456, 89, 25);
  SetEditingEnabled(false);

  Caption(this, "Label10", QStringLiteral("Position (X,Y)"), 736, 488);
  Text_XPos = DisplayBox(this, "Text_XPos", 736, 504, 41, 19, QStringLiteral("0"));
  Text_YPos = DisplayBox(this, "Text_YPos", 784, 504, 41, 19, QStringLiteral("0"));
  Caption(this, "Label12", QStringLiteral("Size (W,H)"), 736, 528);
  Text_Width = DisplayBox(this, "Text_Width", 736, 544, 41, 19, QStringLiteral("0"));
  Text_Height = DisplayBox(this, "Text_Height", 784, 544, 41, 19, QStringLiteral("0"));
  QLabel* startCaption = Caption(this, "Label13", QStringLiteral("StartTime"), 736, 568);
  // Shown beside the caption for a subtitle whose display starts with FSTA_DSP.
  Label_Forced =
      Caption(this, "Label_Forced", QStringLiteral("forced"), 736 + startCaption->width() + 6, 568);
  QFont bold = Label_Forced->font();
  bold.setBold(true);
  Label_Forced->setFont(bold);
  Label_Forced->adjustSize();
  Text_StartTime = DisplayBox(this, "Text_StartTime", 736, 584, 89, 19, QStringLiteral("0"));
  Caption(this, "Label11", QStringLiteral("Duration (sec)"), 736, 608);
  Text_Dur = DisplayBox(this, "Text_Dur", 736, 624, 65, 19, QStringLiteral("0"));

  // Everything placed right of the design's view moves with the view's right edge; buttons
  // grow where the font needs it.
  constexpr int kDesignViewRight = 729, kDesignViewTop = 72;
  // The design puts a box 16 pixels below its caption; a taller font spreads the rows.
  const double spread = std::max(1.0, (fontMetrics().height() + 1) / 16.0);
  int columnBottom = 0;
  columnWidth_ = 834 - kDesignViewRight;
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || w == Picture1 || w->x() < kDesignViewRight || w->y() < kDesignViewTop)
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
  Label_Forced->setVisible(false);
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
  // The window opens with the design's view of 721 x 577 and can grow from there; the top
  // rows and the column set its least size, the column wrapped.
  const int top = ViewTop();
  const int least = std::max(Frame1->geometry().right() + 1, 8 + kFrameWidth + 1 + columnWidth_);
  setMinimumSize(std::max(Frame1->geometry().right() + 1, 8 + 361 + 2 * columnWidth_),
                 top + std::max(289, wrappedBottom_ + 13));
  resize(least, top + std::max(577, columnBottom + 6) + 7);
  LayOut();

  // Events.
  connect(Command_LoadSup, &QToolButton::clicked, this, [this] { Command_LoadSup_Click(); });
  connect(Command_SaveSup, &QToolButton::clicked, this, [this] { Command_SaveSup_Click(); });
  connect(Command_LoadSecond, &QToolButton::clicked, this, [this] { Command_LoadSecond_Click(); });
  connect(Command_SaveSecond, &QToolButton::clicked, this, [this] { Command_SaveSecond_Click(); });
  connect(Command_LoadPalette, &QToolButton::clicked, this,
          [this] { Command_LoadPalette_Click(); });
  connect(Command_SavePalette, &QToolButton::clicked, this,
          [this] { Command_SavePalette_Click(); });
  connect(Command_GetGraphics, &QToolButton::clicked, this,
          [this] { Command_GetGraphics_Click(); });
  connect(Command_Prev, &QPushButton::clicked, this, [this] { Command_Prev_Click(); });
  connect(Command_Next, &QPushButton::clicked, this, [this] { Command_Next_Click(); });
  connect(Command_GoTo, &QPushButton::clicked, this, [this] { Command_GoTo_Click(); });
  connect(Command_Reload, &QPushButton::clicked, this, [this] { Command_Reload_Click(); });
  connect(Command_SetActual, &QPushButton::clicked, this, [this] { Command_SetActual_Click(); });
  connect(Command_SetAll, &QPushButton::clicked, this, [this] { Command_SetAll_Click(); });
  connect(Option_720x576, &QRadioButton::clicked, this, [this] { Option_720x576_Click(); });
  connect(Option_720x480, &QRadioButton::clicked, this, [this] { Option_720x480_Click(); });
  connect(Option_1280x720, &QRadioButton::clicked, this, [this] { Option_1280x720_Click(); });
  connect(Option_1920x1080, &QRadioButton::clicked, this, [this] { Option_1920x1080_Click(); });
  connect(Option_Checker, &QRadioButton::clicked, this, [this] { Option_Checker_Click(); });
  connect(Option_File, &QRadioButton::clicked, this, [this] { Option_File_Click(); });
  connect(Text_SubNum, &QLineEdit::returnPressed, this, [this] { SubNumEntered(); });
  Text_SubNum->leftWithoutEnter = [this] { Text_SubNum->setText(Q(subNum_)); };
  connect(Check_SavePics, &QCheckBox::toggled, this, [this](bool on) { view_.SavePics = on; });

  BuildShortcuts();
  SetTabOrder();
}

int frmTest::ViewTop() const {
  return std::max(Frame1->geometry().bottom(), Frame3->geometry().bottom()) + 1 + 7;
}

void frmTest::LayOut() {
  const int top = ViewTop();
  // Too short for the column: its lower rows go beside the upper ones.
  const bool wrap = height() < top + columnBottom_ + 13;
  const int viewWidth = std::max(1, width() - 8 - (wrap ? 2 : 1) * columnWidth_);
  const int viewHeight = std::max(1, height() - top - 7);
  Picture1->setGeometry(8, top, viewWidth, viewHeight);
  // The column's places count from the view's top right corner (729, 72 in the design).
  const QPoint corner(8 + viewWidth, top);
  for (const auto& [w, at] : column_) {
    const bool lower = wrap && at.y() >= wrapRow_;
    w->move(corner + at + (lower ? QPoint(columnWidth_, -wrapRow_) : QPoint()));
  }
}

void frmTest::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

}  // namespace tivrano
