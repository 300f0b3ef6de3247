// The three-way merge of data.txt with this instance's samples.
#include "database/Merge.h"

#include <unordered_map>

namespace minaura {

FileSamples ReadFileSamples(std::string_view text, Database::StoredFile& now)
{
    FileSamples file;
    file.skipped = ReadSamples(text, [&](Database::Sample& sample) {
        const uint64_t fingerprint = ContentFingerprint(sample);
        if (sample.id == 0) {
            // Numbered once merged; recorded here under id 0 until then.
            file.unnumbered.emplace_back(std::move(sample), fingerprint);
        } else {
            now.samples.emplace_back(sample.id, fingerprint);
            file.numbered[sample.id] = {std::move(sample), fingerprint};
        }
    });
    now.skipped = file.skipped.count;
    return file;
}

MergeChanges MergeFile(const Database::StoredFile& base, FileSamples& file, Database& instance)
{
    const IdMap<Database::Sample>& samples = instance.samples;
    // One change of the instance: the profiles are rebuilt once at the end when anything was
    // replaced or removed.
    Database::Batch batch(instance, "MergeFile");
    MergeChanges changes;
    IdMap<uint64_t> was;
    was.reserve(base.samples.size());
    for (const auto& [id, fingerprint] : base.samples)
        was[id] = fingerprint;
    const auto untouched = [&](IdMap<Database::Sample>::const_iterator mine, uint64_t fingerprint) {
        return mine != samples.end() && ContentFingerprint(mine->second) == fingerprint;
    };

    // Ids new to this instance, by content: the candidates for a numbering done there.
    std::unordered_multimap<uint64_t, uint64_t> newByContent;
    if (!base.unnumbered.empty()) {
        for (const auto& [id, their] : file.numbered)
            if (!was.contains(id) && !samples.contains(id))
                newByContent.emplace(their.second, id);
    }

    for (auto& [id, their] : file.numbered) {
        const auto before = was.find(id);
        const auto mine = samples.find(id);
        if (before == was.end()) {
            if (mine == samples.end()) {
                batch.Place(std::move(their.first));
                ++changes.added;
            }
        } else if (their.second != before->second && untouched(mine, before->second)) {
            // Replaced there and untouched here. Absent here means deleted here, which wins.
            batch.Place(std::move(their.first));
            ++changes.replaced;
        }
    }
    if (file.skipped.count == 0) {
        for (const auto& [id, fingerprint] : was) {
            if (file.numbered.contains(id))
                continue;
            const auto mine = samples.find(id);
            if (untouched(mine, fingerprint)) {
                batch.Erase(id);
                ++changes.removed;
            }
        }
    }

    // Lines with id 0: one of the base that still stands in the file is the one loaded here, under
    // the id it was given; the others are new and get fresh ids.
    std::unordered_multimap<uint64_t, uint64_t> givenByContent;
    for (const auto& [given, fingerprint] : base.unnumbered)
        givenByContent.emplace(fingerprint, given);
    IdMap<bool> stillThere;
    for (auto& [their, fingerprint] : file.unnumbered) {
        const auto known = givenByContent.find(fingerprint);
        if (known != givenByContent.end()) {
            their.id = known->second;
            stillThere[known->second] = true;
            givenByContent.erase(known);
            continue;
        }
        their.id = instance.UnusedID();
        batch.Place(Database::Sample(their));
        ++changes.added;
    }
    for (const auto& [given, fingerprint] : base.unnumbered) {
        if (stillThere.contains(given))
            continue;
        // Gone as a line with id 0. The file holding this instance's id means nothing was renumbered.
        const auto mine = samples.find(given);
        if (file.numbered.contains(given) || !untouched(mine, fingerprint))
            continue;
        const auto numbered = newByContent.find(fingerprint);
        if (numbered != newByContent.end()) {
            // Numbered there: that sample, already taken in under its id, is this one.
            newByContent.erase(numbered);
            batch.Erase(given);
            ++changes.replaced;
        } else if (file.skipped.count == 0) {
            batch.Erase(given);
            ++changes.removed;
        }
    }
    batch.End();
    return changes;
}

} // namespace minaura
