// The imageutil program end to end: every subcommand on the bundled examples,
// outputs read back with an independent BMP decoder, usage errors, failures.
//
// Commands whose component methods are still stubs in this build are skipped
// with the name of what they wait for; they run as soon as the methods work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "component.h"
#include "tool_runner.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace iu::test {
namespace {

// Each value stands for the group of component methods a test depends on. A new value needs a case
// in both switches: without one in FeatureName the skip message shows "?", and without one in
// Landed the feature counts as missing, so the tests that ask for it are skipped.
enum class Feature { kFiles, kScale, kText, kKeyed, kMasked, kOver, kEffects, kWarp, kBounds };

// The text ends up in the skip message that REQUIRE_LANDED prints. The switch has no default, so a
// compiler that warns about unhandled enumerators can point at a value added without a name.
const char* FeatureName(Feature f) {
  switch (f) {
    case Feature::kFiles:
      return "image files (GetImageFileInfo, LoadImageFile, SaveImageFile)";
    case Feature::kScale:
      return "scale methods";
    case Feature::kText:
      return "text (MeasureText, CreateTextImage)";
    case Feature::kKeyed:
      return "colour-keyed composite";
    case Feature::kMasked:
      return "masked composite";
    case Feature::kOver:
      return "CompositeOver";
    case Feature::kEffects:
      return "ApplyImageEffect";
    case Feature::kWarp:
      return "quadrilateral warp";
    case Feature::kBounds:
      return "IImageBounds";
  }
  return "?";
}

// Pixels are 0xAARRGGBB throughout, so the shift leaves only the top byte: 0xFF102030 gives 255,
// and a pixel of 0 gives 0.
std::uint32_t Alpha(std::uint32_t argb) {
  return argb >> 24;
}

// The fixture works with the component in two ways. Through utility and bounds it calls methods
// directly, to probe what is implemented and to decode reference pictures; through Tool and Ok it
// runs the imageutil program and judges its status, output and files. Tests compare the second
// against the first or against fixed numbers.
class ToolTest : public ComponentTest {
 protected:
  // True when the methods behind `f` are implemented in this build.
  bool Landed(Feature f) {
    // A small source picture for the probes whose method returns an image. If it cannot be made,
    // the feature counts as missing and the test is skipped rather than failed.
    DibImage* probe = utility->CreateImage(2, 2, 32);
    if (!probe) return false;
    // Corners in the order top left, top right, bottom left, bottom right. The largest coordinate
    // is 3 because the warp probe asks for a 4x4 result.
    const POINT points[4] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
    DibImage* made = nullptr;
    bool landed = false;
    // Two kinds of probe. Methods that return a status code are called with null arguments, and
    // any answer but E_NOTIMPL counts, so a complaint about the arguments also proves the method
    // is there. Methods that return an image get a valid picture and must hand back a result that
    // is not null.
    switch (f) {
      case Feature::kFiles:
        // Both calls must answer with something other than E_NOTIMPL; one stub among the two keeps
        // the whole feature missing.
        landed = utility->GetImageFileInfo(nullptr, nullptr) != E_NOTIMPL &&
                 utility->SaveImageFile(nullptr, nullptr, IU_FILE_FORMAT_BMP, 0) != E_NOTIMPL;
        break;
      case Feature::kScale:
        made = utility->CreateScaledImage(probe, 4, 4, IU_FILTER_POINT, 0);
        break;
      case Feature::kText:
        landed = utility->MeasureText(1, 1, nullptr, 0, 0, 0, IU_TEXT_SHADOW_NONE, nullptr, 100, IU_TEXT_ALIGN_LEFT,
                                      nullptr, nullptr, 0, nullptr) != E_NOTIMPL;
        break;
      case Feature::kKeyed:
        landed = utility->BlendImageKeyed(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 0) != E_NOTIMPL;
        break;
      case Feature::kMasked:
        landed = utility->BlendImageMasked(nullptr, 0, 0, 1, 1, nullptr, nullptr, 0, 0, 0) != E_NOTIMPL;
        break;
      case Feature::kOver:
        landed = utility->CompositeOver(nullptr, 0, 0, 1, 1, nullptr, 0, 0) != E_NOTIMPL;
        break;
      case Feature::kEffects:
        made = utility->ApplyImageEffect(probe, IU_EFFECT_BEVEL, 0, 0, IU_BEVEL_RAISED, 0, 0);
        break;
      case Feature::kWarp:
        made = utility->WarpToNewImage(probe, 4, 4, points, 4, IU_FILTER_POINT, 0);
        break;
      case Feature::kBounds:
        landed = bounds->GetKeyBounds(nullptr, 0, 0, 1, 1, 0, nullptr) != E_NOTIMPL;
        break;
    }
    // Only the probes that return an image set this pointer. The result belongs to the caller, so
    // it is destroyed here, and the probe picture after it whatever the outcome.
    if (made) {
      landed = true;
      utility->DestroyImage(made);
    }
    utility->DestroyImage(probe);
    return landed;
  }

  // Empty when every feature has landed, else what is missing.
  std::string Missing(std::initializer_list<Feature> features) {
    // Joins the names with ", ", the separator being added only once something is already in the
    // string. With the scale and warp methods missing the result is "scale methods, quadrilateral
    // warp".
    std::string missing;
    for (Feature f : features) {
      if (!Landed(f)) missing += (missing.empty() ? "" : ", ") + std::string(FeatureName(f));
    }
    return missing;
  }

  // Does not check that the file exists; the info test uses that to name an input that is absent.
  static std::string Example(const std::string& name) { return ExamplesFolder() + "/" + name; }

  // Asserts nothing itself, so tests that expect a failure call it directly and look at status,
  // out and err.
  static ToolResult Tool(const std::vector<std::string>& args) { return RunProgram("imageutil", args); }

  // Runs a command that must succeed.
  static void Ok(const std::vector<std::string>& args) {
    // The ASSERT below leaves only this function, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on to read an output that was
    // never written.
    const ToolResult r = Tool(args);
    std::string line;
    for (const std::string& a : args) line += " " + a;
    ASSERT_EQ(r.status, 0) << "imageutil" << line << "\n" << r.err;
    // A command that succeeds must also be silent on the error stream, so a mere warning fails the
    // test too.
    EXPECT_EQ(r.err, "");
  }

  // ASSERT macros cannot be used in a function that returns a value, so a failed read is recorded
  // and whatever the picture holds is returned. Tests that go on to index many pixels should
  // assert the size first.
  static Picture Read(const std::string& path) {
    Picture picture;
    std::string error;
    EXPECT_TRUE(ReadBmp(path, &picture, &error)) << path << ": " << error;
    return picture;
  }

