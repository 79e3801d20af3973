/*
 * Draws text subtitles with libass and hands them back as ARGB pictures. AssScriptFor brings the
 * subtitles into one ASS script, and TextRenderer::Create loads it into a libass track, restores
 * exact times and warns about replaced fonts. After that, FrameAt composes libass's layers into a
 * full frame for a given time, and PictureAt crops that frame to its visible pixels. The libass
 * handles and the frame size live in Parts, which both calls use, so a renderer exists only once
 * Create has set them all up.
 */
#include "text/text_render.h"

extern "C" {
#include <ass/ass.h>
}
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tivrano {

namespace {

// ASS times end in hundredths, and the division cuts the last digit off: 3,723,456 ms becomes
// 1:02:03.45. Create later puts the full milliseconds into the track.
std::string AssTime(int64_t ms) {
  const int64_t cs = ms / 10;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(cs / 360000),
                static_cast<long long>(cs / 6000 % 60), static_cast<long long>(cs / 100 % 60),
                static_cast<long long>(cs % 100));
  return text;
}

// Style sizes are percentages of the frame height, so text keeps its proportion at any resolution:
// 5 percent of 1080 is "54.00".
std::string Pixels(double percent, int height) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", percent * height / 100.0);
  return text;
}

// "#RRGGBB" or "RRGGBB" into ASS's &HBBGGRR&, or empty.
std::string AssColour(std::string value) {
  if (!value.empty() && value[0] == '#') value.erase(0, 1);
  if (value.size() != 6 || !std::all_of(value.begin(), value.end(), ::isxdigit)) return {};
  // ASS wants the channels in reverse, so "#FF8000" turns into "&H0080FF&".
  return "&H" + value.substr(4, 2) + value.substr(2, 2) + value.substr(0, 2) + "&";
}

// One HTML-like tag of SRT text (without its angle brackets) as an ASS override; empty drops it.
std::string OverrideForTag(std::string tag) {
  std::transform(tag.begin(), tag.end(), tag.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const char* const kToggles[] = {"i", "b", "u", "s"};
  for (const char* t : kToggles) {
    // Only the bare tag matches; one with attributes falls through and is dropped.
    if (tag == t) return std::string("{\\") + t + "1}";
    if (tag == std::string("/") + t) return std::string("{\\") + t + "0}";
  }
  // A \c without a value goes back to the colour of the style.
  if (tag == "/font") return "{\\c}";
  if (tag.rfind("font", 0) == 0) {
    const size_t at = tag.find("color");
    if (at == std::string::npos) return {};
    // Skips the equals sign and an opening quote. For font color="#ff8000" the value runs from the
    // # to the closing quote; without a closing delimiter it runs to the end of the tag.
    size_t begin = tag.find_first_not_of("= \"'", at + 5);
    if (begin == std::string::npos) return {};
    const size_t end = tag.find_first_of("\"' ", begin);
    const std::string colour = AssColour(tag.substr(begin, end - begin));
    // A colour given by name is not six hex digits, so AssColour returns empty and the tag has no
    // effect.
    return colour.empty() ? std::string() : "{\\c" + colour + "}";
  }
  return {};
}

// SRT and WebVTT text as ASS event text: line breaks as \N, tags as overrides. ASS override
// blocks some SRT files carry ({\an8}) pass through as players treat them.
std::string AssTextOf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\\N";
    } else if (c == '<' && i + 1 < text.size() &&
               (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '/')) {
      // Only a letter or a slash after "<" leads here, so "a < b" and "<3" stay as text. So does a
      // "<" that is never closed.
      const size_t close = text.find('>', i);
      if (close == std::string::npos) {
        out += c;
        continue;
      }
      out += OverrideForTag(text.substr(i + 1, close - i - 1));
      // The loop's own step then moves past the ">": "<i>Hi</i>" ends up as "{\i1}Hi{\i0}".
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

void QuietMessages(int, const char*, va_list, void*) {}

}  // namespace

