#pragma once
// Whole numbers read from the front end's description files.
#include <cstdint>

namespace vd {

// The whole number of the attribute `name` of the file `path`, read as the C library's
// atoi reads it: leading white space, an optional sign and the digits that follow; the
// rest of the text is ignored and logged once for each file and name (a hand-edited
// "1024px" reads 1024, "abc" reads 0). A missing (null) or empty text reads as 0. A
// number that does not fit in 32 bits, which atoi would overflow or cut short, is
// logged and reads as 0.
int32_t ReadFileInt(const char* text, const char* path, const char* name);

}  // namespace vd