  // An example as the component decodes it: 0xAARRGGBB, top row first.
  Picture Decoded(const std::string& name) {
    Picture picture;
    // Asking for 32 bits makes each pixel one four-byte record whatever the file stores, which is
    // what the RecordPixel call below reads.
    DibImage* image = utility->LoadImageFile(W(Wide(Example(name))), 32);
    EXPECT_NE(image, nullptr) << name;
    if (!image) return picture;
    const BITMAPINFOHEADER& h = image->info.bmiHeader;
    picture.width = h.biWidth;
    // In a DIB header a negative height means the top row is stored first, so the picture's height
    // is the absolute value.
    picture.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    picture.bits = 32;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // Turns a row counted from the top into the row as stored. In a bottom-up picture of 400
        // rows, y = 0 is stored row 399; in a top-down one the two numbers agree.
        const std::int64_t row = h.biHeight < 0 ? y : picture.height - 1 - y;
        const std::uint32_t bgra = RecordPixel(image, x, row);  // bytes B, G, R, A = 0xAARRGGBB
        // Appending row by row puts the pixel at x, y at index y * width + x, the order the pixel
        // loops in the tests count on.
        picture.pixels.push_back(bgra);
      }
    }
    // The pixels have been copied out by now, so the returned picture does not depend on the
    // component's image.
    utility->DestroyImage(image);
    return picture;
  }
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and the test would run on. The do/while makes it a single
// statement. Use it as the first step of a test, before any folder or file is made.
#define REQUIRE_LANDED(...)                                           \
  do {                                                                \
    const std::string missing = Missing({__VA_ARGS__});               \
    if (!missing.empty()) GTEST_SKIP() << "waiting for: " << missing; \
  } while (false)

// Colours without an alpha byte, so pixels are masked with 0xFFFFFF before they are compared with
// these. Magenta is the key colour of the logo's border.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kLogoCentre = 0xFAFAF0;  // the logo's light centre dot

// ---- usage, help and loading ---------------------------------------------------

TEST_F(ToolTest, UsageErrorsExitWithStatus2AndNameTheArgument) {
  // A real, readable input, so that a rejected command can only be blamed on its other arguments.
  // The test does not ask for any feature: arguments have to be refused before the work that needs
  // the component begins.
  const std::string in = Example("photo.png");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each message is searched for as a part of the error text, so an entry may hold only its
  // beginning. Some rows sit just beyond a limit that other tests use from the inside: "1.234%" is
  // refused here while "12.5%" is accepted as a geometry, and the two equal inputs for one output
  // folder would get the same file name.
  const Case cases[] = {
      {{}, "usage: imageutil COMMAND"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"scale", in, "o.png"}, "missing arguments: expected IN OUT GEOMETRY"},
      {{"scale", in, "o.png", "12y"}, "GEOMETRY: expected WxH, WxH!, Wx, xH or N%"},
      {{"scale", in, "o.png", "0x10"}, "GEOMETRY: expected"},
      {{"scale", in, "o.png", "x"}, "GEOMETRY: expected"},
      {{"scale", in, "o.png", "10x!"}, "GEOMETRY: expected"},
      {{"scale", in, "o.png", "0%"}, "GEOMETRY: expected"},
      {{"scale", in, "o.png", "1.234%"}, "GEOMETRY: expected"},
      {{"scale", in, "o.png", "50%", "--fill"}, "--fit and --fill need a box WxH"},
      {{"scale", in, "o.png", "10x10", "--jobs", "2"}, "--jobs goes with --out-dir"},
      {{"scale", in, in, "--out-dir", "d", "10x10"}, "two inputs would both be written to"},
      {{"scale", "--out-dir", "d", "10x10"}, "missing arguments: expected IN... --out-dir DIR GEOMETRY"},
      {{"convert", in, "--out-dir", "d", "--jobs", "0"}, "--jobs: expected a whole number from 1"},
      {{"scale", in, "o.xyz", "10x10"}, "cannot tell the file format from 'o.xyz'"},
      {{"scale", in, "o.png", "10x10", "--bogus"}, "unknown option '--bogus'"},
      {{"scale", in, "o.png", "10x10", "--fit", "4:3"}, "unexpected argument '4:3'"},
      {{"scale", in, "o.png", "10x10", "--fit", "--fill"}, "--fit cannot be combined with --fill"},
      {{"scale", in, "o.png", "10x10", "--background", "greenish"}, "--background: expected a colour"},
      {{"scale", in, "o.png", "10x10", "--filter", "cubic"}, "--filter: expected one of point, bilinear"},
      {{"scale", in, "o.png", "10x10", "--key", "red", "--key", "blue,lime"}, "--key: at most two key colours"},
      {{"convert", in, "o.png", "--quality", "great"}, "--quality: expected one of best, small, medium"},
      {{"convert", in, "o.png", "--format"}, "option --format needs a value"},
      {{"convert", in, "o.png", "extra"}, "unexpected argument 'extra'"},
      {{"caption", in, "o.png", "hi", "--color", "mauvish"}, "--color: expected a colour as #RRGGBB or a name"},
      {{"caption", in, "o.png", "hi", "--color", "#12345G"}, "--color: expected a colour"},
      {{"caption", in, "o.png", "hi", "--size", "0"}, "--size: expected a whole number from 1 to 2000"},
      {{"caption", in, "o.png", "hi", "--at", "5"}, "--at: expected a position X,Y"},
      {{"caption", in, "o.png", "hi", "--align", "justify"}, "--align: expected one of left, center, right"},
      {{"caption", in, "o.png", "hi", "--font", std::string(40, 'F')}, "--font: a face name has at most 31"},
      {{"compose", in, in, "o.png", "--over", "--key", "red"}, "--over cannot be combined with --key"},
      {{"compose", in, in, "o.png", "--alpha", "7"}, "--alpha needs --key or --mask"},
      {{"compose", in, in, "o.png", "--key", "red", "--key", "blue"}, "option --key is given more than once"},
      {{"effect", in, "o.png", "glow", "3"}, "EFFECT: expected shadow, bevel or silhouette, got 'glow'"},
      {{"effect", in, "o.png", "bevel", "4", "40", "--key", "red"}, "--key does not apply to bevel"},
      {{"effect", in, "o.png", "shadow", "-4,-4"}, "DX,DY: at least one of DX and DY"},
      {{"effect", in, "o.png", "shadow"}, "missing arguments: expected IN OUT shadow DX,DY"},
      {{"effect", in, "o.png", "bevel", "4", "40", "9"}, "unexpected argument '9'"},
      {{"warp", in, "o.png", "10x10", "1,1", "2,2", "3,3"}, "missing arguments: expected IN OUT WxH X0,Y0"},
      {{"warp", in, "o.png", "10x10", "1,1", "2,2", "3,3", "4;4"}, "X3,Y3: expected a position"},
      {{"crop", in, "o.png", "--alpha", "9..3"}, "--alpha: expected an alpha range LO..HI"},
      {{"measure", ""}, "TEXT is empty"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    // Adds the full command line to any failure below, since the cases share the same checks.
    SCOPED_TRACE("imageutil" + line);
    const ToolResult r = Tool(c.args);
    // Status 2 is kept for wrong usage; a well-formed command that fails while running ends with
    // 1, as the later tests check.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Usage errors go to the error stream only, even the general usage text shown when there are
    // no arguments, so a script that reads the output gets nothing.
    EXPECT_EQ(r.out, "");
    // The hint is asked for only once a known command has been given. The empty command line and
    // the unknown command have fewer than two arguments and are left out.
    if (c.args.size() > 1) {
      EXPECT_NE(r.err.find("Try 'imageutil "), std::string::npos) << r.err;
    }
  }
}

