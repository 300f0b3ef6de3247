// The storage object of UserStorage.h, and Database's load and save on top of the default one.
#include "database/UserStorage.h"

#include "database/Diagnostics.h"
#include "database/FileSystem.h"
#include "database/LargeBlocks.h"
#include "database/Merge.h"
#include "database/SampleText.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace minaura {

namespace {

constexpr const char* dataFile = "data.txt";
constexpr const char* lockFile = "data.txt.lock";
// A save takes well under a second; a temporary file this old belongs to a save that died.
constexpr int64_t orphanAge = int64_t(10) * 60 * SDL_NS_PER_SECOND;

// The process id a temporary file's name carries, as TemporarySuffix writes it
// ("<name>.<pid>-<16 hex digits>.tmp"); 0 for names of other forms, from earlier versions.
uint64_t WriterOf(std::string_view name)
{
    if (!name.ends_with(".tmp"))
        return 0;
    name.remove_suffix(4);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return 0;
    const std::string_view middle = name.substr(dot + 1);
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string_view::npos || middle.size() - dash - 1 != 16 || dash > 19)
        return 0;
    uint64_t pid = 0;
    for (const char c : middle.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + uint64_t(c - '0');
    }
    return pid;
}

std::string UnreadCopyName(unsigned n)
{
    return std::string(dataFile) + ".unread-" + std::to_string(n);
}

// What the log says of skipped lines, e.g. "Skipped 2 unreadable lines of database file from line 3".
std::string SkippedText(const SkippedLines& skipped)
{
    if (skipped.count == 1)
        return "Skipped unreadable line " + std::to_string(skipped.first) + " of database file";
    return "Skipped " + std::to_string(skipped.count) + " unreadable lines of database file from line " +
           std::to_string(skipped.first);
}

// How many samples a text can hold, for reserving room: its lines that do not start blank, but
// never more than one per 8 bytes (a sample's line is longer), so a file of short damaged lines
// does not make an index larger than the file. Reserving for every sample keeps a large file from
// moving all samples and rebuilding the index as they come.
size_t SampleEstimate(std::string_view text)
{
    size_t lines = text.empty() || text[0] == '\n' ? 0 : 1;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t last = text.empty() ? 0 : text.size() - 1;
    size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each with the byte after it, instead of one library call per line.
    // Each byte of `counts` counts the line starts at its place over up to 255 blocks; the sum of
    // absolute differences from zero then adds them up.
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i carriage = _mm_set1_epi8('\r');
    while (at + 16 <= last) {
        __m128i counts = _mm_setzero_si128();
        for (int block = 0; block < 255 && at + 16 <= last; ++block, at += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
            const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(next, feed), _mm_cmpeq_epi8(next, carriage));
            // A match is all ones, -1: subtracting it counts one.
            counts = _mm_sub_epi8(counts, _mm_andnot_si128(blank, _mm_cmpeq_epi8(here, feed)));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        lines += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; at < last; ++at)
        lines += p[at] == '\n' && p[at + 1] != '\n' && p[at + 1] != '\r' ? 1 : 0;
    return std::min(lines, text.size() / 8);
}

// Whether data.txt still holds what was last loaded or saved, from its size and the hash of its bytes.
bool Unchanged(const Database::StoredFile& stored, std::string_view text, uint64_t hash)
{
    return stored.size == text.size() && (text.empty() || stored.hash == hash);
}

// SDL's error for what escaped an operation: allocation failure or anything else.
void SetErrorFromException(std::exception_ptr caught)
{
    try {
        std::rethrow_exception(caught);
    } catch (const std::bad_alloc&) {
        SDL_OutOfMemory();
    } catch (const std::exception& e) {
        SDL_SetError("%s", e.what());
    } catch (...) {
        SDL_SetError("unexpected failure");
    }
}

// Writes the sample's line at the end of `out`; false when there is no memory for it. Sets `feed`
// when its material holds a line feed, which makes the text's lines no longer one per sample.
bool AppendLine(ByteBlock& out, const Database::Sample& sample, bool& feed)
{
    const size_t bound = SampleTextBound(sample) + 1;
    if (out.size + bound > out.Capacity() &&
        !out.Reserve(std::max(out.Capacity() + out.Capacity() / 4, out.size + bound + 4096)))
        return false;
    char* end = WriteSampleText(out.Data() + out.size, sample);
    *end++ = '\n';
    out.size = size_t(end - out.Data());
    feed = feed || sample.material.find('\n') != std::string::npos;
    return true;
}

