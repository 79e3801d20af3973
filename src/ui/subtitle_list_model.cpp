/*
 * Presents the subtitle store to Qt as a flat table, turning ticks into text and subtitles into
 * small images only when a view asks for a cell. data() checks the row against both the count the
 * views were told and the store, then hands on to Text or Thumbnail. Edits go the other way, from
 * setData through ParseListTime to the timeEdited callback; the model itself writes nothing to the
 * store. Reload has to follow a change of the store, because the row count and the images, kept by
 * row number, would otherwise be stale.
 */
#include "ui/subtitle_list_model.h"

#include <QPainter>
#include <QRegularExpression>

#include "compose/subtitle_picture.h"

namespace tivrano {

namespace {

constexpr int64_t kTicksPerMs = 90;
// Pictures decoded for the rows last in view; a screenful is a few dozen.
constexpr int kCachedThumbnails = 2000;

// Adding half a millisecond (45 ticks) before dividing rounds to the nearest one: 134 ticks show
// as 0.001 and 135 as 0.002.
QString Seconds(int64_t ticks) {
  const int64_t ms = (ticks + kTicksPerMs / 2) / kTicksPerMs;
  return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QImage PictureImage(const Picture& p) {
  QImage image(p.width, p.height, QImage::Format_ARGB32);
  for (int y = 0; y < p.height; ++y) {
    // The words are stored unchanged as QRgb, so WordAt has to give alpha, red, green and blue
    // from the top byte down, with the colour not premultiplied.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < p.width; ++x) line[x] = p.WordAt(x, y);
  }
  return image;
}

}  // namespace

QString ListTimeText(int64_t ticks) {
  const QString sign = ticks < 0 ? QStringLiteral("-") : QString();
  // The sign is taken off first so that the divisions and remainders work on a positive count: -90
  // ticks give -00:00:00.001.
  const int64_t ms = ((ticks < 0 ? -ticks : ticks) + kTicksPerMs / 2) / kTicksPerMs;
  return sign + QStringLiteral("%1:%2:%3.%4")
                    .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                    .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

std::optional<int64_t> ParseListTime(const QString& text) {
  // Built once and kept. A lone seconds field may run to six digits, so 90 is taken as a minute
  // and a half, while 1:90 is refused below.
  static const QRegularExpression form(
      QStringLiteral(R"(^\s*(?:(?:(\d{1,6}):)?(\d{1,2}):)?(\d{1,6})(?:[.,](\d{1,3}))?\s*$)"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int64_t hours = m.captured(1).toLongLong();
  const int64_t minutes = m.captured(2).toLongLong();
  const int64_t seconds = m.captured(3).toLongLong();
  // Minutes and seconds after a larger field stay below 60.
  if ((!m.captured(2).isEmpty() && seconds >= 60) || (!m.captured(1).isEmpty() && minutes >= 60))
    return std::nullopt;
  // Padded on the right, so .5 means 500 ms and not 5; with no fraction the padding alone gives
  // 000. 1:02.5 becomes 62500 ms, or 5625000 ticks.
  const QString fraction = m.captured(4).leftJustified(3, QLatin1Char('0'));
  const int64_t ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction.toLongLong();
  return ms * kTicksPerMs;
}

SubtitleListModel::SubtitleListModel(const SubtitleStore& store, const Palette& palette,
                                     QObject* parent)
    : QAbstractTableModel(parent), store_(store), palette_(palette) {
  // Images are inserted at the default cost of 1, so this limit is a number of images.
  thumbnails_.setMaxCost(kCachedThumbnails);
}

void SubtitleListModel::Reload() {
  // The cache and the count change between the two reset calls, so that views let go of their old
  // indexes before they ask by the new count.
  beginResetModel();
  thumbnails_.clear();
  rows_ = std::max(0, std::min(store_.Count(), store_.Entries()));
  endResetModel();
}

void SubtitleListModel::ColoursChanged() {
  if (!store_.IsDvd()) return;  // other kinds carry their own colours
  thumbnails_.clear();
  // With no rows there is no last index to name, hence the test.
  if (rows_ > 0) emit dataChanged(index(0, kPicture), index(rows_ - 1, kPicture));
}

int SubtitleListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int SubtitleListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

// Reads the store without a check of its own, so callers test HasEntry first. An end not after the
// start counts as unknown.
std::optional<int64_t> SubtitleListModel::EndOf(int32_t i) const {
  const Subtitle& s = store_[i];
  if (s.stop) return *s.stop;
  if (s.end > s.start) return s.end;
  return std::nullopt;
}

QVariant SubtitleListModel::Text(int32_t i, int column) const {
  const Subtitle& s = store_[i];
  switch (column) {
    case kNumber: return i + 1;
    case kStart: return ListTimeText(s.start);
    case kEnd: {
      const auto end = EndOf(i);
      return end ? ListTimeText(*end) : QString();
    }
    case kDuration: {
      const auto end = EndOf(i);
      return end ? Seconds(*end - s.start) : QStringLiteral("???");
    }
    case kForced: return s.forced ? QStringLiteral("forced") : QString();
    case kSize: return QStringLiteral("%1x%2").arg(s.Width()).arg(s.Height());
    default: return {};
  }
}

QImage SubtitleListModel::Thumbnail(int32_t i) const {
  if (const QImage* kept = thumbnails_.object(i)) return *kept;
  QImage cell(kPictureWidth, kPictureHeight, QImage::Format_ARGB32_Premultiplied);
  cell.fill(QColor(64, 64, 64));
  Picture picture;
  // A DVD subtitle whose control was not accepted is not decoded at all. When nothing can be
  // shown, the plain grey cell is cached like a picture, so repaints do not try the decoding
  // again.
  const bool shows = (!store_.IsDvd() || store_[i].control.Accepted) &&
                     DecodeSubtitlePicture(store_, i, palette_, picture) && !picture.Empty();
  if (shows) {
    const QImage scaled =
        PictureImage(picture).scaled(cell.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&cell);
    // Centred in the cell: a 400x80 picture is scaled to 80x16 and drawn at 0, 4.
    painter.drawImage((cell.width() - scaled.width()) / 2, (cell.height() - scaled.height()) / 2,
                      scaled);
  }
  // The cache owns the new image and may delete it on a later insert, so the local one is
  // returned.
  thumbnails_.insert(i, new QImage(cell));
  return cell;
}

QVariant SubtitleListModel::data(const QModelIndex& index, int role) const {
  const auto i = static_cast<int32_t>(index.row());
  // A load under way may have fewer entries than the rows last counted.
  if (!index.isValid() || i >= rows_ || !store_.HasEntry(i)) return {};
  switch (role) {
    case Qt::DisplayRole: return Text(i, index.column());
    case Qt::EditRole:
      // An editor starts from the text on show, which setData later compares with what comes back.
      return index.column() == kStart || index.column() == kEnd ? Text(i, index.column())
                                                                : QVariant();
    case Qt::DecorationRole:
      return index.column() == kPicture ? QVariant(Thumbnail(i)) : QVariant();
    case Qt::TextAlignmentRole:
      return index.column() == kNumber || index.column() == kDuration
                 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
  }
}

QVariant SubtitleListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kNumber: return QStringLiteral("#");
    case kStart: return QStringLiteral("Start");
    case kEnd: return QStringLiteral("End");
    case kDuration: return QStringLiteral("Duration");
    case kForced: return QStringLiteral("Forced");
    case kSize: return QStringLiteral("Size");
    case kPicture: return QStringLiteral("Picture");
    default: return {};
  }
}

Qt::ItemFlags SubtitleListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  const bool timed =
      index.column() == kStart || (index.column() == kEnd && index.isValid() &&
                                   store_.HasEntry(index.row()) && EndOf(index.row()).has_value());
  if (timed && timeEdited) f |= Qt::ItemIsEditable;
  return f;
}

bool SubtitleListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !timeEdited || !store_.HasEntry(index.row())) return false;
  const auto column = static_cast<Column>(index.column());
  if (column != kStart && column != kEnd) return false;
  const std::optional<int64_t> ticks = ParseListTime(value.toString());
  if (!ticks) return false;
  // The text is rounded, so writing it back would move the time: a start of 100 ticks shows as
  // 00:00:00.001, which parses to 90.
  if (value.toString() == Text(index.row(), column).toString()) return false;  // unchanged
  return timeEdited(index.row(), column, *ticks);
}

}  // namespace tivrano
