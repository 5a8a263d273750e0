#pragma once

#include "invoices/company_record.h"

#include <string>
#include <vector>

// The company as a file the user keeps (".velmora-societe"): GLib's key
// file format, UTF-8, one group "Société" and one key per field of
// CompanyRecord::fields; an absent field has no key.
namespace company_file {

constexpr const char* kExtension = ".velmora-societe";
constexpr const char* kGroup = "Société";
constexpr std::size_t kMaxBytes = 64 * 1024;

// Writes `record` to `path` through a temporary file in the same folder,
// owner-only (0600); false with the reason in French.
bool save(const std::string& path, const CompanyRecord& record, std::string& error);

// Reads `path` into `record` for review. A file that is not a company file,
// over 64 KiB, a FIFO or a device is refused. Keys that are not fields are
// ignored and named in `unknown_keys` ("Groupe/clé" outside the group).
bool load(const std::string& path, CompanyRecord& record, std::vector<std::string>& unknown_keys,
          std::string& error);

// The same on the file's contents.
std::string to_text(const CompanyRecord& record);
bool from_text(const std::string& text, CompanyRecord& record,
               std::vector<std::string>& unknown_keys, std::string& error);

}  // namespace company_file
