// Where the next CR or LF is in a text: the search every line of a screen
// goes through twice (the file's lines, then the console's rows), made one
// pass for both bytes, sixteen bytes at a time where the processor allows.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace meridane {

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at `at` that is a CR or an LF.
inline unsigned LineEndsAt(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
}
#endif

// The position of the first CR or LF at or after `from`, or text.size().
inline std::size_t FindLineEnd(std::string_view text, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= text.size(); i += 16) {
    if (const unsigned found = LineEndsAt(text.data() + i)) {
      return i + static_cast<std::size_t>(__builtin_ctz(found));
    }
  }
  if (i < text.size() && text.size() >= 16) {
    // The last sixteen bytes, overlapping those looked at already, which are
    // left out.
    const std::size_t last = text.size() - 16;
    const unsigned found = LineEndsAt(text.data() + last) & ~((1u << (i - last)) - 1u);
    return found != 0 ? last + static_cast<std::size_t>(__builtin_ctz(found)) : text.size();
  }
#endif
  for (; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') return i;
  }
  return text.size();
}

}  // namespace meridane
