/*
 * Builds the two edit dialogs from small widget helpers and turns their controls into a Retiming
 * or a MoveChoice. Each constructor builds the controls with their first values, connects the
 * signals last and then calls ChoiceChanged once, so that the problem text and the OK button fit
 * those first values. Later changes go through ChoiceChanged to Problem() and on to ShowProblem.
 * Choice() asks Problem() again before it reads the controls, which is why it can dereference the
 * parsed times and ratio without a test of its own.
 */
#include "ui/edit_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

#include "ui/subtitle_list_model.h"

namespace tivrano {

namespace {

// A rate as the combo names it beside the fraction used for the arithmetic: "23.976" stands for
// 24000/1001, which the rounded text would not give.
struct NamedRate {
  const char* name;
  FrameRate rate;
};

// The rates films and videos come in; the NTSC ones exact.
constexpr std::array<NamedRate, 8> kFrameRates{{{"23.976", {24000, 1001}},
                                                {"24", {24, 1}},
                                                {"25", {25, 1}},
                                                {"29.97", {30000, 1001}},
                                                {"30", {30, 1}},
                                                {"50", {50, 1}},
                                                {"59.94", {60000, 1001}},
                                                {"60", {60, 1}}}};

// Fills the combo in the order of kFrameRates, since RateOf turns the item's index straight back
// into an entry of that table. chosen has to be one of the table's names: the combo is not
// editable, so setCurrentText with an unknown name would leave the first item chosen.
QComboBox* RateCombo(QWidget* parent, const char* name, const char* chosen) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  for (const NamedRate& r : kFrameRates) combo->addItem(QString::fromLatin1(r.name));
  combo->setCurrentText(QString::fromLatin1(chosen));
  return combo;
}

// An empty choice has index -1, which max lifts to 0 so that the array is not read before its
// start. Index 2, for example, gives 25/1.
FrameRate RateOf(const QComboBox* combo) {
  return kFrameRates[static_cast<size_t>(std::max(0, combo->currentIndex()))].rate;
}

// Sets the object name and hands the same pointer back with its own type, so that a widget can be
// made, named and stored in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The range is set before the value because a spin box clamps to the range it has at that moment:
// with the default 0 to 99, a value of 1000 would become 99.
QSpinBox* Spin(QWidget* parent, const char* name, int least, int most, int value) {
  auto* spin = Named(new QSpinBox(parent), name);
  spin->setRange(least, most);
  spin->setValue(value);
  return spin;
}

// The scope of an edit: the list's selection (the default) or the whole stream.
QGroupBox* ScopeGroup(QWidget* parent, int32_t selected, int32_t all, QRadioButton*& selection,
                      QRadioButton*& every, const char* selectionName, const char* allName) {
  // The two buttons share this group box as parent, which makes them exclusive with each other and
  // independent of the radio buttons in the rest of the dialog. MoveDialog also relies on the
  // parent to disable both at once.
  auto* group = new QGroupBox(QStringLiteral("Subtitles"), parent);
  selection =
      Named(new QRadioButton(selected == 1 ? QStringLiteral("The selected one")
                                           : QStringLiteral("The %1 selected").arg(selected),
                             group),
            selectionName);
  // A negative count means that the caller does not know the total, and the caption is then a
  // plain "All"; RetimeDialog passes its count and gets, say, "All 120".
  every = Named(
      new QRadioButton(all < 0 ? QStringLiteral("All") : QStringLiteral("All %1").arg(all), group),
      allName);
  selection->setChecked(true);
  auto* row = new QHBoxLayout(group);
  row->addWidget(selection);
  row->addWidget(every);
  row->addStretch();
  return group;
}

// The colour goes into a copy of the label's palette that is then set back, so only this label's
// text turns dark red.
QLabel* ProblemLabel(QWidget* parent, const char* name) {
  auto* label = Named(new QLabel(parent), name);
  label->setWordWrap(true);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::darkRed);
  label->setPalette(p);
  return label;
}

// The box only ends the dialog with accept or reject. What was chosen is read afterwards through
// Choice().
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Text, visibility and the OK button hang on the one string, so OK cannot be disabled without a
// reason on show. An empty problem hides the label and enables OK.
void ShowProblem(QLabel* label, QDialogButtonBox* buttons, const QString& problem) {
  label->setText(problem);
  label->setVisible(!problem.isEmpty());
  buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

}  // namespace

