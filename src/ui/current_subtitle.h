#pragma once
// The subtitle on view in the window: the number box shows it, and panels that show the
// stream (a subtitle list) follow its signal.
#include <QObject>
#include <QString>

#include <cstdint>

#include "model/subtitle_store.h"

namespace tivrano {

class CurrentSubtitle : public QObject {
  Q_OBJECT

 public:
  // What there is to know of it: a 0-based index (-1 for none), or that the last one asked
  // for could not be shown. Kept and given back by a load that reads nothing.
  struct State {
    int32_t index = -1;
    bool failed = false;
  };

  using QObject::QObject;

  // The subtitle with this index is on view; -1: none.
  void Set(int32_t index) { Restore({index, false}); }
  // The subtitle asked for could not be shown: the number is unknown ("?").
  void SetFailed() { Restore({-1, true}); }
  void Restore(State state);
  State Saved() const { return state_; }

  bool Failed() const { return state_.failed; }
  // The number the box shows, read as a number: index + 1, 0 for none and after a failure.
  int32_t Number() const { return state_.failed ? 0 : state_.index + 1; }
  // "1".."N", "0" for none, "?" after a failure.
  QString Text() const;
  // The index of the subtitle on view in store, or -1: none, a failure, or an index past its
  // entries. Entries, not Count(): while a Load SUP has the count at 0 the old stream is
  // still on view.
  int32_t OnView(const SubtitleStore& store) const;

 signals:
  // At every Set, also to the same subtitle (it was shown again): the index on view, -1 for
  // none or a failure.
  void changed(int index);

 private:
  State state_;
};

}  // namespace tivrano
