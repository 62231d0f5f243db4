#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::sfs2x {

// The English text for a server error code, with {0}, {1}, ... replaced by the parameters.
// Code 28 is the generic one whose text is the first parameter; unknown codes give "".
std::string ErrorMessage(std::int16_t code, const std::vector<std::string>& parameters);

}  // namespace velmora::sfs2x