bool AppendBytes(ByteBlock& out, std::string_view bytes)
{
    if (out.size + bytes.size() > out.Capacity() && !out.Reserve(out.size + bytes.size() + out.Capacity() / 4 + 4096))
        return false;
    if (!bytes.empty())
        std::memcpy(out.Data() + out.size, bytes.data(), bytes.size());
    out.size += bytes.size();
    return true;
}

// The byte after `count` more line feeds from `at`, in a text whose lines all end with one.
size_t SkipLines(std::string_view text, size_t at, size_t count)
{
    for (; count > 0 && at < text.size(); --count) {
        const void* feed = std::memchr(text.data() + at, '\n', text.size() - at);
        at = feed ? size_t(static_cast<const char*>(feed) - text.data()) + 1 : text.size();
    }
    return at;
}

// Where line `line` starts in a text of `lines` lines that all end with a line feed, counted back
// from the end: quick for the lines near it.
size_t LineStartFromEnd(std::string_view text, size_t lines, size_t line)
{
    size_t at = text.size();
    for (size_t k = line; k < lines && at > 0; ++k) {
        --at;
        while (at > 0 && text[at - 1] != '\n')
            --at;
    }
    return at;
}

} // namespace


// Reads every readable sample, each a new sample or the replacement of an earlier line's, and
// records the text as the database's stored file. Returns the lines it skipped.
SkippedLines UserStorage::LoadSamples(Database& database, std::string_view text)
{
    // Whether the text is exactly what the writer makes of the samples it gives: then it is kept,
    // and the first save patches it instead of writing every line anew.
    bool written = ByteOrderMarkLength(text) == 0;
    size_t writtenTo = 0;
    const size_t estimate = SampleEstimate(text);
    // With room for the samples recorded after it: the first one would otherwise move the whole
    // array. Room never touched costs no memory.
    database.samples.reserve(estimate + estimate / 32 + 16);
    database.stored.samples.reserve(estimate + estimate / 32 + 16);
    // The samples go in in file order without looking up their ids, and the index is made at
    // once afterwards: looked up one by one, a large file is bound by one cache miss per sample.
    bool unnumbered = false;
    const SkippedLines skipped = ReadSamples(text, [&](Database::Sample& sample, size_t begin, size_t end, bool plain) {
        // A skipped line between two samples leaves a gap: the text is not the writer's. Most
        // lines are known to be the writer's from reading them; the others are formed and compared.
        written = written && begin == writtenTo &&
                  (plain || IsWrittenLine(text.substr(begin, end - begin), sample));
        writtenTo = end;
        unnumbered = unnumbered || sample.id == 0;
        const uint64_t id = sample.id;
        database.samples.AppendUnindexed(id, std::move(sample));
    });
    // Each line's id and fingerprint go into the stored file only after the index is made, when
    // its scratch list is gone: the two never take memory at once.
    const auto storeLines = [&](const Database::Sample& sample) {
        if (sample.id != 0)
            database.stored.samples.emplace_back(sample.id, ContentFingerprint(sample));
    };
    DiagnosticLines report;
    Database::Batch change(database, "FromUserStorage", &report);
    bool replaced = false;
    if (!unnumbered && database.samples.IndexAppended()) {
        // Every sample is new. Its "Added new sample: " line holds its text form, which in a file
        // that is the writer's is its line as it stands: copied, not formed anew.
        size_t line = 0;
        change.Adopting(database.samples.size());
        for (const auto& [id, sample] : database.samples) {
            storeLines(sample);
            if (written) {
                const size_t feed = text.find('\n', line);
                change.Adopt(sample, text.substr(line, feed - line));
                line = feed + 1;
            } else {
                change.Adopt(sample);
            }
        }
    } else {
        // Repeated ids, or lines without one (which get one no held sample has): each sample
        // goes in after the ones before it, a later line replacing an earlier one's sample. Such a
        // file is never kept as written.
        for (const auto& [id, sample] : database.samples)
            storeLines(sample);
        for (auto& [id, sample] : database.samples.TakeAll()) {
            if (sample.id == 0) {
                sample.id = database.UnusedID();
                database.stored.unnumbered.emplace_back(sample.id, ContentFingerprint(sample));
            }
            replaced = change.Place(std::move(sample)) == Placed::Replaced || replaced;
        }
    }
    change.End();
    // Every line is out before anything that follows it in the log.
    report.Flush();
    database.stored.size = text.size();
    database.stored.skipped = skipped.count;
    // Repeated ids and lines with id 0 do not come back as they were written.
    database.stored.textKept = written && writtenTo == text.size() && skipped.count == 0 && !replaced &&
                               database.stored.unnumbered.empty();
    // The kept text itself tells whether the file changed; otherwise its hash does.
    if (!database.stored.textKept)
        database.stored.hash = HashBytes(text);
    database.ClearEdits();
    return skipped;
}

