/*
 * Lays out the main window and joins its controls to the stream, palette and drawing functions.
 * The number in Text_SubNum is the window's place in the stream: handlers read it through
 * SubNum(), and navigation writes it back after drawing. A changed canvas reaches Picture1 through
 * view_.canvasChanged, and CopyShownValues carries view_.shown into the pickers and boxes, with
 * view_.SuppressRedraw keeping that copying from starting another drawing. store_ holds the
 * primary stream and sec_ the secondary one; a sec_.SubCount of 1 or more lets navigation look for
 * a partner to merge. Startup needs the window already built by the constructor.
 */
#include "ui/frmtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

#include "edit/merged_writer.h"
#include "edit/partner.h"
#include "edit/sup_writer.h"
#include "palette/palette_commands.h"
#include "platform/file_helpers.h"
#include "platform/qt_interaction.h"
#include "render/merged_view.h"
#include "stream/loader.h"

namespace tivrano {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The position of a digit is its value. The opacity lists and the colour pickers are both filled
// from it in this order.
constexpr const char* kHexDigits = "0123456789ABCDEF";

// Read-only display boxes: only the program writes them, on the light grey of the design.
QLineEdit* DisplayBox(QWidget* parent, const char* name, int x, int y, int w, int h,
                      const QString& text = {}) {
  auto* box = new QLineEdit(text, parent);
  box->setObjectName(QLatin1String(name));
  box->setReadOnly(true);
  // Without focus the box is skipped by the Tab key, though its text can still be set by the
  // program.
  box->setFocusPolicy(Qt::NoFocus);
  QPalette pal = box->palette();
  pal.setColor(QPalette::Base, QColor(224, 224, 224));
  box->setPalette(pal);
  box->setGeometry(x, y, w, h);
  return box;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->adjustSize();
  label->move(x, y);
  return label;
}

QToolButton* IconButton(QWidget* parent, const char* name, const QString& tooltip,
                        const QIcon& icon, int x, int y) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setToolTip(tooltip);
  button->setIcon(icon);
  button->setIconSize(QSize(16, 16));
  button->setGeometry(x, y, 25, 25);
  return button;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                    int h) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(x, y, w, h);
  return button;
}

QRadioButton* Option(QWidget* parent, const char* name, const QString& caption, int x, int y,
                     bool checked) {
  auto* option = new QRadioButton(caption, parent);
  option->setObjectName(QLatin1String(name));
  option->setChecked(checked);
  option->adjustSize();
  option->move(x, y);
  return option;
}

// A freedesktop theme icon where a theme is installed, the style's own picture otherwise.
QIcon ThemeIcon(const QWidget* w, const char* themeName, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QLatin1String(themeName), w->style()->standardIcon(fallback));
}

// "Jump to subtitle Nr. (1..N):"
std::string GoToPrompt(int32_t count) {
  return "Jump to subtitle Nr. (1.." + std::to_string(count) + "):";
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  // Tells Qt not to clear the widget before painting, so paintEvent has to cover every pixel
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Fills the whole widget first. The widget is one pixel larger than the picture each way, and
  // the picture may be missing or null; whatever drawImage leaves uncovered stays black.
  p.fillRect(rect(), Qt::black);
  if (image_ && !image_->isNull()) p.drawImage(0, 0, *image_);
}

// The callbacks are set before the controls are built, and BuildControls then hands the address of
// view_.canvas to Picture1. Nothing is loaded yet: that waits for Startup.
frmTest::frmTest(Interaction& ui, std::string programFolder, QWidget* parent)
    : QWidget(parent), ui_(ui), programFolder_(std::move(programFolder)), view_(ui) {
  // The imaging library's error event: the window takes no action on it.
  view_.gdip.Error = [](int32_t, const std::string&, const std::string&) {};
  bitmap_.Reporter = &view_.gdip;
  view_.canvasChanged = [this] { CanvasChanged(); };
  BuildControls();
}

// Members go in reverse order: the bitmap object before the view context, which holds gdip.
frmTest::~frmTest() = default;

