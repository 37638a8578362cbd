// The telnet protocol on a caller's TCP connection, kept apart from the
// descriptor so that it can be fed literal bytes. The door offers to echo and
// to suppress go-ahead and asks for an 8-bit clean line both ways; it answers
// every negotiation the client starts (refusing what it does not offer), drops
// every command and subnegotiation from what the caller typed, reads IAC IAC
// as one byte 255, takes the CR NUL and CR LF that clients send for Enter as a
// single CR, and doubles 255 in what it sends. Nothing else is changed in
// either direction: the door's own CR LF line ends go out as they are.
//
// Asked to, it also asks the client for its character set (telnet CHARSET):
// it sends DO CHARSET, accepts UTF-8 when the client's request lists it, and
// rejects any other request.
#pragma once

#include <string>
#include <string_view>

#include "terminal/caller_port.h"

struct telnet_t;
union telnet_event_t;

namespace meridane {

class TelnetFraming {
 public:
  explicit TelnetFraming(bool askCharset = false);
  ~TelnetFraming();
  TelnetFraming(const TelnetFraming&) = delete;
  TelnetFraming& operator=(const TelnetFraming&) = delete;

  // The offers made when the connection opens, appended to `wire`.
  void Start(std::string& wire);
  // Takes bytes as received from the client: what the caller typed is
  // appended to `data`, answers to negotiations to `wire`. A command or a CR
  // split across two calls is handled as if it had come in one.
  void Receive(std::string_view bytes, std::string& data, std::string& wire);
  // The door's text as it goes on the wire, appended to `wire`.
  void Send(std::string_view text, std::string& wire);
  // What the client has said of its character set so far.
  ClientCharset Announced() const { return announced_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void TakeData(std::string_view bytes);
  void TakeCharsetRequest(std::string_view request);
  void NoticeCharsetRefusal(std::string_view bytes);

  telnet_t* telnet_ = nullptr;
  std::string* data_ = nullptr;
  std::string* wire_ = nullptr;
  bool afterCr_ = false;
  bool skippingLongSubnegotiation_ = false;
  bool askCharset_ = false;
  ClientCharset announced_ = ClientCharset::Unknown;
  int commandBytes_ = 0;  // of an IAC WONT seen so far
};

}  // namespace meridane