TEST_F(ToolTest, EveryCommandHasHelp) {
  for (const char* command : {"info", "convert", "scale", "caption", "compose", "effect", "warp", "crop", "measure"}) {
    SCOPED_TRACE(command);
    // Three ways to ask for help. The second has a stray "x" and too few arguments for most
    // commands, so it shows that -h is honoured before the arguments are checked.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, std::vector<std::string>{command, "x", "-h"},
          std::vector<std::string>{"help", command}}) {
      const ToolResult r = Tool(args);
      EXPECT_EQ(r.status, 0);
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix: the help must begin with the usage line of this very command.
      EXPECT_EQ(r.out.rfind(std::string("usage: imageutil ") + command, 0), 0u) << r.out;
    }
  }
  const ToolResult r = Tool({"--help"});
  EXPECT_EQ(r.status, 0);
  // The general help has to mention the commands; one name stands for the list.
  EXPECT_NE(r.out.find("measure"), std::string::npos);
}

TEST_F(ToolTest, VersionNamesTheLoadedComponent) {
  const ToolResult r = Tool({"--version"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("component: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("imageutility"), std::string::npos) << r.out;
}

TEST_F(ToolTest, MissingInputFailsWithStatus1AndWritesNothing) {
  ScratchFolder dir("missing");
  // The geometry and the output name are valid, so the absent input is the only reason to fail. As
  // no feature is asked for, the program must notice the absent file itself, even where loading is
  // still a stub.
  const ToolResult r = Tool({"scale", dir / "nothere.png", dir / "out.png", "10x10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read IN '" + (dir / "nothere.png") + "': no such file"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.Files().empty());
}

// ---- files -------------------------------------------------------------------

TEST_F(ToolTest, InfoDescribesEachFileAndReportsTheFailingOne) {
  REQUIRE_LANDED(Feature::kFiles);
  // The absent file stands between two good ones. The logo's line in the output proves that the
  // program carries on after a failure, while the exit status still reports it.
  const ToolResult r = Tool({"info", Example("photo.png"), Example("nothere.png"), Example("logo.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("photo.png: 640x400, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("logo.png: 240x160, "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("nothere.png': no such file"), std::string::npos) << r.err;
}

TEST_F(ToolTest, ConvertKeepsThePixels) {
  REQUIRE_LANDED(Feature::kFiles);
  ScratchFolder dir("convert");
  ASSERT_NO_FATAL_FAILURE(Ok({"convert", Example("photo.png"), dir / "photo.bmp"}));
  const Picture bmp = Read(dir / "photo.bmp");
  const Picture png = Decoded("photo.png");
  ASSERT_EQ(bmp.width, 640);
  ASSERT_EQ(bmp.height, 400);
  // Only the colour is compared, as the alpha byte is masked off on both sides. The index gives
  // the position for the message: with 640 columns, i = 1283 is pixel 3,2.
  for (std::size_t i = 0; i < png.pixels.size(); ++i) {
    ASSERT_EQ(bmp.pixels[i] & 0xFFFFFF, png.pixels[i] & 0xFFFFFF) << "pixel " << i % 640 << "," << i / 640;
  }
  // Every format, chosen by extension or by --format, reads back at the same size.
  std::vector<std::vector<std::string>> outputs = {{"a.jpg"},
                                                   {"a.png"},
                                                   {"a.tif"},
                                                   {"b.img", "--format", "jpeg-progressive", "--quality", "small"},
                                                   {"c.img", "--format", "png"}};
#if !defined(_WIN32)
  outputs.push_back({"a.webp"});  // Windows' imaging component has no WebP encoder
#endif
  // The first string is the file name and the rest are options to append. The .img names say
  // nothing about the format, so those rows depend on --format.
  for (const auto& output : outputs) {
    // Reads the BMP written at the start of the test, so that conversion has to come first.
    std::vector<std::string> args = {"convert", dir / "photo.bmp", dir / output[0]};
    args.insert(args.end(), output.begin() + 1, output.end());
    ASSERT_NO_FATAL_FAILURE(Ok(args));
    const ToolResult r = Tool({"info", dir / output[0]});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": 640x400, "), std::string::npos) << output[0] << ": " << r.out;
  }
}

TEST_F(ToolTest, WideCharacterPathsReachTheComponent) {
  REQUIRE_LANDED(Feature::kFiles);
  ScratchFolder dir("wide");
  // The name is spelt as UTF-8 bytes. A hex escape swallows all hex digits that follow it, so keep
  // a character such as a space, a dot or a backslash right after each one when changing the text.
  const std::string in = dir / "Fot\xC3\xB3 \xE6\x97\xA5\xE6\x9C\xAC.png";  // "Fotó 日本.png"
  // Paths built from char8_t text are taken as UTF-8 on each platform. A plain char string would
  // be read in the native narrow encoding, which on Windows need not be UTF-8.
  std::filesystem::copy_file(
      std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(Example("logo.png").c_str()))),
      std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(in.c_str()))));
  const std::string out = dir / "Ausgabe \xC3\x9F\xF0\x9F\x96\xBC.bmp";  // "Ausgabe ß🖼.bmp" (a surrogate pair)
  ASSERT_NO_FATAL_FAILURE(Ok({"convert", in, out}));
  EXPECT_EQ(Read(out).width, 240);
}

TEST_F(ToolTest, FailedSaveLeavesNothingBehind) {
  REQUIRE_LANDED(Feature::kFiles);
  ScratchFolder dir("failsave");
  // A folder with the output's name blocks the save for any user, including root, whom file
  // permissions would not stop.
  std::filesystem::create_directory(std::filesystem::path(dir / "taken.png"));
  ToolResult r = Tool({"convert", Example("logo.png"), dir / "taken.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write '" + (dir / "taken.png") + "': it is a folder"), std::string::npos) << r.err;
  r = Tool({"convert", Example("logo.png"), dir / "no/such/folder/out.png"});
  EXPECT_EQ(r.status, 1);
  // The folder made by the test is all that may remain: no partial or temporary file from either
  // attempt, and no "no" folder created to make the second path work.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"taken.png"});
}

TEST_F(ToolTest, ExamplesAreReproducible) {
  REQUIRE_LANDED(Feature::kFiles);
  ScratchFolder dir("examples");
  const ToolResult r = RunProgram("make_examples", {dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"photo.png", "logo.png"}) {
    SCOPED_TRACE(name);
    // Read from the examples folder, while the fresh copy below comes from the scratch folder
    // under the same name.
    const Picture committed = Decoded(name);
    ASSERT_NO_FATAL_FAILURE(Ok({"convert", dir / name, dir / "fresh.bmp"}));
    const Picture fresh = Read(dir / "fresh.bmp");
    ASSERT_EQ(fresh.width, committed.width);
    ASSERT_EQ(fresh.height, committed.height);
    // The drawing uses the C library's sin, exp and pow: the Windows runtime may
    // round their last bits differently, so there a channel may move by one.
#if defined(_WIN32)
    constexpr int kTolerance = 1;
#else
    constexpr int kTolerance = 0;
#endif
    // Differing pixels are counted rather than reported one by one, so a mismatch gives a single
    // number for the whole picture.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < fresh.pixels.size(); ++i) {
      // Visits blue, green, red and alpha in turn. The break leaves this inner loop only, so a
      // pixel with several differing channels counts once.
      for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((fresh.pixels[i] >> shift) & 0xFF);
        const int b = static_cast<int>((committed.pixels[i] >> shift) & 0xFF);
        // Both subtractions are needed because the difference may have either sign. With a
        // tolerance of 0 this is a plain test for inequality.
        if (a - b > kTolerance || b - a > kTolerance) {
          ++differ;
          break;
        }
      }
    }
    EXPECT_EQ(differ, 0u) << "pixels that differ from the committed example";
  }
}