// Places everything at fixed pixel positions, gives the controls their object names and connects
// the signals last, so that first values such as the checked options run no handler.
void frmTest::BuildControls() {
  setObjectName(QStringLiteral("frmTest"));
  setWindowTitle(QStringLiteral("Tivrano"));
  setWindowIcon(ThemeIcon(this, "video-display", QStyle::SP_DesktopIcon));
  // There is no layout to move the controls, which stand at absolute positions, so the window must
  // not change its size.
  setFixedSize(834, 656);

  // File row.
  Label5 = Caption(this, "Label5", QStringLiteral("Sup File:"), 8, 12);
  Text1 = DisplayBox(this, "Text1", 72, 8, 377, 21);
  Command_LoadSup = IconButton(this, "Command_LoadSup", QStringLiteral("Load SUP"),
                               ThemeIcon(this, "document-open", QStyle::SP_DialogOpenButton), 456, 6);
  Command_SaveSup = IconButton(this, "Command_SaveSup", QStringLiteral("Save SUP"),
                               ThemeIcon(this, "document-save", QStyle::SP_DialogSaveButton), 488, 6);

  Frame3 = new QGroupBox(QStringLiteral("2nd"), this);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  Frame3->setGeometry(520, 0, 41, 65);
  Command_LoadSecond =
      IconButton(Frame3, "Command_LoadSecond", QStringLiteral("Load/Merge secondary SUP"),
                 ThemeIcon(this, "list-add", QStyle::SP_FileDialogNewFolder), 8, 12);
  Command_SaveSecond =
      IconButton(Frame3, "Command_SaveSecond", QStringLiteral("Save merged (prim. + sec.) SUP"),
                 ThemeIcon(this, "document-save-as", QStyle::SP_DriveFDIcon), 8, 37);

  Frame1 = new QGroupBox(QStringLiteral("Background"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(568, 0, 265, 65);
  // The two background options are one group, the two sizes (in Frame2) another.
  Option_Checker = Option(Frame1, "Option_Checker", QStringLiteral("Checker"), 8, 16, true);
  Option_File = Option(Frame1, "Option_File", QStringLiteral("Graph. File"), 88, 16, false);
  Text_GraphFile = DisplayBox(Frame1, "Text_GraphFile", 8, 36, 129, 19);
  Command_GetGraphics = IconButton(Frame1, "Command_GetGraphics",
                                   QStringLiteral("Load Background graphic form file"),
                                   ThemeIcon(this, "image-x-generic", QStyle::SP_FileIcon), 144, 33);
  Frame2 = new QGroupBox(QStringLiteral("Size"), Frame1);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  Frame2->setGeometry(176, 0, 89, 65);
  Option_720x576 = Option(Frame2, "Option_720x576", QStringLiteral("720x576"), 8, 16, true);
  Option_720x480 = Option(Frame2, "Option_720x480", QStringLiteral("720x480"), 8, 40, false);

  // Palette row.
  Label4 = Caption(this, "Label4", QStringLiteral("Palette"), 8, 40);
  // Swatch k stands at x = 72 + 24 * k. The last one starts at 432 and ends at 449, level with the
  // right edge of Text1 above it.
  for (int k = 0; k < 16; ++k) {
    auto* swatch = new QLabel(this);
    swatch->setObjectName(QStringLiteral("Label1_%1").arg(k));
    swatch->setToolTip(QStringLiteral("Click color to edit"));
    swatch->setAutoFillBackground(true);
    swatch->setGeometry(72 + 24 * k, 40, 17, 17);
    // A QLabel has no clicked signal, so eventFilter watches the mouse for the swatches and calls
    // Label1_Click.
    swatch->installEventFilter(this);
    Label1[static_cast<size_t>(k)] = swatch;
  }
  Command_LoadPalette =
      IconButton(this, "Command_LoadPalette", QStringLiteral("Load Palette"),
                 ThemeIcon(this, "folder-open", QStyle::SP_DirOpenIcon), 456, 36);
  Command_SavePalette =
      IconButton(this, "Command_SavePalette", QStringLiteral("Save Palette"),
                 ThemeIcon(this, "media-floppy", QStyle::SP_DriveFDIcon), 488, 36);

  // The frame view.
  Picture1 = new PictureBox(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setGeometry(8, 72, kFrameWidth + 1, 576 + 1);
  // Picture1 paints from this pointer, and view_.canvas stays at the same address when its
  // contents are replaced. CanvasChanged still has to ask for the repaint.
  Picture1->SetImage(&view_.canvas);

  // Navigation column.
  Command_Prev = Button(this, "Command_Prev", QStringLiteral("Prev"), 732, 72, 49, 25);
  Command_Next = Button(this, "Command_Next", QStringLiteral("Next"), 784, 72, 49, 25);
  Command_Prev->setEnabled(false);
  Command_Next->setEnabled(false);
  Check_SavePics = new QCheckBox(QStringLiteral("SavePics"), this);
  Check_SavePics->setObjectName(QStringLiteral("Check_SavePics"));
  Check_SavePics->move(744, 96);
  // Hidden from the user, but still in use: Startup ticks it for args.savePics, and its toggled
  // signal then sets view_.SavePics.
  Check_SavePics->setVisible(false);
  Caption(this, "Label18", QStringLiteral("SubTitle #"), 736, 112);
  Text_SubNum = DisplayBox(this, "Text_SubNum", 736, 136, 41, 19, QStringLiteral("0"));
  Command_GoTo = Button(this, "Command_GoTo", QStringLiteral("GoTo"), 784, 132, 49, 25);
  Command_GoTo->setEnabled(false);

  Caption(this, "Label8", QStringLiteral("Colors"), 752, 160);
  const char* colorLabels[4] = {"Label2", "Label6", "Label7", "Label9"};
  const char* opacityLabels[4] = {"Label17", "Label16", "Label15", "Label14"};
  Caption(this, "Label3", QStringLiteral("Opacities"), 744, 280);
  for (int k = 0; k < 4; ++k) {
    const auto idx = static_cast<size_t>(k);
    Caption(this, colorLabels[k], QString::number(k + 1), 736, 180 + 24 * k);
    auto* picker = new QComboBox(this);
    // The names of the colour pickers count from 1 (ImageCombo1 to ImageCombo4), those of the
    // opacity lists below from 0 (Combo1_0 to Combo1_3). Both arrays are indexed from 0.
    picker->setObjectName(QStringLiteral("ImageCombo%1").arg(k + 1));
    picker->setIconSize(QSize(16, 16));
    picker->setGeometry(752, 176 + 24 * k, 57, 22);
    ImageCombo[idx] = picker;

    Caption(this, opacityLabels[k], QString::number(k + 1), 736, 300 + 24 * k);
    auto* opacity = new QComboBox(this);
    opacity->setObjectName(QStringLiteral("Combo1_%1").arg(k));
    opacity->setEditable(false);
    // Sixteen entries, 0 to F, so an entry's index is its opacity value. Pickers() reads the text
    // back as a hexadecimal number.
    for (int v = 0; v < 16; ++v) opacity->addItem(QString(QLatin1Char(kHexDigits[v])));
    opacity->setGeometry(760, 296 + 24 * k, 41, 21);
    Combo1[idx] = opacity;
  }

  Command_Reload = Button(this, "Command_Reload", QStringLiteral("Reset"), 736, 396, 89, 25);
  Command_SetActual =
      Button(this, "Command_SetActual", QStringLiteral("Set for actual"), 736, 424, 89, 25);
  Command_SetAll = Button(this, "Command_SetAll", QStringLiteral("Set for all"), 736, 456, 89, 25);
  // Reset and the two Set buttons need a subtitle to work on, so they wait for a load to enable
  // them.
  SetEditingEnabled(false);

  Caption(this, "Label10", QStringLiteral("Position (X,Y)"), 736, 488);
  Text_XPos = DisplayBox(this, "Text_XPos", 736, 504, 41, 19, QStringLiteral("0"));
  Text_YPos = DisplayBox(this, "Text_YPos", 784, 504, 41, 19, QStringLiteral("0"));
  Caption(this, "Label12", QStringLiteral("Size (W,H)"), 736, 528);
  Text_Width = DisplayBox(this, "Text_Width", 736, 544, 41, 19, QStringLiteral("0"));
  Text_Height = DisplayBox(this, "Text_Height", 784, 544, 41, 19, QStringLiteral("0"));
  Caption(this, "Label13", QStringLiteral("StartTime"), 736, 568);
  Text_StartTime = DisplayBox(this, "Text_StartTime", 736, 584, 89, 19, QStringLiteral("0"));
  Caption(this, "Label11", QStringLiteral("Duration (sec)"), 736, 608);
  Text_Dur = DisplayBox(this, "Text_Dur", 736, 624, 65, 19, QStringLiteral("0"));

  // Events.
  connect(Command_LoadSup, &QToolButton::clicked, this, [this] { Command_LoadSup_Click(); });
  connect(Command_SaveSup, &QToolButton::clicked, this, [this] { Command_SaveSup_Click(); });
  connect(Command_LoadSecond, &QToolButton::clicked, this, [this] { Command_LoadSecond_Click(); });
  connect(Command_SaveSecond, &QToolButton::clicked, this, [this] { Command_SaveSecond_Click(); });
  connect(Command_LoadPalette, &QToolButton::clicked, this, [this] { Command_LoadPalette_Click(); });
  connect(Command_SavePalette, &QToolButton::clicked, this, [this] { Command_SavePalette_Click(); });
  connect(Command_GetGraphics, &QToolButton::clicked, this, [this] { Command_GetGraphics_Click(); });
  connect(Command_Prev, &QPushButton::clicked, this, [this] { Command_Prev_Click(); });
  connect(Command_Next, &QPushButton::clicked, this, [this] { Command_Next_Click(); });
  connect(Command_GoTo, &QPushButton::clicked, this, [this] { Command_GoTo_Click(); });
  connect(Command_Reload, &QPushButton::clicked, this, [this] { Command_Reload_Click(); });
  connect(Command_SetActual, &QPushButton::clicked, this, [this] { Command_SetActual_Click(); });
  connect(Command_SetAll, &QPushButton::clicked, this, [this] { Command_SetAll_Click(); });
  // clicked comes only from the user, not from setChecked. Code that switches an option itself has
  // to call the handler too, as Option_File_Click does for the checker.
  connect(Option_720x576, &QRadioButton::clicked, this, [this] { Option_720x576_Click(); });
  connect(Option_720x480, &QRadioButton::clicked, this, [this] { Option_720x480_Click(); });
  connect(Option_Checker, &QRadioButton::clicked, this, [this] { Option_Checker_Click(); });
  connect(Option_File, &QRadioButton::clicked, this, [this] { Option_File_Click(); });
  // toggled also comes from setChecked, which Startup depends on to pass the setting to view_.
  connect(Check_SavePics, &QCheckBox::toggled, this, [this](bool on) { view_.SavePics = on; });
  for (int k = 0; k < 4; ++k) {
    const auto idx = static_cast<size_t>(k);
    // This signal is also sent when the program fills or sets a list, so such code has to raise
    // view_.SuppressRedraw first.
    connect(ImageCombo[idx], qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { PickersChanged(); });
    connect(Combo1[idx], qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { PickersChanged(); });
  }
}

void frmTest::Startup(const StartupArgs& args) {
  // The imaging object and the bitmap object exist with the window; the picker events set
  // off while the lists fill must not redraw.
  view_.SuppressRedraw = true;
  // A first name for the file box, which also serves as the proposal of the open dialog. Nothing
  // is read from it here.
  Text1->setText(Q(programFolder_ + "/test.sup"));
  FillPickers();
  view_.SuppressRedraw = false;
  // No secondary stream: ShowForNavigation looks for a partner only from a count of 1 on. Set
  // before the start file is loaded.
  sec_.SubCount = -1;
  if (args.savePics) Check_SavePics->setChecked(true);

  // Without a start file the window stays as built, with navigation and editing disabled.
  if (args.path.empty()) return;
  const std::string path = ResolveLongPath(args.path);
  if (!path.empty()) RunPrimaryLoad(path);
  // Taken after the load, as the count and the number on show both come from it.
  const LoadEnables e = EnablesAfterLoad(store_.SubCount, SubNum());
  if (e.nextAndGoTo) Command_Next->setEnabled(true);  // GoTo waits for Load SUP
  SetEditingEnabled(e.editing);
}

// Each colour item shows a hex digit and carries a key from "test0" to "test15", which Pickers()
// reads. clear() and the first addItem change the current index, hence the suppressed redraw in
// Startup.
void frmTest::FillPickers() {
  for (QComboBox* picker : ImageCombo) {
    picker->clear();
    for (int k = 0; k < 16; ++k) {
      picker->addItem(QString(QLatin1Char(kHexDigits[k])), QStringLiteral("test%1").arg(k));
    }
  }
  // Comes after the items are added, because RefreshSwatches sets icons only on items that exist.
  RefreshSwatches();
}

// Brings the sixteen swatches and the icons in all four pickers in line with view_.palette. It
// does not redraw the subtitle, so callers that changed a colour run Command_Reload_Click after
// it.
void frmTest::RefreshSwatches() {
  for (int k = 0; k < 16; ++k) {
    const uint32_t rgb = view_.palette.Colors[static_cast<size_t>(k)];
    // Red is in the lowest byte and blue in the third, the reverse of Qt's own QRgb. 0x00FF8000
    // gives red 0, green 128 and blue 255.
    const QColor colour(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                        static_cast<int>((rgb >> 16) & 0xFF));
    QLabel* swatch = Label1[static_cast<size_t>(k)];
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, colour);
    swatch->setPalette(pal);
    const QIcon icon(QPixmap::fromImage(MakeSwatchImage(rgb)));
    for (QComboBox* picker : ImageCombo) {
      if (picker->count() > k) picker->setItemIcon(k, icon);
    }
  }
}

PickerValues frmTest::Pickers() const {
  PickerValues v;
  for (size_t k = 0; k < 4; ++k) {
    // The palette entry is the number behind "test" in the item's key.
    const QString key = ImageCombo[k]->currentData().toString();
    // mid(4) skips the word "test", so "test12" gives 12. A picker without a current item has an
    // empty key, which toInt reads as 0.
    v.colors[k] = key.mid(4).toInt();
    // Base 16 turns the shown digit into its value: "A" gives 10.
    v.opacities[k] = Combo1[k]->currentText().toInt(nullptr, 16);
  }
  return v;
}

// Draws the current subtitle with the values now chosen. This is a preview: the store is changed
// only by the Set buttons, which read the same pickers.
void frmTest::PickersChanged() {
  if (view_.SuppressRedraw) return;
  const PickerValues p = Pickers();
  RedrawFromPickers(view_, store_, SubNum(), p.colors, p.opacities);
}

// Copies what the last drawing left in view_.shown into the pickers and the display boxes. The old
// state of SuppressRedraw is put back at the end instead of false, so a caller that had already
// suppressed redraws keeps them so.
void frmTest::CopyShownValues() {
  // Filling the pickers must not redraw: the view has already drawn these values.
  const bool suppressed = view_.SuppressRedraw;
  view_.SuppressRedraw = true;
  const ShownValues& s = view_.shown;
  for (size_t k = 0; k < 4; ++k) {
    // The mask keeps the index within the sixteen items.
    ImageCombo[k]->setCurrentIndex(s.colorIndex[k] & 0x0F);
    // A text that is not in the list gives -1, and the opacity then stays as it was instead of
    // being cleared.
    const int opacityIndex = Combo1[k]->findText(Q(s.opacityText[k]));
    if (opacityIndex >= 0) Combo1[k]->setCurrentIndex(opacityIndex);
  }
  Text_XPos->setText(Q(s.xPos));
  Text_YPos->setText(Q(s.yPos));
  Text_Width->setText(Q(s.width));
  Text_Height->setText(Q(s.height));
  Text_StartTime->setText(Q(s.startTime));
  Text_Dur->setText(Q(s.duration));
  view_.SuppressRedraw = suppressed;
}

// Called through view_.canvasChanged. The view follows the canvas size plus one pixel each way,
// while a null canvas keeps the old size and is painted black.
void frmTest::CanvasChanged() {
  if (!view_.canvas.isNull()) {
    Picture1->resize(view_.canvas.width() + 1, view_.canvas.height() + 1);
  }
  Picture1->SetImage(&view_.canvas);
  // repaint() paints at once, where update() would wait for the event loop; a long run inside one
  // handler therefore still shows its pictures.
  Picture1->repaint();
}

// The box is the only place this class reads the current number from. The text is a 1-based
// number, "0" for none, or "?" after a subtitle that could not be shown.
std::string frmTest::SubNum() const { return Text_SubNum->text().toStdString(); }

void frmTest::SetSubNum(const std::string& text) { Text_SubNum->setText(Q(text)); }

void frmTest::SetEditingEnabled(bool on) {
  Command_Reload->setEnabled(on);
  Command_SetActual->setEnabled(on);
  Command_SetAll->setEnabled(on);
}

// Locks or frees whatever edits, saves or re-colours the primary stream, apart from the three
// buttons of SetEditingEnabled. Navigation is not touched.
void frmTest::SetPrimaryEditingEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{Command_LoadPalette, Command_SavePalette,
                                                    Command_SaveSup, Frame1, Frame2}) {
    w->setEnabled(on);
  }
  for (QComboBox* c : Combo1) c->setEnabled(on);
  for (QComboBox* c : ImageCombo) c->setEnabled(on);
  // Disabling a label does more than grey it: eventFilter ignores clicks on a swatch that is not
  // enabled.
  for (QLabel* l : Label1) l->setEnabled(on);
}

