// The row handler on rows of any shape: unknown columns, NULLs, odd words.
#include "customer/tenant_store.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TenantStore store;
  std::vector<std::string> names, values;
  std::vector<bool> nulls;
  std::size_t at = 0;
  while (at + 2 <= size && names.size() < 40) {
    const uint8_t pick = data[at], length = data[at + 1] % 24;
    at += 2;
    const std::string value(reinterpret_cast<const char*>(data) + at,
                            std::min<std::size_t>(length, size - at));
    at += value.size();
    names.push_back(pick < 200 ? CustomerDataCustomer::columns[pick % 32].name
                               : "Unknown" + std::to_string(pick));
    values.push_back(value.c_str());
    nulls.push_back(pick % 7 == 0);
  }
  std::vector<char*> name_pointers, value_pointers;
  for (std::size_t i = 0; i < names.size(); ++i) {
    name_pointers.push_back(names[i].data());
    value_pointers.push_back(nulls[i] ? nullptr : values[i].data());
  }
  if (store.index_customer > 5000) store.index_customer = 0;
  const int slot = store.index_customer;
  store.exec_callback_select_table_customer(static_cast<int>(names.size()),
                                            value_pointers.data(), name_pointers.data());
  if (store.index_customer != slot + 1) __builtin_trap();

  // The slot's periodicity is what this row said, never an earlier row's.
  const Text& periodicity = store.list_data_customer[slot].RentPeriodicity;
  int last = -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == "RentPeriodicity") last = static_cast<int>(i);
  if (last >= 0) {
    const char* stored = value_pointers[last];
    if (!stored != !periodicity) __builtin_trap();
    if (stored) {
      // The stored words come back in the form's French; others as they are.
      const std::string word = stored;
      const std::string expected = word == "MONTHLY"     ? "Mensuelle"
                                   : word == "QUARTERLY" ? "Trimestrielle"
                                   : word == "BIANNUAL"  ? "Semestrielle"
                                                         : word;
      if (*periodicity != expected) __builtin_trap();
    }
  }
  return 0;
}
