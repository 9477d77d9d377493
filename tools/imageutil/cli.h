// Command-line parsing: arguments in both encodings, options, typed values,
// and the two kinds of error (usage: status 2; failure: status 1).
#ifndef IMAGEUTIL_CLI_H
#define IMAGEUTIL_CLI_H

#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

#include "utf.h"

namespace imageutil {

// One command-line argument: `text` (UTF-8) for parsing and messages, `wide`
// (UTF-16) for the component. `valid` is false when the system's form could
// not be converted losslessly.
struct Arg {
  std::string text;
  WString wide;
  bool valid = true;
};

// A wrong command line: the message names the argument; exit status 2.
struct UsageError {
  std::string message;
};
// The command was understood but could not be carried out; exit status 1.
struct Failure {
  std::string message;
};

struct OptionDef {
  const char* name;  // without the leading "--"
  bool takesValue;
  bool repeatable = false;
};

class Parsed {
 public:
  std::vector<const Arg*> positional;
  bool help = false;

  bool Has(const std::string& name) const { return options_.count(name) != 0; }
  // The value of an option given at most once, or null.
  const Arg* Value(const std::string& name) const;
  // Every value of a repeatable option, in order.
  std::vector<const Arg*> Values(const std::string& name) const;

  // Usage error unless the number of positional arguments is in [lo, hi].
  void ExpectPositional(std::size_t lo, std::size_t hi, const char* names) const;
  // Usage error if `name` is given together with any of `others`.
  void Exclusive(const char* name, std::initializer_list<const char*> others) const;

 private:
  friend Parsed Parse(const std::vector<Arg>& args, std::size_t first, const std::vector<OptionDef>& defs);
  std::map<std::string, std::vector<const Arg*>> options_;
  std::list<Arg> inlineValues_;  // values given as --name=value; nodes never move
};

// Parses args[first...]: "--name value", "--name=value", "--" ends the
// options, "-h" / "--help" ask for help. Anything else is positional, so
// negative numbers such as "-5,10" are values, not options.
Parsed Parse(const std::vector<Arg>& args, std::size_t first, const std::vector<OptionDef>& defs);

// Typed values. `what` names the argument in messages ("--size", "WxH").
long ParseInt(const std::string& text, const std::string& what, long lo, long hi);
SIZE ParseSize(const std::string& text, const std::string& what);        // "WxH", both 1 ... 1000000
POINT ParsePoint(const std::string& text, const std::string& what);      // "X,Y", any 32-bit values
SIZE ParseRatio(const std::string& text, const std::string& what);       // "A:B", both 1 ... 1000000
COLORREF ParseColour(const std::string& text, const std::string& what);  // "#RRGGBB" or a name
// One word of a closed list and the selector value it stands for.
struct Choice {
  const char* name;
  LONG value;
};
LONG ParseChoice(const std::string& text, const std::string& what, std::initializer_list<Choice> choices);
// "LO..HI" with both in 0 ... 255.
void ParseRange(const std::string& text, const std::string& what, long* lo, long* hi);

// A path argument as the component takes it (usage error if not convertible).
const WCHAR* PathOf(const Arg& arg, const std::string& what);

// The colour names ParseColour knows, for help texts.
std::string ColourNames();

}  // namespace imageutil

#endif  // IMAGEUTIL_CLI_H