// Draws entry i (from 0) of the primary stream alone and returns whether that worked. The number
// box is left to the caller, and after a failure the pickers keep their former values.
bool frmTest::ShowPrimary(int32_t i) {
  if (!store_.HasEntry(i)) return false;
  // The body is held in a local because the ByteSpan only points into it; it has to live until
  // ShowSubtitle returns.
  const std::vector<uint8_t> body = store_.Body(i);
  const auto idx = static_cast<size_t>(i);
  const bool ok = ShowSubtitle(view_, ByteSpan(body), store_.SubCtrlOffset[idx],
                               store_.SubStart[idx], Text1->text().toStdString());
  if (ok) CopyShownValues();
  return ok;
}

bool frmTest::ShowMerged(int32_t i, int32_t k) {
  if (!store_.HasEntry(i) || !sec_.HasEntry(k)) return false;
  // Both bodies are held here for as long as m refers to them through its spans.
  const std::vector<uint8_t> primaryBody = store_.Body(i);
  const std::vector<uint8_t> secondaryBody = sec_.Body(k);
  MergedSubtitle m;
  m.index = i;
  m.primaryBody = ByteSpan(primaryBody);
  m.primaryCtrl = store_.SubCtrlOffset[static_cast<size_t>(i)];
  m.secondaryBody = ByteSpan(secondaryBody);
  m.secondaryCtrl = sec_.SubCtrlOffset[static_cast<size_t>(k)];
  // The merged picture takes its start time from the primary subtitle, and the number on show is
  // that of the primary as well.
  m.start = store_.SubStart[static_cast<size_t>(i)];
  const bool ok = ShowMergedSubtitle(view_, store_, sec_.SecYOffset, m, Text1->text().toStdString());
  // A secondary that cannot be shown still leaves the primary drawn with its values.
  CopyShownValues();
  return ok;
}

