#include "indexation/index_csv_import.h"

#include "invoices/atomic_file.h"
#include "register/french_order.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

// The fields of one line, quotes removed ("" stands for one quote).
bool split_fields(const std::string& line, char separator, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false, was_quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && !was_quoted && field.find_first_not_of(" \t") == std::string::npos) {
      field.clear();
      quoted = was_quoted = true;
    } else if (c == separator) {
      fields.push_back(field);
      field.clear();
      was_quoted = false;
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return !quoted;
}

std::string trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// "2025-T5", "T0 2025": a period by its shape, whatever its digits.
bool shaped_as_period(const std::string& t) {
  const auto digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  if (t.size() != 7) return false;
  if (digit(0) && digit(1) && digit(2) && digit(3) && t[4] == '-' && t[5] == 'T' && digit(6)) return true;
  return t[0] == 'T' && digit(1) && t[2] == ' ' && digit(3) && digit(4) && digit(5) && digit(6);
}

// A status letter the institute puts after a value ("A", "P", "R").
bool status_field(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.size() > 3) return false;
  for (char c : t)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// The separator of a line: a semicolon outside quotes, else a comma.
char separator_of(const std::string& line) {
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) return ';';
  }
  return ',';
}

// The series a title line names, by its initials or its words.
std::vector<IndexSeries> series_named(const std::string& line) {
  std::string spaced = line;
  for (char& c : spaced)
    if (c == '(' || c == ')' || c == '-' || c == '/' || c == '.' || c == ',' || c == '"' || c == ';' || c == ':')
      c = ' ';
  const std::string folded = " " + french_sort_key(spaced) + " ";
  static const std::pair<const char*, IndexSeries> names[] = {
      {" ilc ", IndexSeries::ILC},   {" loyers commerciaux ", IndexSeries::ILC},
      {" ilat ", IndexSeries::ILAT}, {" activites tertiaires ", IndexSeries::ILAT},
      {" icc ", IndexSeries::ICC},   {" cout de la construction ", IndexSeries::ICC},
      {" irl ", IndexSeries::IRL},   {" reference des loyers ", IndexSeries::IRL},
  };
  std::vector<IndexSeries> found;
  for (const auto& name : names)
    if (folded.find(name.first) != std::string::npos) found.push_back(name.second);
  return found;
}

IndexCsvImport refused(int line, const std::string& why) {
  IndexCsvImport result;
  result.error_line = line;
  result.error = line > 0 ? "ligne " + std::to_string(line) + " : " + why : why;
  return result;
}

}  // namespace