// Takes off at most one leading sign and leaves the rest to ParseListTime, whose failure is passed
// on as nullopt. "-1.5" becomes sign -1 and "1.5", which is 135000 ticks at 90 to the millisecond,
// so the result is -135000.
std::optional<int64_t> ParseSignedListTime(const QString& text) {
  QString rest = text.trimmed();
  int64_t sign = 1;
  if (rest.startsWith(QLatin1Char('+')) || rest.startsWith(QLatin1Char('-'))) {
    // The sign has to be read before remove() takes it off the text.
    sign = rest.startsWith(QLatin1Char('-')) ? -1 : 1;
    rest.remove(0, 1);
  }
  const std::optional<int64_t> ticks = ParseListTime(rest);
  if (!ticks) return std::nullopt;
  return sign * *ticks;
}

// Retime…

RetimeDialog::RetimeDialog(const SubtitleStore& store, int32_t selected, QWidget* parent)
    : QDialog(parent), store_(store) {
  setObjectName(QStringLiteral("Dialog_Retime"));
  setWindowTitle(QStringLiteral("Retime subtitles"));
  BuildControls(selected);
  ChoiceChanged();
}

// The rows are laid out in the order named by the group's title, with row counting down the grid.
// Signals are connected only after the first values are set, so filling the controls does not call
// ChoiceChanged while some of them are still null.
void RetimeDialog::BuildControls(int32_t selected) {
  const int32_t count = store_.Count();
  QGroupBox* scope = ScopeGroup(this, selected, count, selectionOption_, allOption_,
                                "Option_RetimeSelection", "Option_RetimeAll");
  auto* steps = new QGroupBox(QStringLiteral("In this order"), this);
  auto* grid = new QGridLayout(steps);
  int row = 0;
  fpsCheck_ = Named(new QCheckBox(QStringLiteral("&Frame rate from"), steps), "Check_Fps");
  fpsFrom_ = RateCombo(steps, "Combo_FpsFrom", "25");
  fpsTo_ = RateCombo(steps, "Combo_FpsTo", "23.976");
  grid->addWidget(fpsCheck_, row, 0);
  grid->addWidget(fpsFrom_, row, 1);
  grid->addWidget(new QLabel(QStringLiteral("to"), steps), row, 2);
  grid->addWidget(fpsTo_, row, 3);
  ++row;
  // Two points of a linear correction: where two subtitles are to start.
  syncCheck_ = Named(new QCheckBox(QStringLiteral("S&ync: subtitle"), steps), "Check_Sync");
  // An empty store gives 1 here, which keeps the spin range 1 to 1 valid. With one subtitle or
  // none both sync points then stand on number 1, and Problem() refuses a sync.
  const int32_t last = std::max(1, count);
  syncFirst_ = Spin(steps, "Spin_SyncFirst", 1, last, 1);
  syncSecond_ = Spin(steps, "Spin_SyncSecond", 1, last, last);
  syncFirstTime_ = Named(new QLineEdit(steps), "Text_SyncFirst");
  syncSecondTime_ = Named(new QLineEdit(steps), "Text_SyncSecond");
  // The spin boxes count from 1 and the store from 0, so the first point takes entry 0 and the
  // second entry last - 1. Has() leaves a time empty where the store has no such entry. The times
  // are only filled in here: another number in a spin box later does not change the text beside
  // it.
  if (store_.Has(0)) syncFirstTime_->setText(ListTimeText(store_[0].start));
  if (store_.Has(last - 1)) syncSecondTime_->setText(ListTimeText(store_[last - 1].start));
  grid->addWidget(syncCheck_, row, 0);
  grid->addWidget(syncFirst_, row, 1);
  grid->addWidget(new QLabel(QStringLiteral("at"), steps), row, 2);
  grid->addWidget(syncFirstTime_, row, 3);
  ++row;
  grid->addWidget(new QLabel(QStringLiteral("and subtitle"), steps), row, 0, Qt::AlignRight);
  grid->addWidget(syncSecond_, row, 1);
  grid->addWidget(new QLabel(QStringLiteral("at"), steps), row, 2);
  grid->addWidget(syncSecondTime_, row, 3);
  ++row;
  shiftCheck_ = Named(new QCheckBox(QStringLiteral("&Shift by"), steps), "Check_Shift");
  shiftEdit_ = Named(new QLineEdit(QStringLiteral("+00:00:01.000"), steps), "Text_Shift");
  shiftEdit_->setToolTip(QStringLiteral("+ or - hh:mm:ss.mmm, mm:ss.mmm or seconds"));
  grid->addWidget(shiftCheck_, row, 0);
  grid->addWidget(shiftEdit_, row, 1, 1, 3);
  ++row;
  minDurationCheck_ =
      Named(new QCheckBox(QStringLiteral("&Minimum duration"), steps), "Check_MinDuration");
  // The range is in milliseconds, 1 up to 3600000, which is one hour; Choice() turns the value
  // into ticks.
  minDuration_ = Spin(steps, "Spin_MinDuration", 1, 3600000, 1000);
  minDuration_->setSuffix(QStringLiteral(" ms"));
  minDuration_->setToolTip(QStringLiteral("Lengthen shorter ones, up to the next start at most"));
  grid->addWidget(minDurationCheck_, row, 0);
  grid->addWidget(minDuration_, row, 1, 1, 3);
  ++row;
  fixOverlapsCheck_ =
      Named(new QCheckBox(QStringLiteral("Fix &overlaps: stop each where the next starts"), steps),
            "Check_FixOverlaps");
  grid->addWidget(fixOverlapsCheck_, row, 0, 1, 4);

  problemLabel_ = ProblemLabel(this, "Label_RetimeProblem");
  buttons_ = OkCancel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scope);
  layout->addWidget(steps);
  layout->addWidget(problemLabel_);
  layout->addWidget(buttons_);

  // A frame-rate change and a sync both map every time: one of them at a time.
  connect(fpsCheck_, &QCheckBox::toggled, this, [this](bool on) {
    // Only ticking acts on the other box. Unticking it sends its own toggled(false), which ends
    // there, so the two handlers cannot call each other in a loop.
    if (on) syncCheck_->setChecked(false);
  });
  connect(syncCheck_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) fpsCheck_->setChecked(false);
  });
  // These connections come after the two exclusive ones, and Qt calls slots in the order of
  // connection. When one of the pair is ticked, the other is therefore already unticked by the
  // time Problem() looks at both.
  for (QCheckBox* c : {fpsCheck_, syncCheck_, shiftCheck_, minDurationCheck_, fixOverlapsCheck_})
    connect(c, &QCheckBox::toggled, this, [this] { ChoiceChanged(); });
  for (QComboBox* c : {fpsFrom_, fpsTo_})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { ChoiceChanged(); });
  for (QSpinBox* s : {syncFirst_, syncSecond_, minDuration_})
    connect(s, &QSpinBox::valueChanged, this, [this] { ChoiceChanged(); });
  for (QLineEdit* e : {shiftEdit_, syncFirstTime_, syncSecondTime_})
    connect(e, &QLineEdit::textChanged, this, [this] { ChoiceChanged(); });
}

