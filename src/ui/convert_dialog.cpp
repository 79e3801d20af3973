/*
 * Lets the user choose a conversion's target and shows one subtitle before and after it. The
 * widgets hold the settings: Choice reads them afresh each time it is called. A change in a widget
 * leads to ChoiceChanged, which enables the controls that matter and calls UpdatePreview; that
 * converts the shown subtitle with the chosen options and draws both sides through ShowPicture. A
 * new kind first refills the frame list, since the rest reads the frame from it.
 */
#include "ui/convert_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "compose/subtitle_picture.h"
#include "convert/reduce.h"
#include "imaging/blend.h"
#include "ui/controls.h"

namespace tivrano {

namespace {

// Both previews have this width whatever the frame; their height follows from the frame's display
// aspect.
constexpr int kPreviewWidth = 384;
constexpr int kDetailHeight = 128;
constexpr int kCheckerRows = 40;  // squares down a frame

struct FrameChoice {
  const char* caption;
  FrameDimensions frame;
};
// In both lists the first frame is the one selected when the kind changes.
constexpr FrameChoice kDvdFrames[] = {{"720x576 (576 lines)", {720, 576}},
                                      {"720x480 (480 lines)", {720, 480}}};
constexpr FrameChoice kPgsFrames[] = {{"1920x1080 (1080 lines)", {1920, 1080}},
                                      {"1280x720 (720 lines)", {1280, 720}},
                                      {"720x576 (576 lines)", {720, 576}},
                                      {"720x480 (480 lines)", {720, 480}}};

QString FrameText(FrameDimensions f) { return QStringLiteral("%1x%2").arg(f.width).arg(f.height); }

// A grey checker under the subtitle, so that its transparent parts and its outline both show;
// its squares are square on the screen (displayAspect: the frame's width over its height there).
ArgbImage CheckeredFrame(FrameDimensions frame, double displayAspect) {
  ArgbImage canvas(frame.width, frame.height);
  // The height and width of one square in pixels, at least 1 because they divide below. For
  // 720x576 shown at 16:9 a square is 14 high and 10 wide: each pixel is drawn about 1.42 times as
  // wide as high, so it looks square.
  const int rows = std::max(1, frame.height / kCheckerRows);
  const int columns =
      std::max(1, static_cast<int>(rows * frame.width / (frame.height * displayAspect) + 0.5));
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const bool light = ((x / columns) + (y / rows)) % 2 == 0;
      canvas.words[static_cast<size_t>(y) * frame.width + x] = light ? 0xFF8C8C8Cu : 0xFF6E6E6Eu;
    }
  return canvas;
}

// The bars of a letterbox, above and below the picture's area.
void DrawBars(ArgbImage& canvas, const PlaceRect& area) {
  // Only whole rows outside the area are filled, so an area of the full height leaves the canvas
  // as it was.
  for (int y = 0; y < canvas.height; ++y) {
    if (y >= area.y && y < area.y + area.height) continue;
    std::fill_n(canvas.words.begin() + static_cast<std::ptrdiff_t>(y) * canvas.width, canvas.width,
                0xFF181818u);
  }
}

// The range is that of a byte, so the casts to uint8_t in Choice lose nothing.
QSpinBox* ByteSpin(QWidget* parent, const char* name, int value) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(0, 255);
  s->setValue(value);
  return s;
}

}  // namespace

// An unknown current entry falls back to the first. In an empty store that one is missing too, so
// UpdatePreview tests for it before decoding.
ConvertDialog::ConvertDialog(const SubtitleStore& store, const Palette& palette, int32_t current,
                             FrameDimensions viewFrame, QWidget* parent)
    : QDialog(parent),
      store_(store),
      palette_(palette),
      viewFrame_(viewFrame),
      shown_(store.HasEntry(current) ? current : 0) {
  BuildControls();
  UpdatePreview();
}

