/*
 * Turns a command line into options, positional arguments and checked values such as numbers,
 * sizes, positions and colours. Parse sorts the words by a command's option table; the typed
 * parsers then read the text of single arguments, mostly through Split and ToLong, and throw
 * UsageError instead of returning a value out of range. A Parsed holds pointers into the caller's
 * argument vector and into its own list of inline values, so that vector must outlive it, and a
 * copy would still point into the list of its source.
 */
#include "cli.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace imageutil {
namespace {

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Splits "a<sep>b" into two non-empty parts.
bool Split(const std::string& text, const std::string& separator, std::string* a, std::string* b) {
  // The first separator decides. "1..255" gives "1" and "255"; "1x2x3" gives "1" and "2x3", which
  // the number check of the caller then refuses.
  const auto at = text.find(separator);
  if (at == std::string::npos || at == 0 || at + separator.size() >= text.size()) return false;
  *a = text.substr(0, at);
  *b = text.substr(at + separator.size());
  return true;
}

// Reads a whole decimal number that fits 32 bits. On failure *value is left as it was.
bool ToLong(const std::string& text, long* value) {
  // strtoll skips leading white space by itself, so " 5" has to be refused before the call.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  // strtoll sets errno on overflow but does not clear it on success; a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The number must end where the text ends: "12px" stops at 'p', and a lone "-" converts nothing
  // and stops at once. The range is tested in long long because long has 32 bits on some platforms
  // and 64 on others.
  if (errno != 0 || *end != '\0' || v < -2147483648LL || v > 2147483647LL) return false;
  *value = static_cast<long>(v);
  return true;
}

struct NamedColour {
  const char* name;
  unsigned rgb;  // 0xRRGGBB
};

// Names must be in lower case, since ParseColour lowers its input before comparing. Messages and
// help texts list them in this order.
constexpr NamedColour kColours[] = {
    {"black", 0x000000},  {"white", 0xFFFFFF},   {"red", 0xFF0000},    {"green", 0x008000},   {"lime", 0x00FF00},
    {"blue", 0x0000FF},   {"yellow", 0xFFFF00},  {"cyan", 0x00FFFF},   {"magenta", 0xFF00FF}, {"grey", 0x808080},
    {"gray", 0x808080},   {"silver", 0xC0C0C0},  {"maroon", 0x800000}, {"olive", 0x808000},   {"navy", 0x000080},
    {"purple", 0x800080}, {"teal", 0x008080},    {"orange", 0xFFA500}, {"pink", 0xFFC0CB},    {"brown", 0xA52A2A},
    {"gold", 0xFFD700},   {"skyblue", 0x87CEEB},
};

// Swaps the red and blue bytes and keeps green in place: orange, 0xFFA500, becomes 0x00A5FF.
constexpr COLORREF FromRgb(unsigned rgb) {
  // COLORREF is 0x00BBGGRR.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

}  // namespace

const Arg* Parsed::Value(const std::string& name) const {
  const auto it = options_.find(name);
  // Parse adds an entry and its first value together, so a list found here is not empty. A flag is
  // stored as a null value, so for flags the result is null whether given or not; ask Has instead.
  return it == options_.end() ? nullptr : it->second.back();
}

std::vector<const Arg*> Parsed::Values(const std::string& name) const {
  const auto it = options_.find(name);
  return it == options_.end() ? std::vector<const Arg*>() : it->second;
}

void Parsed::ExpectPositional(std::size_t lo, std::size_t hi, const char* names) const {
  if (positional.size() < lo) throw UsageError{std::string("missing arguments: expected ") + names};
  if (positional.size() > hi) {
    // With at most hi arguments allowed, index hi is the first one too many.
    throw UsageError{"unexpected argument " + Quoted(positional[hi]->text) + " (expected " + names + ")"};
  }
}

void Parsed::Exclusive(const char* name, std::initializer_list<const char*> others) const {
  if (!Has(name)) return;
  for (const char* other : others) {
    if (Has(other)) throw UsageError{std::string("--") + name + " cannot be combined with --" + other};
  }
}

Parsed Parse(const std::vector<Arg>& args, std::size_t first, const std::vector<OptionDef>& defs) {
  Parsed parsed;
  bool optionsEnded = false;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& text = args[i].text;
    // Positional are: every word after "--", a lone "-", words without a leading dash, and
    // single-dash words other than "-h". The first "--" also enters here, but only switches the
    // mode; a second one is an ordinary argument.
    if (optionsEnded || text.size() < 2 || text[0] != '-' || (text[1] != '-' && text != "-h") || text == "--") {
      if (text == "--" && !optionsEnded) {
        optionsEnded = true;
        continue;
      }
      parsed.positional.push_back(&args[i]);
      continue;
    }
    if (text == "-h" || text == "--help") {
      parsed.help = true;
      continue;
    }
    std::string name = text.substr(2);
    const Arg* value = nullptr;
    const auto equals = name.find('=');
    bool hasInline = equals != std::string::npos;
    std::string inlineText;
    if (hasInline) {
      inlineText = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionDef* def = nullptr;
    for (const OptionDef& s : defs) {
      if (name == s.name) def = &s;
    }
    if (!def) throw UsageError{"unknown option " + Quoted("--" + name)};
    if (def->takesValue) {
      if (hasInline) {
        // An inline value is only a piece of its argument, so it gets an Arg of its own with its
        // own UTF-16 form. It counts as valid only if the whole argument was.
        Arg& arg = parsed.inlineValues_.emplace_back();
        arg.text = inlineText;
        arg.valid = args[i].valid && Utf8ToUtf16(inlineText, &arg.wide);
        value = &arg;
      } else {
        if (i + 1 >= args.size()) throw UsageError{"option --" + name + " needs a value"};
        // The next word is taken as it stands, even when it begins with "--". Advancing i keeps
        // the loop from reading it again as an argument.
        value = &args[++i];
      }
    } else if (hasInline) {
      throw UsageError{"option --" + name + " takes no value"};
    }
    auto& slot = parsed.options_[name];
    // Flags push a null value too, so the slot is no longer empty after the first use and a
    // repeated flag is caught like a repeated value.
    if (!slot.empty() && !def->repeatable) throw UsageError{"option --" + name + " is given more than once"};
    slot.push_back(value);
  }
  return parsed;
}

long ParseInt(const std::string& text, const std::string& what, long lo, long hi) {
  long v = 0;
  if (!ToLong(text, &v) || v < lo || v > hi) {
    throw UsageError{what + ": expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", got " + Quoted(text)};
  }
  return v;
}

SIZE ParseSize(const std::string& text, const std::string& what) {
  std::string a, b;
  long w = 0, h = 0;
  if (!(Split(text, "x", &a, &b) || Split(text, "X", &a, &b)) || !ToLong(a, &w) || !ToLong(b, &h) || w < 1 || h < 1 ||
      w > 1000000 || h > 1000000) {
    throw UsageError{what + ": expected a size WIDTHxHEIGHT in pixels such as 640x480, got " + Quoted(text)};
  }
  return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
}

POINT ParsePoint(const std::string& text, const std::string& what) {
  std::string a, b;
  long x = 0, y = 0;
  if (!Split(text, ",", &a, &b) || !ToLong(a, &x) || !ToLong(b, &y)) {
    throw UsageError{what + ": expected a position X,Y such as 10,20, got " + Quoted(text)};
  }
  return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

SIZE ParseRatio(const std::string& text, const std::string& what) {
  std::string a, b;
  long w = 0, h = 0;
  if (!Split(text, ":", &a, &b) || !ToLong(a, &w) || !ToLong(b, &h) || w < 1 || h < 1 || w > 1000000 || h > 1000000) {
    throw UsageError{what + ": expected an aspect ratio A:B of positive numbers such as 4:3, got " + Quoted(text)};
  }
  return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
}

COLORREF ParseColour(const std::string& text, const std::string& what) {
  if (text.size() == 7 && text[0] == '#') {
    unsigned rgb = 0;
    bool ok = true;
    for (std::size_t i = 1; i < 7; ++i) {
      const char c = text[i];
      int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                              : -1;
      // A bad digit does not throw here: the text falls through to the name lookup, fails there
      // and gets the one message that covers both forms.
      if (digit < 0) ok = false;
      rgb = rgb * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    if (ok) return FromRgb(rgb);
  }
  std::string lower;
  for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const NamedColour& colour : kColours) {
    if (lower == colour.name) return FromRgb(colour.rgb);
  }
  throw UsageError{what + ": expected a colour as #RRGGBB or a name (" + ColourNames() + "), got " + Quoted(text)};
}

LONG ParseChoice(const std::string& text, const std::string& what, std::initializer_list<Choice> choices) {
  std::string list;
  for (const Choice& choice : choices) {
    // The comparison is exact, so case matters here, unlike in ParseColour.
    if (text == choice.name) return choice.value;
    list += (list.empty() ? "" : ", ") + std::string(choice.name);
  }
  throw UsageError{what + ": expected one of " + list + ", got " + Quoted(text)};
}

void ParseRange(const std::string& text, const std::string& what, long* lo, long* hi) {
  std::string a, b;
  // lo and hi are written before their order and limits are checked, so after a throw they may
  // hold the refused numbers.
  if (!Split(text, "..", &a, &b) || !ToLong(a, lo) || !ToLong(b, hi) || *lo < 0 || *hi > 255 || *lo > *hi) {
    throw UsageError{what + ": expected an alpha range LO..HI within 0..255 such as 1..255, got " + Quoted(text)};
  }
}

const WCHAR* PathOf(const Arg& arg, const std::string& what) {
  if (!arg.valid) throw UsageError{what + ": " + Quoted(arg.text) + " cannot be converted to UTF-16"};
  if (arg.wide.empty()) throw UsageError{what + ": the file name is empty"};
  // The pointer leads into arg and is good only while arg lives unchanged.
  return arg.wide.c_str();
}

std::string ColourNames() {
  std::string names;
  for (const NamedColour& colour : kColours) {
    if (!names.empty()) names += ", ";
    names += colour.name;
  }
  return names;
}

}  // namespace imageutil