// ---- scale, compose, caption -----------------------------------------------------

TEST_F(ToolTest, ScaleStretchesFitsAndKeys) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kScale);
  ScratchFolder dir("scale");
  // Exactly half of 640x400, so the box has the photo's own shape and no side needs rounding.
  ASSERT_NO_FATAL_FAILURE(Ok({"scale", Example("photo.png"), dir / "half.bmp", "320x200", "--filter", "point"}));
  const Picture half = Read(dir / "half.bmp");
  EXPECT_EQ(half.width, 320);
  EXPECT_EQ(half.height, 200);
  EXPECT_EQ(Alpha(half.At(160, 100)), 255u);

  // 16:10 inside 300x300: 300x187 at row 56, transparent margins above and below.
  ASSERT_NO_FATAL_FAILURE(Ok({"scale", Example("photo.png"), dir / "fit.bmp", "300x300", "--fit"}));
  const Picture fit = Read(dir / "fit.bmp");
  ASSERT_EQ(fit.width, 300);
  ASSERT_EQ(fit.height, 300);
  // 300 * 400 / 640 is 187.5, and the picture gets 187 rows. That leaves 113 rows: 56 above (0 to
  // 55) and 57 below (243 to 299). The four checks sit on both sides of each edge, so a shift by
  // one row is noticed. Margin pixels must be 0 in colour as well as in alpha.
  EXPECT_EQ(fit.At(150, 55), 0u);
  EXPECT_EQ(Alpha(fit.At(150, 56)), 255u);
  EXPECT_EQ(Alpha(fit.At(150, 242)), 255u);
  EXPECT_EQ(fit.At(150, 243), 0u);

  // The key colour turns transparent under the bilinear filter.
  ASSERT_NO_FATAL_FAILURE(Ok({"scale", Example("logo.png"), dir / "logo.bmp", "120x80!", "--key", "magenta"}));
  // 120x80 is half the logo's size, so 60,40 is its centre and 0,0 lies in the key-coloured
  // border.
  const Picture logo = Read(dir / "logo.bmp");
  EXPECT_EQ(Alpha(logo.At(0, 0)), 0u);
  EXPECT_EQ(Alpha(logo.At(60, 40)), 255u);

  ASSERT_NO_FATAL_FAILURE(Ok({"scale", Example("photo.png"), dir / "fill.bmp", "100x100", "--fill"}));
  const Picture fill = Read(dir / "fill.bmp");
  ASSERT_EQ(fill.width, 100);
  ASSERT_EQ(fill.height, 100);
  // The far corner is opaque only if the photo covers the box completely.
  EXPECT_EQ(Alpha(fill.At(99, 99)), 255u);
  // Cut equally at the left and right: the middle of the photo stays in the middle.
  ASSERT_NO_FATAL_FAILURE(
      Ok({"scale", Example("photo.png"), dir / "mid.bmp", "400x400", "--fill", "--filter", "point"}));
  // The photo is 400 rows high, so a 400x400 box is filled at its own size and only columns are
  // cut: 640 - 400 = 240, or 120 on each side. Output column 0 is then photo column 120, and
  // column 399 is 519. The point filter copies pixels unmixed, which permits an exact comparison.
  const Picture mid = Read(dir / "mid.bmp"), photo = Decoded("photo.png");
  EXPECT_EQ(mid.At(0, 200) & 0xFFFFFF, photo.At(120, 200) & 0xFFFFFF);
  EXPECT_EQ(mid.At(399, 200) & 0xFFFFFF, photo.At(519, 200) & 0xFFFFFF);
}

TEST_F(ToolTest, ComposeLaysTheOverlayWhereAsked) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kKeyed, Feature::kMasked);
  ScratchFolder dir("compose");
  const Picture photo = Decoded("photo.png");
  const std::string base = Example("photo.png"), logo = Example("logo.png");
  // Without a key the logo is laid down whole. This is the contrast to the keyed run, which must
  // let the photo show through at the same corner.
  ASSERT_NO_FATAL_FAILURE(Ok({"compose", base, logo, dir / "plain.bmp", "--at", "100,50"}));
  ASSERT_NO_FATAL_FAILURE(Ok({"compose", base, logo, dir / "keyed.bmp", "--at", "100,50", "--key", "#FF00FF"}));
  ASSERT_NO_FATAL_FAILURE(
      Ok({"compose", base, logo, dir / "masked.bmp", "--at", "100,50", "--mask", logo, "--key", "magenta"}));
  // The offset is minus half of the logo's 240x160, so its top left three quarters fall outside
  // the photo.
  ASSERT_NO_FATAL_FAILURE(Ok({"compose", base, logo, dir / "clipped.bmp", "--at", "-120,-80", "--key", "magenta"}));
  const Picture plain = Read(dir / "plain.bmp"), keyed = Read(dir / "keyed.bmp"), masked = Read(dir / "masked.bmp");
  ASSERT_EQ(keyed.width, 640);
  ASSERT_EQ(keyed.height, 400);
  // The overlay's own top left corner: magenta when copied plainly, the photo's colour when
  // magenta is the key.
  EXPECT_EQ(plain.At(100, 50) & 0xFFFFFF, kMagenta);
  EXPECT_EQ(keyed.At(100, 50) & 0xFFFFFF, photo.At(100, 50) & 0xFFFFFF);
  // The logo starts at 100,50 and its centre is at 120,80 within it.
  EXPECT_EQ(keyed.At(100 + 120, 50 + 80) & 0xFFFFFF, kLogoCentre);
  // One pixel up and left of the overlay, compared with its alpha, to show that nothing outside
  // the overlay is touched.
  EXPECT_EQ(keyed.At(99, 49), photo.At(99, 49));
  // The logo serves as its own mask with the same key, so the mask lets through exactly the pixels
  // that keying keeps, and both results must agree in each pixel.
  EXPECT_EQ(masked.pixels, keyed.pixels);
  // Negative positions cut the overlay at the left and top: its centre lands on 0,0.
  EXPECT_EQ(Read(dir / "clipped.bmp").At(0, 0) & 0xFFFFFF, kLogoCentre);
}