// The new text of data.txt. Each sample's line is exactly the writer's, in the samples' order;
// when the kept text can be patched, only the lines of samples changed since (the noted positions,
// and every position from the fewest samples held on) are written anew, and a save that only added
// or only erased at the end works on the kept text where it lies.
namespace {

// One line rewritten inside the kept block itself, the lines after it moved up or down: what puts
// the kept text back when the file cannot be written.
struct InPlaceLine {
    size_t start = 0;         // where the line starts
    size_t newLength = 0;     // its length, line feed included, now
    size_t oldEnd = 0;        // where the line ended before
    size_t tail = 0;          // the bytes after it that were moved
    std::string oldLine;      // the line as it was
    std::string overwritten;  // the kept bytes a longer line pushed the tail over
};

} // namespace

struct UserStorage::Composed {
    ByteBlock* text = nullptr;  // the kept block or the spare; null when out of memory
    bool patched = false;       // only `marked` and the lines from `from` on were written anew
    std::vector<size_t> marked; // positions below `from` written anew, ascending
    size_t from = 0;
    bool feed = false;          // a material holds a line feed
    std::optional<InPlaceLine> inPlace;
};

namespace {

// Undoes Compose's rewriting of one line inside the kept block.
void TakeBack(ByteBlock& kept, const InPlaceLine& change, size_t keptSize)
{
    char* data = kept.Data();
    std::memmove(data + change.oldEnd, data + change.start + change.newLength, change.tail);
    std::memcpy(data + change.start, change.oldLine.data(), change.oldLine.size());
    std::memcpy(data + change.oldEnd + change.tail, change.overwritten.data(), change.overwritten.size());
    kept.size = keptSize;
}

} // namespace

