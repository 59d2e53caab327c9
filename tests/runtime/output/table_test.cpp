#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/output/output_writer.hpp"
#include "runtime/output/render.hpp"
#include "runtime/output/text_helpers.hpp"

namespace {

using runtime::List;
using runtime::Value;

struct Table {
  std::vector<std::string> keys;
  std::vector<std::vector<Value>> rows;
  std::vector<std::string> dynamicKeys = {};
};

std::string render(const Table& table, const std::string& format = "table") {
  std::ostringstream out;
  auto writer = runtime::NewOutputWriterWithOptions(out, format, {}, table.keys);
  if (!table.dynamicKeys.empty()) writer->MarkDynamicKeys(table.dynamicKeys);
  for (const auto& row : table.rows) writer->AddRow(row);
  writer->Render();
  return out.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(TableWriter, PrintsNameProjectTableByteForByte) {
  const Table table{{"NAME", "PROJECT"}, {{"a", "p1"}, {"bb", "p2"}}};
  const std::string want =
      "  NAME  PROJECT  \n"
      "  a     p1       \n"
      "  bb    p2       \n";
  EXPECT_EQ(render(table), want);
  // Any format the row writer does not know prints the table too.
  EXPECT_EQ(render(table, ""), want);
  EXPECT_EQ(render(table, "Table"), want);
}

TEST(TableWriter, ShowsHeadersUpperCasedWithSeparatorsAsSpaces) {
  struct Case {
    std::string key;
    std::string header;
  };
  const Case cases[] = {
      {"ControlPlane APIServer Port", "CONTROLPLANE APISERVER PORT"},
      {"master_host", "MASTER HOST"},
      {"a.b", "A B"},
      {"v.1", "V 1"},  // a letter beside the point
      {"1.5", "1.5"},
      {"  padded ", "PADDED"},
      {"_", " "},
      {"", ""},
      {"größe", "GRÖßE"},  // one code point at a time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(runtime::HeaderText(c.key), c.header);
  }
  EXPECT_EQ(render({{"ControlPlane APIServer Port"}, {{443}}}),
            "  CONTROLPLANE APISERVER PORT  \n"
            "  443                          \n");
}

TEST(TableWriter, DropsOnlyEmptyDynamicColumns) {
  struct Case {
    std::string name;
    std::vector<Value> column;  // the values of column B, one per row
    bool kept;
  };
  const Case cases[] = {
      {"all empty text", {"", ""}, false},  {"one text", {"", "x"}, true},
      {"a null", {"", nullptr}, true},      {"integer zero", {0, ""}, true},
      {"boolean false", {false, ""}, true}, {"an empty list", {List{}, ""}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table table{{"A", "B", "C"}, {}, {"B"}};
    for (const Value& b : c.column) table.rows.push_back({"a", b, "c"});
    const std::string header = lines(render(table)).at(0);
    EXPECT_EQ(header.find(" B ") != std::string::npos, c.kept) << header;
    EXPECT_EQ(lines(render(table)).size(), 3u);
  }
  // Cells of a dropped column go with it; columns that are not dynamic stay however empty.
  EXPECT_EQ(render({{"A", "B", "C"}, {{"", "", "c"}}, {"B"}}),
            "  A  C  \n"
            "     c  \n");
  // Without rows every dynamic column is empty.
  EXPECT_EQ(render({{"A", "B"}, {}, {"B"}}), "  A  \n");
}

TEST(TableWriter, HandlesShortAndLongRows) {
  // A short row gets only its own cells; values beyond the last key fall away as in JSON.
  EXPECT_EQ(render({{"A", "BB"}, {{"x"}, {"y", "z", "extra"}}}),
            "  A  BB  \n"
            "  x  \n"
            "  y  z   \n");
  // A short row counts as empty in a dynamic column.
  EXPECT_EQ(render({{"A", "B"}, {{"x"}, {"y", ""}}, {"B"}}),
            "  A  \n"
            "  x  \n"
            "  y  \n");
}

TEST(TableWriter, PrintsHeaderOnlyOrNothingWithoutRows) {
  EXPECT_EQ(render({{"NAME", "PROJECT"}, {}}), "  NAME  PROJECT  \n");
  EXPECT_EQ(render({{}, {}}), "");
}

TEST(TableWriter, WrapsLongCellsAtEightyColumns) {
  std::string cell;
  for (int i = 0; i < 17; ++i) cell += (i ? " " : "") + std::string(5, static_cast<char>('a' + i));
  ASSERT_EQ(cell.size(), 101u);
  const auto got = lines(render({{"TEXT", "N"}, {{cell, "1"}}}));
  ASSERT_EQ(got.size(), 3u);
  // 13 words fill 77 columns; the column is as wide as the wrap limit, 80.
  const std::string first = cell.substr(0, 77), second = cell.substr(78);
  EXPECT_EQ(got[0], "  TEXT" + std::string(76, ' ') + "  N  ");
  EXPECT_EQ(got[1], "  " + first + "     1  ");
  EXPECT_EQ(got[2], "  " + second + std::string(80 - second.size(), ' ') + "     ");
}

TEST(TableWriter, WrapsWithEvenFreeSpace) {
  struct Case {
    std::string name;
    std::string cell;
    std::vector<std::string> want;  // the cell's lines, unpadded
  };
  const std::string w40(40, 'w'), w39(39, 'v');
  const Case cases[] = {
      // Filling each line greedily would give 73 | 30 | 50 columns; evening out the free space
      // of the lines before the last gives 62 | 41 | 50.
      {"least raggedness",
       std::string(10, 'a') + " " + std::string(20, 'b') + " " + std::string(30, 'c') + " " +
           std::string(10, 'd') + " " + std::string(30, 'e') + " " + std::string(50, 'f'),
       {std::string(10, 'a') + " " + std::string(20, 'b') + " " + std::string(30, 'c'),
        std::string(10, 'd') + " " + std::string(30, 'e'), std::string(50, 'f')}},
      // Line breaks re-flow the text to the width of its widest line.
      {"line breaks", "ab cd\nabcdef", {"ab cd", "abcdef"}},
      {"narrow reflow", "a b c\nlonger", {"a b c", "longer"}},
      {"word longer than the limit", w40 + w40 + "x " + w39, {w40 + w40 + "x", w39}},
      // The 85-column word stands alone; the other lines are still held to 80 columns.
      {"long word keeps the limit of the other lines",
       std::string(85, 'l') + " " + w40 + " " + std::string(44, 'm'),
       {std::string(85, 'l'), w40, std::string(44, 'm')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = lines(render({{"K"}, {{c.cell}}}));
    ASSERT_EQ(got.size(), c.want.size() + 1);
    std::size_t width = 0;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(got[i + 1].substr(0, 2 + c.want[i].size()), "  " + c.want[i]);
      width = std::max(width, got[i + 1].size());
    }
    for (const auto& line : got) EXPECT_EQ(line.size(), width) << "every line padded alike";
  }
}

TEST(TableWriter, MakesRowsAsTallAsTheirTallestCell) {
  EXPECT_EQ(render({{"A", "B", "C"}, {{"x", "one\ntwo", "y"}, {"z", "w", "v"}}}),
            "  A  B    C  \n"
            "  x  one  y  \n"
            "     two     \n"
            "  z  w    v  \n");
}

TEST(TableWriter, AlignsWideAndColouredCellsByDisplayWidth) {
  const std::string red = "\x1b[31mred\x1b[0m";
  EXPECT_EQ(render({{"NAME", "STATE"}, {{"日本", red}, {"abcde", "ok"}}}),
            "  NAME   STATE  \n"
            "  日本   " +
                red +
                "    \n"
                "  abcde  ok     \n");
}

TEST(DisplayWidth, CountsTerminalColumns) {
  struct Case {
    std::string text;
    std::size_t width;
  };
  const Case cases[] = {
      {"abc", 3},
      {"日本語", 6},
      {"ｶﾀｶﾅ", 4},  // half-width forms are narrow
      {"ＡＢ", 4},  // full-width forms are wide
      {"\x1b[1mbold\x1b[0m", 4},
      {"\x1b[38;5;196mx\x1b[K", 1},
      {"\x1b[1;2;3|y", 1},
      {"\x1b[1234mz", 7},  // four digits is no styling sequence
      {"e\xcc\x81", 1},    // e + combining acute
      {"\xff", 1},         // a stray byte takes a column
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(runtime::DisplayWidth(c.text), c.width);
  }
}

}  // namespace