TEST_F(ToolTest, ComposeOverAccumulatesAlpha) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kOver, Feature::kScale);
  ScratchFolder dir("over");
  // A transparent base: the photo fitted into a taller canvas has empty margins.
  ASSERT_NO_FATAL_FAILURE(Ok({"scale", Example("photo.png"), dir / "base.png", "320x320", "--fit"}));
  ASSERT_NO_FATAL_FAILURE(Ok({"compose", dir / "base.png", Example("logo.png"), dir / "over.bmp", "--over"}));
  // The fitted photo takes 320x200 of the 320x320 canvas, which leaves 60 empty rows above and
  // below. The point 300,10 is in the upper margin and outside the logo, so it has to stay
  // transparent; 120,80 must be opaque.
  const Picture over = Read(dir / "over.bmp");
  EXPECT_EQ(Alpha(over.At(120, 80)), 255u);
  EXPECT_EQ(Alpha(over.At(300, 10)), 0u);
}

TEST_F(ToolTest, CaptionDrawsTheTextAndLeavesTheRest) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kText);
  ScratchFolder dir("caption");
  const Picture photo = Decoded("photo.png");
  ASSERT_NO_FATAL_FAILURE(Ok({"caption", Example("photo.png"), dir / "c.bmp", "Hello", "--at", "20,30", "--size", "40",
                              "--color", "#FF0000", "--shadow", "black", "--bold"}));
  const Picture c = Read(dir / "c.bmp");
  ASSERT_EQ(c.width, 640);
  ASSERT_EQ(c.height, 400);
  // Counts fully opaque pure red in a 200x60 window that starts at the text position. Blended edge
  // pixels do not count, and glyph shapes depend on the font in use, so only a lower limit is
  // asked for.
  int red = 0;
  for (int y = 30; y < 90; ++y) {
    for (int x = 20; x < 220; ++x) red += c.At(x, y) == 0xFFFF0000u;
  }
  EXPECT_GT(red, 100) << "pure red text pixels";
  // The pixel just outside the text's top left corner and one far from it. Both must equal the
  // photo in all four bytes.
  EXPECT_EQ(c.At(19, 29), photo.At(19, 29));
  EXPECT_EQ(c.At(600, 380), photo.At(600, 380));

  // The arguments are well formed but a 300-pixel face cannot place a single letter in a 10x10
  // box. That is a failure at run time, hence status 1, and no output may be left that merely
  // copies the input.
  const ToolResult r =
      Tool({"caption", Example("photo.png"), dir / "none.bmp", "Hello", "--size", "300", "--box", "10x10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no character of TEXT fits"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dir / "none.bmp"));
}

TEST_F(ToolTest, MeasureReportsPlacementsAsJson) {
  REQUIRE_LANDED(Feature::kText);
  ToolResult r = Tool({"measure", "Hi there", "--size", "20", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The space counts as a character, so "Hi there" has 8. The comma is part of the search text, so
  // a count such as 80 does not match.
  EXPECT_NE(r.out.find("\"count\": 8,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"code\": 72, \"char\": \"H\", \"line\": 0, \"x\": 0,"), std::string::npos) << r.out;
  // A box narrower than the text wraps it after the space.
  r = Tool({"measure", "Hi there", "--size", "20", "--box", "60x200", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The "t" of "there" opens the second line, so line numbers count from 0 and x starts again at 0
  // after a wrap.
  EXPECT_NE(r.out.find("\"char\": \"t\", \"line\": 1, \"x\": 0,"), std::string::npos) << r.out;
  r = Tool({"measure", "Hi"});
  EXPECT_EQ(r.status, 0);
  // The plain report gives the characters placed out of those asked for, which tells a reader
  // whether the text was cut.
  EXPECT_NE(r.out.find(", 2 of 2 characters placed"), std::string::npos) << r.out;
}

// ---- effect, warp, crop ------------------------------------------------------------

TEST_F(ToolTest, EffectsMakeImagesOfTheirSize) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kEffects);
  ScratchFolder dir("effect");
  const std::string logo = Example("logo.png");
  ASSERT_NO_FATAL_FAILURE(Ok(
      {"effect", logo, dir / "shadow.bmp", "shadow", "8,8", "--key", "magenta", "--color", "navy", "--alpha", "200"}));
  ASSERT_NO_FATAL_FAILURE(Ok({"effect", logo, dir / "bevel.bmp", "bevel", "4", "40", "--style", "sunken"}));
  ASSERT_NO_FATAL_FAILURE(Ok({"effect", logo, dir / "silhouette.bmp", "silhouette", "3", "--key", "magenta"}));
  const Picture shadow = Read(dir / "shadow.bmp");
  // The picture grows by the shadow's offset: 240 + 8 columns and 160 + 8 rows.
  EXPECT_EQ(shadow.width, 248);
  EXPECT_EQ(shadow.height, 168);
  // The logo itself stays at the top left of the larger picture, so its centre is still at 120,80.
  EXPECT_EQ(shadow.At(120, 80) & 0xFFFFFF, kLogoCentre);
  // Column 247 is right of the logo and row 0 is above the shadow, which starts 8 rows down, so
  // neither covers this corner.
  EXPECT_EQ(Alpha(shadow.At(247, 0)), 0u);
  // The bevel keeps the size. Its border is 4 pixels wide, so the centre must be unchanged.
  const Picture bevel = Read(dir / "bevel.bmp");
  EXPECT_EQ(bevel.width, 240);
  EXPECT_EQ(bevel.At(120, 80) & 0xFFFFFF, kLogoCentre);
  // 0xFF less 40 is 215, or 0xD7, for red and blue; green is already 0 and stays there. The
  // magenta border takes part because a bevel has no key colour.
  EXPECT_EQ(bevel.At(120, 0) & 0xFFFFFF, 0xD700D7u) << "sunken: the top band darkens magenta by 40";
  EXPECT_EQ(Read(dir / "silhouette.bmp").height, 160);
}

TEST_F(ToolTest, WarpMapsTheCornersAndCropFindsTheContent) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kWarp, Feature::kBounds);
  ScratchFolder dir("warp");
  // The corners come in the order top left, top right, bottom left, bottom right, the same as in
  // the Landed probe. Here they make a trapezoid that is narrow at the top and wide at the bottom.
  ASSERT_NO_FATAL_FAILURE(
      Ok({"warp", Example("photo.png"), dir / "w.png", "200x150", "50,20", "150,20", "30,130", "170,130"}));
  // Read handles BMP only, so the PNG is converted first. The PNG itself is kept as the input of
  // the crop below.
  ASSERT_NO_FATAL_FAILURE(Ok({"convert", dir / "w.png", dir / "w.bmp"}));
  const Picture w = Read(dir / "w.bmp");
  ASSERT_EQ(w.width, 200);
  ASSERT_EQ(w.height, 150);
  // The middle of the canvas is inside the trapezoid. The other two points are outside it, the
  // last one just left of the bottom left corner at column 30, and must be empty in colour and
  // alpha.
  EXPECT_EQ(Alpha(w.At(100, 75)), 255u);
  EXPECT_EQ(w.At(5, 5), 0u);
  EXPECT_EQ(w.At(20, 130), 0u);

  // With no options the crop keeps the part that is not transparent.
  ASSERT_NO_FATAL_FAILURE(Ok({"crop", dir / "w.png", dir / "c.bmp"}));
  const Picture c = Read(dir / "c.bmp");
  // The trapezoid spans columns 30 ... 169 and rows 20 ... 129 at most.
  EXPECT_GE(c.width, 130);
  // The limits are 169 - 30 + 1 = 140 columns and 129 - 20 + 1 = 110 rows. The lower limits leave
  // room for edge pixels that the warp does not cover.
  EXPECT_LE(c.width, 140);
  EXPECT_GE(c.height, 105);
  EXPECT_LE(c.height, 110);
}