UserStorage::Composed UserStorage::Compose(Database& database)
{
    ByteBlock& spare = buffer;
    ByteBlock& kept = database.stored.text;
    const IdMap<Database::Sample>& samples = database.samples;
    const size_t before = database.stored.samples.size();
    const size_t after = samples.size();
    Composed composed;
    composed.patched = database.stored.textKept && !database.edits.all;
    if (composed.patched) {
        composed.from = std::min({database.edits.low, before, after});
        for (size_t p : database.edits.positions)
            if (p < composed.from)
                composed.marked.push_back(p);
        std::sort(composed.marked.begin(), composed.marked.end());
        composed.marked.erase(std::unique(composed.marked.begin(), composed.marked.end()), composed.marked.end());
    }
    if (composed.patched && composed.marked.size() == 1 && composed.from == after) {
        // One sample replaced, or deleted (the last one moved into its place): that line is
        // rewritten where it stands, and the rest moved by the difference in length, instead of
        // copying the whole text into a second block of its size (which a first such save would
        // take fresh from the system, a page fault per page).
        const std::string_view old = kept.View();
        const size_t p = composed.marked.front();
        const size_t start = SkipLines(old, 0, p);
        const size_t oldEnd = SkipLines(old, start, 1);
        const size_t end = before - composed.from < composed.from - (p + 1)
                               ? LineStartFromEnd(old, before, composed.from)
                               : SkipLines(old, oldEnd, composed.from - (p + 1));
        ByteBlock line;
        if (!AppendLine(line, (samples.begin() + std::ptrdiff_t(p))->second, composed.feed))
            return {};
        InPlaceLine change{start, line.size, oldEnd, end - oldEnd, std::string(old.substr(start, oldEnd - start)), {}};
        const size_t newSize = start + line.size + change.tail;
        // Past the block's room the text is composed in the spare block as below.
        if (newSize <= kept.Capacity()) {
            if (line.size > oldEnd - start)
                change.overwritten = std::string(old.substr(end, std::min(old.size() - end, line.size - (oldEnd - start))));
            char* data = kept.Data();
            std::memmove(data + start + line.size, data + oldEnd, change.tail);
            std::memcpy(data + start, line.Data(), line.size);
            kept.size = newSize;
            composed.inPlace = std::move(change);
            composed.text = &kept;
            return composed;
        }
    }
    ByteBlock* out = &spare;
    spare.size = 0;
    const size_t keptSize = kept.size;
    if (composed.patched && composed.marked.empty() && (composed.from == before || composed.from == after)) {
        // Only added, or only cut at the end: no byte of the kept lines moves, and on failure the
        // kept text is whole again once its size is.
        out = &kept;
        kept.size = LineStartFromEnd(kept.View(), before, composed.from);
    } else if (composed.patched) {
        const std::string_view old = kept.View();
        if (!spare.Reserve(old.size() + old.size() / 8 + 4096))
            return {};
        size_t at = 0; // the byte where line `line` of the kept text starts
        size_t line = 0;
        for (size_t p : composed.marked) {
            const size_t start = SkipLines(old, at, p - line);
            if (!AppendBytes(spare, old.substr(at, start - at)) ||
                !AppendLine(spare, (samples.begin() + std::ptrdiff_t(p))->second, composed.feed))
                return {};
            at = SkipLines(old, start, 1);
            line = p + 1;
        }
        const size_t end = before - composed.from < composed.from - line ? LineStartFromEnd(old, before, composed.from)
                                                                        : SkipLines(old, at, composed.from - line);
        if (!AppendBytes(spare, old.substr(at, end - at)))
            return {};
    }
    for (auto it = samples.begin() + std::ptrdiff_t(composed.from); it != samples.end(); ++it) {
        if (!AppendLine(*out, it->second, composed.feed)) {
            kept.size = keptSize;
            return {};
        }
    }
    composed.text = out;
    return composed;
}

// A suffix no other save uses, so two running instances never write into the same temporary
// file; it names this process, so a later start can tell when the writer is gone.
std::string UserStorage::TemporarySuffix()
{
    std::random_device device;
    const uint64_t bits = (uint64_t(device()) << 32) | uint64_t(device());
    char middle[48];
    SDL_snprintf(middle, sizeof middle, ".%" SDL_PRIu64 "-%016" SDL_PRIx64 ".tmp", files.ProcessId(), bits);
    return middle;
}

std::string UserStorage::TakeNotice()
{
    return std::exchange(notice, std::string());
}

UserStorage& UserStorage::Default()
{
    thread_local SystemFiles files;
    thread_local UserStorage storage(files);
    return storage;
}

// Waits for the turn of this save among those of all running instances; false with SDL's error
// set when the lock cannot be had, or another save holds it too long.
bool UserStorage::TakeTurn(const std::string& folder)
{
    const uint64_t deadline = files.Ticks() + lockWaitMilliseconds;
    for (;;) {
        switch (files.TryLock(folder + lockFile)) {
        case FileOps::LockResult::Taken:
            return true;
        case FileOps::LockResult::Unsupported:
            // Saves worked this way before there were turns; only two saving at the same moment
            // could lose one's sample. Said once, in the log and to the window.
            if (!unlocked) {
                unlocked = true;
                SDL_Log("Saving without taking turns: %s", SDL_GetError());
                notice = std::string("This file system cannot lock ") + lockFile +
                         ", so saves do not take turns: two Minaura windows saving at the same moment may lose a sample.";
            }
            return true;
        case FileOps::LockResult::Failed:
            return false;
        case FileOps::LockResult::Busy:
            break;
        }
        if (files.Ticks() >= deadline)
            return SDL_SetError("another instance kept %s locked for %d seconds", dataFile,
                                int(lockWaitMilliseconds / 1000));
        files.Delay(1);
    }
}

