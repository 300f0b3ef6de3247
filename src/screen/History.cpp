// Undo and redo over the samples: each step is one change of the database, so taking back an
// import of many samples rebuilds the profiles once, not once per sample.
#include "screen/History.h"

#include "screen/Minaura.h"
#include "screen/Shortcuts.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace minaura {

namespace {

// Keeps two stacks of changes, `done` and `undone`, and moves a change from one to the other as it
// is taken back or made again. Push only records a change and does not touch the database, so the
// caller applies it. Undo and Redo both run Step, which applies the change through Apply in the
// wanted direction and words the feedback line. A Change carries full copies of its samples,
// `samples` for the state before and `after` for the replacements, paired by index.
std::string Count(size_t n)
{
    return std::to_string(n) + (n == 1 ? " sample" : " samples");
}

// What a step names in its feedback line: the sample itself, or how many came from where.
std::string Describe(const Change& change, size_t changed)
{
    // An import is named by count and source even when it brought a single sample.
    if (change.kind != Change::Kind::Import && change.samples.size() == 1)
        return DescribeSample(change.samples.front());
    std::string text = Count(changed);
    return change.source.empty() ? text : text + " from " + change.source;
}

// The material a rename, merge or material deletion started from, and the one it went to.
const std::string& FromName(const Change& change)
{
    // A static empty string, so that a reference can be returned when the change holds no samples.
    static const std::string none;
    return change.samples.empty() ? none : change.samples.front().material;
}

const std::string& ToName(const Change& change)
{
    // Only the first replacement is looked at, which relies on all samples of a rename or merge
    // going to the same material.
    static const std::string none;
    return change.after.empty() ? none : change.after.front().material;
}

// The replacements of a change, forwards or backwards.
std::vector<Database::Replacement> Replacements(const Change& change, bool forwards)
{
    std::vector<Database::Replacement> replacements;
    replacements.reserve(change.samples.size());
    // Pairs by index and stops at the shorter list. Going backwards swaps each pair, so the
    // replacement's `before` is again what the database holds at that moment.
    for (size_t i = 0; i < change.samples.size() && i < change.after.size(); ++i)
        replacements.push_back(forwards ? Database::Replacement{change.samples[i], change.after[i]}
                                        : Database::Replacement{change.after[i], change.samples[i]});
    return replacements;
}

bool Replaces(Change::Kind kind)
{
    // These kinds exchange samples one for one, so Apply sends them to ReplaceSamples; the others
    // add or delete whole samples.
    return kind == Change::Kind::Edit || kind == Change::Kind::Rename || kind == Change::Kind::Merge;
}

// Applies a change forwards (as first made, or redone) or backwards (undone); how many samples moved.
size_t Apply(Database& database, const Change& change, bool forwards)
{
    if (Replaces(change.kind))
        return database.ReplaceSamples(Replacements(change, forwards));
    // Adding a kind forwards and removing a kind backwards both come down to restoring samples.
    // Undoing a deletion has adds false and forwards false, which are equal, so it restores;
    // redoing it has false against true, so it deletes. A new kind that removes samples must be
    // listed here, or it would count as adding.
    const bool adds = change.kind != Change::Kind::Deletion && change.kind != Change::Kind::MaterialDeletion;
    if (adds == forwards)
        return database.RestoreSamples(change.samples);
    std::vector<uint64_t> ids;
    ids.reserve(change.samples.size());
    for (const Database::Sample& sample : change.samples)
        ids.push_back(sample.id);
    return database.DeleteSamples(ids);
}

// Moves the latest change of `from` that still alters something onto `to`; its line, or nothing.
std::optional<std::string> Step(Database& database, std::vector<Change>& from, std::vector<Change>& to, bool forwards)
{
    // A change that no longer alters anything is dropped from both stacks and the next older one
    // is tried, so one key press does something visible as long as any step still can.
    while (!from.empty()) {
        Change change = std::move(from.back());
        from.pop_back();
        const size_t changed = Apply(database, change, forwards);
        if (changed == 0)
            continue;
        // The line is worded from what Apply really moved, not from the size of the change: if 10
        // of 12 imported samples were still there to remove, it reads "Took back 10 samples". It
        // must be built before the change is moved away below.
        const std::string what = Describe(change, changed);
        std::string line;
        switch (change.kind) {
        case Change::Kind::Recording: line = (forwards ? "Redone " : "Undone ") + what; break;
        case Change::Kind::Deletion: line = forwards ? "Deleted " + what + " again" : "Restored " + what; break;
        case Change::Kind::Import: line = forwards ? "Imported " + what + " again" : "Took back " + what; break;
        case Change::Kind::Edit:
            // Forwards names the new sample and backwards the old one, since Describe reads
            // `samples`; an Edit therefore needs an entry in `after`.
            line = forwards ? "Changed again to " + DescribeSample(change.after.front()) : "Changed back to " + what;
            break;
        case Change::Kind::Rename:
            line = forwards ? "Renamed " + FromName(change) + " to " + ToName(change) + " again: " + Count(changed)
                            : "Renamed " + ToName(change) + " back to " + FromName(change) + ": " + Count(changed);
            break;
        case Change::Kind::Merge:
            line = forwards ? "Merged " + FromName(change) + " into " + ToName(change) + " again: " + Count(changed)
                            : "Took " + FromName(change) + " back out of " + ToName(change) + ": " + Count(changed);
            break;
        case Change::Kind::MaterialDeletion:
            line = (forwards ? "Deleted " + FromName(change) + " again: " : "Restored " + FromName(change) + ": ") +
                   Count(changed);
            break;
        }
        // Pushing onto the other stack reverses the order: undoing B and then A leaves A on top,
        // so redo makes A first and then B.
        to.push_back(std::move(change));
        return line;
    }
    return std::nullopt;
}

} // namespace

