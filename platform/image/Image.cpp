/*
 * Turns DDS and PNG texture bytes, in memory or read from disk, into an Image whose levels are
 * stored face by face and, within each face, from the largest mip to the smallest. Decode looks at
 * the leading magic bytes and hands off to DecodeDds or DecodePng. LoadFile reads the file through
 * fs and puts the path in front of any error. DDS headers are checked, their pixel layout is
 * mapped to one of the shared format codes, and the byte total from LevelSize is compared with the
 * data before anything is copied. PNGs are walked chunk by chunk and inflated through zlib before
 * stb_image decodes them. On every failure the function returns false, puts a message in error and
 * leaves out unchanged.
 */
#include "platform/image/Image.h"

#include <cstring>
#include <limits>

#include "platform/fs/FileSystem.h"

// Only the PNG decoder, kept private to this library.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// This matches kMaxDimension, so stb itself also refuses a PNG side longer than the limit checked
// below.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#include <zlib.h>

namespace plat {
namespace image {

namespace {

// DDS header layout (offsets after the four-byte magic).
constexpr size_t kMagicSize = 4;
constexpr size_t kHeaderSize = 124;
constexpr size_t kPixelFormatSize = 32;
constexpr uint32_t kFlagsDepth = 0x800000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40;
constexpr uint32_t kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;
constexpr uint32_t kFourCCDX10 = 0x30315844;

// Larger than any texture the game uses, small enough that sizes cannot overflow.
constexpr uint32_t kMaxDimension = 16384;
constexpr uint32_t kMaxDepth = 2048;

// Little-endian read: the bytes 01 02 00 00 give 0x201, which is 513.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Halves the size once per mip level and never goes below 1. For example, 5 becomes 1 at mip 2,
// and at mip 3 the shift gives 0, which is clamped to 1.
uint32_t MipDim(uint32_t d, uint32_t mip) {
  d >>= mip;
  return d ? d : 1;
}

// Counts the levels until the largest side reaches 1. For 256x64x1, 256 is halved eight times, so
// the result is 9.
uint32_t MaxMipCount(uint32_t w, uint32_t h, uint32_t d) {
  uint32_t m = w > h ? w : h;
  if (d > m) m = d;
  uint32_t n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Reads the low byte first, the same order as the ReadU32 layout, and prints non-printable bytes
// as '?' so the code can go into an error message.
std::string FourCCText(uint32_t code) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    char c = char((code >> (8 * i)) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

// Returns false so that a caller can write return Fail(...) in one statement.
bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

// The stored pixel layout of an uncompressed DDS, turned into one of our formats.
enum class Swizzle { None, RgbaToBgra };

// pf points at the 32-byte pixel-format block. A FourCC is taken as-is only for the listed codes.
// Without one, the RGB masks must match one of two 32-bit byte orders, or the block must describe
// a bare 8-bit alpha layout.
bool ReadPixelFormat(const uint8_t* pf, uint32_t& format, Swizzle& swizzle, std::string& error) {
  const uint32_t size = ReadU32(pf);
  const uint32_t flags = ReadU32(pf + 4);
  const uint32_t fourCC = ReadU32(pf + 8);
  const uint32_t bits = ReadU32(pf + 12);
  const uint32_t rMask = ReadU32(pf + 16), gMask = ReadU32(pf + 20), bMask = ReadU32(pf + 24),
                 aMask = ReadU32(pf + 28);
  swizzle = Swizzle::None;
  if (size != kPixelFormatSize) return Fail(error, "DDS pixel format has a bad size");

  if (flags & kPfFourCC) {
    switch (fourCC) {
      case kFormatDXT1:
      case kFormatDXT3:
      case kFormatDXT5:
      // Some writers store a Direct3D format number instead of a character code.
      case kFormatA8R8G8B8:
      case kFormatX8R8G8B8:
      case kFormatA8:
        format = fourCC;
        return true;
      case kFourCCDX10:
        return Fail(error, "DDS with the extended (DX10) header is not supported");
      default:
        return Fail(error, "DDS format '" + FourCCText(fourCC) + "' is not supported");
    }
  }
  // Alpha counts only when a flag marks it and the mask is nonzero.
  const bool hasAlpha = (flags & (kPfAlphaPixels | kPfAlpha)) && aMask != 0;
  if ((flags & kPfRgb) && bits == 32) {
    if (rMask == 0x00FF0000 && gMask == 0x0000FF00 && bMask == 0x000000FF) {
      // The result is A8R8G8B8 only when alpha sits in the top byte. Any other alpha mask is
      // loaded as X8R8G8B8.
      format = hasAlpha && aMask == 0xFF000000 ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
      return true;
    }
    // The red and blue masks are exchanged, so each pixel's bytes 0 and 2 are swapped later in
    // DecodeDds.
    if (rMask == 0x000000FF && gMask == 0x0000FF00 && bMask == 0x00FF0000) {
      format = hasAlpha && aMask == 0xFF000000 ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
      swizzle = Swizzle::RgbaToBgra;
      return true;
    }
  }
  if ((flags & kPfAlpha) && !(flags & kPfRgb) && bits == 8 && aMask == 0xFF) {
    format = kFormatA8;
    return true;
  }
  return Fail(error, "DDS pixel layout (" + std::to_string(bits) + " bits) is not supported");
}

bool DecodeDds(const uint8_t* bytes, size_t size, Image& out, std::string& error) {
  // Decode has already matched the magic, so only the size of the 124-byte header is checked here.
  if (size < kMagicSize + kHeaderSize) return Fail(error, "DDS file is truncated (header)");
  const uint8_t* h = bytes + kMagicSize;
  if (ReadU32(h) != kHeaderSize) return Fail(error, "DDS header has a bad size");
  const uint32_t flags = ReadU32(h + 4);
  const uint32_t height = ReadU32(h + 8);
  const uint32_t width = ReadU32(h + 12);
  const uint32_t depthField = ReadU32(h + 20);
  const uint32_t mipField = ReadU32(h + 24);
  const uint32_t caps2 = ReadU32(h + 108);

  Image img;
  Swizzle swizzle;
  // The pixel-format block starts 72 bytes into the header and ends inside it, at offset 104.
  if (!ReadPixelFormat(h + 72, img.format, swizzle, error)) return false;

  if (width == 0 || height == 0) return Fail(error, "DDS has a zero width or height");
  if (width > kMaxDimension || height > kMaxDimension)
    return Fail(error, "DDS size " + std::to_string(width) + "x" + std::to_string(height) +
                           " is too large");

  img.width = width;
  img.height = height;
  img.depth = 1;
  img.faces = 1;
  img.kind = Kind::Texture2D;
  // A cube map is accepted only when all six face bits are set, which makes faces 6. Because the
  // branches are exclusive, a file is never both a cube and a volume.
  if (caps2 & kCaps2Cubemap) {
    if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces)
      return Fail(error, "DDS cube map without all six faces is not supported");
    if (width != height) return Fail(error, "DDS cube map faces are not square");
    img.kind = Kind::Cube;
    img.faces = 6;
  } else if ((caps2 & kCaps2Volume) || ((flags & kFlagsDepth) && depthField > 1)) {
    if (depthField == 0) return Fail(error, "DDS volume has a zero depth");
    if (depthField > kMaxDepth) return Fail(error, "DDS volume depth is too large");
    img.kind = Kind::Volume;
    img.depth = depthField;
  }

  // A count of 0 is written by tools for a texture without a mip chain.
  img.mipLevels = mipField ? mipField : 1;
  // A 256x64 texture can have at most 9 levels, so a header claiming 10 is rejected.
  const uint32_t maxMips = MaxMipCount(img.width, img.height, img.depth);
  if (img.mipLevels > maxMips)
    return Fail(error, "DDS claims " + std::to_string(img.mipLevels) + " mip levels; at most " +
                           std::to_string(maxMips) + " fit its size");

  // Sizes are bounded above, so the total fits in 64 bits; check it against the data.
  uint64_t total = 0;
  // Each term is at most 16384*16384*4*2048 bytes, which is 2^41, so the sum and the
  // multiplication by faces cannot overflow 64 bits.
  for (uint32_t mip = 0; mip < img.mipLevels; ++mip)
    total += LevelSize(img.format, MipDim(img.width, mip), MipDim(img.height, mip),
                       MipDim(img.depth, mip));
  total *= img.faces;
  // Cannot underflow, because the header check above guarantees that size is at least 128. Bytes
  // past the total are ignored.
  const uint64_t available = size - kMagicSize - kHeaderSize;
  if (total > available)
    return Fail(error, "DDS file is truncated: its levels need " + std::to_string(total) +
                           " bytes, " + std::to_string(available) + " are present");

  const uint8_t* p = bytes + kMagicSize + kHeaderSize;
  // The layout is face-major: all mips of face 0 come before face 1, matching the order in the
  // file.
  img.levels.reserve(size_t(img.faces) * img.mipLevels);
  for (uint32_t face = 0; face < img.faces; ++face) {
    for (uint32_t mip = 0; mip < img.mipLevels; ++mip) {
      Level level;
      level.width = MipDim(img.width, mip);
      level.height = MipDim(img.height, mip);
      level.depth = MipDim(img.depth, mip);
      const size_t n = LevelSize(img.format, level.width, level.height, level.depth);
      level.data.assign(p, p + n);
      p += n;
      if (swizzle == Swizzle::RgbaToBgra)
        for (size_t i = 0; i + 3 < n; i += 4) std::swap(level.data[i], level.data[i + 2]);
      img.levels.push_back(std::move(level));
    }
  }
  out = std::move(img);
  return true;
}

// PNG stores its chunk lengths and its IHDR fields big-endian.
uint32_t ReadU32BigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The decoder trusts a PNG's chunk lengths (it reserves what an IDAT declares) and
// misbehaves on an empty IDAT: the chunk list is walked here first. Signature, then IHDR
// with sane dimensions, every chunk within the file, at least one IDAT and none
// empty, and IEND.
constexpr uint64_t kMaxPngPixels = uint64_t(8192) * 8192;

bool CheckPngChunks(const uint8_t* bytes, size_t size, std::string& error) {
  size_t pos = 8;  // after the signature
  bool first = true, haveData = false;
  while (true) {
    // pos never passes size, because each step adds a length already checked to fit, so this
    // subtraction cannot wrap.
    if (size - pos < 12) return Fail(error, "PNG chunk list is truncated (no IEND)");
    const uint32_t length = ReadU32BigEndian(bytes + pos);
    const std::string type(reinterpret_cast<const char*>(bytes + pos + 4), 4);
    const uint8_t* data = bytes + pos + 8;
    if (length > size - pos - 12)
      return Fail(error, "PNG chunk '" + FourCCText(ReadU32(bytes + pos + 4)) + "' declares " +
                             std::to_string(length) + " bytes; " + std::to_string(size - pos - 12) +
                             " remain in the file");
    if (first) {
      // IHDR must be the first chunk and exactly 13 bytes long. Its width and height are its first
      // two fields.
      if (type != "IHDR" || length != 13) return Fail(error, "PNG does not start with IHDR");
      const uint32_t width = ReadU32BigEndian(data), height = ReadU32BigEndian(data + 4);
      // The pixel cap is 8192*8192, about 67 million pixels. So 16384x4096 just passes, while
      // 16384x8192 fails even though each side is within limits.
      if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension ||
          uint64_t(width) * height > kMaxPngPixels)
        return Fail(error, "PNG size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is zero or too large");
      first = false;
    } else if (type == "IHDR") {
      return Fail(error, "PNG has a second IHDR");
    } else if (type == "IDAT") {
      if (length == 0) return Fail(error, "PNG has an empty IDAT chunk");
      haveData = true;
    } else if (type == "IEND") {
      if (!haveData) return Fail(error, "PNG has no image data (IDAT)");
      return true;
    }
    // The walk ends at IEND, and bytes after it are not examined.
    pos += size_t(length) + 12;
  }
}

// The decoder takes the two distance codes deflate leaves unused (30, 31) as a distance
// of 0 and copies bytes it has not written yet: the picture would hold whatever the
// heap held, and the same file could load once and fail the next time. zlib refuses
// such a stream, so the image data (the IDAT chunks, in order, of a chunk list already
// checked) goes through it first.
bool CheckPngData(const uint8_t* bytes, size_t size, std::string& error) {
  // Checking the data needs both chunk bounds checked beforehand and IDAT chunks taken in file
  // order, since deflate continues across chunk boundaries.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Fail(error, "PNG image data could not be checked");
  // The inflated output is thrown away; only whether the stream is valid matters here.
  uint8_t scratch[16384];
  int result = Z_OK;
  for (size_t pos = 8; result == Z_OK && pos + 12 <= size;) {
    const uint32_t length = ReadU32BigEndian(bytes + pos);
    if (std::memcmp(bytes + pos + 4, "IDAT", 4) == 0) {
      z.next_in = const_cast<Bytef*>(bytes + pos + 8);
      z.avail_in = length;
      do {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        result = inflate(&z, Z_NO_FLUSH);
      } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
      // Z_BUF_ERROR here means no progress was possible with this input, so the stream moves on to
      // the next IDAT.
      if (result == Z_BUF_ERROR) result = Z_OK;  // wants the next IDAT
    }
    pos += size_t(length) + 12;
  }
  // Uses zlib's own message when it has one. Otherwise an OK result means the stream never reached
  // its end.
  const std::string why = z.msg ? z.msg : result == Z_OK ? "it ends early" : "unreadable";
  inflateEnd(&z);
  // Only Z_STREAM_END passes, so a valid but unfinished stream is rejected too.
  if (result != Z_STREAM_END) return Fail(error, "PNG image data is corrupt (" + why + ")");
  return true;
}

bool DecodePng(const uint8_t* bytes, size_t size, Image& out, std::string& error) {
  // stbi_load_from_memory takes its length as an int.
  if (size > size_t(std::numeric_limits<int>::max())) return Fail(error, "PNG file is too large");
  if (!CheckPngChunks(bytes, size, error) || !CheckPngData(bytes, size, error)) return false;
  int w = 0, h = 0, comp = 0;
  // Always asks for four channels, whatever the PNG holds, so n below is exactly w*h*4.
  stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &w, &h, &comp, 4);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    return Fail(error, std::string("PNG could not be decoded: ") + (why ? why : "unknown error"));
  }
  Image img;
  img.kind = Kind::Texture2D;
  img.format = kFormatA8R8G8B8;
  img.width = uint32_t(w);
  img.height = uint32_t(h);
  img.depth = 1;
  img.mipLevels = 1;
  img.faces = 1;
  Level level{img.width, img.height, 1, {}};
  // Bounded by the pixel cap, this is at most about 256 MiB.
  const size_t n = size_t(w) * size_t(h) * 4;
  level.data.resize(n);
  // stb gives R,G,B,A; A8R8G8B8 is B,G,R,A in memory.
  for (size_t i = 0; i < n; i += 4) {
    level.data[i] = pixels[i + 2];
    level.data[i + 1] = pixels[i + 1];
    level.data[i + 2] = pixels[i];
    level.data[i + 3] = pixels[i + 3];
  }
  stbi_image_free(pixels);
  img.levels.push_back(std::move(level));
  out = std::move(img);
  return true;
}

}  // namespace

