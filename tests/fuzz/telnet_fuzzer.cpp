// Bytes from a telnet client: commands, negotiations, subnegotiations, CRs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "serial/telnet_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // An odd length also asks the client for its character set, so that
  // CHARSET requests of every form are read.
  meridane::TelnetFraming telnet(size % 2 == 1);
  std::string typed;
  std::string wire;
  telnet.Start(wire);
  // Fed in two pieces, so commands split across reads are exercised too.
  const auto half = bytes.size() / 2;
  telnet.Receive(bytes.substr(0, half), typed, wire);
  telnet.Receive(bytes.substr(half), typed, wire);
  telnet.Send(bytes, wire);
  return 0;
}
