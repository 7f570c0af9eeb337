// The exception classes every part of Kolwerra raises. A failure is always an exception that
// carries a message text; nothing returns an error code for a failed file.
#pragma once

#include <stdexcept>
#include <string>

namespace kw {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
  std::string Message() const { return what(); }
};

// A short exact read ("Stream read error").
class EReadError : public Exception { using Exception::Exception; };
// A write to a stream that could not take all bytes.
class EWriteError : public Exception { using Exception::Exception; };
// A file that cannot be opened, created or renamed.
class EFOpenError : public Exception { using Exception::Exception; };
class EInOutError : public Exception { using Exception::Exception; };
class EInvalidGraphic : public Exception { using Exception::Exception; };
class EInvalidGraphicOperation : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };

inline constexpr const char* kStreamReadError = "Stream read error";

}  // namespace kw
