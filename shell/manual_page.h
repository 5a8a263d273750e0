#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The manual page of velmora, as the "Aide > Manuel" window shows it when
// the desktop has no help viewer: the page installed, or the one of the
// sources the program was built from.
class ManualPage {
 public:
  // Where to look, in order: what man finds for `name`, then `others`.
  explicit ManualPage(std::string name, std::vector<std::string> others = {});

  // The first page that exists, or none.
  std::optional<std::string> path() const;
  // Whether man itself finds the page: a help viewer can then show it by
  // name.
  bool installed() const;
  // The page formatted for reading: groff's plain text when groff can be
  // run, else the page's words without their markup. Empty, with `error`
  // said, when no page is found or it cannot be read.
  std::string text(std::string& error) const;
  // The same page as groff lays it out, with its bold and italic words:
  // what a terminal's man shows. Plain runs when groff cannot be run.
  std::vector<struct ManualRun> runs(std::string& error) const;

 private:
  std::optional<std::string> found_by_man() const;

  std::string name;
  std::vector<std::string> others;
};

// A stretch of a formatted page in one face.
struct ManualRun {
  enum class Face { plain, bold, italic };
  Face face = Face::plain;
  std::string text;
  bool operator==(const ManualRun& other) const {
    return face == other.face && text == other.text;
  }
};

// groff's terminal output with its overstrikes ("c\bc" bold, "_\bc"
// italic) as runs of plain, bold and italic text, each character whole
// (UTF-8 included), neighbours of one face joined.
std::vector<ManualRun> overstrike_runs(std::string_view text);

// A page of man(7) markup as plain text: requests and font changes left
// out, section headings on lines of their own.
std::string roff_to_plain_text(std::string_view roff);
