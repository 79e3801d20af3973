// Blu-ray PGS out: the store's pictures (a DVD SPU's with the stream's palette, a PGS
// subtitle's from its composition, two objects kept two) coded anew by the PGS writer, as a
// .sup file or, through the Matroska driver, as an S_HDMV/PGS track. Reading PGS is the SUP
// driver's: both are .sup.

#include "compose/subtitle_picture.h"
#include "container/format_drivers.h"
#include "edit/sup_writer.h"
#include "pgs/pgs_decoder.h"
#include "pgs/pgs_writer.h"
#include "platform/file_writer.h"

namespace tivrano {

namespace {

// A PGS stream keeps its own frame and rate; a DVD one is drawn on the output's frame.
PgsWriteOptions WriteOptionsFor(const SubtitleStore& store, const OutputOptions& o) {
  PgsWriteOptions w;
  const bool ownFrame = !store.IsDvd() && store.frame.width > 0 && store.frame.height > 0;
  w.width = ownFrame ? store.frame.width : o.width;
  w.height = ownFrame ? store.frame.height : o.height;
  w.rateCode = o.pgsRate ? o.pgsRate : store.frame.rateCode ? store.frame.rateCode : 0x10;
  return w;
}

OutputResult WritePgs(const SubtitleStore& store, const OutputTarget& target) {
  OutputResult r;
  const PgsStream s = EncodePgsStream(store, target.options);
  if (!s.ok) {
    r.error = "Error: " + target.path + " was not written: " + s.error;
    return r;
  }
  const WriteOutcome written = WriteFile(target.path, s.bytes);
  r.ok = written.ok;
  if (!r.ok) r.error = CannotWriteMessage(target.path, written.reason);
  return r;
}

}  // namespace

// Subtitle i of a PGS stream as its own two objects, when it shows two apart from each other
// (windows may not overlap); else false, and it is written as one picture.
bool TwoObjectsOf(const SubtitleStore& store, int32_t i, std::vector<Picture>& objects,
                  PgsSubtitle& s) {
  const Composition* c = store.CompositionOf(i);
  if (store.kind != StreamKind::Pgs || !c || c->objects.size() != 2) return false;
  if (!DecodeCompositionObjects(store, i, objects)) return false;
  const Picture &a = objects[0], &b = objects[1];
  if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
    return false;
  s.picture = &a;
  s.second = &b;
  s.forced = c->objects[0].forced;
  s.secondForced = c->objects[1].forced;
  return true;
}

PgsStream EncodePgsStream(const SubtitleStore& store, const OutputOptions& options) {
  PgsStream out;
  PgsStreamWriter writer(WriteOptionsFor(store, options));
  const Palette palette{options.palette};
  Picture picture;
  std::vector<Picture> objects;
  for (int32_t i = 0; i < store.Count() && i < store.Entries(); ++i) {
    // A refused DVD packet shows nothing in a player either.
    if (store.IsDvd() && !store[i].control.Accepted) continue;
    const Subtitle& t = store[i];
    PgsSubtitle s;
    s.start = t.start;
    if (t.end > t.start) s.end = t.end;
    if (!TwoObjectsOf(store, i, objects, s)) {
      if (!DecodeSubtitlePicture(store, i, palette, picture)) continue;
      s.forced = t.forced;
      s.picture = &picture;
    }
    const Composition* c = store.CompositionOf(i);
    if (c && store.kind == StreamKind::Pgs) s.coded = &c->coded;
    if (!writer.Add(s)) {
      out.error = "subtitle " + std::to_string(i + 1) + ": " + writer.error();
      return out;
    }
  }
  if (writer.DisplaySets() == 0) {
    out.error = "no subtitle has a picture to show";
    return out;
  }
  out.bytes = writer.Finish();
  out.ok = true;
  return out;
}

const SubtitleFormatDriver kPgsFormat = [] {
  SubtitleFormatDriver d{};
  d.name = "PGS";
  d.saveFilter = "Blu-ray PGS (*.sup)";
  d.savePatterns = "*.sup";
  d.write = WritePgs;
  return d;
}();

}  // namespace tivrano
