// imageutil: a command-line host of the image component.
//
// The arguments are taken in the system's own form (UTF-8 on Linux, UTF-16
// through wmain on Windows) and handed to the component as UTF-16.
#include <exception>
#include <string>
#include <vector>

#include "batch.h"
#include "commands.h"
#include "component.h"

#ifndef IMAGEUTIL_VERSION
// Used when the build passes no version. It has to be a string literal, since the version message
// joins it to its neighbours by literal concatenation.
#define IMAGEUTIL_VERSION "0"
#endif

namespace imageutil {
namespace {

constexpr int kUsageStatus = 2;

// Builds the general help from Commands() and ColourNames(), so new entries there show up without
// edits here.
std::string Overview() {
  std::string text =
      "usage: imageutil COMMAND [ARGS...]\n"
      "       imageutil COMMAND --help\n"
      "\n"
      "Runs the Orvane Image Utility component on image files.\n"
      "\n"
      "commands:\n";
  for (const Command& command : Commands()) {
    std::string name = command.name;
    // Pads the name to ten characters so that the summaries line up; a longer name would be cut to
    // ten.
    name.resize(10, ' ');
    text += "  " + name + command.summary + "\n";
  }
  // The colour names, wrapped to the width of the lines above.
  std::string line = "#RRGGBB or one of:";
  // The full stop is added before wrapping so that it counts towards the last word's width.
  std::string names = ColourNames() + ".";
  std::string colours;
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    const std::string word = names.substr(start, end - start);
    // The 1 is the joining space: a line of 70 takes a word of 5 (76 in all), while a word of 6
    // starts a new line.
    if (line.size() + 1 + word.size() > 76) {
      colours += line + "\n";
      line = "  " + word;
    } else {
      line += " " + word;
    }
    start = end + 1;
  }
  colours += line + "\n";
  text +=
      "\n"
      "Positions count in pixels from the top left of a picture. Colours are\n" +
      colours +
      "Exit status: 0 done, 1 failed, 2 wrong command line.\n"
      "\n"
      "  --version, -V, version\n"
      "                   print the version and where the component was found\n";
  return text;
}

// Picks the command from args[1], args[0] being the program, and returns the exit status. Help is
// answered before a Component exists, so it works where none can be loaded.
int Run(const std::vector<Arg>& args) {
  if (args.size() < 2) {
    WriteErr(Overview());
    return kUsageStatus;
  }
  const std::string& name = args[1].text;
  if (name == "--help" || name == "-h" || name == "help") {
    // An unknown name after help falls through to the overview, still with status 0.
    if (args.size() > 2) {
      for (const Command& command : Commands()) {
        if (args[2].text == command.name) {
          WriteOut(command.help);
          return 0;
        }
      }
    }
    WriteOut(Overview());
    return 0;
  }
  Component component;
  if (name == "--version" || name == "-V" || name == "version") {
    std::string error;
    // Opened here because origin() is part of the answer; elsewhere a Session opens the component
    // on first need.
    if (!component.Open(&error)) {
      WriteErr("imageutil: " + error + "\n");
      return 1;
    }
    WriteOut("imageutil " IMAGEUTIL_VERSION "\ncomponent: " + component.origin() + "\n");
    return 0;
  }
  for (const Command& command : Commands()) {
    if (name != command.name) continue;
    try {
      // Parsing starts at index 2, past the program and the command name.
      const Parsed parsed = Parse(args, 2, command.options);
      if (parsed.help) {
        WriteOut(command.help);
        return 0;
      }
      // Commands with a prepare step are handed to RunFiles with the component itself; the others
      // run once, in a Session of their own.
      if (command.prepare) return RunFiles(component, command, parsed);
      Session session(&component);
      return command.run(session, parsed);
    } catch (const UsageError& error) {
      WriteErr("imageutil " + name + ": " + error.message + "\nTry 'imageutil " + name + " --help'.\n");
      return kUsageStatus;
    } catch (const Failure& failure) {
      WriteErr("imageutil " + name + ": " + failure.message + "\n");
      return 1;
    } catch (const std::exception& error) {
      // Catches what the standard library throws, such as std::bad_alloc, so that it ends in a
      // message and status 1.
      WriteErr("imageutil " + name + ": " + error.what() + "\n");
      return 1;
    }
  }
  // Reached only when no name matched, as each path through the try block returns.
  WriteErr("imageutil: unknown command '" + name + "'\nTry 'imageutil --help'.\n");
  return kUsageStatus;
}

}  // namespace
}  // namespace imageutil

#if defined(_WIN32)
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  std::vector<imageutil::Arg> args(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    imageutil::Arg& arg = args[static_cast<std::size_t>(i)];
    arg.wide = argv[i];
    arg.text = imageutil::Utf16ToUtf8(arg.wide);
  }
  return imageutil::Run(args);
}
#else
int main(int argc, char** argv) {
  std::vector<imageutil::Arg> args(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    imageutil::Arg& arg = args[static_cast<std::size_t>(i)];
    arg.text = argv[i];
    // The result of the conversion is recorded in the argument, not reported here, so Run still
    // starts when an argument is not valid UTF-8.
    arg.valid = imageutil::Utf8ToUtf16(arg.text, &arg.wide);
  }
  return imageutil::Run(args);
}
#endif
