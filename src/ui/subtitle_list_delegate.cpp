#include "ui/subtitle_list_delegate.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace tivrano {

namespace {

// Texts of the rows last in view; a screenful shows a few hundred, many of them alike.
constexpr int kCachedTexts = 4000;

const QStyle* StyleOf(const QStyleOptionViewItem& option) {
  return option.widget != nullptr ? option.widget->style() : QApplication::style();
}

// The colour group Qt's item views draw a cell's text in.
QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& option) {
  if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
  return option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

}  // namespace

SubtitleListDelegate::SubtitleListDelegate(QObject* parent)
    : QStyledItemDelegate(parent), texts_(kCachedTexts) {}

const QStaticText& SubtitleListDelegate::LaidOut(const QString& text, const QFont& font) const {
  if (font != textFont_) {
    texts_.clear();
    textFont_ = font;
  }
  if (QStaticText* kept = texts_.object(text)) return *kept;
  auto* laid = new QStaticText(text);
  laid->setTextFormat(Qt::PlainText);
  laid->prepare(QTransform(), font);
  texts_.insert(text, laid);
  return *laid;
}

void SubtitleListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const bool alike = !(option.state & (QStyle::State_HasFocus | QStyle::State_Editing));
  const QVariant picture = alike ? index.data(Qt::DecorationRole) : QVariant();
  if (picture.typeId() == QMetaType::QImage) {
    PaintPicture(painter, option, picture.value<QImage>());
    return;
  }
  const QVariant shown = alike && !picture.isValid() ? index.data(Qt::DisplayRole) : QVariant();
  if (!shown.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // Inside the margins Qt's style keeps on either side of a cell's text.
  const int margin =
      StyleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
  const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
  const QString shownText = displayText(shown, option.locale);
  // A locale's own digits may come from a fallback font, which Qt places in its own way.
  const bool ascii =
      std::all_of(shownText.begin(), shownText.end(), [](QChar c) { return c.unicode() < 0x80; });
  const QStaticText* text = ascii ? &LaidOut(shownText, option.font) : nullptr;
  if (text == nullptr || text->size().width() > area.width()) {
    QStyledItemDelegate::paint(painter, option, index);  // a wider one elided as Qt elides it
    return;
  }
  const QVariant alignment = index.data(Qt::TextAlignmentRole);
  PaintText(painter, option, area, *text,
            alignment.isValid() ? Qt::Alignment(alignment.toInt()) : option.displayAlignment);
}

void SubtitleListDelegate::PaintText(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QRect& area, const QStaticText& text,
                                     Qt::Alignment alignment) const {
  StyleOf(option)->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
  const bool selected = option.state & QStyle::State_Selected;
  // The text fits its cell (a wider one went to Qt's delegate): no clip.
  painter->save();
  painter->setFont(option.font);
  painter->setPen(
      option.palette.color(GroupOf(option), selected ? QPalette::HighlightedText : QPalette::Text));
  // As Qt lays out a cell's text: a line the width of the cell, at a whole pixel down, with the
  // text placed along it to a fraction of a pixel.
  const QSizeF size = text.size();
  const QRect line = QStyle::alignedRect(option.direction, alignment,
                                         QSize(area.width(), int(size.height())), area);
  const Qt::Alignment along = QStyle::visualAlignment(option.direction, alignment);
  qreal x = line.left();
  if (along & Qt::AlignRight) x += line.width() - size.width();
  if (along & Qt::AlignHCenter) x += (line.width() - size.width()) / 2;
  painter->drawStaticText(QPointF(x, line.top()), text);
  painter->restore();
}

void SubtitleListDelegate::PaintPicture(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QImage& picture) const {
  const QStyle* style = StyleOf(option);
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
  // Where Qt's style puts a decoration alone in its cell.
  QStyleOptionViewItem placed = option;
  placed.features |= QStyleOptionViewItem::HasDecoration;
  placed.decorationSize = picture.size();
  const QRect frame =
      style->subElementRect(QStyle::SE_ItemViewItemDecoration, &placed, option.widget);
  const QRect at =
      QStyle::alignedRect(option.direction, option.decorationAlignment, picture.size(), frame);
  painter->save();
  painter->setClipRect(option.rect);
  painter->drawImage(at.topLeft(), picture);
  // A selected picture is tinted as Qt tints a selected icon (the pictures are opaque).
  if (option.state & QStyle::State_Selected && option.state & QStyle::State_Enabled) {
    QColor tint = QGuiApplication::palette().color(QPalette::Normal, QPalette::Highlight);
    tint.setAlphaF(0.3f);
    painter->fillRect(at, tint);
  }
  painter->restore();
}

}  // namespace tivrano