// Runs after a change to a step, rate, number or time. The scope buttons are not connected,
// because Problem() does not depend on them.
void RetimeDialog::ChoiceChanged() { ShowProblem(problemLabel_, buttons_, Problem()); }

bool RetimeDialog::AllSubtitles() const { return allOption_->isChecked(); }

// Gives the first problem found, so the order of the tests is the order in which the user sees
// them. The inputs of a step count only while the step is ticked: a malformed shift does not block
// OK when Shift is off.
QString RetimeDialog::Problem() const {
  if (!fpsCheck_->isChecked() && !syncCheck_->isChecked() && !shiftCheck_->isChecked() &&
      !minDurationCheck_->isChecked() && !fixOverlapsCheck_->isChecked())
    return QStringLiteral("Tick at least one step.");
  // Comparing the indexes is enough, as both combos are filled from the same table and its entries
  // differ.
  if (fpsCheck_->isChecked() && fpsFrom_->currentIndex() == fpsTo_->currentIndex())
    return QStringLiteral("The two frame rates are the same.");
  if (syncCheck_->isChecked()) {
    if (syncFirst_->value() == syncSecond_->value())
      return QStringLiteral("Sync needs two different subtitles.");
    if (!ParseListTime(syncFirstTime_->text()) || !ParseListTime(syncSecondTime_->text()))
      return QStringLiteral("A sync time is no time such as 00:01:02.500.");
  }
  if (shiftCheck_->isChecked() && !ParseSignedListTime(shiftEdit_->text()))
    return QStringLiteral("The shift is no time such as +1.5 or -00:00:02.000.");
  return {};
}

