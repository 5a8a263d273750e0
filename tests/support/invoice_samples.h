#pragma once

#include "invoices/company_record.h"
#include "invoices/invoice_rule.h"

#include <string>

// A complete company and a tenant whose invoice the tests print and read back.
CompanyRecord sample_company(const char* rate = "20");
CustomerDataCustomer sample_tenant(const std::string& name = "Alpha Café");
// The sample tenant's quarterly invoice of April 2027, issued on 25/03/2027.
Invoice sample_invoice(const std::string& number = "2027-0001");
// The same tenant with texts far longer than any page line.
Invoice long_texts_invoice();
