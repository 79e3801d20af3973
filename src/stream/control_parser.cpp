#include "stream/control_parser.h"

#include <algorithm>

#include "stream/timecode.h"

namespace tivrano {

namespace {

void SetNibbles(std::array<uint8_t, 4>& out, uint8_t b0, uint8_t b1) {
  out[3] = static_cast<uint8_t>(b0 >> 4);
  out[2] = static_cast<uint8_t>(b0 & 0x0F);
  out[1] = static_cast<uint8_t>(b1 >> 4);
  out[0] = static_cast<uint8_t>(b1 & 0x0F);
}

bool AllSet(const std::array<uint8_t, 4>& v) {
  return std::all_of(v.begin(), v.end(), [](uint8_t x) { return x <= 16; });
}

}  // namespace

ControlInfo WalkControlSequence(ByteSpan body, int32_t controlOffset, PatchSites* sites) {
  ControlInfo info;
  const int64_t len = static_cast<int64_t>(body.size);
  info.OwnOffset = static_cast<uint16_t>(controlOffset);
  info.NextOffset = 0;
  if (sites) *sites = PatchSites{};

  // Sequences are found through their next offsets, not by position: encoders may leave
  // filler between them. A self-pointing sequence is the last; one pointing backwards or out
  // of the SPU ends the walk, so that no stream can make it loop or read outside.
  int64_t seq = controlOffset;  // SPU offset of the sequence to walk
  for (;;) {
    int64_t p = seq - kSpuHeaderSize;
    // A control offset below 4 would point into the SPU header: nothing to walk.
    if (p < 0 || p > len - 6) break;
    info.Delay = ReadBE16(body.data + p);
    if (sites) sites->delay.push_back(static_cast<int32_t>(p));
    info.OwnOffset = static_cast<uint16_t>(seq);
    info.NextOffset = ReadBE16(body.data + p + 2);
    p += 4;

    bool cut = false;
    uint8_t last = 0;
    while (p <= len - 2 && last != static_cast<uint8_t>(SpuCommand::CMD_END)) {
      const uint8_t code = body[p];
      last = code;
      int args = SpuCommandArgBytes(code);
      if (code == static_cast<uint8_t>(SpuCommand::CHG_COLCON)) {
        // Skipped by its own size, which counts its two size bytes; a size below that still
        // moves past them, so that the walk always goes forward.
        if (p + 3 > len) {
          cut = true;
          break;
        }
        args = std::max<int>(2, ReadBE16(body.data + p + 1));
      }
      if (p + 1 + args > len) {  // arguments cut off by the end of the SPU
        cut = true;
        break;
      }
      const uint8_t* a = body.data + p + 1;
      switch (static_cast<SpuCommand>(code)) {
        case SpuCommand::SET_COLOR:
          info.ColorParamIndex = static_cast<int32_t>(p + 1);
          SetNibbles(info.Colors, a[0], a[1]);
          if (sites) sites->color.push_back(info.ColorParamIndex);
          break;
        case SpuCommand::SET_CONTR:
          info.AlphaParamIndex = static_cast<int32_t>(p + 1);
          SetNibbles(info.Alphas, a[0], a[1]);
          if (sites) sites->contr.push_back(info.AlphaParamIndex);
          break;
        case SpuCommand::SET_DAREA:
          info.X1 = static_cast<int16_t>(a[0] * 16 + (a[1] >> 4));
          info.X2 = static_cast<int16_t>((a[1] & 0x0F) * 256 + a[2]);
          info.Y1 = static_cast<int16_t>(a[3] * 16 + (a[4] >> 4));
          info.Y2 = static_cast<int16_t>((a[4] & 0x0F) * 256 + a[5]);
          if (sites) sites->area.push_back(static_cast<int32_t>(p + 1));
          break;
        case SpuCommand::SET_DSPXA:
          info.TopFieldOffset = a[0] * 256 + a[1];
          info.BottomFieldOffset = a[2] * 256 + a[3];
          if (sites) sites->fields.push_back(static_cast<int32_t>(p + 1));
          break;
        case SpuCommand::FSTA_DSP:
          info.Forced = true;
          if (sites) sites->start.push_back(static_cast<int32_t>(p));
          break;
        case SpuCommand::STA_DSP:
          if (sites) sites->start.push_back(static_cast<int32_t>(p));
          break;
        case SpuCommand::CHG_COLCON: info.ChangesColors = true; break;
        default:  // STP_DSP, CMD_END and unknown codes: one byte
          break;
      }
      p += 1 + args;
    }
    if (cut || info.NextOffset <= seq) break;
    seq = info.NextOffset;
  }

  info.Accepted = AllSet(info.Colors) && AllSet(info.Alphas) && info.X1 >= 0 && info.X2 >= 0 &&
                  info.Y1 >= 0 && info.Y2 >= 0 && info.TopFieldOffset >= 0 &&
                  info.BottomFieldOffset >= 0 && info.NextOffset != 0;
  return info;
}

std::string RefusalReason(const ControlInfo& info) {
  if (!AllSet(info.Colors)) return "no SET_COLOR";
  if (!AllSet(info.Alphas)) return "no SET_CONTR";
  if (info.X1 < 0 || info.X2 < 0 || info.Y1 < 0 || info.Y2 < 0) return "no SET_DAREA";
  if (info.TopFieldOffset < 0 || info.BottomFieldOffset < 0) return "no SET_DSPXA";
  if (info.NextOffset == 0) return "next offset 0";
  if (!info.HasArea()) return "display area without pixels";
  return {};
}

ControlInfo ParseControlSequence(ByteSpan body, int32_t spuSize, int32_t controlOffset,
                                 int64_t timeStamp, int32_t packetNumber, SubtitleStore& store) {
  LoadStats& st = store.stats;
  st.MaxSpuSize = std::max(st.MaxSpuSize, spuSize);
  // Texts for the first packet only: the loader gives the last one's once the walk is done,
  // so that no packet pays for a text it does not keep.
  if (packetNumber == 0) st.FirstTimecode = st.LastTimecode = TimecodeText(timeStamp);

  ControlInfo info = WalkControlSequence(body, controlOffset);
  if (!info.Accepted) {
    ++st.ParseErrors;
    return info;
  }
  for (int k = 0; k < 4; ++k) {
    store.colorUsage[info.Colors[k] * 8 + k] = 1;
    store.colorUsage[info.Alphas[k] * 8 + 4 + k] = 1;
  }
  st.MaxWidth = std::max<int32_t>(st.MaxWidth, info.X2 - info.X1 + 1);
  st.MaxHeight = std::max<int32_t>(st.MaxHeight, info.Y2 - info.Y1 + 1);
  st.MinX = std::min<int32_t>(st.MinX, info.X1);
  st.MinY = std::min<int32_t>(st.MinY, info.Y1);
  if (HasStopTime(info.Delay)) {
    st.MaxDurationMs = std::max(st.MaxDurationMs, DurationMs(info.Delay));
  } else {
    st.NoDurationSeen = true;
  }
  return info;
}

}  // namespace tivrano