// Removes the temporary files of saves that were killed between writing and renaming, beside
// data.txt and, when it is a link, beside the file it leads to. Saves write them during their
// turn, so while this instance holds the lock none is being written; otherwise one is left alone
// while the process its name carries runs. Names without a process id keep to their age.
void UserStorage::RemoveOrphanedTemporaries(const std::string& folder)
{
    int64_t now = 0;
    if (!files.Now(now))
        return;
    std::string target;
    const bool linked = files.Target(folder + dataFile, target) && target != folder + dataFile;
    const size_t slash = target.find_last_of("/\\");
    const std::string targetFolder = linked && slash != std::string::npos ? target.substr(0, slash + 1) : std::string();
    const std::string targetName = linked && slash != std::string::npos ? target.substr(slash + 1) : std::string();
    const bool any = !files.List(folder, std::string(dataFile) + ".*.tmp").empty() ||
                     (!targetFolder.empty() && !files.List(targetFolder, targetName + ".*.tmp").empty());
    if (!any)
        return;
    const bool locked = files.TryLock(folder + lockFile) == FileOps::LockResult::Taken;
    RemoveOrphanedTemporaries(folder, dataFile, locked, now);
    if (!targetFolder.empty())
        RemoveOrphanedTemporaries(targetFolder, targetName, locked, now);
    files.Unlock();
}

void UserStorage::RemoveOrphanedTemporaries(const std::string& folder, const std::string& base, bool locked, int64_t now)
{
    for (const std::string& name : files.List(folder, base + ".*.tmp")) {
        FileOps::Info info;
        if (!files.Stat(folder + name, info) || !info.regular)
            continue;
        const uint64_t writer = WriterOf(name);
        const bool orphaned = writer != 0 ? locked || files.ProcessEnded(writer) : now - info.modified > orphanAge;
        if (orphaned)
            files.Remove(folder + name);
    }
}

bool UserStorage::HoldsBytes(const std::string& path, std::string_view text)
{
    ByteBlock bytes;
    return files.Read(path, bytes) == FileOps::Opened::Yes && bytes.View() == text;
}

// Keeps the file's original bytes, before any save can drop the lines that could not be read, and
// says so in the log. A copy that already holds these bytes is reused, so starting again and again
// with the same damage makes one copy. Runs during this instance's turn. Returns the copy's name;
// empty, with SDL's error set, when none could be kept.
std::string UserStorage::KeepUnreadCopy(const std::string& folder, std::string_view text, const SkippedLines& skipped)
{
    unsigned next = 1;
    std::string name;
    for (FileOps::Info info; files.Stat(folder + UnreadCopyName(next), info); ++next) {
        if (name.empty() && info.regular && info.size == text.size() && HoldsBytes(folder + UnreadCopyName(next), text))
            name = UnreadCopyName(next);
    }
    if (name.empty()) {
        if (!ReplaceFileDurably(files, folder + UnreadCopyName(next), text, TemporarySuffix())) {
            const std::string reason = SDL_GetError();
            SDL_Log("%s; unable to keep original as %s: %s", SkippedText(skipped).c_str(), UnreadCopyName(next).c_str(),
                    reason.c_str());
            SDL_SetError("couldn't keep the damaged %s as %s: %s", dataFile, UnreadCopyName(next).c_str(), reason.c_str());
            return {};
        }
        name = UnreadCopyName(next);
    }
    SDL_Log("%s; original kept as %s", SkippedText(skipped).c_str(), name.c_str());
    return name;
}

Database::StoredFile::Stamp UserStorage::StampOf(const std::string& folder)
{
    Database::StoredFile::Stamp stamp;
    FileOps::Info info;
    stamp.stamped = true;
    stamp.found = files.Stat(folder + dataFile, info);
    if (stamp.found) {
        stamp.size = info.size;
        stamp.modified = info.modified;
    }
    return stamp;
}

