#pragma once

#include <cstddef>
#include <string>

// Reads `path` whole when it is a regular file of at most `limit` bytes.
// A FIFO would block the program and a device may never end: anything but
// a regular file is refused at once, and so is a larger file. On failure,
// `error` says why, in the system's words where it has some.
bool read_regular_file(const char* path, std::size_t limit, std::string& contents,
                       std::string& error);
