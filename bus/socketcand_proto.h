// The socketcand protocol, as the raw-mode client of --bus socketcand uses it: ASCII
// messages in angle brackets over TCP.
//   server: < hi >                    client: < open can0 >
//   server: < ok >                    client: < rawmode >
//   server: < ok >
//   server: < frame 123 1700000000.123456 1122 >    a received frame (data hex, maybe spaced)
//   server: < rtr 1AAAAAAA 1700000000.1 2 >          a received remote frame with its length
// The time after the identifier, SECONDS.USECONDS, is when the server's interface captured
// the frame (the kernel's time stamp); 0.000000 means the server had none.
//   server: < error 20000040 >                       an error frame
//   client: < send 123 2 11 22 >  < sendrtr 1AAAAAAA 2 >
// Identifiers of eight hex digits are 29-bit, shorter ones 11-bit.
//
//   ScdStream in;
//   scd_feed(in, bytes, n, [](const std::string& msg) { ... },      // "frame 123 ..."
//                          [](const std::string& junk) { ... });    // bytes outside < >
//   CanMsg m;
//   int64_t captured_us;
//   std::string why;
//   if (scd_parse(msg, true, &m, &captured_us, &why) == SCD_FRAME) deliver(m, captured_us);
#pragma once
#include <functional>
#include <string>
#include "can_msg.h"

// The longest message accepted; longer text between '<' and '>' is junk.
constexpr size_t SCD_MAX_MESSAGE = 200;

struct ScdStream {
    std::string msg;      // text of the message being read
    bool inside = false;  // after '<'
    std::string junk;     // junk seen since the last message, kept short
};

// Splits bytes into messages (the text between '<' and '>', trimmed). Non-blank bytes
// outside messages and overlong messages go to on_junk, a short excerpt at a time.
void scd_feed(ScdStream& s, const char* data, size_t n, const std::function<void(const std::string&)>& on_message,
              const std::function<void(const std::string&)>& on_junk);

enum ScdKind {
    SCD_FRAME,        // *msg holds a received frame
    SCD_ERROR_FRAME,  // an error frame report
    SCD_OK,           // "ok"
    SCD_HI,           // "hi"
    SCD_REFUSED,      // "error ..." before raw mode: *why holds the server's text
    SCD_OTHER,        // a known message without frame content (echo, stat)
    SCD_BAD,          // not understood: *why says what is wrong
};

// raw: true once raw mode is on; before that "error ..." is a refusal, not an error frame.
// With SCD_FRAME, *time_us is the frame's capture time in microseconds since 1970, or 0
// when it carries none.
ScdKind scd_parse(const std::string& text, bool raw, CanMsg* msg, int64_t* time_us, std::string* why);

// The client's message that sends msg ("< send ... >" or "< sendrtr ... >").
std::string scd_format_send(const CanMsg& msg);
