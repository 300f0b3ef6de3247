// Undo and redo over the samples: each step is one change of the database, so taking back an
// import of many samples rebuilds the profiles once, not once per sample.
#include "screen/History.h"

#include "screen/Minaura.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace minaura {

namespace {

// What a step names in its feedback line: the sample itself, or how many came from where.
std::string Describe(const Change& change, size_t changed)
{
    if (change.kind != Change::Kind::Import && change.samples.size() == 1)
        return DescribeSample(change.samples.front());
    std::string text = std::to_string(changed) + (changed == 1 ? " sample" : " samples");
    return change.source.empty() ? text : text + " from " + change.source;
}

// Applies a change forwards (as first made, or redone) or backwards (undone); how many samples moved.
size_t Apply(Database& database, const Change& change, bool forwards)
{
    const bool adds = change.kind != Change::Kind::Deletion;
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
    while (!from.empty()) {
        Change change = std::move(from.back());
        from.pop_back();
        const size_t changed = Apply(database, change, forwards);
        if (changed == 0)
            continue;
        const std::string what = Describe(change, changed);
        std::string line;
        switch (change.kind) {
        case Change::Kind::Recording: line = (forwards ? "Redone " : "Undone ") + what; break;
        case Change::Kind::Deletion: line = forwards ? "Deleted " + what + " again" : "Restored " + what; break;
        case Change::Kind::Import: line = forwards ? "Imported " + what + " again" : "Took back " + what; break;
        }
        to.push_back(std::move(change));
        return line;
    }
    return std::nullopt;
}

} // namespace

void History::Push(Change change)
{
    done.push_back(std::move(change));
    undone.clear();
}

std::optional<std::string> History::Undo(Database& database)
{
    return Step(database, done, undone, false);
}

std::optional<std::string> History::Redo(Database& database)
{
    return Step(database, undone, done, true);
}

} // namespace minaura