TEST_F(ToolTest, CropCutsToExactBounds) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kBounds, Feature::kScale);
  ScratchFolder dir("crop");
  // The badge fills the logo but for an 8-pixel key-coloured border.
  ASSERT_NO_FATAL_FAILURE(Ok({"crop", Example("logo.png"), dir / "badge.bmp", "--key", "magenta"}));
  const Picture badge = Read(dir / "badge.bmp");
  // 240 - 2 * 8 = 224 columns and 160 - 2 * 8 = 144 rows. The logo's centre moves by the same 8
  // pixels, from 120,80 to 112,72.
  EXPECT_EQ(badge.width, 224);
  EXPECT_EQ(badge.height, 144);
  EXPECT_EQ(badge.At(112, 72) & 0xFFFFFF, kLogoCentre);
  // The fitted photo's transparent margins go.
  ASSERT_NO_FATAL_FAILURE(Ok({"scale", Example("photo.png"), dir / "fit.png", "300x300", "--fit"}));
  // The range 1..255 takes in any pixel that is not fully transparent, so the 113 margin rows go
  // and the 187 rows of the fitted photo remain.
  ASSERT_NO_FATAL_FAILURE(Ok({"crop", dir / "fit.png", dir / "fit.bmp", "--alpha", "1..255"}));
  EXPECT_EQ(Read(dir / "fit.bmp").height, 187);
  // An alpha range and a key colour may be given together. The fitted photo spans all 300 columns,
  // so the width must not shrink.
  ASSERT_NO_FATAL_FAILURE(Ok({"crop", dir / "fit.png", dir / "both.bmp", "--alpha", "255..255", "--key", "#010203"}));
  EXPECT_EQ(Read(dir / "both.bmp").width, 300);

  // The logo has no fully transparent pixel outside its key colour, so nothing meets both
  // conditions. An empty result is an error and not an empty picture.
  const ToolResult r = Tool({"crop", Example("logo.png"), dir / "none.bmp", "--alpha", "0..0", "--key", "magenta"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothing to crop to"), std::string::npos) << r.err;
}

// ---- everyday workflows ------------------------------------------------------

std::string DataFile(const std::string& name) {
  // The environment variable names the data folder. The fallback is a relative path, so without
  // the variable the tests must be started from the folder that contains tests/data.
  const char* data = std::getenv("IU_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/files/" + name;
}

// "WxH" from the info line of a file.
std::string SizeOf(const ToolResult& info) {
  // For "photo.png: 640x400, " the colon is at 9 and the comma at 18, so 7 characters from
  // position 11 are taken. The search is for a colon followed by a space, so the colon of a
  // Windows drive letter does not end the path early. If either mark is absent the whole text is
  // returned, which makes the failed comparison show what the program printed.
  const auto colon = info.out.find(": ");
  const auto comma = info.out.find(',', colon);
  return colon == std::string::npos || comma == std::string::npos ? info.out
                                                                  : info.out.substr(colon + 2, comma - colon - 2);
}

TEST_F(ToolTest, GeometryFormsKeepTheAspectOfPortraitAndLandscapeInputs) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kScale);
  ScratchFolder dir("geometry");
  // The "!" drops the aspect ratio, which turns the landscape photo into a portrait input of
  // 200x400. It has to exist before the loops below read it.
  ASSERT_NO_FATAL_FAILURE(Ok({"scale", Example("photo.png"), dir / "portrait.png", "200x400!"}));
  struct Case {
    const char* geometry;
    const char* landscape;  // from 640x400
    const char* portrait;   // from 200x400
  };
  // A box is a limit on both sides unless "!" follows, and small inputs are enlarged to reach it:
  // 640x400 becomes 1000x625. With one side given the other follows, so "160x" makes the portrait
  // 160 * 400 / 200 = 320 high. In the 3x3 row, 3 * 400 / 640 = 1.875 and 3 * 200 / 400 = 1.5 both
  // become 2.
  const Case cases[] = {
      {"320x320", "320x200", "160x320"},     {"100x100!", "100x100", "100x100"},
      {"160x", "160x100", "160x320"},        {"x100", "160x100", "50x100"},
      {"50%", "320x200", "100x200"},         {"12.5%", "80x50", "25x50"},
      {"1000x1000", "1000x625", "500x1000"}, {"3x3", "3x2", "2x3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    for (const auto& [in, expected] :
         {std::pair{Example("photo.png"), c.landscape}, std::pair{dir / "portrait.png", c.portrait}}) {
      // The same output name is used on each turn, so this also shows that an existing file is
      // replaced.
      ASSERT_NO_FATAL_FAILURE(Ok({"scale", in, dir / "out.png", c.geometry}));
      EXPECT_EQ(SizeOf(Tool({"info", dir / "out.png"})), expected) << in;
    }
  }
  // The box exactly, covered or padded.
  for (const char* option : {"--fill", "--fit"}) {
    // The portrait is 1:2 and the box 3:1, so one option must cut rows and the other must add
    // columns; the size has to be the box in both cases.
    ASSERT_NO_FATAL_FAILURE(Ok({"scale", dir / "portrait.png", dir / "box.png", "300x100", option}));
    EXPECT_EQ(SizeOf(Tool({"info", dir / "box.png"})), "300x100") << option;
  }
}