void ConvertDialog::BuildControls() {
  setObjectName(QStringLiteral("convertDialog"));
  setWindowTitle(QStringLiteral("Convert"));
  kindCombo_ = new QComboBox(this);
  kindCombo_->setObjectName(QStringLiteral("convertKind"));
  // The order is fixed: FillFrames, Choice and ChoiceChanged take index 0 for DVD.
  kindCombo_->addItem(QStringLiteral("DVD subtitles (four colours)"));
  kindCombo_->addItem(QStringLiteral("Blu-ray PGS"));
  // The other kind is what a conversion is for.
  kindCombo_->setCurrentIndex(store_.IsDvd() ? 1 : 0);
  frameCombo_ = new QComboBox(this);
  frameCombo_->setObjectName(QStringLiteral("convertFrame"));
  aspectCombo_ = new QComboBox(this);
  aspectCombo_->setObjectName(QStringLiteral("convertAspect"));
  // Aspect takes index 1 for the letterbox, so these two must keep their order.
  aspectCombo_->addItem(QStringLiteral("16:9 (anamorphic)"));
  aspectCombo_->addItem(QStringLiteral("4:3 (letterbox)"));
  aspectCombo_->setToolTip(QStringLiteral("How the 16:9 picture sits on a DVD frame"));

  // The spin boxes start from the defaults of the reduction itself. Their values take effect only
  // while the box beside them is checked.
  const ReductionThresholds defaults;
  thresholdCheck_ = new QCheckBox(QStringLiteral("Classic thresholds:"), this);
  thresholdCheck_->setObjectName(QStringLiteral("convertThreshold"));
  thresholdCheck_->setToolTip(QStringLiteral(
      "Below the alpha a pixel is transparent; the others are the fill at or above "
      "the light luma, the outline below the dark one, the anti-alias shade between"));
  alphaSpin_ = ByteSpin(this, "convertAlpha", defaults.alpha);
  lightSpin_ = ByteSpin(this, "convertLight", defaults.lightFrom);
  darkSpin_ = ByteSpin(this, "convertDark", defaults.darkBelow);
  auto* thresholds = new QHBoxLayout;
  thresholds->addWidget(thresholdCheck_);
  for (auto [caption, spin] : {std::pair{"alpha", alphaSpin_}, std::pair{"light", lightSpin_},
                               std::pair{"dark", darkSpin_}}) {
    thresholds->addWidget(new QLabel(QString::fromLatin1(caption), this));
    thresholds->addWidget(spin);
  }
  thresholds->addStretch();
  fullFrameCheck_ = new QCheckBox(QStringLiteral("Every picture the whole frame"), this);
  fullFrameCheck_->setObjectName(QStringLiteral("convertFullFrame"));
  fullFrameCheck_->setToolTip(
      QStringLiteral("Transparent around the subtitle, as some DVD players need"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Convert to:"), kindCombo_);
  form->addRow(QStringLiteral("Frame:"), frameCombo_);
  form->addRow(QStringLiteral("Aspect:"), aspectCombo_);
  form->addRow(QStringLiteral("Colours:"), thresholds);
  form->addRow(QString(), fullFrameCheck_);

  auto* previews = new QGridLayout;
  beforeCaption_ = new QLabel(this);
  afterCaption_ = new QLabel(this);
  beforeView_ = new QLabel(this);
  beforeView_->setObjectName(QStringLiteral("convertBefore"));
  afterView_ = new QLabel(this);
  afterView_->setObjectName(QStringLiteral("convertAfter"));
  beforeDetail_ = new QLabel(this);
  beforeDetail_->setObjectName(QStringLiteral("convertBeforeDetail"));
  afterDetail_ = new QLabel(this);
  afterDetail_->setObjectName(QStringLiteral("convertAfterDetail"));
  // Room for a 16:9 preview, 384x216; a 4:3 one is taller, 384x288.
  for (QLabel* v : {beforeView_, afterView_}) {
    v->setMinimumSize(kPreviewWidth, kPreviewWidth * 9 / 16);
    v->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  }
  for (QLabel* v : {beforeDetail_, afterDetail_}) v->setAlignment(Qt::AlignCenter);
  previews->addWidget(beforeCaption_, 0, 0);
  previews->addWidget(afterCaption_, 0, 1);
  previews->addWidget(beforeView_, 1, 0);
  previews->addWidget(afterView_, 1, 1);
  previews->addWidget(beforeDetail_, 2, 0);
  previews->addWidget(afterDetail_, 2, 1);
  problemLabel_ = new QLabel(this);
  problemLabel_->setObjectName(QStringLiteral("convertProblem"));
  problemLabel_->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("Convert…"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("convertOk"));
  ok->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("convertCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  // The previews change height with the aspect: the dialog follows them.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(form);
  layout->addLayout(previews);
  layout->addWidget(problemLabel_);
  layout->addWidget(buttons);

  // The frames depend on the kind set above, so they come after it. Connecting only afterwards
  // keeps the filling from running handlers on half-built choices; the ChoiceChanged call at the
  // end then sets the enabled states.
  FillFrames();
  // The frames go first: ChoiceChanged would otherwise read a frame from the old kind's list.
  connect(kindCombo_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    FillFrames();
    ChoiceChanged();
  });
  for (QComboBox* c : {frameCombo_, aspectCombo_})
    connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ChoiceChanged(); });
  for (QCheckBox* c : {thresholdCheck_, fullFrameCheck_})
    connect(c, &QCheckBox::toggled, this, [this] { ChoiceChanged(); });
  for (QSpinBox* s : {alphaSpin_, lightSpin_, darkSpin_})
    connect(s, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ChoiceChanged(); });
  ChoiceChanged();
}

