// The subcommands: each maps its arguments onto the component's methods.
#ifndef IMAGEUTIL_COMMANDS_H
#define IMAGEUTIL_COMMANDS_H

#include <vector>

#include "cli.h"
#include "session.h"

namespace imageutil {

struct Command {
  const char* name;
  const char* summary;  // one line for the overview
  const char* help;     // the whole --help text
  std::vector<OptionDef> options;
  // Returns the exit status (0, or 1 when some of the work failed). Every
  // command reads all of its arguments before it first touches the session,
  // so usage errors come out before the library is loaded.
  int (*run)(Session& session, const Parsed& parsed);
};

const std::vector<Command>& Commands();

}  // namespace imageutil

#endif  // IMAGEUTIL_COMMANDS_H
