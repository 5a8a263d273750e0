#include "invoices/company_checks.h"

#include "invoices/amount.h"

#include <algorithm>
#include <map>

namespace {

// `text` without its spaces of the three kinds.
std::string without_spaces(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
    } else if (text.compare(i, 2, "\u00a0") == 0) {
      i += 2;
    } else if (text.compare(i, 3, "\u202f") == 0) {
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool is_blank(const std::string& text) { return without_spaces(text).empty(); }

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  const auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_alnum_upper(char c) { return is_digit(c) || is_upper(c); }

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool luhn(const std::string& digits) {
  int sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (twice && (d *= 2) > 9) d -= 9;
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

// Lengths from the IBAN registry: every SEPA country, and the others that
// a landlord's tenant or bank is likely to name.
const std::map<std::string, std::size_t>& iban_lengths() {
  static const std::map<std::string, std::size_t> lengths = {
      {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16},
      {"BG", 22}, {"BH", 22}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28},
      {"CZ", 24}, {"DE", 22}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24},
      {"FI", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18},
      {"GR", 27}, {"GT", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23},
      {"IS", 26}, {"IT", 27}, {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32},
      {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21}, {"MC", 27}, {"MD", 24}, {"ME", 22},
      {"MK", 19}, {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NL", 18}, {"NO", 15}, {"PK", 24},
      {"PL", 28}, {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"SA", 24},
      {"SC", 31}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"ST", 25}, {"SV", 28},
      {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20},
  };
  return lengths;
}

std::optional<std::string> problem(const std::string& field, const std::string& why) {
  return field + " : " + why;
}

// ISO 7064's mod 97 of an IBAN or ICS as moved for its check: the country
// and key at the end, letters counted 10 to 35.
int mod97(const std::string& moved) {
  int remainder = 0;
  for (char c : moved) {
    const int value = is_digit(c) ? c - '0' : c - 'A' + 10;
    remainder = value >= 10 ? (remainder * 100 + value) % 97 : (remainder * 10 + value) % 97;
  }
  return remainder;
}

}  // namespace

std::string iban_electronic(const std::string& text) { return upper(without_spaces(text)); }

std::optional<std::string> check_iban(const std::string& text, const std::string& field) {
  const std::string iban = iban_electronic(text);
  if (iban.empty()) return std::nullopt;
  if (!std::all_of(iban.begin(), iban.end(), is_alnum_upper))
    return problem(field, "seuls des lettres, des chiffres et des espaces sont permis");
  if (iban.size() < 4 || !is_upper(iban[0]) || !is_upper(iban[1]) || !is_digit(iban[2]) ||
      !is_digit(iban[3]))
    return problem(field, "un IBAN commence par le code du pays et deux chiffres de contrôle");
  const auto length = iban_lengths().find(iban.substr(0, 2));
  if (length == iban_lengths().end())
    return problem(field, "pays « " + iban.substr(0, 2) + " » inconnu");
  if (iban.size() != length->second)
    return problem(field, std::to_string(length->second) + " caractères attendus pour " +
                              iban.substr(0, 2) + ", " + std::to_string(iban.size()) + " saisis");
  // The country and key go to the end.
  const std::string moved = iban.substr(4) + iban.substr(0, 4);
  if (mod97(moved) != 1) return problem(field, "la clé de contrôle ne correspond pas (faute de frappe ?)");
  return std::nullopt;
}

