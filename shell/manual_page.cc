#include "shell/manual_page.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The page's bytes, unpacked when it is kept compressed.
bool read_page(const std::string& path, std::string& contents, std::string& error) {
  Owned<GFile> file(g_file_new_for_path(path.c_str()));
  GError* raw = nullptr;
  Owned<GInputStream> stream(G_INPUT_STREAM(g_file_read(file.get(), nullptr, &raw)));
  if (stream && ends_with(path, ".gz")) {
    Owned<GConverter> unzip(G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP)));
    stream.reset(g_converter_input_stream_new(stream.get(), unzip.get()));
  }
  contents.clear();
  char buffer[8192];
  for (gssize got = 0; stream && (got = g_input_stream_read(stream.get(), buffer, sizeof buffer,
                                                             nullptr, &raw)) > 0;)
    contents.append(buffer, static_cast<std::size_t>(got));
  if (raw) {
    std::unique_ptr<GError, ErrorFree> owned(raw);
    error = raw->message;
    return false;
  }
  return true;
}

// groff's text for `roff`, or empty when groff cannot be run; with
// `overstrike`, its bold and italic as overstruck characters.
std::string formatted(const std::string& roff, bool overstrike = false) {
  gchar* groff = g_find_program_in_path("groff");
  if (!groff) return "";
  const gchar* argv[] = {groff, "-k", "-man", "-Tutf8", overstrike ? "-P-c" : "-P-cbou",
                         "-rLL=78n", nullptr};
  GError* raw = nullptr;
  Owned<GSubprocess> process(g_subprocess_newv(
      argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                          G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                          G_SUBPROCESS_FLAGS_STDERR_SILENCE),
      &raw));
  g_free(groff);
  std::string text;
  if (process) {
    GBytes* input = g_bytes_new(roff.data(), roff.size());
    GBytes* output = nullptr;
    if (g_subprocess_communicate(process.get(), input, nullptr, &output, nullptr, &raw) &&
        g_subprocess_get_successful(process.get()) && output) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(output, &size));
      text.assign(data, size);
    }
    g_bytes_unref(input);
    if (output) g_bytes_unref(output);
  }
  if (raw) g_error_free(raw);
  return text;
}

// The text of one line of markup, its escapes resolved.
std::string words_of(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char next = line[++i];
    switch (next) {
      case 'f':  // a font change: \fB, \fI, \fR, \fP, \f(CW
        if (i + 1 < line.size()) i += line[i + 1] == '(' ? 3 : 1;
        break;
      case '(':  // a named glyph
        if (i + 2 < line.size()) {
          const std::string_view glyph = line.substr(i + 1, 2);
          out += glyph == "em" ? "—" : glyph == "en" ? "–" : glyph == "aq" ? "'" : glyph == "dq" ? "\"" : "";
          i += 2;
        }
        break;
      case '-':
        out += '-';
        break;
      case 'e':
        out += '\\';
        break;
      case ' ':
      case '~':
        out += ' ';
        break;
      case '&':
      case '/':
      case ',':
      case ':':
        break;
      case '"':  // a comment to the end of the line
        return out;
      default:
        out += next;
        break;
    }
  }
  return out;
}

// The arguments of a request, their quotes taken off, joined.
std::string arguments(std::string_view rest, bool alternate) {
  std::string out;
  bool quoted = false;
  for (char c : rest) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      if (!alternate && !out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return words_of(out);
}

}  // namespace

ManualPage::ManualPage(std::string page_name, std::vector<std::string> other_places)
    : name(std::move(page_name)), others(std::move(other_places)) {}

