/*
 * Builds a whole picture in memory and returns its file bytes. Pixels are asked for row by row
 * from the top, gathered uncompressed, deflated in one go and then framed as chunks behind the
 * signature. No state outlives a call.
 */
#pragma once
// 8-bit RGBA PNG pictures made with zlib, for fixtures and benchmarks.
// Users link ZLIB::ZLIB.

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tesk::test {

namespace png_detail {
inline void put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}
// The length counts the data alone, while the checksum covers type and data, hence the joined
// body. An empty IEND is therefore 12 bytes: length 0, four letters, checksum.
inline void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}
}  // namespace png_detail

// The picture whose pixel (x, y) is pixel(x, y) as 0xRRGGBBAA.
inline std::string rgba_png(std::uint32_t width, std::uint32_t height,
                            const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& pixel) {
  std::string header;
  png_detail::put32(header, width);
  png_detail::put32(header, height);
  // The explicit 5 keeps the zero bytes, which would otherwise end the literal after two
  // characters.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string raw;
  raw.reserve((width * 4 + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Each row starts with its filter byte, 0 for unfiltered, so a 2x3 picture has (2 * 4 + 1) * 3
    // = 27 raw bytes.
    raw += '\0';
    for (std::uint32_t x = 0; x < width; ++x) png_detail::put32(raw, pixel(x, y));
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  // compress2 has lowered packed_size from the upper bound to the real length; uncut, zero padding
  // would end up in IDAT.
  packed.resize(packed_size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png_detail::chunk(png, "IHDR", header);
  png_detail::chunk(png, "IDAT", packed);
  png_detail::chunk(png, "IEND", "");
  return png;
}

}  // namespace tesk::test
