/*
 * Defines the tool's subcommands: their options, help texts and work, tied together in the table
 * that Commands returns. Info, measure and compose each have a function that does the whole run.
 * The others have a Prepare function that checks settings and returns a job, a lambda that turns
 * one IN into one OUT. A job gets its output options, loads IN at 32 bits per pixel, has the image
 * component do the work and saves the result. Jobs keep their settings as captured copies that
 * they do not change, so one job can serve many files.
 */
#include "commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "component.h"

// Installed with the font packages the project lists; elsewhere the system
// substitutes its default face.
#define IMAGEUTIL_DEFAULT_FACE "DejaVu Sans"

namespace imageutil {
namespace {

// ---- shared option sets ---------------------------------------------------

const std::vector<OptionDef> kSaveOptions = {{"format", true}, {"quality", true}, {"background", true}};
// Commands from one file to one file: the save options and those of batches.
const std::vector<OptionDef> kOutputOptions = {{"format", true},  {"quality", true}, {"background", true},
                                               {"out-dir", true}, {"jobs", true},    {"quiet", false}};

// The first list is taken by value, so the shared option sets stay unchanged when a command adds
// its own options to them.
std::vector<OptionDef> With(std::vector<OptionDef> a, const std::vector<OptionDef>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr const char kOutputHelp[] =
    "  --format F       bmp, jpeg, png, tiff, webp or jpeg-progressive (default: from OUT's extension)\n"
    "  --quality Q      best, small or medium, for jpeg and webp (default: best)\n"
    "  --background C   the colour transparent pixels are laid over in formats\n"
    "                   without alpha (JPEG; default: white)\n";

constexpr const char kBatchHelp[] =
    "\n"
    "Several files: give every input, then --out-dir DIR instead of OUT. Each\n"
    "output is named after its input (extension from --format, else kept).\n"
    "  --out-dir DIR    the folder for the outputs (made if missing)\n"
    "  --jobs N         files worked on at once (default: the number of CPUs)\n"
    "  --quiet          no progress line\n";

LONG Filter(const Parsed& parsed) {
  const Arg* filter = parsed.Value("filter");
  // This default must agree with the one the scale and warp help texts state.
  if (!filter) return IU_FILTER_BILINEAR;
  return ParseChoice(filter->text, "--filter", {{"point", IU_FILTER_POINT}, {"bilinear", IU_FILTER_BILINEAR}});
}

// Up to two key colours; one key is passed as both.
int Keys(const Parsed& parsed, COLORREF* key1, COLORREF* key2) {
  std::vector<COLORREF> keys;
  // Repeated options and comma lists end up in one list: "--key red,blue" and "--key red --key
  // blue" both give two keys. The limit of two is checked after all are read.
  for (const Arg* value : parsed.Values("key")) {
    std::string text = value->text;
    std::size_t start = 0;
    while (true) {
      const auto comma = text.find(',', start);
      // For the last piece comma is npos, and the huge count makes substr run to the end of the
      // text. An empty piece, as after the comma in "red,", is refused by ParseColour.
      keys.push_back(ParseColour(text.substr(start, comma - start), "--key"));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (keys.size() > 2) throw UsageError{"--key: at most two key colours"};
  if (!keys.empty()) {
    *key1 = keys[0];
    *key2 = keys.back();
  }
  // With a result of 0 neither colour has been written. Callers set both to 0 first and use the
  // count to choose between the keyed and the plain call.
  return static_cast<int>(keys.size());
}

// A size as users of image tools write it.
struct Geometry {
  // kBox keeps the aspect inside width by height, kExact stretches to both, kWidth and kHeight fix
  // one side and leave the other field 0, and kPercent uses only percent.
  enum Kind { kBox, kExact, kWidth, kHeight, kPercent } kind = kBox;
  LONG width = 0, height = 0;
  std::int64_t percent = 0;  // in hundredths of a percent
};

// Reads the text by its last character first: '%' means a percentage, '!' an exact size. What
// remains must be digits around one x, with at most one side left out.
Geometry ParseGeometry(const std::string& text, const std::string& what) {
  // Always throws. The Geometry return type only lets callers write "return fail()" on paths that
  // have no value to return.
  const auto fail = [&]() -> Geometry {
    throw UsageError{what + ": expected WxH, WxH!, Wx, xH or N% (such as 800x600, 50%), got '" + text + "'"};
  };
  Geometry g;
  if (!text.empty() && text.back() == '%') {
    // N or N.DD percent, above 0 and at most 10000.
    const std::string number = text.substr(0, text.size() - 1);
    const auto dot = number.find('.');
    const std::string whole = number.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : number.substr(dot + 1);
    // Five digits are enough for the upper limit of 10000 percent and keep std::stoll far from
    // overflow. More than two decimals are refused rather than rounded.
    if (whole.empty() || whole.size() > 5 || fraction.size() > 2) return fail();
    for (char c : whole + fraction) {
      if (c < '0' || c > '9') return fail();
    }
    // Pads the decimals to hundredths: in "12.5%" the fraction "5" becomes "50", and percent is 12
    // * 100 + 50 = 1250. Without a dot the fraction becomes "00".
    fraction.resize(2, '0');
    g.kind = Geometry::kPercent;
    g.percent = std::stoll(whole) * 100 + std::stoll(fraction);
    // 1 is 0.01 percent and 1000000 is 10000 percent, so "0%" and "0.00%" fail here.
    if (g.percent < 1 || g.percent > 1000000) return fail();
    return g;
  }
  std::string body = text;
  if (!body.empty() && body.back() == '!') {
    g.kind = Geometry::kExact;
    body.pop_back();
  }
  const auto x = body.find_first_of("xX");
  if (x == std::string::npos) return fail();
  const std::string a = body.substr(0, x), b = body.substr(x + 1);
  const auto side = [&](const std::string& digits) -> LONG {
    // Seven digits hold the largest side, 1000000, and cannot overflow std::stol. The digit test
    // below also rejects signs, blanks and a second x, which std::stol would accept or stop at
    // without an error.
    if (digits.empty() || digits.size() > 7) return fail(), 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return fail(), 0;
    }
    const long v = std::stol(digits);
    if (v < 1 || v > 1000000) return fail(), 0;
    return static_cast<LONG>(v);
  };
  if (a.empty() && b.empty()) return fail();
  if (a.empty() || b.empty()) {
    // A '!' asks for stretching to two given sides, so "800x!" has no meaning.
    if (g.kind == Geometry::kExact) return fail();
    // The missing side names the kind: "800x" is kWidth with width 800, "x600" is kHeight with
    // height 600. The job works out the other side once it knows the picture.
    g.kind = a.empty() ? Geometry::kHeight : Geometry::kWidth;
    (a.empty() ? g.height : g.width) = side(a.empty() ? b : a);
    return g;
  }
  g.width = side(a);
  g.height = side(b);
  return g;
}

// A warning on standard error when the system will draw `font` with
// another face than the one named.
void WarnIfSubstituted(const LOGFONTW& font) {
  WString face;
  // Stops at the terminator or at the end of the fixed array, whichever comes first.
  for (std::size_t i = 0; i < LF_FACESIZE && font.lfFaceName[i]; ++i) face.push_back(font.lfFaceName[i]);
  const std::string used = FaceUsedFor(face), asked = Utf16ToUtf8(face);
  const auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  // Both names are lowered first so that a difference in case alone gives no warning. An empty
  // answer from FaceUsedFor gives none either.
  if (!used.empty() && lower(used) != lower(asked)) {
    WriteErr("imageutil: warning: no font '" + asked + "' is installed; " + used + " is used instead\n");
  }
}

std::string SizeText(LONG w, LONG h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

// ---- info ------------------------------------------------------------------

int RunInfo(Session& session, const Parsed& parsed) {
  // The largest size_t as upper limit means that the number of files is open.
  parsed.ExpectPositional(1, static_cast<std::size_t>(-1), "FILE...");
  int status = 0;
  for (const Arg* file : parsed.positional) {
    // The try block is inside the loop so that a Failure costs only its own file. The status stays
    // 1 once set, even when later files succeed. A UsageError is not caught here and ends the
    // command.
    try {
      const BITMAPINFOHEADER h = session.Describe(*file, "FILE");
      // In a bitmap header a negative height marks rows stored top-down; the number of rows is its
      // absolute value.
      const LONG rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
      std::string line =
          file->text + ": " + SizeText(h.biWidth, rows) + ", " + std::to_string(h.biBitCount) + " bits per pixel";
      // The component reports a file's resolution in dots per inch, in the
      // header's resolution fields as they stand.
      line += ", " + std::to_string(h.biXPelsPerMeter) + "x" + std::to_string(h.biYPelsPerMeter) + " dpi";
      WriteOut(line + "\n");
    } catch (const Failure& failure) {
      WriteErr("imageutil info: " + failure.message + "\n");
      status = 1;
    }
  }
  return status;
}

constexpr const char kInfoHelp[] =
    "usage: imageutil info FILE...\n"
    "\n"
    "Describes image files without decoding them (GetImageFileInfo): size, bits\n"
    "per pixel and resolution. Every file is described even if one fails.\n";

// ---- convert ---------------------------------------------------------------

FileJob PrepareConvert(const Parsed&, const Params&) {
  // Convert has nothing to work out beforehand, so the Prepare arguments are unnamed. The job
  // reads its options from the Parsed it is handed.
  return [](Session& session, const Parsed& parsed, const Arg& in, const Arg& out) {
    const Output output = OutputOptions(parsed, out);
    // Called only for its check: a name that is empty or not convertible throws before the load is
    // tried. The other jobs do the same.
    PathOf(in, "IN");
    Image image = session.Load(in, "IN", 32);
    // Opaque pictures are saved at 24 bits whatever the file stored (CMYK,
    // 16 bits per sample); pictures with transparency keep their alpha.
    if (session.Opaque(image)) image = session.To24(image);
    session.Save(image, out, output);
  };
}

constexpr const char kConvertHelp[] =
    "usage: imageutil convert IN OUT [--format F] [--quality Q]\n"
    "       imageutil convert IN... --out-dir DIR [options]\n"
    "\n"
    "Loads IN and saves it as OUT in another format. Opaque pictures are saved\n"
    "at 24 bits per pixel, whatever IN stores; pictures with transparent pixels\n"
    "keep their alpha where the format can hold it (JPEG: laid over --background).\n"
    "\n"
    "options:\n";

// ---- scale -----------------------------------------------------------------

// The size of a picture scaled to fit a box (or one side), rounded to the
// nearest pixel and at least 1.
LONG Scaled(LONG side, LONG to, LONG from) {
  // Adding half of the divisor before dividing rounds halves up: side 3, to 1, from 2 gives (6 +
  // 2) / 4 = 2 for the exact 1.5. The 64-bit products keep 2 * 1000000 * 1000000 from overflowing.
  // from must not be 0.
  const std::int64_t v = (2 * std::int64_t{side} * to + from) / (2 * std::int64_t{from});
  return static_cast<LONG>(v < 1 ? 1 : v > 1000000 ? 1000000 : v);
}

// Checks the options and geometry once, before there is a picture, and leaves everything that
// depends on the picture's size to the job.
FileJob PrepareScale(const Parsed& parsed, const Params& params) {
  // CreateAspectFitImage is called without key colours, so --key could have no effect together
  // with --fit.
  parsed.Exclusive("fit", {"fill", "key"});
  const Geometry geometry = ParseGeometry(params[0]->text, "GEOMETRY");
  // Both options need two sides: "800x", "50%" and also "800x600!" are refused, the last because
  // its kind is kExact.
  if ((parsed.Has("fit") || parsed.Has("fill")) && geometry.kind != Geometry::kBox) {
    throw UsageError{"--fit and --fill need a box WxH, got '" + params[0]->text + "'"};
  }
  const LONG mode = Filter(parsed);
  COLORREF key1 = 0, key2 = 0;
  const int keys = Keys(parsed, &key1, &key2);
  // The captures are copies, so the job does not depend on locals of PrepareScale. The parsed used
  // inside is the job's own parameter, which hides the outer one.
  return [=](Session& session, const Parsed& parsed, const Arg& in, const Arg& out) {
    const Output output = OutputOptions(parsed, out);
    PathOf(in, "IN");
    const Image source = session.Load(in, "IN", 32);
    IImageUtility& u = session.utility();
    const LONG w = source.width(), h = source.height();
    const LONG bw = geometry.width, bh = geometry.height;
    Image result;
    if (parsed.Has("fit")) {
      // The whole picture inside the box, centred; margins transparent, or
      // of the --background colour.
      result = session.Adopt(u.CreateAspectFitImage(source.get(), bw, bh, w, h, mode, 0), "CreateAspectFitImage");
      if (output.hasBackground) result = session.Flattened(result, output.background);
    } else if (parsed.Has("fill")) {
      // The box covered: the largest centred part of the picture with the
      // box's aspect, scaled to the box.
      LONG sw = w, sh = h;
      // Compares w/h with bw/bh by cross-multiplying, in 64 bits, so nothing is lost to division.
      // If the picture is wider than the box, its width is cut, else its height. For 800x600 into
      // 100x100, 80000 > 60000, so sw = 100 * 600 / 100 = 600 and the full height stays.
      if (std::int64_t{w} * bh > std::int64_t{h} * bw) {
        sw = Scaled(bw, h, bh);
      } else {
        sh = Scaled(bh, w, bw);
      }
      if (sw > w) sw = w;
      if (sh > h) sh = h;
      result = session.Adopt(u.CreateImage(bw, bh, 32), "CreateImage");
      // Half of what is cut goes to each side: with 800 wide and 600 kept, sx is 100. An odd
      // remainder leaves the extra pixel on the right or at the bottom.
      const LONG sx = (w - sw) / 2, sy = (h - sh) / 2;
      // Only the source rectangle is limited; the destination is the whole new image, so no part
      // of the box is left out.
      const HRESULT hr =
          keys ? u.CopyImageScaledKeyed(result.get(), 0, 0, bw, bh, source.get(), sx, sy, sw, sh, mode, 0, key1, key2)
               : u.CopyImageScaled(result.get(), 0, 0, bw, bh, source.get(), sx, sy, sw, sh, mode, 0);
      Session::Check(hr, keys ? "CopyImageScaledKeyed" : "CopyImageScaled", "filling the box");
    } else {
      // Start from the given sides. The cases below replace what must be derived, which is why
      // kExact has nothing to do.
      LONG rw = bw, rh = bh;
      switch (geometry.kind) {
        case Geometry::kBox:
          // Inside the box keeping the aspect: the tighter side decides.
          if (std::int64_t{bw} * h <= std::int64_t{bh} * w) {
            rh = Scaled(h, bw, w);
          } else {
            rw = Scaled(w, bh, h);
          }
          break;
        case Geometry::kExact:
          break;
        // Here rh still holds the 0 of the side that was not given, so it must be replaced; in the
        // next case the same holds for rw.
        case Geometry::kWidth:
          rh = Scaled(h, bw, w);
          break;
        case Geometry::kHeight:
          rw = Scaled(w, bh, h);
          break;
        case Geometry::kPercent:
          // percent is in hundredths, so 100 percent is 10000, and adding 5000 rounds to the
          // nearest pixel: 50% of 801 is (801 * 5000 + 5000) / 10000 = 401. The lower limit of 1
          // keeps a tiny percentage from giving an empty side.
          rw = static_cast<LONG>(std::max<std::int64_t>(1, (std::int64_t{w} * geometry.percent + 5000) / 10000));
          rh = static_cast<LONG>(std::max<std::int64_t>(1, (std::int64_t{h} * geometry.percent + 5000) / 10000));
          break;
      }
      // The plain call is used when no key was given, because key1 and key2 are then 0, which is
      // also the colour black.
      result = keys ? session.Adopt(u.CreateScaledImageKeyed(source.get(), rw, rh, mode, 0, key1, key2),
                                    "CreateScaledImageKeyed")
                    : session.Adopt(u.CreateScaledImage(source.get(), rw, rh, mode, 0), "CreateScaledImage");
    }
    KeepResolution(source, result);
    session.Save(result, out, output);
  };
}

constexpr const char kScaleHelp[] =
    "usage: imageutil scale IN OUT GEOMETRY [--fit | --fill] [--filter point|bilinear] [--key COLOR...]\n"
    "       imageutil scale IN... --out-dir DIR GEOMETRY [options]\n"
    "\n"
    "Resizes IN. GEOMETRY is one of:\n"
    "  WxH              the largest size that fits inside WxH keeping the aspect\n"
    "  WxH!             exactly WxH, stretched\n"
    "  Wx  or  xH       W pixels wide (or H high), keeping the aspect\n"
    "  N%               N percent of each side (N may have decimals)\n"
    "\n"
    "options:\n"
    "  --fit            a WxH image with the whole picture centred in it; margins\n"
    "                   transparent, or of --background (CreateAspectFitImage)\n"
    "  --fill           a WxH image covered by the picture, cut equally on both\n"
    "                   sides of the longer direction (CopyImageScaled)\n"
    "  --filter F       point or bilinear (default: bilinear)\n"
    "  --key COLOR      a colour the bilinear filter treats as transparent; give it\n"
    "                   twice (or as C1,C2) for two colours. Not with --fit.\n";

// ---- text options (caption, measure) ---------------------------------------

const std::vector<OptionDef> kTextOptions = {{"font", true},  {"size", true}, {"bold", false},   {"italic", false},
                                             {"align", true}, {"box", true},  {"spacing", true}, {"shadow", true}};

constexpr const char kTextHelp[] = "  --font FACE      font face name (default: " IMAGEUTIL_DEFAULT_FACE
                                   ")\n"
                                   "  --size PX        character height in pixels (default: 32)\n"
                                   "  --bold, --italic\n"
                                   "  --align A        left, center or right (default: left)\n"
                                   "  --box WxH        the box the text is laid out in; lines wrap at its width\n"
                                   "  --spacing PCT    distance between baselines in percent of the font height\n"
                                   "                   (default: 100)\n";

// Everything both text commands need for a layout, already checked. It owns its strings, so a
// caption job can keep a copy after ParseText has returned. The initial values are the defaults
// for options not given.
struct TextRequest {
  WString text;
  LOGFONTW font{};
  LONG alignment = IU_TEXT_ALIGN_LEFT;
  LONG spacing = 100;
  LONG shadow = IU_TEXT_SHADOW_NONE;
  COLORREF shadowColour = 0;
  bool hasBox = false;
  SIZE box{};
};

// Shared by caption and measure, so that what measure reports comes from the same text, font and
// spacing that caption would use.
TextRequest ParseText(const Parsed& parsed, const Arg& text) {
  TextRequest request;
  if (!text.valid) throw UsageError{"TEXT cannot be converted to UTF-16"};
  if (text.wide.empty()) throw UsageError{"TEXT is empty"};
  // The layout breaks lines at CR LF; a plain LF from the shell is one too.
  for (std::size_t i = 0; i < text.wide.size(); ++i) {
    const WCHAR c = text.wide[i];
    // A CR is added only before an LF that has none: "a\nb" becomes a, CR, LF, b, while "a\r\nb"
    // stays as it is. Any character count taken from request.text therefore includes the added
    // CRs.
    if (c == u'\n' && (i == 0 || text.wide[i - 1] != u'\r')) request.text.push_back(u'\r');
    request.text.push_back(c);
  }
  const Arg* face = parsed.Value("font");
  WString faceName;
  if (face) {
    // An unconvertible or empty name is an error rather than a reason to use the default face.
    if (!face->valid || !Utf8ToUtf16(face->text, &faceName) || faceName.empty()) {
      throw UsageError{"--font: expected a font face name, got '" + face->text + "'"};
    }
  } else {
    Utf8ToUtf16(IMAGEUTIL_DEFAULT_FACE, &faceName);
  }
  // lfFaceName has room for LF_FACESIZE units including the terminator, so a name of exactly that
  // length is already too long. The length counts UTF-16 units, and the copy below relies on this
  // check.
  if (faceName.size() >= LF_FACESIZE) {
    throw UsageError{"--font: a face name has at most " + std::to_string(LF_FACESIZE - 1) + " characters"};
  }
  const Arg* size = parsed.Value("size");
  // A negative height asks for the character height rather than the cell height.
  request.font.lfHeight = -static_cast<LONG>(size ? ParseInt(size->text, "--size", 1, 2000) : 32);
  // 700 and 400 are the usual font weights for bold and normal.
  request.font.lfWeight = parsed.Has("bold") ? 700 : 400;
  request.font.lfItalic = parsed.Has("italic") ? 1 : 0;
  request.font.lfCharSet = 1;  // DEFAULT_CHARSET
  // No terminator is copied: font{} has zeroed the array, and the length check leaves at least one
  // zero behind the name.
  for (std::size_t i = 0; i < faceName.size(); ++i) request.font.lfFaceName[i] = faceName[i];
  if (const Arg* align = parsed.Value("align")) {
    request.alignment =
        ParseChoice(align->text, "--align",
                    {{"left", IU_TEXT_ALIGN_LEFT}, {"center", IU_TEXT_ALIGN_CENTER}, {"right", IU_TEXT_ALIGN_RIGHT}});
  }
  if (const Arg* spacing = parsed.Value("spacing")) request.spacing = ParseInt(spacing->text, "--spacing", 1, 1000);
  if (const Arg* shadow = parsed.Value("shadow")) {
    // Giving the option at all turns the shadow on; its value is only the colour.
    request.shadow = IU_TEXT_SHADOW_SOFT;
    request.shadowColour = ParseColour(shadow->text, "--shadow");
  }
  if (const Arg* box = parsed.Value("box")) {
    request.hasBox = true;
    request.box = ParseSize(box->text, "--box");
  }
  return request;
}

// The pointer leads into the request, which must stay alive and unchanged during the call that
// uses it.
const WCHAR* Text(const TextRequest& request) {
  return request.text.c_str();
}

// ---- caption ---------------------------------------------------------------

FileJob PrepareCaption(const Parsed& parsed, const Params& params) {
  // Text, colours and position are parsed once here. The job adds what depends on the picture: the
  // default box and the centring.
  const TextRequest text = ParseText(parsed, *params[0]);
  const Arg* colour = parsed.Value("color");
  // White has equal red, green and blue bytes, so it reads the same in COLORREF order.
  const COLORREF textColour = colour ? ParseColour(colour->text, "--color") : 0xFFFFFF;
  const Arg* strength = parsed.Value("strength");
  const LONG shadowStrength = strength ? ParseInt(strength->text, "--strength", 0, 255) : 255;
  // The job captures this pointer, not the Arg behind it, so the parsed arguments passed to
  // PrepareCaption must outlive the job. Null means that the caption is centred.
  const Arg* at = parsed.Value("at");
  const POINT position = at ? ParsePoint(at->text, "--at") : POINT{0, 0};
  return [=](Session& session, const Parsed& parsed, const Arg& in, const Arg& out) {
    const Output output = OutputOptions(parsed, out);
    PathOf(in, "IN");
    WarnIfSubstituted(text.font);

    Image picture = session.Load(in, "IN", 32);
    IImageUtility& u = session.utility();
    SIZE box = text.box;
    if (!text.hasBox) {
      // By default the text may fill the picture from where it starts.
      box.cx = at ? picture.width() - position.x : picture.width();
      box.cy = at ? picture.height() - position.y : picture.height();
      if (box.cx < 1 || box.cy < 1) throw UsageError{"--at: " + at->text + " lies outside the picture"};
    }
    SIZE block{};
    LONG count = 0;
    // The count is capped by the glyph capacity even without a glyph array: ask
    // for as many as a text can hold.
    constexpr LONG kMaxCharacters = 1024;
    // Measures before drawing, with the same box, font, spacing and alignment as the drawing call
    // below, to learn whether anything fits. The null pointer stands for the glyph array, as only
    // the count matters here.
    Session::Check(u.MeasureText(box.cx, box.cy, Text(text), 0, textColour, text.shadowColour, text.shadow, &text.font,
                                 text.spacing, text.alignment, &block, nullptr, kMaxCharacters, &count),
                   "MeasureText", "laying out TEXT");
    // Stops here instead of saving a picture that looks as if the command had done nothing.
    if (count == 0) {
      throw Failure{"no character of TEXT fits in a " + SizeText(box.cx, box.cy) +
                    " box with this font (MeasureText placed none)"};
    }
    const Image caption =
        session.Adopt(u.CreateTextImage(box.cx, box.cy, Text(text), 0, textColour, text.shadowColour, text.shadow,
                                        &text.font, text.spacing, text.alignment, shadowStrength),
                      "CreateTextImage");
    // Centred unless placed.
    const LONG x = at ? position.x : (picture.width() - caption.width()) / 2;
    const LONG y = at ? position.y : (picture.height() - caption.height()) / 2;
    // The caption is blended into the loaded picture itself, which is then saved; there is no
    // separate result image.
    Session::Check(u.BlendImage(picture.get(), x, y, caption.width(), caption.height(), caption.get(), 0, 0),
                   "BlendImage", "laying the caption over IN");
    session.Save(picture, out, output);
  };
}

constexpr const char kCaptionHelp[] =
    "usage: imageutil caption IN OUT TEXT [options]\n"
    "       imageutil caption IN... --out-dir DIR TEXT [options]\n"
    "\n"
    "Draws TEXT over IN and saves the result as OUT: the text is rendered into an\n"
    "image of its own (CreateTextImage) and blended over the picture\n"
    "(BlendImage). A newline in TEXT starts a new line.\n"
    "\n"
    "options:\n"
    "  --color C        text colour (default: white)\n"
    "  --shadow C       draw a soft shadow of colour C below and right of the text\n"
    "  --strength N     how far the shadow's soft edge reaches, 0 to 255 (default: 255)\n"
    "  --at X,Y         top-left corner of the text in the picture (default: centred)\n";

// ---- measure ---------------------------------------------------------------

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Without the cast, bytes of 0x80 and above would be negative where char is signed and would
    // pass for control characters below. As it is, they reach the output unchanged and UTF-8 text
    // stays whole.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int RunMeasure(Session& session, const Parsed& parsed) {
  parsed.ExpectPositional(1, 1, "TEXT");
  const TextRequest text = ParseText(parsed, *parsed.positional[0]);
  // Without --box the limits are as large as --box itself would allow, so that lines break at
  // newlines in TEXT and not at a picture's edge.
  const SIZE box = text.hasBox ? text.box : SIZE{1000000, 1000000};
  WarnIfSubstituted(text.font);
  IImageUtility& u = session.utility();
  // The layout places at most 1024 characters.
  std::vector<GlyphInfo> glyphs(1024);
  SIZE block{};
  LONG count = 0;
  Session::Check(
      u.MeasureText(box.cx, box.cy, Text(text), 0, 0, text.shadowColour, text.shadow, &text.font, text.spacing,
                    text.alignment, &block, glyphs.data(), static_cast<LONG>(glyphs.size()), &count),
      "MeasureText", "");
  if (!parsed.Has("json")) {
    // The total is the length of the converted text in UTF-16 units, including a CR added before a
    // plain LF: "a\nb" counts as 4.
    WriteOut(SizeText(block.cx, block.cy) + ", " + std::to_string(count) + " of " + std::to_string(text.text.size()) +
             " characters placed\n");
    return 0;
  }
  std::string json = "{\"width\": " + std::to_string(block.cx) + ", \"height\": " + std::to_string(block.cy) +
                     ", \"count\": " + std::to_string(count) + ", \"glyphs\": [";
  for (LONG i = 0; i < count; ++i) {
    const GlyphInfo& g = glyphs[static_cast<std::size_t>(i)];
    const WCHAR code = static_cast<WCHAR>(g.code);
    // The separator goes before each entry, so there is no comma after the last one.
    json += i ? ",\n  " : "\n  ";
    json += "{\"code\": " + std::to_string(g.code);
    // Units from 0xD800 to 0xDFFF are halves of a surrogate pair and are no character alone, so
    // "char" is left out for them. Their number is still there in "code".
    if (code < 0xD800 || code > 0xDFFF) json += ", \"char\": " + JsonString(Utf16ToUtf8(&code, 1));
    json += ", \"line\": " + std::to_string(g.line) + ", \"x\": " + std::to_string(g.x) +
            ", \"y\": " + std::to_string(g.y) + ", \"width\": " + std::to_string(g.width) +
            ", \"height\": " + std::to_string(g.height) + "}";
  }
  // With no glyphs the bracket closes on the same line, giving an empty array.
  json += count ? "\n]}\n" : "]}\n";
  WriteOut(json);
  return 0;
}

constexpr const char kMeasureHelp[] =
    "usage: imageutil measure TEXT [options] [--json]\n"
    "\n"
    "Lays TEXT out as caption would (MeasureText) and prints the size of the\n"
    "text block and how many characters fit. With --json it prints the block\n"
    "and every character's placement: line, x (left edge), y (baseline),\n"
    "width (advance) and height, in pixels from the block's top left.\n"
    "\n"
    "options:\n"
    "  --shadow C       measure as if drawn with a shadow (which needs room)\n"
    "  --json           print JSON\n";

// ---- compose ---------------------------------------------------------------

int RunCompose(Session& session, const Parsed& parsed) {
  parsed.ExpectPositional(3, 3, "BASE OVERLAY OUT");
  // CompositeOver takes neither key, mask nor alpha, so these options would be lost without a
  // word.
  parsed.Exclusive("over", {"key", "mask", "alpha"});
  const Arg& baseName = *parsed.positional[0];
  const Arg& overlayName = *parsed.positional[1];
  const Arg& out = *parsed.positional[2];
  const Output output = OutputOptions(parsed, out);
  const Arg* at = parsed.Value("at");
  const POINT p = at ? ParsePoint(at->text, "--at") : POINT{0, 0};
  const Arg* keyArg = parsed.Value("key");
  const Arg* maskName = parsed.Value("mask");
  const Arg* alphaArg = parsed.Value("alpha");
  // A mask skips where it is black unless told otherwise.
  const COLORREF key = keyArg ? ParseColour(keyArg->text, "--key") : 0;
  // The plain blend has no alpha argument to pass this value to.
  if (alphaArg && !keyArg && !maskName) throw UsageError{"--alpha needs --key or --mask"};
  const LONG alpha = alphaArg ? ParseInt(alphaArg->text, "--alpha", 0, 255) : 255;
  PathOf(baseName, "BASE");
  PathOf(overlayName, "OVERLAY");
  if (maskName) PathOf(*maskName, "--mask");

  Image base = session.Load(baseName, "BASE", 32);
  const Image overlay = session.Load(overlayName, "OVERLAY", 32);
  IImageUtility& u = session.utility();
  const LONG w = overlay.width(), h = overlay.height();
  const std::string what = "laying OVERLAY over BASE";
  // The order of these tests matters. --mask comes first because --key may accompany it and then
  // belongs to the mask; testing keyArg first would ignore the mask.
  if (maskName) {
    const Image mask = session.Load(*maskName, "mask", 32);
    // The mask is read from its corner 0,0 over the full width and height of OVERLAY, so it has to
    // cover both. A larger mask is accepted.
    if (mask.width() < w || mask.height() < h) {
      throw Failure{"the mask '" + maskName->text + "' (" + SizeText(mask.width(), mask.height()) +
                    ") is smaller than OVERLAY (" + SizeText(w, h) + ")"};
    }
    // The choice depends on whether --alpha was given, not on its value: "--alpha 255" still uses
    // the alpha call.
    if (alphaArg) {
      Session::Check(u.BlendImageMaskedAlpha(base.get(), p.x, p.y, w, h, overlay.get(), mask.get(), 0, 0, key, alpha),
                     "BlendImageMaskedAlpha", what);
    } else {
      Session::Check(u.BlendImageMasked(base.get(), p.x, p.y, w, h, overlay.get(), mask.get(), 0, 0, key),
                     "BlendImageMasked", what);
    }
  } else if (keyArg) {
    if (alphaArg) {
      Session::Check(u.BlendImageKeyedAlpha(base.get(), p.x, p.y, w, h, overlay.get(), 0, 0, key, alpha),
                     "BlendImageKeyedAlpha", what);
    } else {
      Session::Check(u.BlendImageKeyed(base.get(), p.x, p.y, w, h, overlay.get(), 0, 0, key), "BlendImageKeyed", what);
    }
  } else if (parsed.Has("over")) {
    Session::Check(u.CompositeOver(base.get(), p.x, p.y, w, h, overlay.get(), 0, 0), "CompositeOver", what);
  } else {
    Session::Check(u.BlendImage(base.get(), p.x, p.y, w, h, overlay.get(), 0, 0), "BlendImage", what);
  }
  // The blend calls wrote into base, so the result has the size of BASE.
  session.Save(base, out, output);
  return 0;
}

constexpr const char kComposeHelp[] =
    "usage: imageutil compose BASE OVERLAY OUT [--at X,Y] [--key C] [--mask M] [--alpha N] [--over]\n"
    "\n"
    "Lays OVERLAY over BASE by OVERLAY's alpha (BlendImage) and saves OUT. The\n"
    "overlay is cut where it runs past BASE.\n"
    "\n"
    "options:\n"
    "  --at X,Y         top-left corner of OVERLAY in BASE (default: 0,0)\n"
    "  --key C          skip OVERLAY's pixels of colour C (BlendImageKeyed)\n"
    "  --mask M         skip where image M, aligned with OVERLAY, has the key\n"
    "                   colour (--key, default black) (BlendImageMasked)\n"
    "  --alpha N        with --key or --mask: the alpha written into BASE where\n"
    "                   OVERLAY is drawn, 0 to 255 (BlendImageKeyedAlpha,\n"
    "                   BlendImageMaskedAlpha)\n"
    "  --over           composite over BASE accumulating its alpha, for\n"
    "                   transparent bases (CompositeOver)\n";

// ---- effect ----------------------------------------------------------------

// The effect's name and its numbers follow the files: everything from the
// last effect name on (a single IN OUT pair: everything after them).
std::size_t EffectParams(const Parsed& parsed) {
  // The result counts words from the end. For "in.png out.png shadow 5,5" it is 4 - 2 = 2: the
  // effect name and one number.
  const std::size_t n = parsed.positional.size();
  if (!parsed.Has("out-dir")) return n > 2 ? n - 2 : 0;
  // With --out-dir the number of inputs is open, so the effect name has to be found. Searching
  // from the end lets an input file be called "shadow" too: in "a.png shadow shadow 4,4" the word
  // at index 2 is found and the result is 2. The test i-- > 0 lets the unsigned index reach 0 and
  // stop.
  for (std::size_t i = n; i-- > 0;) {
    const std::string& word = parsed.positional[i]->text;
    if (word == "shadow" || word == "bevel" || word == "silhouette") return n - i;
  }
  // No effect name was found. PrepareEffect reports the empty list as missing arguments.
  return 0;
}

// Usage error unless the effect has exactly `count` numbers.
void ExpectEffectParams(const Params& params, std::size_t count, const char* names) {
  // params[0] is the name of the effect, so its numbers start at index 1 and the full list has
  // count + 1 entries.
  if (params.size() < count + 1) throw UsageError{std::string("missing arguments: expected IN OUT ") + names};
  if (params.size() > count + 1) {
    throw UsageError{"unexpected argument '" + params[count + 1]->text + "' (expected IN OUT " + names + ")"};
  }
}

// Translates the words of each effect into the numbered arguments of ApplyImageEffect, so that one
// job can serve all three effects.
FileJob PrepareEffect(const Parsed& parsed, const Params& params) {
  if (params.empty()) throw UsageError{"missing arguments: expected IN OUT EFFECT ..."};
  const std::string kind = params[0]->text;
  // The option table of this command holds the options of all effects together, so Parse accepts
  // any of them. This check refuses those that the chosen effect would not use, such as --style
  // with shadow.
  const auto only = [&](std::initializer_list<const char*> allowed) {
    for (const char* option : {"key", "color", "alpha", "style"}) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || std::string(a) == option;
      if (!ok && parsed.Has(option)) throw UsageError{"--" + std::string(option) + " does not apply to " + kind};
    }
  };
  const Arg* keyArg = parsed.Value("key");
  // The meaning of p1 to p5 depends on the effect. Shadow: DX, DY, key, colour, alpha. Bevel:
  // width, amount, style. Silhouette: radius, key. Values an effect does not use stay 0.
  LONG effect = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0;  // effect 0 is none
  bool keyless = false;  // the shape is every pixel: the key must be a colour nobody has
  if (kind == "shadow") {
    ExpectEffectParams(params, 1, "shadow DX,DY");
    only({"key", "color", "alpha"});
    const POINT d = ParsePoint(params[1]->text, "DX,DY");
    if (d.x < -1000 || d.x > 1000 || d.y < -1000 || d.y > 1000) throw UsageError{"DX,DY: each from -1000 to 1000"};
    // One negative offset is accepted, so "-5,10" passes and "-5,-5" does not.
    if (d.x < 0 && d.y < 0) throw UsageError{"DX,DY: at least one of DX and DY must be 0 or more"};
    const Arg* colour = parsed.Value("color");
    const Arg* alpha = parsed.Value("alpha");
    effect = IU_EFFECT_DROP_SHADOW;
    p1 = d.x;
    p2 = d.y;
    p3 = keyArg ? static_cast<LONG>(ParseColour(keyArg->text, "--key")) : 0;
    // Without --key the 0 in p3 is only a placeholder, which the job replaces for each picture.
    // Taken as a key it would mean black.
    keyless = !keyArg;
    p4 = colour ? static_cast<LONG>(ParseColour(colour->text, "--color")) : 0;
    p5 = alpha ? ParseInt(alpha->text, "--alpha", 0, 255) : 160;
  } else if (kind == "bevel") {
    ExpectEffectParams(params, 2, "bevel WIDTH AMOUNT");
    only({"style"});
    const Arg* style = parsed.Value("style");
    effect = IU_EFFECT_BEVEL;
    p1 = ParseInt(params[1]->text, "WIDTH", 0, 100000);
    p2 = ParseInt(params[2]->text, "AMOUNT", -255, 255);
    p3 = IU_BEVEL_RAISED;
    if (style) {
      p3 = ParseChoice(style->text, "--style",
                       {{"raised", IU_BEVEL_RAISED}, {"sunken", IU_BEVEL_SUNKEN}, {"flat", IU_BEVEL_FLAT}});
    }
  } else if (kind == "silhouette") {
    ExpectEffectParams(params, 1, "silhouette RADIUS");
    only({"key"});
    effect = IU_EFFECT_BLURRED_SILHOUETTE;
    p1 = ParseInt(params[1]->text, "RADIUS", 0, 1000);
    p2 = keyArg ? static_cast<LONG>(ParseColour(keyArg->text, "--key")) : 0;
    // As for shadow, but here the placeholder is p2, because the key is the second argument of
    // this effect.
    keyless = !keyArg;
  } else {
    throw UsageError{"EFFECT: expected shadow, bevel or silhouette, got '" + kind + "'"};
  }
  return [=](Session& session, const Parsed& parsed, const Arg& in, const Arg& out) {
    const Output output = OutputOptions(parsed, out);
    PathOf(in, "IN");
    const Image source = session.Load(in, "IN", 32);
    // Captured values are constant inside the job, and the key found for one picture need not suit
    // the next, so each run works on its own copies.
    LONG q2 = p2, q3 = p3;
    // Picks the argument that holds the key: the third for a shadow, the second for a silhouette.
    // Bevel does not set keyless. The colour depends on the pixels, so this can only happen after
    // the load.
    if (keyless) (effect == IU_EFFECT_DROP_SHADOW ? q3 : q2) = static_cast<LONG>(UnusedColour(source.get()));
    const Image result =
        session.Adopt(session.utility().ApplyImageEffect(source.get(), effect, p1, q2, q3, p4, p5), "ApplyImageEffect");
    KeepResolution(source, result);
    session.Save(result, out, output);
  };
}

constexpr const char kEffectHelp[] =
    "usage: imageutil effect IN OUT shadow DX,DY [--key C] [--color C] [--alpha N]\n"
    "       imageutil effect IN... --out-dir DIR shadow DX,DY [options] (likewise bevel, silhouette)\n"
    "       imageutil effect IN OUT bevel WIDTH AMOUNT [--style raised|sunken|flat]\n"
    "       imageutil effect IN OUT silhouette RADIUS [--key C]\n"
    "\n"
    "Makes a new image from IN with an effect (ApplyImageEffect). The shape of\n"
    "IN is every pixel that is not the key colour (without --key: every pixel).\n"
    "\n"
    "  shadow DX,DY     a soft drop shadow about DX,DY/2 behind the shape, blurred\n"
    "                   by the other half; the canvas grows by DX and DY\n"
    "    --color C      shadow colour (default: black)\n"
    "    --alpha N      shadow alpha, 0 to 255 (default: 160)\n"
    "  bevel W A        a frame W pixels wide that lightens and darkens the edges\n"
    "                   by A\n"
    "    --style S      raised, sunken or flat (default: raised)\n"
    "  silhouette R     lays a black silhouette of the shape, blurred by radius R,\n"
    "                   over the image\n";

// ---- warp ------------------------------------------------------------------

FileJob PrepareWarp(const Parsed& parsed, const Params& params) {
  // params[0] to params[4] are read without a check of the length: WarpParams fixes the number of
  // these words at five, the size and four points.
  const SIZE size = ParseSize(params[0]->text, "WxH");
  // A std::array is copied into the job as a whole, so the points outlive this function.
  std::array<POINT, 4> points{};
  // Used only in messages, so that a bad point is reported by its place in the command line.
  static constexpr const char* kNames[] = {"X0,Y0", "X1,Y1", "X2,Y2", "X3,Y3"};
  for (std::size_t i = 0; i < 4; ++i) points[i] = ParsePoint(params[1 + i]->text, kNames[i]);
  const LONG mode = Filter(parsed);
  COLORREF key1 = 0, key2 = 0;
  const int keys = Keys(parsed, &key1, &key2);
  return [=](Session& session, const Parsed& parsed, const Arg& in, const Arg& out) {
    const Output output = OutputOptions(parsed, out);
    PathOf(in, "IN");
    const Image source = session.Load(in, "IN", 32);
    IImageUtility& u = session.utility();
    // As in scale, the number of keys decides which call is made, since colour 0 is a valid key.
    const Image result =
        keys ? session.Adopt(
                   u.WarpToNewImageKeyed(source.get(), size.cx, size.cy, points.data(), 4, mode, 0, key1, key2),
                   "WarpToNewImageKeyed")
             : session.Adopt(u.WarpToNewImage(source.get(), size.cx, size.cy, points.data(), 4, mode, 0),
                             "WarpToNewImage");
    KeepResolution(source, result);
    session.Save(result, out, output);
  };
}

constexpr const char kWarpHelp[] =
    "usage: imageutil warp IN OUT WxH X0,Y0 X1,Y1 X2,Y2 X3,Y3 [--filter F] [--key COLOR...]\n"
    "       imageutil warp IN... --out-dir DIR WxH X0,Y0 ... [options]\n"
    "\n"
    "Maps IN onto a quadrilateral of a new, transparent WxH image\n"
    "(WarpToNewImage): IN's top-left, top-right, bottom-left and bottom-right\n"
    "corners land on the four points, in that order, counted from the top left.\n"
    "Points outside the image are moved onto its border.\n"
    "\n"
    "options:\n"
    "  --filter F       point or bilinear (default: bilinear)\n"
    "  --key COLOR      with bilinear: a colour treated as transparent; give it\n"
    "                   twice (or as C1,C2) for two (WarpToNewImageKeyed)\n";

// ---- crop ------------------------------------------------------------------

FileJob PrepareCrop(const Parsed& parsed, const Params&) {
  const Arg* keyArg = parsed.Value("key");
  const Arg* alphaArg = parsed.Value("alpha");
  const COLORREF key = keyArg ? ParseColour(keyArg->text, "--key") : 0;
  // The defaults leave out only alpha 0, the fully transparent pixels. ParseRange replaces both
  // ends or throws.
  long lo = 1, hi = 255;
  if (alphaArg) ParseRange(alphaArg->text, "--alpha", &lo, &hi);
  // The job needs to know only whether each option was given, as the values are already in key, lo
  // and hi; so it keeps two flags instead of pointers to arguments.
  const bool hasKey = keyArg != nullptr, hasAlpha = alphaArg != nullptr;
  return [=](Session& session, const Parsed& parsed, const Arg& in, const Arg& out) {
    const Output output = OutputOptions(parsed, out);
    PathOf(in, "IN");
    const Image source = session.Load(in, "IN", 32);
    IImageBounds& b = session.bounds();
    const LONG w = source.width(), h = source.height();
    RECT r{};
    HRESULT hr;
    // Filled in each branch so that both error messages below can name the call that was made.
    std::string method;
    // With --key alone the alpha range does not take part, not even its default. Giving --alpha as
    // well selects the call that tests both.
    if (hasKey && hasAlpha) {
      method = "GetContentBounds";
      hr = b.GetContentBounds(source.get(), 0, 0, w, h, key, lo, hi, &r);
    } else if (hasKey) {
      method = "GetKeyBounds";
      hr = b.GetKeyBounds(source.get(), 0, 0, w, h, key, &r);
    } else {
      method = "GetAlphaBounds";
      hr = b.GetAlphaBounds(source.get(), 0, 0, w, h, lo, hi, &r);
    }
    Session::Check(hr, method, "finding the content of IN");
    // S_FALSE is a success code, so it is no error in the usual HRESULT sense and needs a test of
    // its own. r is used only after this.
    if (hr == S_FALSE) throw Failure{"nothing to crop to: no pixel of IN is content (" + method + " found none)"};
    // The right and bottom edges found are part of the content, hence the + 1: left 10 and right
    // 19 make a width of 10. A single pixel gives 1x1.
    const LONG cw = r.right - r.left + 1, ch = r.bottom - r.top + 1;
    IImageUtility& u = session.utility();
    const Image result = session.Adopt(u.CreateImage(cw, ch, 32), "CreateImage");
    // Both images are bottom-up, so the source row counts from the top too.
    Session::Check(u.CopyImageRect(result.get(), 0, 0, cw, ch, source.get(), r.left, r.top), "CopyImageRect",
                   "copying the content");
    KeepResolution(source, result);
    session.Save(result, out, output);
  };
}

constexpr const char kCropHelp[] =
    "usage: imageutil crop IN OUT [--alpha LO..HI] [--key C]\n"
    "       imageutil crop IN... --out-dir DIR [options]\n"
    "\n"
    "Cuts IN down to the bounding box of its content and saves it as OUT.\n"
    "Content is every pixel whose alpha is in LO..HI (GetAlphaBounds); with --key,\n"
    "every pixel that is not colour C (GetKeyBounds); with both, pixels that pass\n"
    "both tests (GetContentBounds).\n"
    "\n"
    "options:\n"
    "  --alpha LO..HI   alpha range of content (default: 1..255, visible pixels)\n"
    "  --key C          background colour\n";

// These three functions tell how many positional words after the files belong to the command. Most
// need a fixed number; they take a Parsed so that EffectParams, which has to look at the words,
// fits the same table column.
std::size_t NoParams(const Parsed&) {
  return 0;
}
std::size_t OneParam(const Parsed&) {
  return 1;
}
std::size_t WarpParams(const Parsed&) {
  // One size and four corner points, as PrepareWarp reads them.
  return 5;
}

}  // namespace

// Builds the table on the first call and returns the same one afterwards, so references and
// pointers into it stay good. It copies the option sets defined at the top of the file, so it
// should not be called while other files' global objects are still being initialised.
const std::vector<Command>& Commands() {
  // The table keeps only pointers to these joined texts. They are static so that the pointers stay
  // good after the call, and they come before the table because it takes their addresses.
  static const std::string convertHelp = std::string(kConvertHelp) + kOutputHelp + kBatchHelp;
  static const std::string scaleHelp = std::string(kScaleHelp) + kOutputHelp + kBatchHelp;
  static const std::string captionHelp = std::string(kCaptionHelp) + kTextHelp + kOutputHelp + kBatchHelp;
  static const std::string measureHelp = std::string(kMeasureHelp) + kTextHelp;
  static const std::string composeHelp = std::string(kComposeHelp) + kOutputHelp;
  static const std::string effectHelp = std::string(kEffectHelp) + "\noptions:\n" + kOutputHelp + kBatchHelp;
  static const std::string warpHelp = std::string(kWarpHelp) + kOutputHelp + kBatchHelp;
  static const std::string cropHelp = std::string(kCropHelp) + kOutputHelp + kBatchHelp;
  // An entry has either a run function, or a null in that place followed by the parameter count
  // function, the Prepare function and the text for the extra words. Compose adds kSaveOptions
  // instead of kOutputOptions, so --out-dir, --jobs and --quiet are unknown options there.
  static const std::vector<Command> commands = {
      {"info", "describe image files", kInfoHelp, {}, RunInfo},
      {"convert", "save an image in another file format", convertHelp.c_str(), kOutputOptions, nullptr, NoParams,
       PrepareConvert, ""},
      {"scale", "resize: fit, stretch or fill", scaleHelp.c_str(),
       With({{"fit", false}, {"fill", false}, {"filter", true}, {"key", true, true}}, kOutputOptions), nullptr,
       OneParam, PrepareScale, " GEOMETRY"},
      {"caption", "draw text over an image", captionHelp.c_str(),
       With(With(kTextOptions, {{"color", true}, {"strength", true}, {"at", true}}), kOutputOptions), nullptr, OneParam,
       PrepareCaption, " TEXT"},
      {"compose", "lay one image over another", composeHelp.c_str(),
       With({{"at", true}, {"key", true}, {"mask", true}, {"alpha", true}, {"over", false}}, kSaveOptions), RunCompose},
      {"effect", "drop shadow, bevel or blurred silhouette", effectHelp.c_str(),
       With({{"key", true}, {"color", true}, {"alpha", true}, {"style", true}}, kOutputOptions), nullptr, EffectParams,
       PrepareEffect, " EFFECT ..."},
      {"warp", "map an image onto a quadrilateral", warpHelp.c_str(),
       With({{"filter", true}, {"key", true, true}}, kOutputOptions), nullptr, WarpParams, PrepareWarp,
       " WxH X0,Y0 X1,Y1 X2,Y2 X3,Y3"},
      {"crop", "cut an image down to its content", cropHelp.c_str(),
       With({{"alpha", true}, {"key", true}}, kOutputOptions), nullptr, NoParams, PrepareCrop, ""},
      {"measure", "lay text out and report its size", measureHelp.c_str(), With(kTextOptions, {{"json", false}}),
       RunMeasure},
  };
  return commands;
}

}  // namespace imageutil
