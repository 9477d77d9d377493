// The subcommands: each maps its arguments onto the component's methods.
#ifndef IMAGEUTIL_COMMANDS_H
#define IMAGEUTIL_COMMANDS_H

#include <cstddef>
#include <functional>
#include <vector>

#include "cli.h"
#include "session.h"

namespace imageutil {

// The positional arguments that follow a command's files (WxH, TEXT, ...).
using Params = std::vector<const Arg*>;
// The work a command does on one input file, writing one output file. It
// reports failures by throwing `Failure` (or `UsageError` for what only the
// file's name can show, such as an unknown output extension).
using FileJob = std::function<void(Session& session, const Parsed& parsed, const Arg& in, const Arg& out)>;

struct Command {
  const char* name;
  const char* summary;  // one line for the overview
  const char* help;     // the whole --help text
  std::vector<OptionDef> options;
  // Commands that work on other than one input and one output: returns the
  // exit status (0, or 1 when some of the work failed). Every command reads
  // all of its arguments before it first touches the session, so usage errors
  // come out before the library is loaded.
  int (*run)(Session& session, const Parsed& parsed) = nullptr;
  // Commands from one input to one output (and so to batches): how many
  // positional arguments follow the files, and the job made from the options
  // and those arguments (usage errors thrown here, before any file is read).
  std::size_t (*params)(const Parsed& parsed) = nullptr;
  FileJob (*prepare)(const Parsed& parsed, const Params& params) = nullptr;
  const char* paramNames = "";  // for "missing arguments" messages
};

const std::vector<Command>& Commands();

}  // namespace imageutil

#endif  // IMAGEUTIL_COMMANDS_H