std::string AssScriptFor(const TextSubtitles& subtitles, int width, int height,
                         const TextStyle& style) {
  // An ASS script brings its own styles and resolution, so width, height and style have no
  // influence on it.
  if (subtitles.format == TextFormat::Ass) return subtitles.assScript;
  const std::string margin = Pixels(style.marginPercent, height);
  const std::string side = std::to_string(width / 20);
  // PlayResX and PlayResY equal the frame size, which makes one script unit one pixel; the values
  // from Pixels rely on that.
  std::string script = "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) +
                       "\nPlayResY: " + std::to_string(height) +
                       "\nWrapStyle: 0\nScaledBorderAndShadow: yes\nYCbCr Matrix: None\n\n";
  script +=
      "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
      "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
      "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
  script += "Style: Default," + style.font + "," + Pixels(style.sizePercent, height) +
            ",&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1," +
            Pixels(style.outlinePercent, height) + "," + Pixels(style.shadowPercent, height) +
            ",2," + side + "," + side + "," + std::to_string(std::lround(std::stod(margin))) +
            ",1\n\n";
  script +=
      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
      "Text\n";
  for (const TextEvent& e : subtitles.events) {
    // The zero margins make an event use those of the style. Text is the last field, so commas in
    // it do not split the line.
    script += "Dialogue: 0," + AssTime(e.startMs) + "," + AssTime(e.endMs) + ",Default,,0,0,0,," +
              AssTextOf(e.text) + "\n";
  }
  return script;
}

std::string MatchedFontFamily(const std::string& family) {
  std::string matched;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(("" + family).c_str()));
  if (!pattern) return matched;
  // FcNameParse reads "-" and ":" as pattern syntax and may cut the family short. The name is
  // therefore put back as one literal string.
  FcPatternDel(pattern, FC_FAMILY);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Fontconfig answers with the nearest font it has, not only with an exact one, so the caller has
  // to compare the names.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
    // The string belongs to match and must be copied before match is destroyed.
    matched = reinterpret_cast<const char*>(name);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return matched;
}

struct TextRenderer::Parts {
  ASS_Library* library = nullptr;
  ASS_Renderer* renderer = nullptr;
  ASS_Track* track = nullptr;
  int width = 0;
  int height = 0;
  // Frees in reverse order of creation, since track and renderer depend on the library. Handles
  // are null when Create gave up early, hence the checks.
  ~Parts() {
    if (track) ass_free_track(track);
    if (renderer) ass_renderer_done(renderer);
    if (library) ass_library_done(library);
  }
};

TextRenderer::TextRenderer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here, where Parts is complete, because unique_ptr needs the full type to delete it.
TextRenderer::~TextRenderer() = default;

TextRenderer::Created TextRenderer::Create(const TextSubtitles& subtitles, int width, int height,
                                           const TextStyle& style) {
  Created created;
  if (width <= 0 || height <= 0) {
    created.error = "no frame to draw the text on";
    return created;
  }
  auto parts = std::make_unique<Parts>();
  parts->width = width;
  parts->height = height;
  parts->library = ass_library_init();
  if (parts->library) {
    // Keeps libass from writing its own messages to standard error.
    ass_set_message_cb(parts->library, QuietMessages, nullptr);
    ass_set_extract_fonts(parts->library, 1);  // fonts an ASS script embeds
    parts->renderer = ass_renderer_init(parts->library);
  }
  if (!parts->renderer) {
    created.error = "libass could not be started";
    return created;
  }
  ass_set_frame_size(parts->renderer, width, height);
  ass_set_storage_size(parts->renderer, width, height);
  ass_set_fonts(parts->renderer, nullptr, nullptr, ASS_FONTPROVIDER_FONTCONFIG, nullptr, 1);
  std::string script = AssScriptFor(subtitles, width, height, style);
  parts->track = ass_read_memory(parts->library, script.data(), script.size(), nullptr);
  if (!parts->track) {
    created.error = "libass could not read the script (it needs a ScriptType or a styles section)";
    return created;
  }
  // Dialogue lines hold centiseconds; SRT and WebVTT times are milliseconds.
  if (subtitles.format != TextFormat::Ass &&
      parts->track->n_events == static_cast<int>(subtitles.events.size())) {
    // Event i of the track is taken to be subtitle i, which is why the counts must agree first. A
    // start of 1,005 ms went into the script as 0:00:01.00 and gets its last 5 ms back here.
    for (int i = 0; i < parts->track->n_events; ++i) {
      const TextEvent& e = subtitles.events[static_cast<size_t>(i)];
      parts->track->events[i].Start = e.startMs;
      parts->track->events[i].Duration = e.endMs - e.startMs;
    }
  }
  // The fonts of the styles that some event uses (libass adds a "Default" style of its own).
  std::vector<std::string> checked;
  for (int i = 0; i < parts->track->n_events; ++i) {
    const int index = parts->track->events[i].Style;
    if (index < 0 || index >= parts->track->n_styles) continue;
    const char* family = parts->track->styles[index].FontName;
    // Each family is looked up once, however many events or styles share it.
    if (!family || std::find(checked.begin(), checked.end(), family) != checked.end()) continue;
    checked.push_back(family);
    const std::string matched = MatchedFontFamily(family);
    // Compared without regard to case, as "arial" and "Arial" name the same font. A difference
    // only adds a warning; the renderer is still created.
    if (strcasecmp(matched.c_str(), family) != 0) {
      created.warnings.push_back("font \"" + std::string(family) + "\" not found; \"" + matched +
                                 "\" drawn instead");
    }
  }
  created.renderer.reset(new TextRenderer(std::move(parts)));
  return created;
}