// The common step behind Prev, Next and GoTo. i counts from 0 and the box from 1, so a success
// with i = 4 shows "5"; a failure gives a message and "?".
bool frmTest::ShowForNavigation(int32_t i) {
  // While a secondary stream is loaded, a subtitle with a partner goes to the merged view.
  const int32_t k = sec_.SubCount >= 1 ? FindSecondaryPartner(i, store_, sec_) : -1;
  const bool ok = k >= 0 && sec_.HasEntry(k) ? ShowMerged(i, k) : ShowPrimary(i);
  if (ok) {
    SetSubNum(std::to_string(i + 1));
  } else {
    ui_.Message(kMsgConvertError);
    SetSubNum("?");
  }
  repaint();
  return ok;
}

// Loads a primary stream and keeps the file box in step with what the store holds. The enabling of
// buttons is left to the callers, Startup and Command_LoadSup_Click.
void frmTest::RunPrimaryLoad(const std::string& path) {
  const QString previous = Text1->text();
  // Set before the load, because the showFirst hook passes the text of this box on as the stream's
  // name.
  Text1->setText(Q(path));
  LoadHooks hooks;
  // The hook draws the first subtitle straight from the packet it is given, without going through
  // ShowPrimary and the store.
  hooks.showFirst = [this](const SpuPacketView& p) {
    const bool ok = ShowSubtitle(view_, p.body, p.controlOffset, p.start, Text1->text().toStdString());
    if (ok) CopyShownValues();
    return ok;
  };
  hooks.setSubNum = [this](const std::string& text) { SetSubNum(text); };
  hooks.repaint = [this] { repaint(); };
  const LoadResult result = LoadPrimaryStream(path, store_, ui_, hooks);
  if (result.outcome == LoadOutcome::NoSignature) {
    // The loader emptied the store: nothing of it may be shown, edited or stepped through.
    SetSubNum("0");
  }
  // An unreadable file leaves the old stream in the store: the file box names it again, so
  // that saving and exporting do not put its bytes under the new name.
  if (result.outcome == LoadOutcome::CannotRead) Text1->setText(previous);
  if (result.Loaded()) ui_.Message(result.report);
}

