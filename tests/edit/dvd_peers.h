#pragma once
// The independent tools the edit commands' tests read DVD streams with: spumux makes a stream
// of known pictures (scripts/peers/spumux-sup), sup2vobsub wraps a SUP file as a VobSub pair,
// spuunmux draws its pictures with their places and forced flags, ffprobe gives its times.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>
#include <vector>

namespace tivrano::testing {

struct Tool {
  int code = -1;
  std::string out, err;
};

Tool RunTool(const QString& program, const QStringList& args, const std::string& dir);

// The first of names that is not installed; empty when all are.
std::string MissingTool(std::initializer_list<const char*> names);

// One subtitle of a stream for spumux: its picture's rectangle on the 720x576 frame (random
// runs of three colours), start and end in seconds, forced or not.
struct SpumuxSubtitle {
  QRect rect;
  double start = 0, end = 0;
  bool forced = false;
};

// Writes dir/NAME.sup from the subtitles through spumux; false with the log in *log.
bool MakeSpumuxStream(const std::string& dir, const QString& name,
                      const std::vector<SpumuxSubtitle>& subtitles, std::string* log);

// dir/NAME.sup wrapped as dir/NAME.idx + .sub with the peers' palette (dir/pal.rgb).
bool WrapAsVobSub(const std::string& dir, const QString& name, std::string* log);

// spuunmux's reading of dir/NAME.sub, one entry per subtitle.
struct Drawn {
  QImage picture;
  QPoint at;
  bool forced = false;
};
std::vector<Drawn> Spuunmux(const std::string& dir, const QString& name);

// Two of spuunmux's pictures alike but for the last pixel, which spuunmux draws from what it
// decoded before (the same SPU bytes come out with another last pixel after another
// subtitle).
bool SamePicture(const QImage& a, const QImage& b);

// ffprobe's packet times and durations of dir/NAME.idx, one line each.
std::string ProbeTimes(const std::string& dir, const QString& name);

}  // namespace tivrano::testing