void ConvertDialog::FillFrames() {
  const bool dvd = kindCombo_->currentIndex() == 0;
  // Clearing the list and adding its first item both change the current index. Unblocked, they
  // would run ChoiceChanged while the list is empty or partly filled.
  const QSignalBlocker quiet(frameCombo_);
  frameCombo_->clear();
  // Each item carries its size as data, so Choice does not have to parse the caption. A template
  // parameter is used because the two arrays differ in length.
  const auto add = [this](const auto& frames) {
    for (const FrameChoice& f : frames)
      frameCombo_->addItem(QString::fromLatin1(f.caption), QSize(f.frame.width, f.frame.height));
  };
  if (dvd) {
    add(kDvdFrames);
  } else {
    add(kPgsFrames);
  }
}

ConversionChoice ConvertDialog::Choice() const {
  ConversionChoice c;
  c.kind = kindCombo_->currentIndex() == 0 ? ConversionKind::Dvd : ConversionKind::Pgs;
  const QSize size = frameCombo_->currentData().toSize();
  const FrameDimensions frame{size.width(), size.height()};
  const DvdAspect aspect = Aspect();
  // Only the chosen kind's options are filled in; the other's keep their defaults.
  if (c.kind == ConversionKind::Dvd) {
    c.dvd.frame = frame;
    c.dvd.aspect = aspect;
    c.dvd.fullFrame = fullFrameCheck_->isChecked();
    // Without the check the thresholds stay as the options had them, even though the spin boxes
    // hold values.
    if (thresholdCheck_->isChecked()) {
      c.dvd.thresholds = ReductionThresholds{static_cast<uint8_t>(alphaSpin_->value()),
                                             static_cast<uint8_t>(lightSpin_->value()),
                                             static_cast<uint8_t>(darkSpin_->value())};
    }
  } else {
    c.pgs.frame = frame;
    c.pgs.aspect = aspect;
    c.pgs.sourceFrame = viewFrame_;
  }
  return c;
}

DvdAspect ConvertDialog::Aspect() const {
  return aspectCombo_->currentIndex() == 1 ? DvdAspect::Letterbox : DvdAspect::Anamorphic;
}

