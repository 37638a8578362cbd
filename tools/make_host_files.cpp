// Writes the host's binary files for tests and the example node:
//
//   make-host-files makewild FILE [version=4] [text=4.10] [name=Coinvale BBS]
//                                 [fileareas=20] [conferences=10]
//   make-host-files userrec FILE [name=JOHN SMITH] [profile=NEWUSER]
//                                [expiry=46376] [account=0] [netmail=0]
//                                [newsub=0] [upgrade=0] [size=671]
//
// Numbers are decimal; expiry is a day number (days since 01/01/1900, 65535
// for no date), the balances are cents.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "support/host_files.h"

namespace {

// Splits at the first equals sign, so a value may contain more of them: name=A=B gives the key
// name and the value A=B. An empty value is accepted. Without an equals sign the result is false
// and both outputs keep what they held.
bool Split(std::string_view argument, std::string& key, std::string& value) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) return false;
  key = std::string(argument.substr(0, equals));
  value = std::string(argument.substr(equals + 1));
  return true;
}

// Base 10 is given outright, so a leading zero does not mean octal: 010 is ten.
long Number(const std::string& value) {
  return std::strtol(value.c_str(), nullptr, 10);
}

// Returns the exit status 2 so that main can end with it directly, distinct from the 1 of a failed
// write.
int Usage() {
  std::cerr << "usage: make-host-files makewild|userrec FILE [key=value]...\n";
  return 2;
}

}  // namespace

// The image is built in memory and the file is opened after all arguments have been accepted, so a
// mistyped key leaves an existing file as it was.
int main(int argc, char** argv) {
  using namespace meridane::testing;
  if (argc < 3) return Usage();
  const std::string_view kind = argv[1];
  const std::string file = argv[2];
  std::string image;
  std::string key;
  std::string value;
  if (kind == "makewild") {
    MakewildFields fields;
    // The pairs start after the program name, the kind and the file. Fields not named keep the
    // defaults of the struct, and a key given twice takes its last value.
    for (int i = 3; i < argc; ++i) {
      if (!Split(argv[i], key, value)) return Usage();
      if (key == "version") {
        fields.version = static_cast<int>(Number(value));
      } else if (key == "text") {
        fields.versionText = value;
      } else if (key == "name") {
        fields.bbsName = value;
      } else if (key == "fileareas") {
        fields.maxFileArea = static_cast<std::uint16_t>(Number(value));
      } else if (key == "conferences") {
        fields.maxConference = static_cast<std::uint16_t>(Number(value));
      } else {
        return Usage();
      }
    }
    // Done after the loop, so the order of version= and text= does not matter. The text 4.10
    // counts as not chosen, even when it was typed: version=3 text=4.10 gives 3.55.
    if (fields.version == 3 && fields.versionText == "4.10") fields.versionText = "3.55";
    image = MakewildImage(fields);
  } else if (kind == "userrec") {
    UserRecordFields fields;
    for (int i = 3; i < argc; ++i) {
      if (!Split(argv[i], key, value)) return Usage();
      if (key == "name") {
        fields.name = value;
      } else if (key == "profile") {
        fields.profile = value;
      } else if (key == "expiry") {
        // The 16-bit word just holds 65535, the value for no date.
        fields.expiryWord = static_cast<std::uint16_t>(Number(value));
      } else if (key == "account") {
        // Balances are signed, so a negative number of cents can be given.
        fields.accountBalance = static_cast<std::int32_t>(Number(value));
      } else if (key == "netmail") {
        fields.netmailBalance = static_cast<std::int32_t>(Number(value));
      } else if (key == "newsub") {
        fields.newSubWord = static_cast<std::uint16_t>(Number(value));
      } else if (key == "upgrade") {
        fields.upgradeWord = static_cast<std::uint16_t>(Number(value));
      } else if (key == "size") {
        fields.size = static_cast<std::size_t>(Number(value));
      } else {
        return Usage();
      }
    }
    image = UserRecordImage(fields);
  } else {
    return Usage();
  }
  // Binary mode keeps the bytes of the image from being translated as line ends.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  // Closed before the check, because buffered bytes may fail to be written only at this point. A
  // failed open or write also leaves the stream in a failed state, so the one test below covers
  // all three.
  out.close();
  if (!out) {
    std::perror(file.c_str());
    return 1;
  }
  return 0;
}