ArgbImage TextRenderer::FrameAt(int64_t ms) {
  const int w = parts_->width, h = parts_->height;
  // Premultiplied channels while libass's layers are composed, one word per pixel.
  std::vector<uint32_t> premultiplied(static_cast<size_t>(w) * h, 0);
  int change = 0;
  // The list is in drawing order, so later images go over earlier ones. It belongs to libass and
  // lasts only until the next render call.
  for (ASS_Image* img = ass_render_frame(parts_->renderer, parts_->track, ms, &change); img;
       img = img->next) {
    // The colour word is RGBA with its last byte as transparency, 0 being opaque, so it is
    // inverted into opacity.
    const uint32_t r = img->color >> 24, g = (img->color >> 16) & 0xFF,
                   b = (img->color >> 8) & 0xFF, opacity = 255 - (img->color & 0xFF);
    // Layers may reach past the frame. With dst_y at -3 the first three rows are skipped, and the
    // second condition stops at the bottom edge; x is treated alike.
    for (int y = std::max(0, -img->dst_y); y < img->h && img->dst_y + y < h; ++y) {
      const unsigned char* mask = img->bitmap + static_cast<ptrdiff_t>(y) * img->stride;
      uint32_t* row = premultiplied.data() + static_cast<size_t>(img->dst_y + y) * w;
      for (int x = std::max(0, -img->dst_x); x < img->w && img->dst_x + x < w; ++x) {
        // Glyph coverage times layer opacity, rounded: coverage 128 at opacity 128 gives 16511 /
        // 255 = 64.
        const uint32_t a = (mask[x] * opacity + 127) / 255;
        if (!a) continue;
        uint32_t& p = row[img->dst_x + x];
        auto over = [&](uint32_t src, int shift) {
          const uint32_t dst = (p >> shift) & 0xFF;
          // The sum cannot exceed 255, so no channel spills into its neighbour: with src and dst
          // both 255 it is a + (255 - a).
          return ((src * a + 127) / 255 + (dst * (255 - a) + 127) / 255) << shift;
        };
        // Passing 255 as the source makes the top byte accumulate alpha itself. White at a = 128
        // over an empty pixel gives 0x80808080.
        p = over(255, 24) | over(r, 16) | over(g, 8) | over(b, 0);
      }
    }
  }
  ArgbImage frame(w, h);
  for (size_t i = 0; i < premultiplied.size(); ++i) {
    const uint32_t p = premultiplied[i], a = p >> 24;
    // Also keeps the division by a below from meeting zero.
    if (!a) continue;
    auto straight = [&](int shift) {
      // Undoes the premultiplication: a channel of 64 under alpha 128 becomes (16320 + 64) / 128 =
      // 128.
      return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift;
    };
    frame.words[i] = (a << 24) | straight(16) | straight(8) | straight(0);
  }
  return frame;
}

DrawnText TextRenderer::PictureAt(int64_t ms) {
  const ArgbImage frame = FrameAt(ms);
  // Starts with an inverted box that the first visible pixel replaces; right stays at -1 when
  // there is none.
  int left = frame.width, top = frame.height, right = -1, bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    const ArgbWord* row = frame.Row(y);
    for (int x = 0; x < frame.width; ++x) {
      if (!AlphaOf(row[x])) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  DrawnText placed;
  // Nothing is visible at this time, so the result keeps its default values.
  if (right < 0) return placed;
  placed.x = left;
  placed.y = top;
  // The bounds are inclusive: columns 100 to 299 make a picture 200 wide, placed at x = 100 in the
  // frame.
  placed.image = ArgbImage(right - left + 1, bottom - top + 1);
  for (int y = top; y <= bottom; ++y) {
    std::copy(frame.Row(y) + left, frame.Row(y) + right + 1, placed.image.Row(y - top));
  }
  return placed;
}

}  // namespace tivrano
