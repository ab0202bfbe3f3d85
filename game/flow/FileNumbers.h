#pragma once
// Whole numbers read from the front end's description files.
#include <cstdint>

namespace vd {

// The whole number of the attribute `name` of the file `path`: a missing (null) or
// empty text reads as 0, as the C library reads it; a text that is not a whole number
// within 32 bits, which the library's conversion would overflow or cut short, is
// logged and reads as 0 too.
int32_t ReadFileInt(const char* text, const char* path, const char* name);

}  // namespace vd
