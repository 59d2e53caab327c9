/*
 * Expands a printf-style format in a single left-to-right pass. For each verb LogSprintf reads
 * flags, width and precision, takes the next argument, lets formatOne render it and then pads the
 * result. Mistakes in the format or arguments become "%!" markers in the output instead of errors,
 * so callers have no failure to handle. Arguments are used strictly in order, tracked by one index
 * that also reveals leftovers at the end.
 */
#include "runtime/log/log_format.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/text_escape.hpp"

namespace runtime {

namespace {

// The kind of a value as bad-verb markers name it.
std::string typeName(const LogValue& value) {
  switch (value.GetKind()) {
    case LogValue::kError: return "error";
    case LogValue::kString: return "string";
    case LogValue::kBool: return "bool";
    case LogValue::kInt: return "int";
    case LogValue::kUint: return "uint";
    case LogValue::kFloat: return "float64";
    case LogValue::kList: return "list";
    case LogValue::kMap: return "map";
    default: return "value";
  }
}

std::string badVerb(char verb, const LogValue& value) {
  // Null has no type name to show, so %d on it gives "%!d(<nil>)" rather than the type=value form.
  if (value.IsNull()) return std::string("%!") + verb + "(<nil>)";
  return std::string("%!") + verb + "(" + typeName(value) + "=" + value.Text() + ")";
}

bool isInteger(const LogValue& value) {
  return value.GetKind() == LogValue::kInt || value.GetKind() == LogValue::kUint;
}

// One verb applied to one value, before padding.
std::string formatOne(char verb, std::optional<int> precision, const LogValue& value) {
  switch (verb) {
    case 'v':
    case 's': {
      std::string text = value.Text();
      // Precision cuts a string by bytes and only for %s: "%.2s" of "abc" gives "ab", while %v
      // ignores it.
      if (verb == 's' && precision && static_cast<std::size_t>(*precision) < text.size()) {
        text.resize(static_cast<std::size_t>(*precision));
      }
      return text;
    }
    case 'q': return base::Quote(value.Text(), base::kQuotePrintable);
    case 'd': return isInteger(value) ? value.Text() : badVerb(verb, value);
    case 't': return value.GetKind() == LogValue::kBool ? value.Text() : badVerb(verb, value);
    case 'f':
    case 'e':
    case 'g': {
      // Integers are accepted too and converted to double, so %f of 2 gives "2.000000".
      if (!isInteger(value) && value.GetKind() != LogValue::kFloat) return badVerb(verb, value);
      // The precision goes in through "*" as an int argument, so the spec needs only the verb
      // filled in: "%.*f" for 'f'.
      const char spec[] = {'%', '.', '*', verb, '\0'};
      char buffer[512];
      const int written =
          std::snprintf(buffer, sizeof buffer, spec, precision.value_or(6), value.Number());
      if (written < 0) return badVerb(verb, value);
      // snprintf returns the length the full text would have had, which a large precision can push
      // past the buffer; the cap keeps the copy within the 511 characters stored.
      return std::string(
          buffer, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
    }
    default: return badVerb(verb, value);
  }
}

bool isFlag(char c) { return c == '+' || c == '-' || c == '#' || c == ' ' || c == '0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a small decimal number at `format[i]`, advancing `i`; capped so it cannot overflow.
int readNumber(std::string_view format, std::size_t& i) {
  int n = 0;
  while (i < format.size() && isDigit(format[i])) {
    // Digits past the cap are still consumed, so they don't end up read as the verb. The largest
    // result is 9999 * 10 + 9 = 99999. With no digits at all the result is 0.
    if (n < 10000) n = n * 10 + (format[i] - '0');
    ++i;
  }
  return n;
}

}  // namespace

std::string LogSprintf(std::string_view format, const FormatArgs& args) {
  std::string out;
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    bool leftAlign = false;
    bool zeroPad = false;
    // A leading 0 is taken here as a flag, not as part of the width. '+', '#' and ' ' are accepted
    // but change nothing.
    while (i < format.size() && isFlag(format[i])) {
      leftAlign = leftAlign || format[i] == '-';
      zeroPad = zeroPad || format[i] == '0';
      ++i;
    }
    const int width = readNumber(format, i);
    std::optional<int> precision;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = readNumber(format, i);
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    const char verb = format[i++];
    // "%%" is handled before the argument check, so it neither uses up an argument nor reports one
    // missing.
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += std::string("%!") + verb + "(MISSING)";
      continue;
    }
    // The argument counts as used even when the verb doesn't fit it, so it isn't reported again as
    // extra.
    std::string text = formatOne(verb, precision, args[next++]);
    // Padding counts bytes, which is exact for the ASCII texts width is used with.
    if (static_cast<std::size_t>(width) > text.size()) {
      const std::size_t pad = static_cast<std::size_t>(width) - text.size();
      // Left alignment overrides zero padding: 42 under "%05d" gives "00042", but under "%-05d" it
      // gives "42" and three spaces.
      if (leftAlign) {
        text.append(pad, ' ');
      } else {
        text.insert(0, pad, zeroPad ? '0' : ' ');
      }
    }
    out += text;
  }
  // Runs after a missing verb as well. "%d" with 1 and "x" gives "1%!(EXTRA string=x)".
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += typeName(args[k]) + "=" + args[k].Text();
    }
    out += ")";
  }
  return out;
}

}  // namespace runtime