// Ends the merged state and frees the controls that Command_LoadSecond_Click locked, before the
// user is asked for a file.
void frmTest::Command_LoadSup_Click() {
  store_.SubCount = 0;
  sec_.SubCount = -1;
  SetPrimaryEditingEnabled(true);

  const std::string path =
      ui_.ShowOpenDialog(Text1->text().toStdString(), kSupFilterDescription, kSupFilterPattern);
  if (!path.empty()) RunPrimaryLoad(path);
  const LoadEnables e = EnablesAfterLoad(store_.SubCount, SubNum());
  // These buttons are only switched on here; the navigation handlers switch them off when an end
  // of the stream is reached.
  if (e.nextAndGoTo) {
    Command_Next->setEnabled(true);
    Command_GoTo->setEnabled(true);
  }
  SetEditingEnabled(e.editing);
}

void frmTest::Command_Prev_Click() {
  // After a failure there is no number to step back from, so the box is set to 1 and nothing is
  // drawn.
  const std::string num = SubNum();
  if (num == "?") {
    SetSubNum("1");
    return;
  }
  const int32_t n = SubNumValue(num);
  // The number n stands for index n - 1, so the one before it is n - 2. From number 5 index 3 is
  // shown, as number 4; at number 1 there is nothing before it.
  if (n <= 1 || !store_.HasEntry(n - 2)) return;
  if (ShowForNavigation(n - 2)) {
    // Number 1 is now on show, so Prev has nowhere left to go.
    if (n - 1 == 1) Command_Prev->setEnabled(false);
    Command_Next->setEnabled(true);
  }
}