std::optional<std::string> check_creditor_identifier(const std::string& text, const std::string& field) {
  const std::string ics = iban_electronic(text);
  if (ics.empty()) return std::nullopt;
  if (!std::all_of(ics.begin(), ics.end(), is_alnum_upper))
    return problem(field, "seuls des lettres, des chiffres et des espaces sont permis");
  if (ics.size() < 8 || ics.size() > 35 || !is_upper(ics[0]) || !is_upper(ics[1]) || !is_digit(ics[2]) ||
      !is_digit(ics[3]))
    return problem(field, "forme attendue : FRkk ZZZ nnnnnn (pays, deux chiffres de contrôle, code "
                          "d'activité, identifiant national)");
  if (ics.compare(0, 2, "FR") == 0 && ics.size() != 13)
    return problem(field, "13 caractères attendus pour FR, " + std::to_string(ics.size()) + " saisis");
  const std::string moved = ics.substr(7) + ics.substr(0, 4);
  if (mod97(moved) != 1) return problem(field, "la clé de contrôle ne correspond pas (faute de frappe ?)");
  return std::nullopt;
}

std::optional<std::string> check_bic(const std::string& text, const std::string& field) {
  const std::string bic = upper(trimmed(text));
  if (bic.empty()) return std::nullopt;
  if (bic.size() != 8 && bic.size() != 11)
    return problem(field, "8 ou 11 caractères attendus, " + std::to_string(bic.size()) + " saisis");
  for (std::size_t i = 0; i < bic.size(); ++i) {
    const bool ok = i == 4 || i == 5 ? is_upper(bic[i]) : is_alnum_upper(bic[i]);
    if (!ok)
      return problem(field, "forme attendue : 4 lettres ou chiffres (banque), 2 lettres (pays), "
                            "2 lettres ou chiffres (lieu), 3 facultatifs (agence)");
  }
  return std::nullopt;
}

std::optional<std::string> check_siret(const std::string& text, const std::string& field) {
  const std::string siret = without_spaces(text);
  if (siret.empty()) return std::nullopt;
  if (siret.size() != 14 || !std::all_of(siret.begin(), siret.end(), is_digit))
    return problem(field, "14 chiffres attendus");
  if (siret.compare(0, 9, "356000000") == 0) {
    int sum = 0;
    for (char c : siret) sum += c - '0';
    if (sum % 5 == 0 || luhn(siret)) return std::nullopt;
    return problem(field, "numéro invalide (clé de contrôle de La Poste)");
  }
  if (!luhn(siret)) return problem(field, "numéro invalide (clé de Luhn)");
  return std::nullopt;
}

std::string siren_electronic(const std::string& text) { return without_spaces(text); }

std::optional<std::string> check_siren(const std::string& text, const std::string& field) {
  const std::string siren = without_spaces(text);
  if (siren.empty()) return std::nullopt;
  if (siren.size() != 9 || !std::all_of(siren.begin(), siren.end(), is_digit))
    return problem(field, "9 chiffres attendus");
  if (!luhn(siren)) return problem(field, "numéro invalide (clé de Luhn)");
  return std::nullopt;
}

std::optional<std::string> check_vat_number(const std::string& text, const std::string& field) {
  const std::string number = upper(without_spaces(text));
  if (number.empty()) return std::nullopt;
  if (number.size() < 2 || !is_upper(number[0]) || !is_upper(number[1]))
    return problem(field, "un numéro de TVA commence par le code du pays (FR pour la France)");
  const std::string country = number.substr(0, 2);
  const std::string rest = number.substr(2);
  if (country == "FR") {
    if (rest.size() != 11 || !std::all_of(rest.begin(), rest.end(), is_digit))
      return problem(field, "forme attendue : FR, 2 chiffres de clé et les 9 chiffres du SIREN");
    const std::string siren = rest.substr(2);
    if (!luhn(siren)) return problem(field, "le SIREN " + siren + " est invalide");
    long long value = std::stoll(siren);
    const int key = static_cast<int>((12 + 3 * (value % 97)) % 97);
    if (std::stoi(rest.substr(0, 2)) != key)
      return problem(field, "la clé ne correspond pas au SIREN " + siren);
    return std::nullopt;
  }
  static const char* const members[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "EL",
                                        "ES", "FI", "HR", "HU", "IE", "IT", "LT", "LU", "LV",
                                        "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK", "XI"};
  const bool member = std::any_of(std::begin(members), std::end(members),
                                  [&](const char* m) { return country == m; });
  if (!member) return problem(field, "« " + country + " » n'est pas un préfixe de TVA de l'Union européenne");
  if (rest.size() < 2 || rest.size() > 13 || !std::all_of(rest.begin(), rest.end(), is_alnum_upper))
    return problem(field, "après le préfixe, 2 à 13 lettres ou chiffres attendus");
  return std::nullopt;
}