Change Replaced(Change::Kind kind, std::span<const Database::Replacement> replacements)
{
    Change change{kind, {}, {}, {}};
    // Both lists grow in the same pass, which keeps the index pairing that Replacements depends
    // on.
    for (const Database::Replacement& r : replacements) {
        change.samples.push_back(r.before);
        change.after.push_back(r.after);
    }
    return change;
}

std::string MadeLine(const Change& change)
{
    const std::string undoes = std::string(", ") + commandKeyName + "+Z undoes";
    // The change has just been made, so its full size is the count, unlike in Step, where Apply
    // reports how many samples moved.
    const size_t n = change.samples.size();
    switch (change.kind) {
    case Change::Kind::Recording: return "Recorded " + Describe(change, n) + undoes;
    case Change::Kind::Deletion: return "Deleted " + Describe(change, n) + undoes;
    case Change::Kind::Import: return "Imported " + Describe(change, n) + undoes;
    case Change::Kind::Edit:
        // Reads the front of both lists, so an Edit must hold at least one pair; FromName and
        // ToName, used by the cases below, accept empty lists.
        return "Changed " + DescribeSample(change.samples.front()) + " to " + DescribeSample(change.after.front()) + undoes;
    case Change::Kind::Rename: return "Renamed " + FromName(change) + " to " + ToName(change) + ": " + Count(n) + undoes;
    case Change::Kind::Merge: return "Merged " + FromName(change) + " into " + ToName(change) + ": " + Count(n) + undoes;
    case Change::Kind::MaterialDeletion: return "Deleted " + FromName(change) + ": " + Count(n) + undoes;
    }
    // Each case above returns, so this is reached only by a kind the switch does not list.
    return {};
}

void History::Push(Change change)
{
    done.push_back(std::move(change));
    // The undone steps were taken from a state that this change has now replaced, so they can no
    // longer be redone.
    undone.clear();
}

std::optional<std::string> History::Undo(Database& database)
{
    // Undo and Redo mirror each other: the stack to take from comes first, the one to put on
    // second, and the flag must match that order.
    return Step(database, done, undone, false);
}

std::optional<std::string> History::Redo(Database& database)
{
    return Step(database, undone, done, true);
}

} // namespace minaura
