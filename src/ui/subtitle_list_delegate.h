#pragma once
// How the subtitle list paints its cells. A step to the next subtitle repaints the two rows
// whose selection changed, and Qt's own delegate lays out each cell's text twice at every paint
// (its size, then its lines) and makes a new icon of each picture: this one keeps the laid-out
// texts, draws the cached pictures as they are, and looks as Qt's own does. Cells it does not
// draw alike (the focused one, one being edited, a text wider than its column, which Qt elides,
// one in a locale's own digits) it hands to Qt's delegate.
#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace tivrano {

class SubtitleListDelegate : public QStyledItemDelegate {
 public:
  explicit SubtitleListDelegate(QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  // The text laid out in font, kept for the next paint of any cell that shows it.
  const QStaticText& LaidOut(const QString& text, const QFont& font) const;
  void PaintText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& area,
                 const QStaticText& text, Qt::Alignment alignment) const;
  void PaintPicture(QPainter* painter, const QStyleOptionViewItem& option,
                    const QImage& picture) const;

  mutable QCache<QString, QStaticText> texts_;
  mutable QFont textFont_;  // the font texts_ were laid out in
};

}  // namespace tivrano
