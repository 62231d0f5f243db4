#pragma once

#include <stdexcept>
#include <string>

namespace velmora::sfs2x {

// Malformed or hostile bytes, or a value that cannot be encoded.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A packet above the size limit, in either direction. The link that produced it must be closed.
class MessageTooLargeError : public CodecError {
 public:
  using CodecError::CodecError;
};

// A typed getter found the key but with another type.
class WrongTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora::sfs2x
