/*
 * Holds which subtitle is on view: Restore stores the state and signals it, Text words it, and
 * OnView checks it against a store.
 */
#include "ui/current_subtitle.h"

namespace tivrano {

void CurrentSubtitle::Restore(State state) {
  state_ = state;
  emit changed(state_.failed ? -1 : state_.index);
}

QString CurrentSubtitle::Text() const {
  return state_.failed ? QStringLiteral("?") : QString::number(state_.index + 1);
}

int32_t CurrentSubtitle::OnView(const SubtitleStore& store) const {
  return !state_.failed && store.HasEntry(state_.index) ? state_.index : -1;
}

}  // namespace tivrano