// Starts from a default Retiming and sets only the ticked steps; the others keep their defaults.
// The scope is not part of it, so the caller has to ask AllSubtitles() as well.
std::optional<Retiming> RetimeDialog::Choice() const {
  if (!Problem().isEmpty()) return std::nullopt;
  Retiming r;
  if (fpsCheck_->isChecked()) r.fps = std::array<FrameRate, 2>{RateOf(fpsFrom_), RateOf(fpsTo_)};
  if (syncCheck_->isChecked()) {
    // The spin boxes show numbers from 1 while a SyncPoint takes a 0-based index: subtitle 1
    // becomes 0. Problem() has already parsed both times, so the dereference has a value.
    r.sync = std::array<SyncPoint, 2>{
        SyncPoint{syncFirst_->value() - 1, *ParseListTime(syncFirstTime_->text())},
        SyncPoint{syncSecond_->value() - 1, *ParseListTime(syncSecondTime_->text())}};
  }
  if (shiftCheck_->isChecked()) r.shift = *ParseSignedListTime(shiftEdit_->text());
  // 90 ticks make a millisecond, so the default of 1000 ms becomes 90000.
  if (minDurationCheck_->isChecked()) r.minDuration = int64_t{minDuration_->value()} * 90;
  r.fixOverlaps = fixOverlapsCheck_->isChecked();
  return r;
}

// Move…

MoveDialog::MoveDialog(PlacementFrame frame, int32_t selected, QWidget* parent)
    : QDialog(parent), frame_(frame) {
  setObjectName(QStringLiteral("Dialog_Move"));
  setWindowTitle(QStringLiteral("Move subtitles"));
  BuildControls(selected);
  ChoiceChanged();
}

void MoveDialog::BuildControls(int32_t selected) {
  // At least 1 each way, so that ranges such as 0 to w - 1 stay valid for a frame without a size.
  const int w = std::max(1, frame_.width), h = std::max(1, frame_.height);
  // The -1 says that the number of subtitles is not known here, as the dialog is given a frame and
  // no store.
  QGroupBox* scope = ScopeGroup(this, selected, -1, selectionOption_, allOption_,
                                "Option_MoveSelection", "Option_MoveAll");
  auto* ways = new QGroupBox(QStringLiteral("In the %1x%2 frame").arg(w).arg(h), this);
  auto* grid = new QGridLayout(ways);
  byOption_ = Named(new QRadioButton(QStringLiteral("&By"), ways), "Option_MoveBy");
  // A move may go either way by up to the whole frame, whereas the target X and Y below stop at
  // the last pixel: in a 720 wide frame dx runs from -720 to 720 and x from 0 to 719.
  dx_ = Spin(ways, "Spin_MoveDx", -w, w, 0);
  dy_ = Spin(ways, "Spin_MoveDy", -h, h, 0);
  toOption_ = Named(new QRadioButton(QStringLiteral("&To"), ways), "Option_MoveTo");
  x_ = Spin(ways, "Spin_MoveX", 0, w - 1, 0);
  y_ = Spin(ways, "Spin_MoveY", 0, h - 1, 0);
  centerOption_ = Named(new QRadioButton(QStringLiteral("&Centre across the frame"), ways),
                        "Option_MoveCenter");
  pictureOption_ =
      Named(new QRadioButton(QStringLiteral("Into the &picture of a film of ratio"), ways),
            "Option_MoveIntoPicture");
  ratio_ = Named(new QComboBox(ways), "Combo_Ratio");
  // The listed ratios are only suggestions. As any text can be typed, Problem() parses what is
  // there.
  ratio_->setEditable(true);
  ratio_->addItems({QStringLiteral("1.85"), QStringLiteral("2.00"), QStringLiteral("2.35"),
                    QStringLiteral("2.39"), QStringLiteral("16:9")});
  ratio_->setCurrentText(QStringLiteral("2.35"));
  cropOption_ =
      Named(new QRadioButton(QStringLiteral("C&rop the frame to X, Y, W, H"), ways), "Option_Crop");
  cropOption_->setToolTip(QStringLiteral("Every subtitle moves with the frame's corner"));
  cropX_ = Spin(ways, "Spin_CropX", 0, w - 1, 0);
  cropY_ = Spin(ways, "Spin_CropY", 0, h - 1, 0);
  cropWidth_ = Spin(ways, "Spin_CropWidth", 1, w, w);
  cropHeight_ = Spin(ways, "Spin_CropHeight", 1, h, h);
  byOption_->setChecked(true);
  grid->addWidget(byOption_, 0, 0);
  grid->addWidget(dx_, 0, 1);
  grid->addWidget(dy_, 0, 2);
  grid->addWidget(toOption_, 1, 0);
  grid->addWidget(x_, 1, 1);
  grid->addWidget(y_, 1, 2);
  grid->addWidget(centerOption_, 2, 0, 1, 5);
  grid->addWidget(pictureOption_, 3, 0);
  grid->addWidget(ratio_, 3, 1, 1, 2);
  grid->addWidget(cropOption_, 4, 0);
  grid->addWidget(cropX_, 4, 1);
  grid->addWidget(cropY_, 4, 2);
  grid->addWidget(cropWidth_, 4, 3);
  grid->addWidget(cropHeight_, 4, 4);

  problemLabel_ = ProblemLabel(this, "Label_MoveProblem");
  buttons_ = OkCancel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scope);
  layout->addWidget(ways);
  layout->addWidget(problemLabel_);
  layout->addWidget(buttons_);

  // selectionOption_ is left out because it and allOption_ are exclusive: a change of one toggles
  // the other, so a single signal covers both.
  for (QRadioButton* r :
       {allOption_, byOption_, toOption_, centerOption_, pictureOption_, cropOption_})
    connect(r, &QRadioButton::toggled, this, [this] { ChoiceChanged(); });
  for (QSpinBox* s : {dx_, dy_, x_, y_, cropX_, cropY_, cropWidth_, cropHeight_})
    connect(s, &QSpinBox::valueChanged, this, [this] { ChoiceChanged(); });
  connect(ratio_, &QComboBox::currentTextChanged, this, [this] { ChoiceChanged(); });
}

