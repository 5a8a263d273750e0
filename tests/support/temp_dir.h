#pragma once

#include <set>
#include <string>

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return dir; }
  std::string file(const std::string& name) const { return dir + "/" + name; }

 private:
  std::string dir;
};

// Makes a directory the working directory for a scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path);
  ~WorkingDirectory();

 private:
  std::string previous;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
// The names of what `folder` holds.
std::set<std::string> files_in(const std::string& folder);