void frmTest::Command_Next_Click() {
  // The number on show is the index of the one after it; "?" reads as 0.
  const int32_t i = SubNumValue(SubNum());
  // Past the last entry nothing happens. With number 4 on show, i is 4, which is the fifth
  // subtitle.
  if (!store_.HasEntry(i)) return;
  if (ShowForNavigation(i)) {
    if (i + 1 == store_.SubCount) Command_Next->setEnabled(false);
    Command_Prev->setEnabled(true);
  }
}

// Sets the number before the wanted one and lets Next do the showing, so a jump takes the same
// path, merged view included. For 10 of 10 the box gets "9", Next shows index 9, and Next is then
// disabled.
void frmTest::Command_GoTo_Click() {
  const std::string answer = ui_.InputBox(GoToPrompt(store_.SubCount), "Jump to subtitle", "1");
  if (answer.empty()) return;
  const std::optional<int32_t> n = GoToNumber(answer, store_.SubCount);
  if (!n) {
    ui_.Message("Illegal number!");
    return;
  }
  SetSubNum(std::to_string(*n - 1));
  Command_Next_Click();
  // Next works out only the buttons for a single step. Both are set again here from the target,
  // since a jump can leave either end or land on it.
  Command_Next->setEnabled(*n != store_.SubCount);
  Command_Prev->setEnabled(*n != 1);
}