std::optional<std::string> ManualPage::found_by_man() const {
  gchar* man = g_find_program_in_path("man");
  if (!man) return std::nullopt;
  // The French page, whatever the session's language.
  const gchar* argv[] = {man, "-L", "fr", "-w", name.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                                &status, nullptr);
  g_free(man);
  std::optional<std::string> found;
  if (ran && g_spawn_check_wait_status(status, nullptr) && out) {
    std::string path = out;
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    if (path.find('\n') == std::string::npos && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
      found = path;
  }
  g_free(out);
  return found;
}

bool ManualPage::installed() const { return found_by_man().has_value(); }

std::optional<std::string> ManualPage::path() const {
  if (auto found = found_by_man()) return found;
  for (const std::string& place : others)
    if (g_file_test(place.c_str(), G_FILE_TEST_IS_REGULAR)) return place;
  return std::nullopt;
}

std::string ManualPage::text(std::string& error) const {
  const std::optional<std::string> page = path();
  if (!page) {
    error = "la page de manuel « " + name + " » n'est pas installée";
    return "";
  }
  std::string roff;
  if (!read_page(*page, roff, error)) {
    error = *page + " : " + error;
    return "";
  }
  std::string text = formatted(roff);
  return text.empty() ? roff_to_plain_text(roff) : text;
}

std::vector<ManualRun> ManualPage::runs(std::string& error) const {
  const std::optional<std::string> page = path();
  if (!page) {
    error = "la page de manuel « " + name + " » n'est pas installée";
    return {};
  }
  std::string roff;
  if (!read_page(*page, roff, error)) {
    error = *page + " : " + error;
    return {};
  }
  const std::string text = formatted(roff, true);
  if (text.empty()) return {ManualRun{ManualRun::Face::plain, roff_to_plain_text(roff)}};
  return overstrike_runs(text);
}

std::vector<ManualRun> overstrike_runs(std::string_view text) {
  // The length of the UTF-8 character at `at`.
  auto length = [&text](std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, text.size() - at);
  };
  std::vector<ManualRun> runs;
  auto add = [&runs](ManualRun::Face face, std::string_view piece) {
    if (runs.empty() || runs.back().face != face) runs.push_back({face, ""});
    runs.back().text.append(piece);
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t first = length(at);
    const std::string_view c = text.substr(at, first);
    // The character struck again after a backspace: "_" under it is
    // italic, the same character again is bold.
    if (at + first < text.size() && text[at + first] == '\b' && at + first + 1 < text.size()) {
      const std::size_t second = length(at + first + 1);
      const std::string_view over = text.substr(at + first + 1, second);
      ManualRun::Face face = ManualRun::Face::bold;
      std::string_view shown = over;
      if (c == "_" && over != "_") face = ManualRun::Face::italic;
      else if (over == "_" && c != "_") face = ManualRun::Face::italic, shown = c;
      std::size_t next = at + first + 1 + second;
      // Bold struck more than twice.
      while (next + 1 < text.size() && text[next] == '\b' &&
             text.substr(next + 1, length(next + 1)) == shown)
        next += 1 + length(next + 1);
      add(face, shown);
      at = next;
    } else {
      add(ManualRun::Face::plain, c);
      at += first;
    }
  }
  return runs;
}

std::string roff_to_plain_text(std::string_view roff) {
  std::string out;
  while (!roff.empty()) {
    const std::size_t end = roff.find('\n');
    std::string_view line = roff.substr(0, end);
    roff.remove_prefix(end == std::string_view::npos ? roff.size() : end + 1);
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) {
      out += words_of(line);
      out += '\n';
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string_view request = line.substr(1, space == std::string_view::npos ? line.npos : space - 1);
    const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (request == "SH" || request == "SS") {
      out += '\n' + arguments(rest, false) + '\n';
    } else if (request == "PP" || request == "LP" || request == "P" || request == "TP" ||
               request == "IP" || request == "sp") {
      out += '\n';
      if (request == "IP" && !rest.empty()) out += arguments(rest, false) + '\n';
    } else if (request == "B" || request == "I" || request == "SM" || request == "SB") {
      out += arguments(rest, false) + '\n';
    } else if (request == "BR" || request == "RB" || request == "IR" || request == "RI" ||
               request == "BI" || request == "IB") {
      out += arguments(rest, true) + '\n';
    } else if (request == "TH") {
      out += std::string(rest.substr(0, rest.find(' '))) + '\n';  // the page's name
    }
    // Any other request (comments, spacing, fonts) shows nothing.
  }
  return out;
}