// During this instance's turn: takes in what changed in data.txt since the database last loaded
// or saved it. The stamp is taken before the read, so a change after it is seen by the next look.
bool UserStorage::MergeInTurn(Database& database, const std::string& folder, LoadStop* met, bool copyRequired,
                              MergeChanges* changes)
{
    ByteBlock& text = buffer;
    Database::StoredFile& stored = database.stored;
    const Database::StoredFile::Stamp stamp = StampOf(folder);
    // No data.txt (removed by hand, or never made) has nothing to merge.
    // Compared byte for byte with the kept text as it is read, which costs no more than hashing
    // it and needs no block of the file's size while it is unchanged.
    bool same = false;
    const FileOps::Opened opened = stored.textKept ? files.ReadUnlessSame(folder + dataFile, stored.text.View(), text, same)
                                                   : files.Read(folder + dataFile, text);
    switch (opened) {
    case FileOps::Opened::Yes: {
        if (!stored.textKept)
            same = Unchanged(stored, text.View(), HashBytes(text.View()));
        if (same) {
            // Skipped lines are written over only once their copy is kept.
            const std::string_view bytes = stored.textKept ? stored.text.View() : text.View();
            if (copyRequired && stored.skipped > 0) {
                SkippedLines skipped = ReadSamples(bytes, [](Database::Sample&) {});
                if (KeepUnreadCopy(folder, bytes, skipped).empty())
                    return false;
            }
            break;
        }
        Database::StoredFile now;
        now.size = text.size;
        now.hash = HashBytes(text.View());
        FileSamples file = ReadFileSamples(text.View(), now);
        if (file.skipped.count > 0) {
            std::string keptAs = KeepUnreadCopy(folder, text.View(), file.skipped);
            if (keptAs.empty() && copyRequired)
                return false;
            if (met) {
                met->line = file.skipped.first;
                met->skipped = file.skipped.count;
                met->keptAs = std::move(keptAs);
            }
        }
        const MergeChanges merged = MergeFile(stored, file, database);
        if (changes)
            *changes = merged;
        for (const auto& [sample, fingerprint] : file.unnumbered)
            now.unnumbered.emplace_back(sample.id, fingerprint);
        // The base is now the file as read, in its order: the next text is written whole. The kept
        // block stays for it.
        now.text = std::move(stored.text);
        now.textKept = false;
        stored = std::move(now);
        break;
    }
    case FileOps::Opened::Missing:
        break;
    case FileOps::Opened::NotRegular:
    case FileOps::Opened::Failed:
        // What cannot be read cannot be merged, and must not be written over. Looked at again
        // only once it changes.
        stored.stamp = stamp;
        return false;
    }
    stored.stamp = stamp;
    return true;
}

// The save itself, during this instance's turn: merge what changed on disk, then replace the file.
bool UserStorage::SaveInTurn(Database& database, const std::string& folder, LoadStop* met)
{
    Database::StoredFile& stored = database.stored;
    const std::string path = folder + dataFile;
    if (!MergeInTurn(database, folder, met, true, nullptr))
        return false;

    const IdMap<Database::Sample>& samples = database.samples;
    // Room for the fingerprints before the file is replaced, so nothing after it can fail.
    if (stored.samples.capacity() < samples.size())
        stored.samples.reserve(samples.size() + samples.size() / 32 + 16);
    const size_t keptSize = stored.text.size;
    Composed composed = Compose(database);
    if (!composed.text)
        return SDL_OutOfMemory();
    if (!ReplaceFileDurably(files, path, composed.text->View(), TemporarySuffix())) {
        if (composed.inPlace)
            TakeBack(stored.text, *composed.inPlace, keptSize);
        stored.text.size = keptSize;
        return false;
    }
    // The lines written anew get their fingerprints; the others kept theirs.
    if (!composed.patched)
        stored.samples.clear();
    stored.samples.resize(std::min(stored.samples.size(), composed.from));
    for (size_t p : composed.marked) {
        const auto& [id, sample] = *(samples.begin() + std::ptrdiff_t(p));
        stored.samples[p] = {id, ContentFingerprint(sample)};
    }
    for (auto it = samples.begin() + std::ptrdiff_t(composed.from); it != samples.end(); ++it)
        stored.samples.emplace_back(it->first, ContentFingerprint(it->second));
    if (composed.text != &stored.text)
        stored.text.Swap(*composed.text);
    stored.size = stored.text.size;
    // A line feed inside a material breaks the one line per sample that patching counts on.
    stored.textKept = !composed.feed;
    if (!stored.textKept)
        stored.hash = HashBytes(stored.text.View());
    stored.unnumbered.clear();
    stored.skipped = 0;
    // Taken while this instance holds the turn, so no other save comes between.
    stored.stamp = StampOf(folder);
    database.ClearEdits();
    return true;
}

