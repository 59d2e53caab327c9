// A manual page for a command tree, over the same command model as help and Markdown.
#include "cli/man_page.hpp"

#include <cctype>
#include <cstdio>
#include <ostream>

#include "base/utf8.hpp"
#include "cli/command.hpp"
#include "cli/text.hpp"

namespace cli {
namespace {

// Fill is for running text, NoFill for blocks whose layout must survive, and Argument for text
// inside a quoted macro argument.
enum class Mode { Fill, NoFill, Argument };

// `line` as roff text: backslashes as \e, hyphens as \- (not in macro arguments), tabs as blanks
// outside no-fill blocks, other control characters dropped, non-ASCII as \[uXXXX]; a leading
// "." or "'" is guarded.
std::string escapeLine(std::string_view line, Mode mode) {
  // roff reads a line beginning with "." or "'" as a request; the zero-width \& in front makes it
  // ordinary text.
  std::string out = line.starts_with('.') || line.starts_with('\'') ? "\\&" : "";
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0x80) {
      const base::Utf8Char ch = base::DecodeUtf8(line, i);
      char code[16];
      // Invalid UTF-8 becomes U+FFFD. A valid "é" gives \[u00E9], and the index then moves by the
      // decoded size, so one character yields one escape.
      std::snprintf(code, sizeof code, "\\[u%04X]", ch.valid ? ch.codePoint : 0xFFFDu);
      out += code;
      i += ch.size;
      continue;
    }
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && mode != Mode::Argument) {
      out += "\\-";
    } else if (c == '"' && mode == Mode::Argument) {
      // A plain double quote would end the quoted argument early.
      out += "\\(dq";
    } else if (c == '\t') {
      out += mode == Mode::NoFill ? '\t' : ' ';
    } else if (c >= 0x20 && c != 0x7f) {
      // A newline is dropped along with the other control characters, so the result stays on one
      // output line. Callers with multi-line text must split it first.
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

// The words of `text` escaped and joined into lines shorter than 80 bytes where words allow.
std::string wrapped(std::string_view text) {
  std::string out;
  std::size_t lineLength = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    if (end == i) break;
    // Escaping word by word guards every word that starts with "." or "'", because wrapping may
    // put any of them at the start of a line.
    std::string word = escapeLine(text.substr(i, end - i), Mode::Fill);
    // Lengths are counted in escaped bytes, so "-" counts as two. After 70 bytes, a word of 8
    // still fits (79) and one of 9 moves to the next line. An overlong word gets a line to itself.
    if (lineLength > 0 && lineLength + 1 + word.size() >= 80) {
      out += "\n";
      lineLength = 0;
    }
    if (lineLength > 0) {
      out += ' ';
      ++lineLength;
    } else if (word.starts_with('.') || word.starts_with('\'')) {
      word = "\\&" + word;
    }
    out += word;
    lineLength += word.size();
    i = end;
  }
  return out + "\n";
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= yields a last entry even at the end of the text: "a\n" gives "a" and "", and empty text
  // gives one empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(TrimRightSpace(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// Writes roff while tracking whether the output already stands at the start of a paragraph.
// Heading and Tagged set atHeading_, and writing content clears it; Paragraph leaves out .PP while
// it is set.
class Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) {}

  void Heading(std::string_view macro, std::string_view title) {
    out_ << macro << "\n" << escapeLine(title, Mode::Fill) << "\n";
    atHeading_ = true;
  }
  // Filled text; an empty line starts a new paragraph.
  void Text(std::string_view text) {
    bool pendingBreak = false;
    bool wrote = false;
    for (const std::string& line : splitLines(text)) {
      std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos) {
        // A break is only noted here and written when more text follows, so leading and trailing
        // empty lines vanish and a run of them gives a single .PP: "\na\n\n\nb\n" becomes a, .PP,
        // b.
        pendingBreak = wrote;
        continue;
      }
      if (pendingBreak) Paragraph();
      std::string flat = line.substr(start);
      for (char& c : flat) c = c == '\t' ? ' ' : c;
      out_ << wrapped(flat);
      pendingBreak = false;
      wrote = true;
      atHeading_ = false;
    }
  }
  void Paragraph() {
    if (!atHeading_) out_ << ".PP\n";
  }
  void Tagged(std::string_view tag, std::string_view text) {
    out_ << ".TP\n.B " << escapeLine(tag, Mode::Fill) << "\n";
    // A .PP straight after the tag would end the indented paragraph that .TP has just opened.
    atHeading_ = true;  // the tag starts the paragraph
    Text(text);
  }
  // A labelled block shown as it is ("Flags:" and the flag lines), indented.
  void Block(std::string_view label, std::string_view text) {
    Paragraph();
    // The label goes out unescaped, so it must be plain text such as the literals writeCommand
    // passes. .nf keeps the line breaks and .RS indents; both are undone after the last line.
    out_ << ".B " << label << "\n.RS 4\n.nf\n";
    std::vector<std::string> lines = splitLines(text);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    for (std::size_t i = first; i < lines.size(); ++i) {
      // An empty line inside the block is written as \& so that it remains a line of its own.
      out_ << (lines[i].empty() ? "\\&" : escapeLine(lines[i], Mode::NoFill)) << "\n";
    }
    out_ << ".fi\n.RE\n";
    atHeading_ = false;
  }
  // The text is copied as it is: the caller escapes it and ends it with a newline.
  void Raw(std::string_view text) {
    out_ << text;
    atHeading_ = false;
  }

 private:
  std::ostream& out_;
  bool atHeading_ = false;
};