TEST_F(ToolTest, MarginsAndJpegTakeTheBackground) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kScale, Feature::kWarp);
  ScratchFolder dir("background");
  ASSERT_NO_FATAL_FAILURE(
      Ok({"scale", Example("photo.png"), dir / "fit.bmp", "300x300", "--fit", "--background", "#102030"}));
  const Picture fit = Read(dir / "fit.bmp");
  // Row 10 is in the upper margin, which takes up rows 0 to 55. With a background given it is
  // opaque in that colour instead of 0.
  EXPECT_EQ(fit.At(150, 10), 0xFF102030u);
  EXPECT_EQ(Alpha(fit.At(150, 150)), 255u);
  // A transparent picture saved as JPEG lies on white, not on black.
  ASSERT_NO_FATAL_FAILURE(
      Ok({"warp", Example("photo.png"), dir / "warp.jpg", "200x200", "20,20", "180,20", "20,180", "180,180"}));
  // JPEG has no alpha channel, so the colour under the transparent part was fixed when warp.jpg
  // was written; the conversion to BMP only makes it readable for Read.
  ASSERT_NO_FATAL_FAILURE(Ok({"convert", dir / "warp.jpg", dir / "warp.bmp"}));
  const Picture warp = Read(dir / "warp.bmp");
  // The point 5,5 is outside the warped square, which starts at 20,20. JPEG is lossy, so each
  // colour channel may fall a little short of 255.
  for (int shift = 0; shift < 24; shift += 8) EXPECT_GE((warp.At(5, 5) >> shift) & 0xFF, 250u);
  // Opaque pictures convert to 24 bits per pixel whatever the input stored.
  EXPECT_EQ(warp.bits, 24);
}

TEST_F(ToolTest, OutputsKeepTheInputResolution) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kScale, Feature::kEffects, Feature::kBounds);
  ScratchFolder dir("resolution");
  const std::string in = DataFile("dpi300.png");
  // The output is the third string in each row, and the loop below relies on that to find the file
  // to inspect.
  const std::vector<std::vector<std::string>> commands = {
      {"scale", in, dir / "a.png", "50%"},
      {"effect", in, dir / "b.png", "bevel", "2", "40"},
      {"crop", in, dir / "c.png"},
      {"convert", in, dir / "d.jpg"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    ASSERT_NO_FATAL_FAILURE(Ok(command));
    const ToolResult r = Tool({"info", command[2]});
    // The resolution is carried over as it stands, even by the command that halves the number of
    // pixels.
    EXPECT_NE(r.out.find("300x300 dpi"), std::string::npos) << r.out;
  }
}

TEST_F(ToolTest, BatchWritesEveryGoodFileAndNamesTheBadOne) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kScale);
  ScratchFolder dir("batch");
  std::vector<std::string> inputs;
  for (int i = 0; i < 5; ++i) {
    inputs.push_back(dir / ("photo" + std::to_string(i) + ".png"));
    std::filesystem::copy_file(std::filesystem::u8path(Example("photo.png")), std::filesystem::u8path(inputs.back()));
  }
  {
    std::FILE* bad = std::fopen((dir / "broken.png").c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    // The text starts with the eight-byte PNG signature, so the file cannot be dismissed by its
    // first bytes alone; the rest is not PNG data. Opening it in binary mode keeps the line ends
    // inside the signature as written.
    std::fputs("\x89PNG\r\n\x1a\n not really", bad);
    std::fclose(bad);
  }
  // Placed third, so good files come both before and after the bad one and the batch has to
  // continue past it.
  inputs.insert(inputs.begin() + 2, dir / "broken.png");
  // One worker and several must give the same files, messages and status. Each run has its own
  // output folder so that leftovers cannot hide a missing file.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> args = {"scale"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::string out = dir / ("out" + std::string(jobs));
    // The C strings are copied into args at once; the string behind out.c_str() outlives the loop.
    for (const char* a : {"--out-dir", out.c_str(), "--format", "jpeg", "--jobs", jobs, "64x64"}) args.push_back(a);
    const ToolResult r = Tool(args);
    // A single bad file decides the status even though the five others are written.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("broken.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not an image file"), std::string::npos) << r.err;
    // Not a terminal: no progress line.
    EXPECT_EQ(r.err.find("files/s"), std::string::npos) << r.err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(out))) {
      written.push_back(entry.path().filename().string());
    }
    // A directory iterator returns entries in no particular order, so the names are sorted before
    // the comparison.
    std::sort(written.begin(), written.end());
    // The exact list also excludes a broken.jpg and any temporary file.
    EXPECT_EQ(written,
              (std::vector<std::string>{"photo0.jpg", "photo1.jpg", "photo2.jpg", "photo3.jpg", "photo4.jpg"}));
    // 64x64 is a limit here, so the 640x400 photo becomes 64x40.
    EXPECT_EQ(SizeOf(Tool({"info", out + "/photo3.jpg"})), "64x40");
  }
}