VatRateResult parse_vat_rate(const std::string& text) {
  std::string body = trimmed(text);
  if (!body.empty() && body.back() == '%') body = trimmed(body.substr(0, body.size() - 1));
  const auto refuse = [](const std::string& why) { return VatRateResult{std::nullopt, why}; };
  if (body.empty()) return refuse("taux vide");
  int whole = 0, fraction = 0;
  std::size_t i = 0, digits = 0;
  for (; i < body.size() && is_digit(body[i]); ++i) {
    if (++digits > 3) return refuse("un taux de 0 à 100 est attendu");
    whole = whole * 10 + (body[i] - '0');
  }
  if (digits == 0) return refuse("un nombre de 0 à 100 est attendu");
  if (i < body.size()) {
    if (body[i] != ',' && body[i] != '.') return refuse("un nombre de 0 à 100 est attendu");
    std::size_t decimals = 0;
    for (++i; i < body.size() && is_digit(body[i]); ++i) {
      if (++decimals > 2) return refuse("au plus deux décimales");
      fraction = fraction * 10 + (body[i] - '0');
    }
    if (decimals == 0 || i < body.size()) return refuse("un nombre de 0 à 100 est attendu");
    if (decimals == 1) fraction *= 10;
  }
  const int hundredths = whole * 100 + fraction;
  if (hundredths > 10000) return refuse("un taux de 0 à 100 est attendu");
  return VatRateResult{hundredths, ""};
}

std::optional<std::string> check_vat_rate(const std::string& text, const std::string& field) {
  if (is_blank(text)) return std::nullopt;
  const VatRateResult rate = parse_vat_rate(text);
  if (!rate.hundredths) return problem(field, rate.reason);
  return std::nullopt;
}

std::optional<bool> parse_yes_no(const std::string& text) {
  std::string answer;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    answer += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (answer == "oui") return true;
  if (answer == "non") return false;
  return std::nullopt;
}

PaymentTermResult parse_payment_term(const std::string& text) {
  const std::string body = trimmed(text);
  if (body.empty()) return PaymentTermResult{0, ""};
  if (body.size() > 3 || !std::all_of(body.begin(), body.end(), is_digit))
    return PaymentTermResult{std::nullopt, "un nombre de jours de 0 à 365 est attendu"};
  const int days = std::stoi(body);
  if (days > 365) return PaymentTermResult{std::nullopt, "un nombre de jours de 0 à 365 est attendu"};
  return PaymentTermResult{days, ""};
}

std::optional<std::string> check_company_field(const CompanyRecord::Field& f,
                                               const std::string& value) {
  const std::string title = company_field_title(f);
  const std::string key = f.key;
  if (key == "account1_iban" || key == "account2_iban") return check_iban(value, title);
  if (key == "account1_bic" || key == "account2_bic") return check_bic(value, title);
  if (key == "creditor_identifier") return check_creditor_identifier(value, title);
  if (key == "siret") return check_siret(value, title);
  if (key == "vat_number") return check_vat_number(value, title);
  if (key == "rent_vat_rate") return check_vat_rate(value, title);
  if (key == "rents_subject_to_vat" && !is_blank(value) && !parse_yes_no(value))
    return problem(title, "répondre « oui » ou « non »");
  if (is_blank(value)) return std::nullopt;
  if (key == "share_capital") {
    const AmountResult capital = parse_amount(value);
    if (!capital.cents) return problem(title, capital.reason);
  }
  if (key == "payment_term_days") {
    const PaymentTermResult term = parse_payment_term(value);
    if (!term.days) return problem(title, term.reason);
  }
  if (f.group == CompanyGroup::accounting) {
    const std::string text = trimmed(value);
    if (key.size() > 8 && key.compare(key.size() - 8, 8, "_journal") == 0) {
      if (text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) {
            return is_alnum_upper(c) || (c >= 'a' && c <= 'z');
          }))
        return problem(title, "de 1 à 10 lettres ou chiffres sont attendus, sans espace ni accent");
    } else {
      if (!std::all_of(text.begin(), text.end(), is_digit))
        return problem(title, "un numéro de compte n'a que des chiffres");
      if (text.size() < 3) return problem(title, "un numéro de compte a au moins trois chiffres");
    }
  }
  return std::nullopt;
}