// Leaving out a command also leaves out everything below it, since the walk descends only through
// documented commands.
bool documented(const Command& c) {
  return c.IsAvailableCommand() && !c.IsAdditionalHelpTopicCommand();
}

// Writes the command before its children. Every level uses .SS, so the full command path in the
// heading is what shows the nesting.
void writeCommand(Writer& w, const Command& cmd) {
  w.Heading(".SS", cmd.CommandPath());
  w.Text(cmd.longHelp.empty() ? cmd.shortHelp : cmd.longHelp);
  std::string usage = cmd.Runnable() ? cmd.UseLine() + "\n" : "";
  if (cmd.HasAvailableSubCommands()) usage += cmd.CommandPath() + " [command]\n";
  if (!usage.empty()) w.Block("Usage:", usage);
  if (!cmd.aliases.empty()) w.Block("Aliases:", cmd.NameAndAliases());
  if (cmd.HasExample()) w.Block("Examples:", cmd.example);
  FlagSet local = cmd.LocalFlags();
  // Added before the availability test, so a command without flags of its own can still get a
  // "Flags:" block.
  if (auto help = cmd.DefaultHelpFlag()) local.AddFlag(std::move(help));
  if (local.HasAvailableFlags()) w.Block("Flags:", local.FlagUsages());
  const FlagSet inherited = cmd.InheritedFlags();
  if (inherited.HasAvailableFlags()) w.Block("Global Flags:", inherited.FlagUsages());
  for (const Command* child : cmd.Commands()) {
    if (documented(*child)) writeCommand(w, *child);
  }
}

void writeParagraphs(Writer& w, const std::vector<ManParagraph>& paragraphs) {
  for (const ManParagraph& p : paragraphs) {
    if (p.tag.empty()) {
      // Separates this paragraph from the text before it, but writes nothing directly under a
      // section heading.
      w.Paragraph();
      w.Text(p.text);
    } else {
      w.Tagged(p.tag, p.text);
    }
  }
}

std::string quotedArgument(std::string_view text) {
  // Empty text still gives "", which keeps the later positional arguments of .TH in their places.
  return "\"" + escapeLine(text, Mode::Argument) + "\"";
}

}  // namespace

base::Error GenManPage(const Command& root, std::ostream& out, const ManPageInfo& info) {
  std::string title = root.Name();
  // The cast to unsigned char matters: std::toupper is undefined for negative char values.
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Writer w(out);
  w.Raw(".TH " + quotedArgument(title) + " 1 " + quotedArgument(info.date) + " " +
        quotedArgument(info.source) + " " + quotedArgument(info.manual) + "\n");
  w.Heading(".SH", "NAME");
  // "name \- description" on one line is the form that whatis and apropos index.
  w.Raw(escapeLine(root.CommandPath(), Mode::Fill) + " \\- " +
        escapeLine(root.shortHelp, Mode::Fill) + "\n");
  w.Heading(".SH", "SYNOPSIS");
  w.Raw(".B " + escapeLine(root.CommandPath(), Mode::Fill) + "\n" +
        (root.HasAvailableSubCommands() ? ".I command\n" : "") + ".RI [ flags ]\n");
  w.Heading(".SH", "DESCRIPTION");
  w.Text(root.longHelp.empty() ? root.shortHelp : root.longHelp);
  writeParagraphs(w, info.description);
  w.Heading(".SH", "COMMANDS");
  for (const Command* child : root.Commands()) {
    if (documented(*child)) writeCommand(w, *child);
  }
  for (const ManSection& section : info.sections) {
    w.Heading(".SH", section.name);
    writeParagraphs(w, section.paragraphs);
  }
  // Flushing first brings out errors still held back by buffering. A failed stream stays failed,
  // so this one check covers all the writes above.
  out.flush();
  return out ? base::Error() : base::Error("write failed");
}

}  // namespace cli
