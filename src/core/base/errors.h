#pragma once
#include <stdexcept>
#include <string>

namespace cvl {

// A value that does not fit the field it goes into, or an index out of range.
// Raised by checked arithmetic; ends the current command with the general error report.
class ERangeError : public std::range_error {
public:
  explicit ERangeError(const std::string& what) : std::range_error(what) {}
};

// Bytes of a file ended before a structure inside them did.
class ETruncated : public ERangeError {
public:
  explicit ETruncated(const std::string& what) : ERangeError(what) {}
};

// A table's bytes could not be decoded; what() says why, in words.
class ETableDecode : public ERangeError {
public:
  explicit ETableDecode(const std::string& what) : ERangeError(what) {}
};

// A composite glyph that (directly or indirectly) contains itself.
class ECycleError : public std::runtime_error {
public:
  explicit ECycleError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace cvl
