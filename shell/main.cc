#include "shell/billing_management.h"

int main(int argc, char** argv) { return BillingManagement::main(argc, argv); }