// The store's own frame counts only when both its sides are positive; otherwise the frame given to
// the constructor stands in.
FrameDimensions ConvertDialog::BeforeFrame() const {
  if (store_.frame.width > 0 && store_.frame.height > 0)
    return {store_.frame.width, store_.frame.height};
  return viewFrame_;
}

// Taken from Choice, so the caption and the preview use the same frame as the conversion.
FrameDimensions ConvertDialog::AfterFrame() const {
  const ConversionChoice c = Choice();
  return c.kind == ConversionKind::Dvd ? c.dvd.frame : c.pgs.frame;
}

void ConvertDialog::ChoiceChanged() {
  const bool dvd = kindCombo_->currentIndex() == 0;
  // The aspect places a 16:9 picture on a DVD frame: it matters only where one takes part.
  aspectCombo_->setEnabled(IsDvdFrame(AfterFrame()) || IsDvdFrame(BeforeFrame()));
  // The thresholds and the full frame exist only for DVD. A disabled control keeps its value, so
  // switching to PGS and back restores it.
  thresholdCheck_->setEnabled(dvd);
  for (QSpinBox* s : {alphaSpin_, lightSpin_, darkSpin_})
    s->setEnabled(dvd && thresholdCheck_->isChecked());
  fullFrameCheck_->setEnabled(dvd);
  // The outline's luma lies below the fill's.
  darkSpin_->setMaximum(lightSpin_->value());
  // Lowering the maximum can change the dark value and so run this method once more from inside
  // the call above. With dark at 80 and light set to 60, dark drops to 60 and the inner run draws
  // first; it finds the maximum already right, so it goes no deeper. Raising light again does not
  // bring the 80 back.
  UpdatePreview();
}

void ConvertDialog::UpdatePreview() {
  const ConversionChoice c = Choice();
  std::string problem;
  // Both sides start empty, so a failure shows a bare frame and not the picture of the previous
  // choice.
  before_ = Picture{};
  after_ = Picture{};
  // A DVD entry whose control data was not accepted is not decoded, and its before side stays
  // empty.
  if (store_.HasEntry(shown_) && (!store_.IsDvd() || store_[shown_].control.Accepted) &&
      !DecodeSubtitlePicture(store_, shown_, palette_, before_)) {
    // Drops whatever a failed decode may have left in the picture.
    before_ = Picture{};
  }
  // This is the conversion proper, run on one subtitle with the full options, so its result and
  // its error text are those of the current choice.
  if (c.kind == ConversionKind::Dvd) {
    const DvdSubtitleConversion dvd = ConvertSubtitleToDvd(store_, shown_, palette_, c.dvd);
    if (dvd.ok) after_ = DrawnPicture(dvd.picture, dvd.palette);
    problem = dvd.error;
  } else {
    PgsSubtitleConversion pgs = ConvertSubtitleToPgs(store_, shown_, palette_, c.pgs);
    if (pgs.ok) after_ = std::move(pgs.picture);
    problem = pgs.error;
  }
  beforeCaption_->setText(
      QStringLiteral("Before: subtitle %1, %2").arg(shown_ + 1).arg(FrameText(BeforeFrame())));
  afterCaption_->setText(QStringLiteral("After: %1").arg(FrameText(AfterFrame())));
  problemLabel_->setText(Q(problem));
  // A hidden label takes no room in the layout, so the dialog has no gap when there is no problem.
  problemLabel_->setVisible(!problem.empty());
  // The detail: where the subtitle was, a little around it, and that place in the target frame.
  constexpr int kMargin = 12;
  const FrameDimensions from = BeforeFrame(), to = AfterFrame();
  // With no picture before, the detail is the whole frame.
  PlaceRect part{0, 0, from.width, from.height};
  if (!before_.Empty()) {
    // The margin is cut at the frame's edges. A subtitle at x 5 and 100 wide gives a part from 0
    // to 117: the left margin is cut to 5 and the right one is the full 12.
    part.x = std::max(0, before_.x - kMargin);
    part.y = std::max(0, before_.y - kMargin);
    part.width = std::min(from.width, before_.x + before_.width + kMargin) - part.x;
    part.height = std::min(from.height, before_.y + before_.height + kMargin) - part.y;
  }
  const DvdAspect aspect = Aspect();
  // The part's size in the preview of the whole frame, magnified up to four times.
  const double shownWidth = double(part.width) * kPreviewWidth / std::max(1, from.width);
  const double shownHeight =
      double(part.height) * kPreviewWidth / DisplayAspect(from) / std::max(1, from.height);
  // The smallest of three limits: four times, the preview's width and the detail's height. A
  // 360x72 part of a 720x576 frame at 16:9 takes 192x27 in the preview; the limits are 4, 2 and
  // about 4.7, so it is doubled to 384x54. The lower bounds of 1 keep a tiny part from dividing by
  // zero.
  const double zoom = std::min(
      {4.0, kPreviewWidth / std::max(1.0, shownWidth), kDetailHeight / std::max(1.0, shownHeight)});
  const QSize detailSize(std::max(1, static_cast<int>(shownWidth * zoom + 0.5)),
                         std::max(1, static_cast<int>(shownHeight * zoom + 0.5)));
  // Both details get the same size, and the second shows the part mapped into the target frame, so
  // the two can be compared side by side.
  ShowPicture(beforeView_, beforeDetail_, before_, from, part, detailSize);
  ShowPicture(afterView_, afterDetail_, after_, to, MapPlace(part, MapFrame(from, to, aspect)),
              detailSize);
}