// Draws the current subtitle again from the store, which discards picker values that were not set.
// It shows the primary stream alone, even when a secondary one is loaded.
void frmTest::Command_Reload_Click() {
  const std::string num = SubNum();
  // "0" means that no subtitle is on view, so there is nothing to draw again.
  if (num == "0") return;
  if (num == "?") {
    SetSubNum("1");
    return;
  }
  const int32_t i = SubNumValue(num) - 1;
  if (!store_.HasEntry(i)) return;
  if (!ShowPrimary(i)) {
    ui_.Message(kMsgConvertError);
    SetSubNum("?");
  }
  repaint();
}

// Writes the picker values to the subtitle on view. The picture needs no redraw here, as
// PickersChanged already asked for one when the values were chosen.
void frmTest::Command_SetActual_Click() { SetForActual(store_, SubNum(), Pickers()); }

void frmTest::Command_SetAll_Click() { SetForAll(store_, Pickers(), ui_); }

void frmTest::Command_SaveSup_Click() {
  SaveSupFile(store_, Text1->text().toStdString(), programFolder_, ui_);
}

void frmTest::Command_LoadPalette_Click() {
  // False leaves the swatches and the picture as they are.
  if (!LoadPaletteCommand(Text1->text().toStdString(), paletteYccText_, view_.palette, ui_)) return;
  RefreshSwatches();
  Command_Reload_Click();
}

void frmTest::Command_SavePalette_Click() {
  SavePaletteCommand(view_.palette, Text1->text().toStdString(), programFolder_, ui_);
}

// Edits one palette colour; index is the swatch's place, 0 to 15. After a change the swatches and
// icons come first, then the subtitle is drawn again in the new colours.
void frmTest::Label1_Click(int index) {
  if (index < 0 || index > 15) return;
  if (!EditSwatch(view_.palette, static_cast<size_t>(index), ui_)) return;
  RefreshSwatches();
  Command_Reload_Click();
}

// Sets the frame height for later drawings and resizes the view around the canvas already there;
// no redraw of the subtitle is asked for here.
void frmTest::Option_720x576_Click() {
  view_.frame.height = 576;
  Picture1->resize(kFrameWidth + 1, 576 + 1);
  Picture1->repaint();
}

void frmTest::Option_720x480_Click() {
  view_.frame.height = 480;
  Picture1->resize(kFrameWidth + 1, 480 + 1);
  Picture1->repaint();
}

// Also called from Option_File_Click when there is no usable picture file, after the radio button
// has been set back.
void frmTest::Option_Checker_Click() {
  view_.frame.pictureBackground = false;
  const PickerValues p = Pickers();
  RedrawFromPickers(view_, store_, SubNum(), p.colors, p.opacities);
}

void frmTest::Option_File_Click() {
  const std::string file = Text_GraphFile->text().toStdString();
  // Tested before view_.frame changes, so a missing file leaves the checker in force. setChecked
  // alone would not do that, as it sends no clicked signal.
  if (!FileExists(file)) {
    ui_.Message("Select a valid graphics file first");
    Option_Checker->setChecked(true);
    Option_Checker_Click();
    return;
  }
  view_.frame.pictureBackground = true;
  view_.frame.graphFile = file;
  const PickerValues p = Pickers();
  RedrawFromPickers(view_, store_, SubNum(), p.colors, p.opacities);
}

void frmTest::Command_GetGraphics_Click() {
  std::string proposal = Text_GraphFile->text().toStdString();
  // Without an earlier file the dialog starts at test.bmp in the program folder. Only the first
  // character is put in lower case, as for a drive letter; a leading "/" stays the same.
  if (proposal.empty()) {
    proposal = programFolder_;
    if (!proposal.empty()) proposal[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(proposal[0])));
    proposal += "/test.bmp";
  }
  const std::string path = ui_.ShowOpenDialog(proposal, "Graphic Files (*.BMP;*.GIF;*.JPG;*.PNG)",
                                              "*.BMP;*.GIF;*.JPG;*.PNG");
  if (path.empty()) return;
  Text_GraphFile->setText(Q(path));
  // The file is remembered even while the checker is chosen, but a redraw follows only if the file
  // is the background in use.
  view_.frame.graphFile = path;
  if (Option_File->isChecked()) {
    const PickerValues p = Pickers();
    RedrawFromPickers(view_, store_, SubNum(), p.colors, p.opacities);
  }
}