bool UserStorage::Save(Database& database, LoadStop* met)
{
    if (met)
        *met = LoadStop{};
    bool saved = false;
    try {
        if (files.Open()) {
            const std::string folder = files.Folder();
            saved = !folder.empty() && TakeTurn(folder) && SaveInTurn(database, folder, met);
            files.Unlock();
        }
    } catch (...) {
        SetErrorFromException(std::current_exception());
        files.Unlock();
    }
    files.Close();
    if (!saved)
        SDL_Log("Failed to write to user storage: %s", SDL_GetError());
    return saved;
}

std::optional<Database> UserStorage::LoadFrom(const std::string& folder, LoadStop* stop)
{
    ByteBlock bytes;
    // Before the read: a change after it shows as a new stamp.
    const Database::StoredFile::Stamp stamp = StampOf(folder);
    switch (files.Read(folder + dataFile, bytes)) {
    case FileOps::Opened::Yes:
        break;
    case FileOps::Opened::Missing: {
        // A symbolic link to a file that is gone is no first start: no save could follow it, and
        // the samples it led to are elsewhere.
        const std::string missing = SDL_GetError();
        std::string target;
        if (!files.Target(folder + dataFile, target)) {
            const std::string reason = std::string(dataFile) + " is a link to a file that does not exist (" +
                                       SDL_GetError() + ")";
            if (stop)
                stop->unreadable = reason;
            SDL_Log("Unable to get database file: %s", reason.c_str());
            return std::nullopt;
        }
        SDL_Log("Unable to get database file: %s", missing.c_str());
        return std::nullopt;
    }
    case FileOps::Opened::NotRegular:
        // A folder or a FIFO in its place is no empty database, and no save will replace it.
        if (stop)
            stop->unreadable = SDL_GetError();
        SDL_Log("Unable to get database file: %s", SDL_GetError());
        return std::nullopt;
    case FileOps::Opened::Failed:
        if (stop)
            stop->unreadable = SDL_GetError();
        SDL_Log("Unable to read database file: %s", SDL_GetError());
        return std::nullopt;
    }
    Database database;
    database.stored.stamp = stamp;
    if (bytes.size == 0) {
        SDL_Log("Database empty.\n");
        return database;
    }

    const SkippedLines skipped = LoadSamples(database, bytes.View());
    if (database.stored.textKept)
        database.stored.text = std::move(bytes);
    if (skipped.count > 0) {
        // The copy is made in this instance's turn, so no save writes over the file meanwhile.
        std::string keptAs;
        if (TakeTurn(folder))
            keptAs = KeepUnreadCopy(folder, bytes.View(), skipped);
        else
            SDL_Log("%s; unable to keep original: %s", SkippedText(skipped).c_str(), SDL_GetError());
        files.Unlock();
        if (stop) {
            stop->line = skipped.first;
            stop->skipped = skipped.count;
            stop->keptAs = std::move(keptAs);
        }
    }
    return database;
}

std::optional<Database> UserStorage::Load(LoadStop* stop)
{
    if (stop)
        *stop = LoadStop{};
    std::optional<Database> database;
    try {
        if (!files.Open()) {
            SDL_Log("Unable to open user storage: %s", SDL_GetError());
        } else {
            const std::string folder = files.Folder();
            if (folder.empty()) {
                SDL_Log("Unable to get database file: %s", SDL_GetError());
            } else {
                RemoveOrphanedTemporaries(folder);
                database = LoadFrom(folder, stop);
            }
        }
    } catch (...) {
        files.Unlock();
        SetErrorFromException(std::current_exception());
        SDL_Log("Unable to read database file: %s", SDL_GetError());
        if (stop)
            stop->unreadable = SDL_GetError();
        database.reset();
    }
    files.Close();
    return database;
}

