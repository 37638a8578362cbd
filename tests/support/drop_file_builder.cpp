/*
 * Turns a map of numbered DOOR.SYS lines into the file's text, and supplies two ready maps for it,
 * one sparse and one filled in. A map can be changed by line number before it goes to
 * DropFileText, which alone sets the number of lines and their ends.
 */
#include "support/drop_file_builder.h"

namespace meridane::testing {

std::string DropFileText(const DropFileLines& lines, int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) {
    const auto line = lines.find(n);
    if (line != lines.end()) bytes += line->second;
    bytes += "\r\n";
  }
  return bytes;
}

DropFileLines LocalCallerLines(std::string_view name) {
  return {{1, "COM0:"}, {2, "5"},  {3, "8"},   {5, "38400"}, {10, std::string(name)},
          {15, "10"},   {19, "0"}, {20, "NG"}, {21, "0"},    {25, "12/31/27"}};
}

DropFileLines RemoteCallerLines(std::string_view name) {
  const char* const lines[] = {"COM1:",
                               "38400",
                               "8",
                               "1",
                               "38400",
                               "Y",
                               "N",
                               "Y",
                               "Y",
                               "",
                               "SPRINGFIELD, IL",
                               "217 555-0100",
                               "217 555-0101",
                               "",
                               "10",
                               "42",
                               "12/20/26",
                               "3600",
                               "60",
                               "GR",
                               "23",
                               "N",
                               "1,2,3",
                               "1",
                               "12/31/27",
                               "17",
                               "Z",
                               "0",
                               "0",
                               "0",
                               "9999",
                               "04/12/71",
                               "C:\\BBS\\",
                               "C:\\BBS\\",
                               "SYSOP",
                               "JOHN"};
  DropFileLines all;
  int n = 0;
  for (const char* line : lines) all[++n] = line;
  all[10] = std::string(name);
  return all;
}

}  // namespace meridane::testing