// A DVD frame's pixels are not square: 720x576 is shown at 4:3 or 16:9 as the aspect choice says,
// not at its own 5:4. Other frames are shown at width over height, with 16:9 where a zero height
// would divide.
double ConvertDialog::DisplayAspect(FrameDimensions frame) const {
  if (!IsDvdFrame(frame)) return frame.height > 0 ? double(frame.width) / frame.height : 16.0 / 9;
  return Aspect() == DvdAspect::Letterbox ? 4.0 / 3 : 16.0 / 9;
}

void ConvertDialog::ShowPicture(QLabel* view, QLabel* detail, const Picture& picture,
                                FrameDimensions frame, const PlaceRect& part,
                                QSize detailSize) const {
  // Without a valid frame there is nothing to scale, and the old pixmaps must not stay.
  if (frame.width <= 0 || frame.height <= 0) {
    view->clear();
    detail->clear();
    return;
  }
  ArgbImage canvas = CheckeredFrame(frame, DisplayAspect(frame));
  // The bars go over the checker but under the subtitle, so text that reaches into a bar still
  // shows.
  if (IsDvdFrame(frame)) DrawBars(canvas, PictureArea(frame, Aspect()));
  if (!picture.Empty()) BlendPicture(picture, picture.x, picture.y, canvas);
  // The image wraps the canvas's words without copying them, so the canvas must live, unchanged,
  // as long as the image is used. Each word is alpha, red, green and blue from the top byte down,
  // as Format_ARGB32 expects.
  const QImage image(reinterpret_cast<const uchar*>(canvas.words.data()), canvas.width,
                     canvas.height, canvas.width * 4, QImage::Format_ARGB32);
  // 216 rows at 16:9 and 288 at 4:3. The scaling ignores the frame's own ratio because this height
  // already holds the display aspect.
  const int height = static_cast<int>(kPreviewWidth / DisplayAspect(frame) + 0.5);
  view->setPixmap(QPixmap::fromImage(
      image.scaled(kPreviewWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  // QImage::copy fills what lies outside the image with transparent pixels, so a mapped part that
  // passes the frame's edge needs no cutting here.
  const QRect crop(part.x, part.y, part.width, part.height);
  detail->setPixmap(QPixmap::fromImage(
      image.copy(crop).scaled(detailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace tivrano
