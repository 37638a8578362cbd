#include "serial/telnet_framing.h"

#include <libtelnet.h>

#include <stdexcept>
#include <string_view>

namespace meridane {
namespace {

// What the door is willing to do on its side (us) and to let the client do
// (him). Every other option a client asks for is refused by the library.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetFraming::TelnetFraming() {
  telnet_ = telnet_init(kOptions, &TelnetFraming::OnEvent, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetFraming::~TelnetFraming() {
  telnet_free(telnet_);
}

void TelnetFraming::Start(std::string& wire) {
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  wire_ = nullptr;
}

void TelnetFraming::Receive(std::string_view bytes, std::string& data, std::string& wire) {
  data_ = &data;
  wire_ = &wire;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  data_ = nullptr;
  wire_ = nullptr;
}

void TelnetFraming::Send(std::string_view text, std::string& wire) {
  wire_ = &wire;
  telnet_send(telnet_, text.data(), text.size());
  wire_ = nullptr;
}

void TelnetFraming::TakeData(std::string_view bytes) {
  for (char c : bytes) {
    // Enter arrives as CR NUL or CR LF (or a lone CR in binary mode); the
    // door reads a line end as one CR, so the byte after a CR is dropped
    // when it is the NUL or LF of the pair.
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\0' || c == '\n') continue;
    }
    if (c == '\r') afterCr_ = true;
    data_->push_back(c);
  }
}

void TelnetFraming::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& framing = *static_cast<TelnetFraming*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (framing.data_ != nullptr && !framing.skippingLongSubnegotiation_) {
        framing.TakeData({event->data.buffer, event->data.size});
      }
      break;
    case TELNET_EV_WARNING:
      // The library keeps at most 16 KB of a subnegotiation; past that it
      // gives up and reads the rest as data. The rest is dropped here until
      // the IAC SE that ends it. (This version leaves the warning's error
      // code unset; the buffer routine is the only one that warns this way.)
      if (event->error.func != nullptr && std::string_view(event->error.func) == "_buffer_byte") {
        framing.skippingLongSubnegotiation_ = true;
      }
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) framing.skippingLongSubnegotiation_ = false;
      break;
    case TELNET_EV_SEND:
      if (framing.wire_ != nullptr) framing.wire_->append(event->data.buffer, event->data.size);
      break;
    default:
      // Commands, negotiation results and subnegotiations carry nothing the
      // door uses; the library has already answered what needs an answer.
      break;
  }
}

}  // namespace meridane
