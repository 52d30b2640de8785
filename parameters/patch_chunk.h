// The chunk: a container's patch memory and the values of its controls as one block of bytes,
// which the host keeps for the plug-in (a bank: all 128 patches; a preset: the current one).
//
// Layout (integers int32 little-endian; texts with the archive's length prefix):
//   magic               kChunkWithParameters when written; the three older magics are read
//   control count C
//   parameter count P   kChunkWithParameters only
//   C control ids       C names (texts) for kChunkControlsByName
//   P handles           kChunkWithParameters only; the patch parameters' handles, ascending
//   patch count N       128 for a bank, 1 for a preset
//   N patch names       an unnamed patch is written with its default name
//   C x N value texts   per control, its value in each stored patch
//   P value lists       kChunkWithParameters only; per parameter: count, then the values
//                       (list int16, float 32-bit, text)
//
// The controls are the container's direct children that are parameters (its panel controls),
// in container order; a control's id is its position among them, counted from 0. The names
// and parameters are those of the patch memory whose programs the container has: its own, or
// for a container without one the memory that keeps its modules' values.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace md {

class CContainer;
class generic_parameter;

inline constexpr int32_t kChunkControlsByName = 0x000D00FA;
inline constexpr int32_t kChunkControlsById = 0x000D00BA;
inline constexpr int32_t kChunkControlsById2 = 0x000D00CA;
inline constexpr int32_t kChunkWithParameters = 0x000D00CB;

inline constexpr const char* kSomeParametersNotLoaded = "Some parameters could not be loaded";

// The controls a chunk holds values of, in chunk order.
std::vector<generic_parameter*> ChunkControls(const CContainer& container);

// The chunk of `container`: every patch, or with `preset` the current patch only.
std::vector<uint8_t> WritePatchChunk(CContainer& container, bool preset);

// Reads a chunk into `container`: a bank into patches 0..N-1, a preset (`preset`) into the
// current patch. Each stored control goes to the next control after the one matched before
// when that one matches (by name or id), else to the first that does; stored controls without
// a match, parameter values of a handle the patch memory doesn't have (and every value after
// them, whose size can't be known), and values that are not finite numbers are dropped and
// "Some parameters could not be loaded" is shown. When the current patch was read, the controls and
// parameters show it and the parameters send it to the engine.
//
// The bytes are read completely before anything is applied: false, with nothing changed, when
// they can't be (unknown magic, bytes missing, counts beyond the bytes).
bool ReadPatchChunk(CContainer& container, std::span<const uint8_t> bytes, bool preset);

}  // namespace md
