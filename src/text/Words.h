#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Word-at-a-time scans read a few bytes of text as one integer and pick
// bytes out of it by position: the lowest flagged byte is the first match, a
// mask of the low n bytes keeps the first n. That holds only when the byte
// at the lowest address is the word's lowest byte, so every such load goes
// through here: a plain load on a little-endian machine, a load and a byte
// swap on a big-endian one. Scans that only ask whether any byte of a word
// matches need no particular order and may load as they like.
namespace Rov::Uridodu::Words {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "bytes are loaded in little-endian order only on a little- or big-endian machine");

// The eight bytes at p as a word whose byte i (bits 8i to 8i + 7) is p[i].
inline uint64_t Load64(const char* p) noexcept {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The four bytes at p, byte i of the word being p[i].
inline uint32_t Load32(const char* p) noexcept {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    return w;
}

// The first n bytes at p (n at most 8) as the word's low bytes, the rest
// zero; only those n bytes are read.
inline uint64_t LoadPrefix64(const char* p, std::size_t n) noexcept {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

}  // namespace Rov::Uridodu::Words
