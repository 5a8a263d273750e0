#pragma once

#include <cstddef>
#include <optional>
#include <string>

// A text fit for a widget: invalid UTF-8, which another program may have
// written into the file, is repaired; an absent text shows empty.
std::string displayable(const std::optional<std::string>& text);

// `text` made displayable and, past `limit` characters, cut in its middle
// with an ellipsis: a message stays readable whatever path it names.
std::string shortened(const std::string& text, std::size_t limit = 80);
