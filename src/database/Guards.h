// The guard rails before a sample is recorded: an entry far from everything recorded, or a new
// material name that is most likely a known one mistyped, is asked about once before it is saved.
#pragma once

#include "database/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace minaura {

// A unit value further than this from the centre of its material's samples is asked about...
inline constexpr double guardUnitLimit = 0.20;
// ...once the material holds this many samples; values and quantities likewise wait for this many
// samples in the whole store, so the first recordings are never asked about.
inline constexpr int32_t guardMinimumCount = 3;
// A value or quantity more than this many times the largest one recorded is asked about: an order
// of magnitude, which one digit too many already makes (a scan typed onto the end of the last).
inline constexpr double guardBeyondFactor = 10.0;

// Why an entry is asked about before it is recorded.
struct Doubt {
    enum class Kind { Unit, Value, Quantity };
    Kind kind = Kind::Unit;
    double measured = 0.0;  // the entry's unit value, value or quantity
    double reference = 0.0; // the centre of its material's units, or the largest value or quantity recorded
};

// The first doubt about recording `sample` into `database`: its unit against its material's (the
// median of the samples held, once there are guardMinimumCount), then its value and its quantity
// against the largest recorded (once the store holds guardMinimumCount samples). Nothing when
// none applies.
std::optional<Doubt> DoubtEntry(const Database& database, const Database::Sample& sample);

// The edit distance of two byte strings, a swap of two neighbours counting as one edit (optimal
// string alignment); any distance above `limit` is reported as limit + 1.
int EditDistance(std::string_view a, std::string_view b, int limit);

// How many edits a name of this many letters may be from a known one and still count as the same
// name mistyped: none below 3 letters (two short names differing in a letter are as likely two
// materials), one from 3, two from 6.
int NearEditsAllowed(size_t length);

// The known material that a name not held yet most likely means: one differing from it only in
// letter case or blanks, or by up to NearEditsAllowed letters (counted without case and blanks).
// The nearest wins, then the one with more samples, then the name order. Empty when `name` is held
// already, or nothing is near.
std::string NearMaterial(const Database& database, std::string_view name);

} // namespace minaura
