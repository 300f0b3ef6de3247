// Prediction, entry error, identifiers, the operations that change the samples and keep the
// profiles, the journal and the revision right, the checks of those rules, and the one-line text
// form of a sample.
#include "database/Database.h"

#include "database/Diagnostics.h"
#include "database/SampleText.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <istream>
#include <limits>
#include <ostream>
#include <random>

namespace minaura {

namespace {

constexpr double emptyMeanUnitValue = 4000.0;

// Rounds halves away from zero; nothing when the result is not a 32-bit integer, so no
// non-finite or out-of-range double ever reaches an integer conversion.
std::optional<int32_t> RoundToInt32(double x)
{
    const double r = std::round(x);
    if (!(r >= double(std::numeric_limits<int32_t>::min()) && r <= double(std::numeric_limits<int32_t>::max())))
        return std::nullopt;
    return static_cast<int32_t>(r);
}


} // namespace

int FoldAsciiCase(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? byte - 'A' + 'a' : byte;
}

namespace {

// value / unit rounded to the nearest integer, halves away from zero, in exact integer arithmetic.
int64_t RoundedQuotient(int32_t value, int32_t unit)
{
    const int64_t v = value;
    const int64_t u = unit;
    int64_t q = v / u;
    const int64_t r = v % u;
    if (2 * (r < 0 ? -r : r) >= (u < 0 ? -u : u))
        q += (v < 0) == (u < 0) ? 1 : -1;
    return q;
}

} // namespace

std::optional<int32_t> RoundedUnit(const Database::Profile& profile)
{
    return RoundToInt32(profile.total / double(profile.count));
}

double MeanUnitValue(const Database& database)
{
    return database.samples.empty() ? emptyMeanUnitValue
                                    : database.unitValueSum / double(database.samples.size());
}

namespace {

// How `value` splits into whole units of one profile: the quantity rounded as prediction rounds
// it and the relative error of that many units. Nothing when the profile has no usable unit or no
// whole unit fits; both Predict and Candidates judge every profile through this alone.
struct Fit {
    int32_t quantity = 0;
    double error = 0.0;
};
std::optional<Fit> FitOf(int32_t value, const Database::Profile& profile)
{
    const std::optional<int32_t> unit = RoundedUnit(profile);
    // A unit of 0 has no quotient; a unit outside 32 bits has no meaning.
    if (!unit || *unit == 0)
        return std::nullopt;
    const int64_t q = RoundedQuotient(value, *unit);
    // No whole unit fits; a quantity beyond 32 bits (INT32_MIN / -1) cannot be reported.
    if (q == 0 || q < std::numeric_limits<int32_t>::min() || q > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    // Rounding up can take the product just past 32 bits, so it stays 64-bit.
    const int64_t p = int64_t(*unit) * q;
    return Fit{static_cast<int32_t>(q), double(std::llabs(p - int64_t(value))) / double(p)};
}

} // namespace

Prediction Database::Predict(int32_t value) const
{
    Prediction result{RoundToInt32(double(value) / MeanUnitValue(*this)).value_or(0), "Unknown", matchLimit};

    double best = matchLimit;
    for (const auto& [name, profile] : profiles) {
        const std::optional<Fit> fit = FitOf(value, profile);
        if (fit && fit->error < best) {
            result.quantity = fit->quantity;
            result.material = name;
            result.error = fit->error;
            best = fit->error;
        }
    }
    return result;
}

std::vector<Prediction> Database::Candidates(int32_t value, size_t count) const
{
    // Errors below the match limit all sort before those at or above it, so one order by error
    // puts the matches first and the near misses after; the walk's position breaks ties, which
    // makes the first candidate the profile Predict keeps.
    struct Ranked {
        double error;
        size_t order;
        const std::string* name;
        int32_t quantity;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(profiles.size());
    for (const auto& [name, profile] : profiles)
        if (const std::optional<Fit> fit = FitOf(value, profile))
            ranked.push_back(Ranked{fit->error, ranked.size(), &name, fit->quantity});
    const size_t kept = std::min(count, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<ptrdiff_t>(kept), ranked.end(),
        [](const Ranked& a, const Ranked& b) { return a.error != b.error ? a.error < b.error : a.order < b.order; });
    std::vector<Prediction> candidates;
    candidates.reserve(kept);
    for (size_t i = 0; i < kept; ++i)
        candidates.push_back(Prediction{ranked[i].quantity, *ranked[i].name, ranked[i].error});
    return candidates;
}

float Database::GetError(int32_t value, int32_t quantity, const std::string& material) const
{
    const auto found = profiles.find(material);
    if (found == profiles.end())
        return 0.0f;
    const std::optional<int32_t> unit = RoundedUnit(found->second);
    // A profile without a finite mean cannot be measured against.
    if (!unit)
        return std::numeric_limits<float>::quiet_NaN();
    // The exact product: a wrapped 32-bit one would report a meaningless error.
    const int64_t expected = int64_t(*unit) * int64_t(quantity);
    return float(std::llabs(expected - int64_t(value))) / float(expected);
}

// ---------------------------------------------------------------------------------------------
// Changes

namespace {

// One counter for every database of the run, so no two states of any of them share a revision.
std::atomic<uint64_t> lastRevision{0};

// Past this many noted positions the next save writes every line: as cheap, and no list to keep.
constexpr size_t editsListed = 4096;

// Up to this many samples the rules are checked after every change. Beyond it, at every load,
// save and batch, and between them once the changes since the last check reach a sixteenth of the
// samples: a test that builds a large database one sample at a time stays linear, and a rule
// broken there still fails it some changes later.
constexpr size_t checkEveryChangeUpTo = 1024;
constexpr size_t checkSpacing = 16;

// Stops the program, as a failed assertion does.
[[noreturn]] void RuleBroken(const char* operation, const std::string& what)
{
    WriteRuleBroken(operation, what);
    std::abort();
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

void Database::AddSample(const Sample& sample)
{
    // Composed first and written once, so concurrent writers never split a line.
    DiagnosticLines line;
    Place(Sample(sample), true, &line);
    Finish(false, "AddSample");
}

uint64_t Database::AddNewSample(Sample sample, IdSource source)
{
    sample.id = UnusedID(source);
    const uint64_t id = sample.id;
    DiagnosticLines line;
    Place(std::move(sample), false, &line);
    Finish(false, "AddNewSample");
    return id;
}

bool Database::DeleteSample(uint64_t id)
{
    const auto found = samples.find(id);
    if (found == samples.end())
        return false;
    DiagnosticLines line;
    EraseAt(found, &line);
    Finish(false, "DeleteSample");
    return true;
}

size_t Database::RestoreSamples(std::span<const Sample> restored)
{
    DiagnosticLines lines;
    size_t added = 0;
    for (const Sample& sample : restored)
        if (!samples.contains(sample.id) && Place(Sample(sample), false, &lines) == Placed::Added)
            ++added;
    if (added > 0)
        Finish(false, "RestoreSamples");
    return added;
}

size_t Database::DeleteSamples(std::span<const uint64_t> ids)
{
    DiagnosticLines lines;
    size_t removed = 0;
    for (const uint64_t id : ids) {
        const auto found = samples.find(id);
        if (found == samples.end())
            continue;
        EraseAt(found, &lines);
        ++removed;
    }
    if (removed > 0)
        Finish(false, "DeleteSamples");
    return removed;
}

size_t Database::ReplaceSamples(std::span<const Replacement> replacements)
{
    DiagnosticLines lines;
    size_t replaced = 0;
    for (const Replacement& r : replacements) {
        const auto found = samples.find(r.before.id);
        if (r.after.id != r.before.id || found == samples.end() || found->second != r.before || r.after == r.before)
            continue;
        Place(Sample(r.after), true, &lines);
        ++replaced;
    }
    if (replaced > 0)
        Finish(false, "ReplaceSamples");
    return replaced;
}

std::vector<Database::Replacement> Database::RenameMaterial(const std::string& from, const std::string& to)
{
    std::vector<Replacement> renamed;
    if (from == to || !profiles.contains(from))
        return renamed;
    for (const auto& [id, sample] : samples)
        if (sample.material == from) {
            Sample after = sample;
            after.material = to;
            renamed.push_back(Replacement{sample, std::move(after)});
        }
    ReplaceSamples(renamed);
    return renamed;
}

std::vector<Database::Sample> Database::EraseMaterial(const std::string& name)
{
    std::vector<Sample> erased;
    if (!profiles.contains(name))
        return erased;
    std::vector<uint64_t> ids;
    for (const auto& [id, sample] : samples)
        if (sample.material == name) {
            erased.push_back(sample);
            ids.push_back(id);
        }
    DeleteSamples(ids);
    return erased;
}

void Database::RecalculateProfiles()
{
    Finish(true, "RecalculateProfiles");
}

Placed Database::Place(Sample&& sample, bool replace, DiagnosticLines* lines)
{
    const auto [found, added] = samples.try_emplace(sample.id);
    Sample& placed = found->second;
    if (added) {
        placed = std::move(sample);
        Fold(placed);
        Touched(placed.id, nullptr);
        if (lines)
            lines->Added(placed);
        return Placed::Added;
    }
    if (!replace)
        return placed == sample ? Placed::Same : Placed::Kept;
    NoteReplaced(size_t(found - samples.begin()));
    Unfold(placed);
    Touched(placed.id, &placed.material);
    placed.value = sample.value;
    placed.quantity = sample.quantity;
    placed.material.swap(sample.material);
    Fold(placed);
    if (lines)
        lines->Updated(placed);
    return Placed::Replaced;
}

void Database::EraseAt(IdMap<Sample>::iterator at, DiagnosticLines* lines)
{
    if (lines)
        lines->Deleted(at->second);
    NoteErase(size_t(at - samples.begin()));
    Unfold(at->second);
    Touched(at->second.id, &at->second.material);
    samples.erase(at);
}

void Database::FoldInto(ProfileEntry& entry, const Sample& sample)
{
    unitSum.Add(sample.value, sample.quantity);
    FoldIntoProfile(entry, sample);
}

void Database::FoldIntoProfile(ProfileEntry& entry, const Sample& sample)
{
    entry.second.count += 1;
    entry.second.sum.Add(sample.value, sample.quantity);
    // Past as many as there are profiles, listing them costs more than rounding every total.
    if (!allStale && (stale.empty() || stale.back() != &entry)) {
        if (stale.size() > profiles.size())
            allStale = true;
        else
            stale.push_back(&entry);
    }
}

void Database::Unfold(const Sample& sample)
{
    auto& entry = *profiles.find(sample.material);
    entry.second.count -= 1;
    entry.second.sum.Subtract(sample.value, sample.quantity);
    unitSum.Subtract(sample.value, sample.quantity);
    if (!allStale && (stale.empty() || stale.back() != &entry)) {
        if (stale.size() > profiles.size())
            allStale = true;
        else
            stale.push_back(&entry);
    }
}

namespace {

// The trail lists at most this many touches: a cache is at most a frame behind, so the changes
// it still needs are few, and a change larger than this (a load, a merge, deleting a large
// material) is cheaper to follow by deriving anew.
constexpr size_t trailLimit = 16384;

} // namespace

void Database::Touched(uint64_t id, const std::string* before)
{
    if (trailOverflow)
        return;
    if (trail.touches.size() >= trailLimit) {
        // Make room by forgetting the earlier changes (a cache still behind them derives anew);
        // a change that alone is this large is not listed at all.
        if (trail.revisions.empty()) {
            trailOverflow = true;
            return;
        }
        trail.from = trail.revisions.back();
        trail.revisions.clear();
        std::erase_if(trail.touches, [](const Touch& t) { return t.revision != 0; });
        if (trail.touches.size() >= trailLimit) {
            trailOverflow = true;
            return;
        }
    }
    // The revision is set when the change ends.
    trail.touches.push_back(Touch{0, id, before ? std::optional<std::string>(*before) : std::nullopt});
}

std::optional<std::span<const Database::Touch>> Database::TouchedSince(uint64_t seen) const
{
    if (seen != trail.from && !std::binary_search(trail.revisions.begin(), trail.revisions.end(), seen))
        return std::nullopt;
    const auto after = std::partition_point(trail.touches.begin(), trail.touches.end(),
        [seen](const Touch& t) { return t.revision <= seen; });
    return std::span<const Touch>(after, trail.touches.end());
}

void Database::NoteReplaced(size_t position)
{
    if (edits.positions.size() >= editsListed)
        edits.all = true;
    else if (position < edits.low)
        edits.positions.push_back(position);
}

void Database::NoteErase(size_t position)
{
    // The last sample moves into the gap, and every position from the new size on is gone.
    edits.low = std::min(edits.low, samples.size() - 1);
    NoteReplaced(position);
}

void Database::ClearEdits()
{
    edits.low = samples.size();
    edits.positions.clear();
    edits.all = false;
    if constexpr (checksRules)
        CheckRules("ClearEdits");
}

void Database::Finish(bool rebuild, const char* operation)
{
    if (rebuild) {
        profiles.clear();
        unitSum = ExactSum{};
        for (const auto& [id, sample] : samples)
            Fold(sample);
        allStale = true;
    }
    // Rounded once each, whatever number of samples came and went: the bits a rebuild gives.
    const auto round = [](std::pair<const std::string, Profile>& entry) {
        entry.second.total = entry.second.sum.Value();
        return entry.second.count == 0;
    };
    if (allStale) {
        for (auto it = profiles.begin(); it != profiles.end();)
            it = round(*it) ? profiles.erase(it) : std::next(it);
    } else {
        // Each once: an erased one must not be looked at again.
        std::sort(stale.begin(), stale.end());
        stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
        for (auto* entry : stale)
            if (round(*entry))
                profiles.erase(profiles.find(entry->first));
    }
    stale.clear();
    allStale = false;
    unitValueSum = unitSum.Value();
    revision = lastRevision.fetch_add(1, std::memory_order_relaxed) + 1;

    // The touches of this change take its revision; one too large to list starts the trail anew.
    if (trailOverflow || rebuild) {
        trail = Trail{revision, {}, {}};
        trailOverflow = false;
    } else {
        for (auto it = trail.touches.rbegin(); it != trail.touches.rend() && it->revision == 0; ++it)
            it->revision = revision;
        trail.revisions.push_back(revision);
    }
    if constexpr (checksRules) {
        if (samples.size() <= checkEveryChangeUpTo || ++changesUnchecked >= samples.size() / checkSpacing)
            CheckRules(operation);
    }
}

void Database::CheckRules(const char* operation) const
{
    changesUnchecked = 0;
    // Every sample under its own id, and the profiles and the sum exactly what folding the samples
    // gives: the sums are exact and rounded once, so even the bits agree whatever the order.
    std::unordered_map<std::string, Profile> rebuilt;
    ExactSum exactSum;
    for (const auto& [id, sample] : samples) {
        if (id != sample.id)
            RuleBroken(operation, "a sample with id " + std::to_string(sample.id) + " is held under " + std::to_string(id));
        Profile& profile = rebuilt[sample.material];
        profile.count += 1;
        profile.sum.Add(sample.value, sample.quantity);
        exactSum.Add(sample.value, sample.quantity);
    }
    for (auto& [name, profile] : rebuilt)
        profile.total = profile.sum.Value();
    const double sum = exactSum.Value();
    if (rebuilt.size() != profiles.size())
        RuleBroken(operation, std::to_string(profiles.size()) + " profiles for " + std::to_string(rebuilt.size()) +
                                  " materials");
    for (const auto& [name, want] : rebuilt) {
        const auto found = profiles.find(name);
        if (found == profiles.end())
            RuleBroken(operation, "no profile for " + Quoted(name));
        if (found->second.count != want.count || !(found->second.sum == want.sum) ||
            std::bit_cast<uint64_t>(found->second.total) != std::bit_cast<uint64_t>(want.total))
            RuleBroken(operation, "profile " + Quoted(name) + " counts " + std::to_string(found->second.count) +
                                      " with total " + std::to_string(found->second.total) + ", its samples " +
                                      std::to_string(want.count) + " with total " + std::to_string(want.total));
    }
    if (std::bit_cast<uint64_t>(sum) != std::bit_cast<uint64_t>(unitValueSum))
        RuleBroken(operation, "unit value sum " + std::to_string(unitValueSum) + ", its samples' " + std::to_string(sum));

    // The journal: every line of the kept text that it does not name as changed still holds the
    // sample at its position, or a save that patches the text writes a stale line.
    if (!stored.textKept || edits.all)
        return;
    const size_t unchanged = std::min({edits.low, samples.size(), stored.samples.size()});
    std::vector<bool> noted(unchanged);
    for (const size_t position : edits.positions)
        if (position < unchanged)
            noted[position] = true;
    for (size_t position = 0; position < unchanged; ++position) {
        if (noted[position])
            continue;
        const auto& [id, sample] = *(samples.begin() + std::ptrdiff_t(position));
        const auto& [keptId, keptFingerprint] = stored.samples[position];
        if (id != keptId || ContentFingerprint(sample) != keptFingerprint)
            RuleBroken(operation, "line " + std::to_string(position + 1) + " of the kept text is not the sample at " +
                                      "its position, and the journal does not say it changed");
    }
}

Database::Batch::~Batch()
{
    if (ended)
        return;
    try {
        End();
    } catch (...) {
        // Out of memory again while ending it: what is held stays.
    }
}

Placed Database::Batch::Place(Sample&& sample, bool replace)
{
    const Placed placed = database.Place(std::move(sample), replace, lines);
    changed = changed || placed == Placed::Added || placed == Placed::Replaced;
    return placed;
}

bool Database::Batch::Erase(uint64_t id)
{
    const auto found = database.samples.find(id);
    if (found == database.samples.end())
        return false;
    database.EraseAt(found, lines);
    changed = true;
    return true;
}

void Database::Batch::Adopt(const Sample& sample)
{
    Fold(sample);
    if (lines)
        lines->Added(sample);
}

void Database::Batch::Adopt(const Sample& sample, std::string_view text)
{
    Fold(sample);
    if (lines)
        lines->Added(text);
}

void Database::Batch::Adopting(size_t count)
{
    if (count > trailLimit)
        database.trailOverflow = true;
}

void Database::Batch::Fold(const Sample& sample)
{
    // The first and last 8 bytes of the name and its length: names that differ only in between
    // share a place, and take turns in it.
    const std::string& material = sample.material;
    const size_t size = material.size();
    uint64_t head = 0;
    uint64_t tail = 0;
    std::memcpy(&head, material.data(), std::min<size_t>(size, 8));
    if (size > 8)
        std::memcpy(&tail, material.data() + size - 8, 8);
    const size_t place = size_t(((head ^ (tail * 31) ^ size) * 0x9E3779B97F4A7C15ull) >> 58);
    ProfileEntry*& entry = recent[place];
    if (!entry || entry->first != material)
        entry = &*database.profiles.try_emplace(material).first;
    database.FoldIntoProfile(*entry, sample);
    database.Touched(sample.id, nullptr);
    changed = true;
    adopted = true;
}

void Database::Batch::End()
{
    ended = true;
    recent = {};
    // The adopted samples went into their profiles only: the total of all is the profiles' sums
    // added once, the same exact sum as adding every sample to it too.
    if (adopted) {
        database.unitSum = ExactSum{};
        for (const auto& [material, profile] : database.profiles)
            database.unitSum += profile.sum;
    }
    if (changed)
        database.Finish(false, name);
}

uint64_t Database::GenerateID()
{
    static std::mt19937 rng{std::random_device{}()};
    static std::uniform_int_distribution<uint32_t> dist{0u, 4294967295u};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    return (uint64_t(seconds) << 32) | uint64_t(dist(rng));
}

uint64_t Database::UnusedID(IdSource source) const
{
    uint64_t id = 0;
    do
        id = source();
    while (id == 0 || samples.contains(id));
    return id;
}

std::ostream& operator<<(std::ostream& stream, const Database::Sample& sample)
{
    stream << std::hex << sample.id << std::dec << ' ' << sample.value << ' ' << sample.quantity << ' '
           << sample.material;
    return stream;
}

std::istream& operator>>(std::istream& stream, Database::Sample& sample)
{
    stream >> std::hex >> sample.id >> std::dec >> sample.value >> sample.quantity;
    stream >> std::dec;
    if (!stream)
        return stream;

    // The rest of the line, less its leading blanks, is the material; the line feed stays.
    using Traits = std::istream::traits_type;
    const auto& ctype = std::use_facet<std::ctype<char>>(stream.getloc());
    for (;;) {
        const auto next = stream.peek();
        if (Traits::eq_int_type(next, Traits::eof())) {
            // A last line ending after the quantity's space is a sample with no material.
            sample.material.clear();
            return stream;
        }
        const char c = Traits::to_char_type(next);
        if (c == '\n' || c == '\r' || !ctype.is(std::ctype_base::space, c))
            break;
        stream.get();
    }
    // The rest of the line is the material. A lone carriage return ends a line as a line feed does,
    // and CR LF is one line end. Another control character, or a name longer than the limit, fails
    // the read where that byte lies, unconsumed.
    sample.material.clear();
    for (;;) {
        const auto next = stream.peek();
        if (Traits::eq_int_type(next, Traits::eof()))
            return stream;
        const char c = Traits::to_char_type(next);
        if (c == '\n' || c == '\r') {
            stream.get();
            if (c == '\r' && Traits::eq_int_type(stream.peek(), Traits::to_int_type('\n')))
                stream.get();
            return stream;
        }
        if (IsControlByte(c) || sample.material.size() == materialLimit) {
            stream.setstate(std::ios::failbit);
            return stream;
        }
        sample.material.push_back(c);
        stream.get();
    }
}

std::string Database::MatchMaterialPrefix(std::string_view prefix) const
{
    for (const auto& [name, profile] : profiles) {
        if (name.size() < prefix.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < prefix.size() && same; ++i)
            same = FoldAsciiCase(name[i]) == FoldAsciiCase(prefix[i]);
        if (same)
            return name;
    }
    return {};
}

} // namespace minaura