std::vector<std::string> check_company(const CompanyRecord& record) {
  std::vector<std::string> problems;
  for (const CompanyRecord::Field& f : CompanyRecord::fields) {
    const Text& value = record.*f.member;
    if (!value) continue;
    if (auto found = check_company_field(f, *value)) problems.push_back(*found);
  }
  return problems;
}

std::vector<const CompanyRecord::Field*> missing_for_invoicing(const CompanyRecord& record) {
  std::vector<const CompanyRecord::Field*> missing;
  // A landlord who charges VAT is a business: its identity is on the page.
  bool taxed = false;
  if (record.rent_vat_rate) {
    const VatRateResult rate = parse_vat_rate(*record.rent_vat_rate);
    taxed = !rate.hundredths || *rate.hundredths != 0;
  }
  for (const CompanyRecord::Field& field : CompanyRecord::fields) {
    const std::string key = field.key;
    const bool always = key == "company_name" || key == "address" || key == "postal_code" ||
                        key == "city" || key == "account1_iban";
    const bool when_taxed = key == "legal_form_and_capital" || key == "share_capital" ||
                            key == "siret" || key == "rcs_city" || key == "vat_number";
    if (!always && !(taxed && when_taxed)) continue;
    const CompanyRecord::Field* f = &field;
    const Text& value = record.*f->member;
    bool lacking = !value || is_blank(*value);
    if (!lacking && key == "account1_iban") lacking = check_iban(*value).has_value();
    if (lacking) missing.push_back(f);
  }
  return missing;
}

std::optional<std::string> invoicing_refusal(const CompanyRecord& record) {
  const auto missing = missing_for_invoicing(record);
  const auto problems = check_company(record);
  if (missing.empty() && problems.empty()) return std::nullopt;
  std::string message = "Aucune facture ne peut être émise :";
  if (!missing.empty()) {
    message += " renseignez ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i > 0) message += i + 1 == missing.size() ? " et " : ", ";
      message += company_field_title(*missing[i]);
    }
    message += " dans Société > Modification donnée.";
  }
  for (const std::string& p : problems) message += " " + p + ".";
  if (missing.empty()) message += " Corrigez-le dans Société > Modification donnée.";
  return message;
}

std::string iban_grouped(const std::string& text) {
  const std::string iban = iban_electronic(text);
  // Anything but letters and digits is shown as typed, never cut apart.
  if (!std::all_of(iban.begin(), iban.end(), is_alnum_upper)) return trimmed(text);
  std::string grouped;
  for (std::size_t i = 0; i < iban.size(); ++i) {
    if (i > 0 && i % 4 == 0) grouped += ' ';
    grouped += iban[i];
  }
  return grouped;
}

std::string iban_masked(const std::string& text) {
  const std::string iban = iban_electronic(text);
  if (!std::all_of(iban.begin(), iban.end(), is_alnum_upper)) return "\u2022\u2022\u2022\u2022";
  std::string masked;
  for (std::size_t i = 0; i < iban.size(); ++i) {
    if (i > 0 && i % 4 == 0) masked += ' ';
    if (i + 4 < iban.size()) masked += "\u2022";
    else masked += iban[i];
  }
  return masked;
}
