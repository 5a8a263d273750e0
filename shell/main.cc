#include "shell/billing_management.h"
#include "shell/command_line.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status = run_command_line(argc, argv)) return *status;
  return BillingManagement::main(argc, argv);
}
