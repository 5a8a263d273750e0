#pragma once

#include <string>

// What velmora-copie SOURCE DESTINATION printed and how it ended.
struct CopyReport {
  int status = 0;   // 0 copied, 1 not copied
  std::string out;  // the counts, in French
  std::string err;  // why not, in French
};

// Copies the register at `source` into the empty register at
// `destination`: each a connection text for a server (a postgresql:// URI
// or service=name) or the path of an SQLite file, made when missing. The
// source is only read; a destination that holds anything is left as it is.
CopyReport copy_command(const std::string& source, const std::string& destination);
