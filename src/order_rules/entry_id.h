// The id of a report's entry: eight hexadecimal digits of a 64-bit FNV-1a
// hash of the entry's bytes (its lines, each with its line end) and then of
// "#" and its place among the report's entries. The sysop notes ids and
// gives them back to the tool later, so the way they are made never
// changes.
//
// One entry's hash is a chain of multiplications, one a byte, each waiting
// for the one before; the hashes of several entries at once give the
// processor several chains to work on side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace meridane {

inline constexpr std::uint64_t kEntryHashStart = 14695981039346656037ULL;

// The hash of `bytes` after the bytes `hash` was made of.
std::uint64_t EntryHash(std::string_view bytes, std::uint64_t hash = kEntryHashStart);

// How many entries' hashes are made at once.
inline constexpr std::size_t kEntryHashesAtOnce = 16;

// The hashes of kEntryHashesAtOnce texts, each from its start; each as
// EntryHash gives it. REQUIRES: each text lies at or after the first one in
// one buffer (the entries of one block of the report; a text may be given
// more than once).
void EntryHashesAtOnce(const std::string_view* texts, std::uint64_t* hashes);
// The same without the processor's wide lanes, as it runs where they are
// missing.
void EntryHashesAtOnceInStep(const std::string_view* texts, std::uint64_t* hashes);

// The id of the entry whose bytes hash to `hash`, at `index` (from 0).
std::string EntryId(std::uint64_t hash, std::size_t index);

}  // namespace meridane