IndexCsvImport read_index_csv(const std::string& contents, IndexSeries series, const IndexValues& kept) {
  std::size_t at = contents.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::map<int, IndexCsvLine> read;  // by the quarter's ordinal
  std::vector<std::string> fields;
  char separator = 0;
  int line = 0;
  while (at < contents.size()) {
    std::size_t end = contents.find('\n', at);
    if (end == std::string::npos) end = contents.size();
    std::string text = contents.substr(at, end - at);
    at = end + 1;
    ++line;
    if (!separator && line > kMaxLinesBeforeFirstPeriod)
      return refused(line, "aucune période « AAAA-Tn » ou « Tn AAAA » dans les " +
                               std::to_string(kMaxLinesBeforeFirstPeriod) + " premières lignes");
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // A NUL byte fails the check as well.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
      return refused(line, "contenu binaire ou texte illisible : ce n'est pas un fichier CSV");
    if (trimmed(text).empty()) continue;
    const char line_separator = separator ? separator : separator_of(text);
    if (!split_fields(text, line_separator, fields)) {
      if (!separator) continue;  // a title, however it is written
      return refused(line, "guillemet non fermé");
    }
    const std::string first = trimmed(fields[0]);
    if (!separator) {
      if (!shaped_as_period(first)) {
        // A title that names another series: the wrong file, or the wrong choice.
        const std::vector<IndexSeries> named = series_named(text);
        if (!named.empty() && std::find(named.begin(), named.end(), series) == named.end())
          return refused(line, "le titre nomme la série " + std::string(index_series_name(named.front())) +
                                   ", et non " + index_series_name(series) + ", choisie pour l'import");
        continue;
      }
      separator = line_separator;
    }
    const std::optional<IndexQuarter> quarter = IndexQuarter::parse(first);
    if (!quarter) {
      if (shaped_as_period(first)) return refused(line, "trimestre inexistant « " + first + " »");
      return refused(line, "période illisible « " + first + " » (attendu « AAAA-Tn » ou « Tn AAAA »)");
    }
    if (fields.size() < 2) return refused(line, first + " sans valeur");
    for (std::size_t k = 2; k < fields.size(); ++k)
      if (!status_field(fields[k]))
        return refused(line, "champ en trop « " + fields[k] + " » après la valeur « " + fields[1] +
                                 " » (une valeur à virgule s'écrit entre guillemets quand les champs sont "
                                 "séparés par des virgules)");
    const IndexNumberResult number = parse_index_number(fields[1]);
    if (!number.hundredths) return refused(line, first + " : " + number.reason);
    IndexValue value{series, *quarter, *number.hundredths, std::nullopt};
    const auto twice = read.find(quarter->ordinal());
    if (twice != read.end()) {
      if (twice->second.value.hundredths != value.hundredths)
        return refused(line, quarter->label() + " déjà lu ligne " + std::to_string(twice->second.line) +
                                 " avec une autre valeur");
      continue;
    }
    read.emplace(quarter->ordinal(), IndexCsvLine{line, value});
  }
  if (read.empty())
    return refused(line, "aucune période « AAAA-Tn » ou « Tn AAAA » : ce fichier ne contient aucune valeur");

  IndexCsvImport result;
  result.ok = true;
  IndexValues after = kept;
  for (const auto& entry : read) {
    const IndexCsvLine& l = entry.second;
    const IndexValue* already = kept.find(series, l.value.quarter);
    if (!already) {
      result.to_add.push_back(l);
      std::optional<IndexValue> none;
      after.correct(l.value, none);
    } else if (already->hundredths == l.value.hundredths) {
      ++result.already_kept;
    } else {
      result.differing.push_back(IndexCsvDifference{l.line, *already, l.value});
    }
  }
  // A jump is judged against what the series would hold once imported.
  for (const IndexCsvLine& l : result.to_add)
    if (after.jump(l.value)) result.jumps.push_back(l);
  return result;
}

IndexCsvImport read_index_csv_file(const std::string& path, IndexSeries series, const IndexValues& kept) {
  const std::string name = "« " + path + " »";
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0) return refused(0, name + " : " + AtomicFile::french_reason(errno));
  if (!S_ISREG(info.st_mode)) return refused(0, name + " n'est pas un fichier");
  if (static_cast<std::size_t>(info.st_size) > kMaxIndexCsvBytes)
    return refused(0, name + " : fichier trop grand (" + std::to_string(info.st_size) +
                          " octets) pour une série d'indices, qui tient en moins de 1 Mo");
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused(0, name + " : " + AtomicFile::french_reason(errno));
  std::string contents(static_cast<std::size_t>(info.st_size), '\0');
  in.read(&contents[0], static_cast<std::streamsize>(contents.size()));
  contents.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return refused(0, name + " : lecture impossible");
  return read_index_csv(contents, series, kept);
}

std::string import_summary(const IndexCsvImport& import) {
  std::string text;
  if (import.to_add.empty()) {
    text = "Aucune valeur nouvelle à ajouter.";
  } else {
    text = std::to_string(import.to_add.size()) + (import.to_add.size() > 1 ? " valeurs à ajouter :" : " valeur à ajouter :");
    for (const IndexCsvLine& l : import.to_add) {
      text += "\n" + l.value.name() + " : " + format_index_number(l.value.hundredths);
      for (const IndexCsvLine& jump : import.jumps)
        if (jump.line == l.line) text += " (écart de plus de 10 % avec un trimestre voisin)";
    }
  }
  if (!import.differing.empty()) {
    text += "\n\nDiffèrent des valeurs gardées, qui ne changent pas :";
    for (const IndexCsvDifference& d : import.differing)
      text += "\n" + d.kept.name() + " : gardé " + format_index_number(d.kept.hundredths) + ", lu " +
              format_index_number(d.read.hundredths) + " (ligne " + std::to_string(d.line) + ")";
  }
  if (import.already_kept > 0)
    text += "\n\n" + std::to_string(import.already_kept) +
            (import.already_kept > 1 ? " valeurs déjà gardées, identiques." : " valeur déjà gardée, identique.");
  return text;
}
