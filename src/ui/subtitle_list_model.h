#pragma once
// The subtitle list's table: one row per counted subtitle of the primary store, with its
// number, times, duration, forced flag, size and a small picture. Texts are made when a view
// asks for a cell and pictures decoded the first time their row comes into view, then kept in
// a bounded cache: a stream of 100,000 subtitles costs only the rows on screen.
#include <QAbstractTableModel>
#include <QCache>
#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>

#include "model/subtitle_store.h"
#include "palette/palette.h"

namespace tivrano {

// "hh:mm:ss.mmm": the list's times, to the millisecond (a tick is 1/90 ms).
QString ListTimeText(int64_t ticks);
// What the in-place editor takes: hh:mm:ss.mmm, mm:ss.mmm or seconds, the fraction optional.
std::optional<int64_t> ParseListTime(const QString& text);

class SubtitleListModel : public QAbstractTableModel {
 public:
  enum Column { kNumber, kStart, kEnd, kDuration, kForced, kSize, kPicture, kColumnCount };
  static constexpr int kPictureHeight = 24;
  static constexpr int kPictureWidth = 80;

  // store and palette (which colours a DVD subtitle) are the window's and outlive the model.
  SubtitleListModel(const SubtitleStore& store, const Palette& palette, QObject* parent);

  // The store was loaded or edited: every row is read again.
  void Reload();
  // The palette changed: the DVD pictures are drawn again as they come into view.
  void ColoursChanged();

  // A time typed into a Start or End cell; true when the edit was made.
  std::function<bool(int32_t index, Column column, int64_t ticks)> timeEdited;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  QVariant Text(int32_t i, int column) const;
  // The subtitle's picture fitted into the cell over a dark ground (light text shows on it).
  QImage Thumbnail(int32_t i) const;
  // Where the subtitle ends in the list: its own stop, else where the next one replaces it.
  std::optional<int64_t> EndOf(int32_t i) const;

  const SubtitleStore& store_;
  const Palette& palette_;
  int32_t rows_ = 0;  // the count the views were told
  mutable QCache<int32_t, QImage> thumbnails_;
};

}  // namespace tivrano