UserStorage::Refreshed UserStorage::Refresh(Database& database, LoadStop* met)
{
    if (met)
        *met = LoadStop{};
    Refreshed refreshed;
    try {
        if (files.Open()) {
            const std::string folder = files.Folder();
            // The quick look: a file whose size and modification time stayed is not read.
            if (!folder.empty() && StampOf(folder) != database.stored.stamp) {
                // A save under way is not waited for: the next look comes soon, and the window
                // must not stall behind it. Where there is no lock to be had, reading still works.
                if (files.TryLock(folder + lockFile) != FileOps::LockResult::Busy) {
                    refreshed.read = true;
                    refreshed.failed = !MergeInTurn(database, folder, met, false, &refreshed.changes);
                }
                files.Unlock();
            }
        }
    } catch (...) {
        SetErrorFromException(std::current_exception());
        files.Unlock();
        refreshed.failed = true;
    }
    files.Close();
    if (refreshed.failed)
        SDL_Log("Unable to read database file: %s", SDL_GetError());
    return refreshed;
}

std::vector<Database::Sample> UserStorage::Unsaved(const Database& database)
{
    IdMap<uint64_t> stored;
    stored.reserve(database.stored.samples.size() + database.stored.unnumbered.size());
    for (const auto& [id, fingerprint] : database.stored.samples)
        stored[id] = fingerprint;
    for (const auto& [id, fingerprint] : database.stored.unnumbered)
        stored[id] = fingerprint;
    std::vector<Database::Sample> unsaved;
    for (const auto& [id, sample] : database.samples) {
        const auto found = stored.find(id);
        if (found == stored.end() || found->second != ContentFingerprint(sample))
            unsaved.push_back(sample);
    }
    return unsaved;
}

std::string UserStorage::NewKeptName()
{
    std::random_device device;
    const uint64_t bits = (uint64_t(device()) << 32) | uint64_t(device());
    char name[48];
    SDL_snprintf(name, sizeof name, "%s.unsaved-%016" SDL_PRIx64, dataFile, bits);
    return name;
}

bool UserStorage::KeepUnsaved(const Database& database, const std::string& name)
{
    bool kept = false;
    try {
        const std::vector<Database::Sample> unsaved = Unsaved(database);
        if (files.Open()) {
            const std::string folder = files.Folder();
            if (folder.empty()) {
                kept = false;
            } else if (unsaved.empty()) {
                FileOps::Info info;
                kept = !files.Stat(folder + name, info) || files.Remove(folder + name);
            } else {
                std::string text;
                for (const Database::Sample& sample : unsaved) {
                    std::string line(SampleTextBound(sample) + 1, '\0');
                    char* end = WriteSampleText(line.data(), sample);
                    *end++ = '\n';
                    text.append(line.data(), size_t(end - line.data()));
                }
                kept = ReplaceFileDurably(files, folder + name, text, TemporarySuffix());
            }
        }
    } catch (...) {
        SetErrorFromException(std::current_exception());
        kept = false;
    }
    files.Close();
    if (!kept)
        SDL_Log("Unable to keep the unsaved samples as %s: %s", name.c_str(), SDL_GetError());
    return kept;
}

size_t UserStorage::TakeInKept(Database& database, std::vector<std::pair<std::string, std::string>>& names)
{
    size_t added = 0;
    try {
        if (files.Open()) {
            const std::string folder = files.Folder();
            ByteBlock bytes;
            for (const std::string& name : folder.empty() ? std::vector<std::string>{}
                                                          : files.List(folder, std::string(dataFile) + ".unsaved-*")) {
                if (files.Read(folder + name, bytes) != FileOps::Opened::Yes)
                    continue;
                added += size_t(database.Import(bytes.View()).added);
                names.emplace_back(folder + name, std::string(bytes.View()));
            }
        }
    } catch (...) {
        SetErrorFromException(std::current_exception());
        SDL_Log("Unable to read the kept unsaved samples: %s", SDL_GetError());
    }
    files.Close();
    return added;
}

void UserStorage::RemoveKept(const std::vector<std::pair<std::string, std::string>>& names)
{
    for (const auto& [path, bytes] : names)
        if (HoldsBytes(path, bytes))
            files.Remove(path);
}

bool Database::WriteToUserStorage(LoadStop* met)
{
    return UserStorage::Default().Save(*this, met);
}

std::optional<Database> Database::FromUserStorage(LoadStop* stop)
{
    return UserStorage::Default().Load(stop);
}

} // namespace minaura