void frmTest::Command_LoadSecond_Click() {
  if (!MayLoadSecondary(store_, ui_)) return;
  // Prev from number 2 shows index 0. This way the first subtitle is shown through the usual
  // navigation, with the number box set to match.
  SetSubNum("2");
  Command_Prev_Click();  // number 1, merged with a former secondary stream if one is loaded
  // Comes after Prev, which still needs the former stream for its merged view. From here on
  // navigation shows the primary alone until the new stream is loaded.
  sec_.SubCount = 0;
  const std::string path =
      ui_.ShowOpenDialog(Text1->text().toStdString(), kSupFilterDescription, kSupFilterPattern);
  if (path.empty()) return;

  sec_.SecFileName = path;
  // The start of the last primary subtitle, or 0 when there is none; it is handed to the secondary
  // loader.
  const int64_t lastPrimaryStart =
      store_.HasEntry(store_.SubCount - 1) ? store_.SubStart[static_cast<size_t>(store_.SubCount - 1)] : 0;
  LoadHooks hooks;
  // Unlike the primary load, no showFirst hook is set: the first picture is drawn further down,
  // once the offset is known.
  hooks.setSubNum = [this](const std::string& text) { SetSubNum(text); };
  hooks.repaint = [this] { repaint(); };
  const LoadResult result = LoadSecondaryStream(path, sec_, lastPrimaryStart, ui_, hooks);
  if (result.Loaded()) ui_.Message(result.report);

  // Until the next Load SUP the primary stream is neither edited, saved nor re-coloured.
  Command_Reload->setEnabled(false);
  Command_SetActual->setEnabled(false);
  Command_SetAll->setEnabled(false);
  SetPrimaryEditingEnabled(false);

  // Has to be known before ShowMerged, which passes SecYOffset on to the drawing.
  sec_.SecYOffset =
      OffsetFromAnswer(ui_.InputBox("Y-Offset for secondary stream", "Set Offset", "-400"));

  // A load that yielded no subtitle (an empty or unreadable file, whose old entries may
  // still be stored) has no first subtitle to merge: subtitle 1 stays shown alone.
  if (sec_.SubCount >= 1 && sec_.HasEntry(0)) {
    if (ShowMerged(0, 0)) {
      if (store_.SubCount == 1) Command_Next->setEnabled(false);
      Command_Prev->setEnabled(true);
    } else {
      ui_.Message(kMsgConvertError);
    }
  }
  repaint();
  // Comes last, because the loader's setSubNum hook can have written another number, while
  // subtitle 1 is the one on view.
  SetSubNum("1");
}

// Writes the merged stream while the window title and a dialog show the progress. The hooks
// capture locals by reference, which holds because they are used only while WriteMergedStream
// runs.
void frmTest::Command_SaveSecond_Click() {
  const std::string caption = windowTitle().toStdString();
  const std::string streamName = Text1->text().toStdString();
  MergedWriteHooks hooks = MakeMergedWriteHooks(view_, store_, sec_, streamName);
  // A long run shows a progress dialog whose Cancel is the only input the window takes.
  std::unique_ptr<QProgressDialog> progress;
  hooks.progress = [&](int32_t i) {
    setWindowTitle(Q(MergedProgressCaption(caption, i)));
    // Made at the first progress call, so a run that stops before it shows no dialog.
    if (!progress) {
      progress = std::make_unique<QProgressDialog>(QStringLiteral("Writing the merged stream"),
                                                   QStringLiteral("Cancel"), 0, store_.SubCount, this);
      progress->setWindowTitle(windowTitle());
      // Shown at once: its modality is what keeps other clicks away while setValue lets
      // the Cancel button through.
      progress->setWindowModality(Qt::WindowModal);
      progress->setMinimumDuration(0);
      progress->show();
    }
    // For a modal dialog setValue also handles waiting events, and that is how a click on Cancel
    // gets through during the run.
    progress->setValue(i);
  };
  // Before the first progress call there is no dialog yet, which counts as not cancelled.
  hooks.cancelled = [&] { return progress && progress->wasCanceled(); };
  WriteMergedStream(store_, sec_, streamName, programFolder_, ui_, hooks);
  // The dialog goes first, then the title gets back the caption saved before the run, on success
  // and after a cancel alike.
  progress.reset();
  setWindowTitle(Q(caption));
  // The hooks were made with view_, so view_.shown may no longer match the boxes after the run.
  CopyShownValues();
}

// Makes the swatches act like buttons: the left button has to be released inside an enabled
// swatch, so dragging off it before letting go cancels the click. A handled release returns true
// and stops there; other events go to the base class.
bool frmTest::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    for (int k = 0; k < 16; ++k) {
      QLabel* swatch = Label1[static_cast<size_t>(k)];
      if (watched == swatch && mouse->button() == Qt::LeftButton && swatch->isEnabled() &&
          swatch->rect().contains(mouse->position().toPoint())) {
        Label1_Click(k);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tivrano
