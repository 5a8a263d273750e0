#pragma once

#include "indexation/index_values.h"

#include <cstddef>
#include <string>
#include <vector>

struct IndexCsvLine {
  int line = 0;
  IndexValue value;
};

struct IndexCsvDifference {
  int line = 0;
  IndexValue kept;
  IndexValue read;
};

// What a series exported by the statistics institute would bring, against
// the values kept. Reading it adds nothing: the window shows it, and adds
// `to_add` once the user confirms.
struct IndexCsvImport {
  bool ok = false;
  int error_line = 0;  // 0 when the fault is the file's as a whole
  std::string error;   // in French, naming the line

  std::vector<IndexCsvLine> to_add;          // oldest quarter first
  std::vector<IndexCsvLine> jumps;           // of them, those to confirm (10 %)
  std::vector<IndexCsvDifference> differing; // kept, and read otherwise
  std::size_t already_kept = 0;
};

// An export is a few kilobytes; a file beyond this is no series.
constexpr std::size_t kMaxIndexCsvBytes = 1 << 20;
// The lines of title and notes an export puts before its first period.
constexpr int kMaxLinesBeforeFirstPeriod = 100;

// `contents` read as one series: fields separated by semicolons or commas
// (quoted or not), a period "AAAA-Tn" or "Tn AAAA" then its value with a
// comma or a dot, and at most a status letter after it. Lines before the
// first period are titles, refused when they name another series than
// `series`; every line after it, but blank ones, is a value.
// A byte order mark and CRLF line ends are accepted. Any fault refuses the
// whole file, with its line.
IndexCsvImport read_index_csv(const std::string& contents, IndexSeries series, const IndexValues& kept);
// The same from a file, refused unread beyond kMaxIndexCsvBytes.
IndexCsvImport read_index_csv_file(const std::string& path, IndexSeries series, const IndexValues& kept);

// What an import read would do, for the user to confirm: the values it
// adds (those more than 10 % from a neighbour marked), those it leaves
// because they differ from the ones kept, and those kept already.
std::string import_summary(const IndexCsvImport& import);