// Only the three DXT block formats count as compressed.
bool IsCompressed(uint32_t format) {
  return format == kFormatDXT1 || format == kFormatDXT3 || format == kFormatDXT5;
}

// Block formats round each side up to whole 4x4 blocks, at 8 bytes per block for DXT1 and 16 for
// DXT3 and DXT5. A 5x3 DXT1 level is 2*1*8 = 16 bytes. An unknown format gives 0.
size_t LevelSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth) {
  const size_t w = width, h = height, d = depth;
  switch (format) {
    case kFormatDXT1:
      return ((w + 3) / 4) * ((h + 3) / 4) * 8 * d;
    case kFormatDXT3:
    case kFormatDXT5:
      return ((w + 3) / 4) * ((h + 3) / 4) * 16 * d;
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8:
      return w * h * 4 * d;
    case kFormatA8:
      return w * h * d;
    default:
      return 0;
  }
}

bool Decode(const uint8_t* bytes, size_t size, Image& out, std::string& error) {
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Null or empty input is rejected before any signature is read.
  if (!bytes || size == 0) return Fail(error, "empty texture data");
  if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0) return DecodeDds(bytes, size, out, error);
  if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0)
    return DecodePng(bytes, size, out, error);
  return Fail(error, "unknown texture file type (neither DDS nor PNG)");
}

bool LoadFile(const std::string& path, Image& out, std::string& error) {
  std::vector<char> data;
  fs::FileStatus status;
  if (!fs::ReadFile(path, data, &status))
    return Fail(error, std::string("texture file ") + fs::Describe(status) + ": " + path);
  if (!Decode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, error)) {
    // Decode has already filled error, and the path is put in front of it.
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace image
}  // namespace plat
