#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ReadCommandLine, TakesItsOwnOptionsAndLeavesTheRestToTheToolkit) {
  using Request = CommandLine::Request;
  const struct {
    std::vector<std::string> args;
    Request request;
    bool documents;
    std::vector<std::string> left;
    std::string refused = "";
  } cases[] = {
      {{"velmora"}, Request::run, false, {"velmora"}},
      {{"velmora", "--help"}, Request::help, false, {"velmora"}},
      {{"velmora", "--version"}, Request::version, false, {"velmora"}},
      {{"velmora", "--version", "--help"}, Request::version, false, {"velmora"}},
      {{"velmora", "-h"}, Request::help, false, {"velmora"}},
      {{"velmora", "--help", "--documents"}, Request::help, true, {"velmora"}},
      // The toolkit's options keep their values, whichever way given.
      {{"velmora", "--display", ":3", "--documents", "--class=x", "--name", "--documents",
        "--g-fatal-warnings", "--gtk-module=m"},
       Request::run, true,
       {"velmora", "--display", ":3", "--class=x", "--name", "--documents", "--g-fatal-warnings",
        "--gtk-module=m"}},
      // After "--" nothing is an option.
      {{"velmora", "--", "--help", "--documents"}, Request::run, false,
       {"velmora", "--", "--help", "--documents"}},
      // Near misses, strays and a toolkit option without its value are
      // refused, the first one named, before any help.
      {{"velmora", "--document"}, Request::refused, false, {"velmora"}, "--document"},
      {{"velmora", "--help", "-help", "--Version"}, Request::refused, false, {"velmora"}, "-help"},
      {{"velmora", "--help=all"}, Request::refused, false, {"velmora"}, "--help=all"},
      {{"velmora", "-H"}, Request::refused, false, {"velmora"}, "-H"},
      {{"velmora", "registre.db", "--documents"}, Request::refused, true, {"velmora"},
       "registre.db"},
      {{"velmora", "--displayx=:1"}, Request::refused, false, {"velmora"}, "--displayx=:1"},
      {{"velmora", "--display"}, Request::refused, false, {"velmora"}, "--display"},
      {{"velmora", "-"}, Request::refused, false, {"velmora"}, "-"},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int argc = static_cast<int>(c.args.size());
    const CommandLine line = read_command_line(argc, argv.data());
    std::vector<std::string> left(argv.begin(), argv.begin() + argc);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.documents, c.documents);
    EXPECT_EQ(line.refused, c.refused);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(argv[argc], nullptr);
  }
}