void MoveDialog::ChoiceChanged() {
  // A crop changes the frame of every subtitle.
  selectionOption_->parentWidget()->setEnabled(!cropOption_->isChecked());
  ShowProblem(problemLabel_, buttons_, Problem());
}

// Only the way of moving that is chosen is tested. The moves by, to and to the centre cannot fail
// here, since their spin boxes already hold the values in range.
QString MoveDialog::Problem() const {
  if (pictureOption_->isChecked() && !ParseAspectRatio(ratio_->currentText().toStdString()))
    return QStringLiteral("The ratio is none of 1 or more such as 2.35 or 16:9.");
  // The spin ranges bound each value alone but not the sums. In a 720 wide frame X 100 with width
  // 720 reaches 820 and is refused; X 100 with width 620 ends exactly at 720 and passes.
  if (cropOption_->isChecked() && (cropX_->value() + cropWidth_->value() > frame_.width ||
                                   cropY_->value() + cropHeight_->value() > frame_.height))
    return QStringLiteral("The crop does not lie inside the %1x%2 frame.")
        .arg(frame_.width)
        .arg(frame_.height);
  return {};
}

std::optional<MoveChoice> MoveDialog::Choice() const {
  if (!Problem().isEmpty()) return std::nullopt;
  MoveChoice c;
  if (cropOption_->isChecked()) {
    // A crop leaves c.move at its defaults, so the caller has to look at crop first. all is set
    // whatever the scope buttons say, as they are disabled but still hold their last state.
    c.crop =
        CropRequest{cropX_->value(), cropY_->value(), cropWidth_->value(), cropHeight_->value()};
    c.all = true;
    return c;
  }
  c.all = allOption_->isChecked();
  MoveRequest& m = c.move;
  if (byOption_->isChecked()) {
    m.kind = MoveRequest::Kind::By;
    m.dx = dx_->value();
    m.dy = dy_->value();
  } else if (toOption_->isChecked()) {
    m.kind = MoveRequest::Kind::To;
    m.x = x_->value();
    m.y = y_->value();
  } else if (centerOption_->isChecked()) {
    m.kind = MoveRequest::Kind::Center;
  } else {
    // The one way left is the picture option, and for that one Problem() has just parsed the same
    // text, so the dereference has a value.
    m.kind = MoveRequest::Kind::IntoPicture;
    m.ratio = *ParseAspectRatio(ratio_->currentText().toStdString());
  }
  return c;
}

}  // namespace tivrano
