#include "invoices/company_file.h"

#include "invoices/atomic_file.h"
#include "shell/regular_file.h"

#include <glib.h>

#include <memory>

namespace {

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

}  // namespace

namespace company_file {

std::string to_text(const CompanyRecord& record) {
  KeyFile file(g_key_file_new());
  g_key_file_set_comment(file.get(), nullptr, nullptr, " Société du bailleur, écrite par Velmora",
                         nullptr);
  // A group with no key is still written, so that an empty record reads back.
  g_key_file_set_string(file.get(), kGroup, "format", "1");
  for (const CompanyRecord::Field& f : CompanyRecord::fields) {
    if (const Text& value = record.*f.member) g_key_file_set_string(file.get(), kGroup, f.key, value->c_str());
  }
  gsize length = 0;
  gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
  std::string text(data, length);
  g_free(data);
  return text;
}

bool save(const std::string& path, const CompanyRecord& record, std::string& error) {
  for (const CompanyRecord::Field& f : CompanyRecord::fields) {
    const Text& value = record.*f.member;
    if (value && !g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) {
      error = company_field_title(f) + " contient des caractères illisibles";
      return false;
    }
  }
  return write_file_atomically(path, to_text(record), 0600, error);
}

bool from_text(const std::string& text, CompanyRecord& record,
               std::vector<std::string>& unknown_keys, std::string& error) {
  unknown_keys.clear();
  const std::string not_one = "ce n'est pas un fichier de société Velmora";
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    error = not_one + " (texte qui n'est pas en UTF-8)";
    return false;
  }
  KeyFile file(g_key_file_new());
  GError* failure = nullptr;
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS,
                                 &failure)) {
    error = not_one + " (" + failure->message + ")";
    g_error_free(failure);
    return false;
  }
  if (!g_key_file_has_group(file.get(), kGroup)) {
    error = not_one + " (groupe [Société] absent)";
    return false;
  }
  CompanyRecord read;
  gsize group_count = 0;
  gchar** groups = g_key_file_get_groups(file.get(), &group_count);
  for (gsize g = 0; g < group_count; ++g) {
    const std::string group = groups[g];
    gsize key_count = 0;
    gchar** keys = g_key_file_get_keys(file.get(), groups[g], &key_count, nullptr);
    for (gsize k = 0; k < key_count; ++k) {
      const std::string key = keys[k];
      const CompanyRecord::Field* f = group == kGroup ? CompanyRecord::field(key) : nullptr;
      if (group == kGroup && key == "format") continue;
      if (!f) {
        unknown_keys.push_back(group == kGroup ? key : group + "/" + key);
        continue;
      }
      gchar* value = g_key_file_get_string(file.get(), groups[g], keys[k], &failure);
      if (!value) {
        error = not_one + " (" + company_field_title(*f) + " : " + failure->message + ")";
        g_error_free(failure);
        g_strfreev(keys);
        g_strfreev(groups);
        return false;
      }
      read.*f->member = std::string(value);
      g_free(value);
    }
    g_strfreev(keys);
  }
  g_strfreev(groups);
  record = read;
  return true;
}

bool load(const std::string& path, CompanyRecord& record, std::vector<std::string>& unknown_keys,
          std::string& error) {
  std::string contents, why;
  if (!read_regular_file(path.c_str(), kMaxBytes, contents, why)) {
    error = "« " + path + " » ne peut pas être lu : " + why;
    return false;
  }
  return from_text(contents, record, unknown_keys, error);
}

}  // namespace company_file
