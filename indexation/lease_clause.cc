#include "indexation/lease_clause.h"

#include "billing/billing_type.h"
#include "indexation/index_value.h"
#include "register/french_order.h"

#include <sstream>
#include <vector>

namespace {

bool all_digits(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

bool blank(const Text& text) {
  return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

// "2", "2e", "2eme", "2nd", "1er", "t2" as the number of a quarter, or 0.
int quarter_word(const std::string& word) {
  if (word.size() == 2 && word[0] == 't' && word[1] >= '1' && word[1] <= '4') return word[1] - '0';
  if (word.empty() || word[0] < '1' || word[0] > '4') return 0;
  const std::string rest = word.substr(1);
  const int n = word[0] - '0';
  if (rest.empty() || rest == "e" || rest == "eme" || rest == "ieme") return n;
  if (n == 1 && (rest == "er" || rest == "ere")) return n;
  if (n == 2 && (rest == "nd" || rest == "d")) return n;
  return 0;
}

}  // namespace

std::string LeaseClause::quarter_label() const {
  if (revision_quarter < 1 || revision_quarter > 4) return "";
  return billing_labels::quarters[revision_quarter - 1];
}

std::optional<IndexQuarter> read_reference_quarter(const std::string& text) {
  // Punctuation parts the words ("2024-T2"), then the French fold.
  std::string spaced = text;
  for (char& c : spaced)
    if (c == '-' || c == '/' || c == '.' || c == ',' || c == '_') c = ' ';
  std::istringstream in(french_sort_key(spaced));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  // Words run together by the fold ("2024t2", "t22024") are not parted.
  int quarter = 0, year = 0;
  if (words.size() == 2) {
    if (all_digits(words[1]) && words[1].size() == 4) {
      quarter = quarter_word(words[0]);
      year = std::stoi(words[1]);
    } else if (all_digits(words[0]) && words[0].size() == 4) {
      quarter = words[1].size() == 2 && words[1][0] == 't' ? quarter_word(words[1]) : 0;
      year = std::stoi(words[0]);
    }
  } else if (words.size() == 3 && words[1] == "trimestre" && all_digits(words[2]) && words[2].size() == 4 &&
             words[0][0] != 't') {
    quarter = quarter_word(words[0]);
    year = std::stoi(words[2]);
  }
  if (quarter == 0 || year < kFirstIndexYear || year > kLastIndexYear) return std::nullopt;
  return IndexQuarter{year, quarter};
}

LeaseClauseResult read_lease_clause(const CustomerDataCustomer& tenant) {
  const auto refuse = [](std::string why) { return LeaseClauseResult{std::nullopt, std::move(why)}; };
  LeaseClause clause;
  const std::optional<IndexSeries> series = fold_index_series(tenant.IndexType.value_or(""));
  if (!series) return refuse("Type d'indice non reconnu");
  clause.series = *series;

  const int position = INT_QUARTERREVIEW(tenant.QuarterReview.value_or("").c_str());
  if (position < 0) return refuse("Trimestre de revision non reconnu");
  clause.revision_quarter = position + 1;

  clause.from_new_index = !blank(tenant.NewIndex);
  const char* field = clause.from_new_index ? "Nouvel indice" : "Indice de base";
  const Text& index = clause.from_new_index ? tenant.NewIndex : tenant.BaseIndex;
  if (blank(index)) return refuse("Indice de base non saisi");
  const IndexNumberResult number = parse_index_number(*index);
  if (!number.hundredths) return refuse(std::string(field) + " illisible : " + number.reason);
  clause.current_index = *number.hundredths;

  if (!clause.from_new_index) {
    if (blank(tenant.ReferenceQuarter)) return refuse("Trimestre de référence non saisi");
    clause.current_quarter = read_reference_quarter(*tenant.ReferenceQuarter);
    if (!clause.current_quarter)
      return refuse("Trimestre de référence illisible : « " + *tenant.ReferenceQuarter + " »");
  }
  return LeaseClauseResult{clause, ""};
}

std::optional<std::string> unreadable_clause(const CustomerDataCustomer& tenant) {
  if (blank(tenant.IndexType) && blank(tenant.BaseIndex) && blank(tenant.NewIndex) && blank(tenant.ReferenceQuarter))
    return std::nullopt;
  const LeaseClauseResult read = read_lease_clause(tenant);
  if (read.clause) return std::nullopt;
  return read.reason;
}
