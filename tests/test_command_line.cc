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
  } cases[] = {
      {{"velmora"}, Request::run, false, {"velmora"}},
      {{"velmora", "--help"}, Request::help, false, {"velmora"}},
      {{"velmora", "--version"}, Request::version, false, {"velmora"}},
      {{"velmora", "--version", "--help"}, Request::version, false, {"velmora"}},
      {{"velmora", "--help", "--documents"}, Request::help, true, {"velmora"}},
      {{"velmora", "--display", ":3", "--documents", "--class=x"}, Request::run, true,
       {"velmora", "--display", ":3", "--class=x"}},
      // After "--" nothing is an option; near misses are the toolkit's.
      {{"velmora", "--", "--help", "--documents"}, Request::run, false,
       {"velmora", "--", "--help", "--documents"}},
      {{"velmora", "--help=all", "-help", "--documentsx", "--Version"}, Request::run, false,
       {"velmora", "--help=all", "-help", "--documentsx", "--Version"}},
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
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(argv[argc], nullptr);
  }
}
