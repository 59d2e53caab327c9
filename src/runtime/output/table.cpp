// The table layout is drawn here by hand: no packaged C++ table library gives this exact form
// (no borders, two-space margins and gaps, ANSI- and East-Asian-aware widths, least-raggedness
// wrapping at 80 columns, the header title rules), and drawing it directly lets the whole table
// stream into one buffer with cells kept as views of the caller's text.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <span>

#include "base/utf8.hpp"
#include "runtime/output/case_map.hpp"
#include "runtime/output/render.hpp"
#include "runtime/output/text_helpers.hpp"

namespace runtime {

namespace {

constexpr std::size_t kMaxCellWidth = 80;

// A cell broken into display lines, and the width its column needs for it. A one-line cell,
// the common case, keeps its line inline and allocates nothing.
struct WrappedCell {
  std::string_view single;
  std::vector<std::string_view> lines;  // used when the cell has more than one line
  std::size_t width = 0;

  std::size_t Height() const { return lines.empty() ? 1 : lines.size(); }
  std::string_view Line(std::size_t i) const {
    if (lines.empty()) return i == 0 ? single : std::string_view{};
    return i < lines.size() ? lines[i] : std::string_view{};
  }
};

bool isPlainAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Breaks `paragraph` (words separated by single spaces) into lines no wider than `limit`,
// minimising the sum of squared free space over every line but the last. A word wider than
// `limit` stands alone on its line; the cell's width is the wider of `limit` and its lines.
void breakParagraph(std::string_view paragraph, std::size_t limit, WrappedCell& cell) {
  std::vector<std::string_view> words;
  std::vector<std::size_t> widths;
  for (std::size_t start = 0;;) {
    std::size_t space = paragraph.find(' ', start);
    std::string_view word = paragraph.substr(start, space - start);
    words.push_back(word);
    widths.push_back(DisplayWidth(word));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  const std::size_t n = words.size();
  // cost[i]: least cost of setting words i.. ; next[i]: first word of the following line.
  std::vector<std::uint64_t> cost(n + 1, 0);
  std::vector<std::size_t> next(n + 1, n);
  for (std::size_t i = n; i-- > 0;) {
    cost[i] = std::numeric_limits<std::uint64_t>::max();
    std::size_t length = 0;
    for (std::size_t j = i + 1; j <= n; ++j) {
      length += widths[j - 1] + (j - 1 > i ? 1 : 0);
      if (length > limit && j > i + 1) break;
      if (j == n) {  // the rest fits on the last line, which costs nothing
        cost[i] = 0, next[i] = n;
        break;
      }
      const std::uint64_t free = limit > length ? limit - length : 0;
      const std::uint64_t c = free * free + cost[j];
      if (c < cost[i]) cost[i] = c, next[i] = j;
    }
  }
  cell.width = limit;
  for (std::size_t i = 0; i < n; i = next[i]) {
    const std::size_t last = next[i] - 1;
    const auto begin = static_cast<std::size_t>(words[i].data() - paragraph.data());
    const auto end =
        static_cast<std::size_t>(words[last].data() - paragraph.data()) + words[last].size();
    cell.lines.push_back(paragraph.substr(begin, end - begin));
    if (last == i) cell.width = std::max(cell.width, widths[i]);
  }
  if (cell.lines.size() == 1) {
    cell.single = cell.lines.front();
    cell.lines.clear();
  }
}

// Wraps `text`: its lines re-flowed as one paragraph at the smaller of 80 and its widest line;
// a longer word widens the cell, not the limit of its other lines. `storage` keeps the
// paragraphs the lines point into.
WrappedCell wrapCell(std::string_view text, std::deque<std::string>& storage) {
  WrappedCell cell;
  const bool multiLine = text.find('\n') != std::string_view::npos;
  if (!multiLine) {
    cell.width = isPlainAscii(text) ? text.size() : DisplayWidth(text);
    if (cell.width <= kMaxCellWidth) {
      cell.single = text;
      return cell;
    }
  }
  std::string_view paragraph = text;
  std::size_t widest = 0;
  if (multiLine) {
    for (std::size_t start = 0;;) {
      std::size_t end = text.find('\n', start);
      widest = std::max(widest, DisplayWidth(text.substr(start, end - start)));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    std::string& joined = storage.emplace_back(text);
    std::ranges::replace(joined, '\n', ' ');
    paragraph = joined;
  } else {
    widest = cell.width;
  }
  breakParagraph(paragraph, std::min(kMaxCellWidth, widest), cell);
  return cell;
}

// Appends one display line: margins, cells padded to their column widths, two-space gaps.
void appendLine(std::string& out, std::span<const WrappedCell> cells, std::size_t line,
                const std::vector<std::size_t>& widths) {
  out += "  ";
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c > 0) out += "  ";
    std::string_view text = cells[c].Line(line);
    out += text;
    const std::size_t used = isPlainAscii(text) ? text.size() : DisplayWidth(text);
    if (used < widths[c]) out.append(widths[c] - used, ' ');
  }
  out += "  \n";
}

// Appends a row as many lines high as its tallest cell.
void appendRow(OutputSink& sink, std::span<const WrappedCell> cells,
               const std::vector<std::size_t>& widths) {
  std::size_t height = 1;
  for (const WrappedCell& cell : cells) height = std::max(height, cell.Height());
  for (std::size_t line = 0; line < height; ++line) appendLine(sink.Text(), cells, line, widths);
  sink.Step();
}

}  // namespace

std::string HeaderText(std::string_view key) {
  std::string text(key);
  std::ranges::replace(text, '_', ' ');
  // A "." stays only between digits or spaces (so 1.5 keeps its point); neighbours are seen as
  // already rewritten, left to right.
  const auto numOrSpace = [](char c) { return c == ' ' || (c >= '0' && c <= '9'); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.') continue;
    if ((i > 0 && !numOrSpace(text[i - 1])) || (i + 1 < text.size() && !numOrSpace(text[i + 1]))) {
      text[i] = ' ';
    }
  }
  // Trim white space at both ends (Unicode White_Space).
  std::size_t begin = 0;
  while (begin < text.size()) {
    base::Utf8Char c = base::DecodeUtf8(text, begin);
    if (!c.valid || !base::IsUnicodeSpace(c.codePoint)) break;
    begin += c.size;
  }
  std::string trimmed = TrimRightSpace(std::string_view(text).substr(begin));
  if (trimmed.empty() && !key.empty()) return " ";
  return ToUpper(trimmed);
}

void RenderTable(OutputSink& sink, const std::vector<std::string>& headers, const TextRows& rows) {
  std::size_t columns = headers.size();
  for (std::size_t size : rows.rowSizes) columns = std::max(columns, size);
  if (columns == 0 && rows.rowSizes.empty()) return;

  std::deque<std::string> storage;
  std::vector<std::string> titles;
  titles.reserve(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    titles.push_back(c < headers.size() ? HeaderText(headers[c]) : "");
  }

  std::vector<std::size_t> widths(columns, 0);
  std::vector<WrappedCell> head;
  head.reserve(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    head.push_back(wrapCell(titles[c], storage));
    widths[c] = head.back().width;
  }
  // First pass: the column widths. Only the few cells that wrap are kept, by cell index; the
  // others are measured again when printed, which is cheaper than storing them all.
  std::vector<std::pair<std::size_t, WrappedCell>> wrapped;
  std::size_t index = 0;
  for (std::size_t size : rows.rowSizes) {
    for (std::size_t c = 0; c < size; ++c, ++index) {
      WrappedCell cell = wrapCell(rows.cells[index], storage);
      widths[c] = std::max(widths[c], cell.width);
      if (cell.Height() > 1) wrapped.emplace_back(index, std::move(cell));
    }
  }

  if (!headers.empty()) appendRow(sink, head, widths);
  std::vector<WrappedCell> row;
  auto nextWrapped = wrapped.begin();
  index = 0;
  for (std::size_t size : rows.rowSizes) {
    row.clear();
    for (std::size_t c = 0; c < size; ++c, ++index) {
      if (nextWrapped != wrapped.end() && nextWrapped->first == index) {
        row.push_back(std::move(nextWrapped->second));
        ++nextWrapped;
      } else {
        row.push_back(WrappedCell{.single = rows.cells[index], .lines = {}, .width = 0});
      }
    }
    appendRow(sink, row, widths);
  }
}

}  // namespace runtime