TEST_F(ToolTest, SaveFailuresSayWhy) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kScale);
  ScratchFolder dir("whyfail");
  ToolResult r = Tool({"convert", Example("logo.png"), dir / "missing/out.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no such folder"), std::string::npos) << r.err;
  // WebP holds at most 16383 pixels a side.
  r = Tool({"scale", Example("logo.png"), dir / "wide.webp", "16384x1!"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("too large for WebP, which holds at most 16383 pixels a side"), std::string::npos) << r.err;
  // Checked before the mounts below, which add folders of their own.
  EXPECT_TRUE(dir.Files().empty());
#if !defined(_WIN32)
  // A read-only file system and a full one need a mount, which needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  // Each pair holds the mount options and the words the error must contain. The second file system
  // has 16 KB, while the photo as a 24-bit BMP needs 640 * 400 * 3 = 768000 bytes, so the write
  // runs out of space partway.
  for (const auto& [options, message] :
       {std::pair{"ro,size=64k", "read-only file system"}, std::pair{"size=16k", "no space left"}}) {
    SCOPED_TRACE(options);
    // The option string doubles as the folder name, which keeps the two mounts apart. The shell
    // commands put the path in single quotes.
    const std::string mount = dir / options;
    std::filesystem::create_directory(std::filesystem::u8path(mount));
    // Even root may be refused a mount, for instance in a container. That says nothing about the
    // program, so the test is skipped.
    if (std::system(("mount -t tmpfs -o " + std::string(options) + " tmpfs '" + mount + "'").c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    r = Tool({"convert", Example("photo.png"), mount + "/photo.bmp"});
    // Unmounted before the checks, which need only the captured result. Otherwise a mounted file
    // system could stay behind in the scratch folder.
    std::system(("umount '" + mount + "'").c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
#endif
}

TEST_F(ToolTest, SubstitutedFontIsNamedInAWarning) {
  REQUIRE_LANDED(Feature::kText);
  // A font that is not installed is replaced and the measurement goes on, so the status is 0 and
  // only the error stream tells of it.
  const ToolResult r = Tool({"measure", "Hello", "--font", "No Such Font"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: no font 'No Such Font' is installed"), std::string::npos) << r.err;
  // The default font must not cause a warning. The Ok helper depends on this as well, since it
  // demands an empty error stream from a caption without --font.
  EXPECT_EQ(Tool({"measure", "Hello"}).err, "");
}

TEST_F(ToolTest, VersionAnswersEveryUsualSpelling) {
  for (const char* spelling : {"-V", "version"}) {
    const ToolResult r = Tool({spelling});
    EXPECT_EQ(r.status, 0) << spelling;
    // A prefix test: the answer must begin with the program's name.
    EXPECT_EQ(r.out.rfind("imageutil ", 0), 0u) << r.out;
  }
}

#if defined(__linux__)
// Under a pseudo-terminal the batch shows its progress line.
TEST_F(ToolTest, BatchShowsProgressOnATerminal) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kScale);
  ScratchFolder dir("progress");
  // /proc/self/exe leads to the running test binary, and imageutil is expected in the same folder.
  // An absolute path is needed because the shell command below does not go through RunProgram.
  const std::string program = (std::filesystem::canonical("/proc/self/exe").parent_path() / "imageutil").string();
  // The script tool runs the command under a pseudo-terminal: -q drops its own messages, -e passes
  // on the command's exit status and -c gives the command. The double quote opened here is closed
  // after the geometry below; the paths inside are in single quotes.
  std::string command = "script -qec \"'" + program + "' scale";
  for (int i = 0; i < 3; ++i) {
    const std::string in = dir / ("p" + std::to_string(i) + ".png");
    std::filesystem::copy_file(std::filesystem::u8path(Example("photo.png")), std::filesystem::u8path(in));
    command += " '" + in + "'";
  }
  command += " --out-dir '" + (dir / "out") + "' 32x32\" /dev/null";
  // The pseudo-terminal carries both output streams of the program, so the progress line arrives
  // through this pipe whichever stream it is written to.
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string seen;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) seen.append(buffer, n);
  // The wait status is 0 only after a normal exit with code 0, and it speaks for imageutil thanks
  // to the -e option.
  EXPECT_EQ(::pclose(pipe), 0) << seen;
  // The final count must be shown, so the progress line has to be brought up to date when the last
  // file is done.
  EXPECT_NE(seen.find("3/3 files"), std::string::npos) << seen;
  // --quiet silences it.
  pipe = ::popen(
      (command.substr(0, command.find(" --out-dir")) + " --quiet --out-dir '" + (dir / "q") + "' 32x32\" /dev/null")
          .c_str(),
      "r");
  ASSERT_NE(pipe, nullptr);
  // Emptied so that progress text from the first run cannot fail the check on the quiet one. The
  // second command reuses the same inputs, cut off before --out-dir, with a folder of its own.
  seen.clear();
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) seen.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << seen;
  EXPECT_EQ(seen.find("files/s"), std::string::npos) << seen;
}
// Ctrl-C during a batch: the files in flight finish, no more start, and no
// temporary file is left in the output folder.
TEST_F(ToolTest, InterruptedBatchLeavesOnlyWholeFiles) {
  REQUIRE_LANDED(Feature::kFiles, Feature::kScale);
  ScratchFolder dir("interrupt");
  const std::string program = (std::filesystem::canonical("/proc/self/exe").parent_path() / "imageutil").string();
  // The program's path comes first because execv takes the complete argument vector, including
  // argument zero.
  std::vector<std::string> args = {program, "scale"};
  // Enough files that two workers are normally still busy when the signal arrives. If they are
  // not, the last branch of the test accepts a finished batch.
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    args.push_back(dir / ("p" + std::to_string(i) + ".png"));
    std::filesystem::copy_file(std::filesystem::u8path(Example("photo.png")), std::filesystem::u8path(args.back()));
  }
  const std::string out = dir / "out";
  for (const char* a : {"--out-dir", out.c_str(), "--jobs", "2", "--quiet", "600x400"}) args.push_back(a);
  // The pointers refer to the strings in args, so args must not grow or change from here on. The
  // list ends with a null pointer, as execv requires. It is built before the fork, which leaves
  // the child nothing to do but start the program.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child is replaced by the program. Only if that fails does it reach _exit, which ends it
  // without running the test program's cleanup a second time; status 127 then fails the checks
  // below.
  if (child == 0) {
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // Interrupt as soon as the first output exists.
  for (int tries = 0; tries < 20000; ++tries) {
    // The error code keeps exists from throwing, for example while the output folder is not there
    // yet.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::u8path(out + "/p0.png"), ec) ||
        std::filesystem::exists(std::filesystem::u8path(out + "/p1.png"), ec)) {
      break;
    }
    ::usleep(500);
  }
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The program has to catch the signal and exit by itself. Being ended by SIGINT would make this
  // false and would leave no chance to finish the files in progress.
  ASSERT_TRUE(WIFEXITED(status));
  std::size_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(out))) {
    const std::string name = entry.path().filename().string();
    // The shortest valid name, "p0.png", has 6 characters. A temporary file with another beginning
    // or ending fails here.
    EXPECT_TRUE(name.size() > 5 && name[0] == 'p' && name.substr(name.size() - 4) == ".png") << name;
    // Reading the size back shows that the file is a usable image: 640x400 limited to 600x400
    // gives 600 * 400 / 640 = 375 rows.
    EXPECT_EQ(SizeOf(Tool({"info", entry.path().string()})), "600x375") << name;
    ++written;
  }
  // 130 is the usual status for an interrupted program, 128 plus the signal number 2. Fewer
  // outputs than inputs then proves that the batch really stopped early.
  if (WEXITSTATUS(status) == 130) {
    EXPECT_LT(written, static_cast<std::size_t>(kFiles));
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0);  // the batch was done before the signal came
  }
}
#endif

}  // namespace
}  // namespace iu::test
