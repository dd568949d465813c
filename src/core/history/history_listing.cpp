// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "history/history_files.h"
#include "history/history_store.h"
#include "history/version_checksum.h"
#include "platform/durable_file.h"

namespace vorlix {

using namespace history_files;

namespace {

// The order of versions, the newest first: by the history's count, and those
// made before it had one after all others, by their time.
struct OrderKey {
    std::uint64_t sequence = 0;
    std::int64_t timeNs = 0;
    std::string id;
    // The times are compared only when the counts are equal, and the id settles equal times, so
    // that the same entries sort the same way, and get the same numbers, at every listing.
    bool operator>(const OrderKey& other) const {
        if (sequence != other.sequence) return sequence > other.sequence;
        if (timeNs != other.timeNs) return timeNs > other.timeNs;
        return id > other.id;
    }
};

// The key from the name alone, for an entry whose record could not be read. For "v-1700-12-0" the
// number is read from after "v-" up to the next dash, so timeNs becomes 1700; a name with no
// number there keeps 0.
OrderKey keyOfName(const std::string& id) {
    OrderKey key{sequenceOfName(id), 0, id};
    // "v-<time>-<pid>-<n>" of the versions made before the count.
    if (key.sequence == 0 && id.size() > 2)
        (void)std::from_chars(id.data() + 2, id.data() + id.size(), key.timeNs);
    return key;
}

// A counted version gets time 0, just as keyOfName gives it, so that keys made from records and
// keys made from bare names can be compared in one sort.
OrderKey keyOf(const HistoryVersion& v) { return {v.sequence, v.sequence == 0 ? v.record.timeNs : 0, v.id}; }

// Numbers the versions of each destination newest first. An entry that could
// not be read may be any destination's: it keeps its place in each, so that
// a number never names another version than the listing showed.
void numberNewestFirst(std::vector<HistoryVersion>& versions, const std::vector<std::string>& unreadable) {
    // The slots point into `versions`, so that vector must not grow or be reordered until the
    // numbers are written.
    std::map<std::string, std::vector<std::pair<OrderKey, HistoryVersion*>>> byDestination;
    for (HistoryVersion& v : versions) byDestination[v.record.destination].push_back({keyOf(v), &v});
    for (auto& [destination, slots] : byDestination) {
        // A null pointer marks a place that uses up a number without a version to give it to. With
        // counts 9 and 7 readable and 8 not, 9 becomes number 1, 7 becomes number 3, and 2 finds
        // nothing.
        for (const std::string& id : unreadable) slots.push_back({keyOfName(id), nullptr});
        std::sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        int number = 0;
        for (auto& [key, version] : slots) {
            ++number;
            if (version != nullptr) version->number = number;
        }
    }
}

// Needs the numbers already set by numberNewestFirst; within one destination the newest then comes
// first, which the count in prune() relies on.
void sortListing(std::vector<HistoryVersion>& versions) {
    std::sort(versions.begin(), versions.end(), [](const HistoryVersion& a, const HistoryVersion& b) {
        if (a.record.destination != b.record.destination) return a.record.destination < b.record.destination;
        return a.number < b.number;
    });
}

}  // namespace

// Damaged is a verdict on the bytes and leaves `error` at 0; Failed means that they could not be
// read through, with the reason in `error`.
VerifyResult HeldVersion::verify(int& error) const {
    error = 0;
    if (!sealHolds()) return VerifyResult::Damaged;
    VersionChecksum sum(version_.record);
    const auto size =
        readWholeFile(*calls_, data_.get(), [&sum](std::string_view bytes) { sum.update(bytes); });
    if (!size) {
        error = errno;
        return VerifyResult::Failed;
    }
    // The seal is checked a second time because the file may have been changed while it was being
    // read; the sum would then belong to neither state.
    if (*size != version_.record.size || !sum.matches() || !sealHolds()) return VerifyResult::Damaged;
    // A sealed record has no sum on disk yet. This full reading under an unbroken seal yields one,
    // and later checks can then compare the bytes themselves.
    if (version_.record.seal) recordSum(sum.sha256());
    return VerifyResult::Intact;
}

// Looks at the open descriptor, so it judges the very file that verify() reads, whatever its name
// leads to by now. A record without a seal passes here and is judged by its sum.
bool HeldVersion::sealHolds() const {
    const HistoryRecord& record = version_.record;
    if (!record.seal) return true;
    struct stat st {};
    return calls_->fstat(data_.get(), &st) == 0 && sealOf(st) == *record.seal &&
           static_cast<std::uint64_t>(st.st_size) == record.size;
}

// Works on a copy of the record: this object keeps its seal, and only the file on disk changes. A
// failure is not reported, as the verdict on the bytes stands without it.
void HeldVersion::recordSum(const std::string& sha256) const {
    HistoryRecord record = version_.record;
    record.seal.reset();
    record.sha256 = sha256;
    (void)calls_->unlinkat(folder_.get(), kRecordNew, 0);
    // Written in full under a second name and then renamed over the record, so that a reader finds
    // either the sealed record or the summed one, not half of each.
    if (!writeDurableFile(*calls_, folder_.get(), kRecordNew, formatHistoryRecord(record)) ||
        !renameDurably(*calls_, folder_.get(), kRecordNew, kRecord))
        (void)calls_->unlinkat(folder_.get(), kRecordNew, 0);
}

// With a null `destination` the versions of all destinations in the folder are taken. The prefix
// goes only on the unreadable names; versions keep their bare id, which removal and opening need.
HistoryListing HistoryStore::listFolder(int folder, const std::string* destination,
                                        const std::string& prefix) const {
    HistoryListing listing;
    for (const auto& name : entries(calls_, folder, 'v')) {
        const auto text = readOwnFile(calls_, folder, name + "/" + kRecord);
        // Saved at once, since later calls may overwrite errno.
        const int readError = text ? 0 : errno;
        auto record = text ? parseHistoryRecord(*text) : std::nullopt;
        // Every number of the record is checked against the file it describes:
        // a size edited by hand would otherwise decide what is pruned.
        int error = 0;
        struct stat data {};
        // The first test that fails decides. A record that does not parse, or data that is
        // missing, not a regular file or of another size, gives EBADMSG; other system errors are
        // passed on as they are.
        if (!text)
            error = readError;
        else if (!record)
            error = EBADMSG;
        else if (calls_.fstatat(folder, (name + "/" + kData).c_str(), &data, AT_SYMLINK_NOFOLLOW) != 0)
            error = errno == ENOENT ? EBADMSG : errno;
        else if (!S_ISREG(data.st_mode) || static_cast<std::uint64_t>(data.st_size) != record->size)
            error = EBADMSG;
        if (error != 0) {
            // A removal cut short leaves a folder without its record: not a version.
            if (readError != ENOENT) {
                // The two vectors grow together: the error at an index belongs to the name at the
                // same index.
                listing.unreadable.push_back(prefix + name);
                listing.unreadableErrors.push_back(error);
            }
            continue;
        }
        // The destination is taken from the record, not from the folder's name. Entries skipped
        // here take no number, unlike the unreadable ones, whose destination is unknown.
        if (destination != nullptr && record->destination != *destination) continue;
        const auto written = readOwnFile(calls_, folder, name + "/" + kWritten);
        // The number 0 holds the place until numberNewestFirst below. A stamp that is missing or
        // malformed is simply left out and does not make the version unreadable.
        listing.versions.push_back({0, name, std::move(*record),
                                    written ? parseWrittenStamp(*written) : std::nullopt,
                                    sequenceOfName(name)});
    }
    // The prefix comes off again because keyOfName expects the name to begin with "v-".
    std::vector<std::string> unnamed;
    for (const std::string& id : listing.unreadable) unnamed.push_back(id.substr(prefix.size()));
    numberNewestFirst(listing.versions, unnamed);
    return listing;
}

HistoryListing HistoryStore::list(const std::string& destination) const {
    HistoryListing listing;
    UniqueFd folder(openFolder(calls_, root_.get(), destinationFolder(destination).c_str()), calls_);
    if (folder) listing = listFolder(folder.get(), &destination, {});
    sortListing(listing.versions);
    return listing;
}

HistoryListing HistoryStore::listAll() const {
    HistoryListing all;
    // Opened anew through "." because closedir() closes the descriptor it was given, and root_
    // must stay open; a new opening also has its own reading position.
    const int copy = calls_.openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        // When fdopendir() fails, the descriptor still belongs to the caller.
        if (copy >= 0) calls_.close(copy);
        return all;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        UniqueFd folder(openFolder(calls_, root_.get(), name.c_str()), calls_);
        if (!folder) continue;
        auto listing = listFolder(folder.get(), nullptr, name + "/");
        std::move(listing.versions.begin(), listing.versions.end(), std::back_inserter(all.versions));
        all.unreadable.insert(all.unreadable.end(), listing.unreadable.begin(), listing.unreadable.end());
        all.unreadableErrors.insert(all.unreadableErrors.end(), listing.unreadableErrors.begin(),
                                    listing.unreadableErrors.end());
    }
    // Each folder was numbered on its own in listFolder; this only orders the joined list and
    // changes no number.
    sortListing(all.versions);
    return all;
}

// Runs once the version `kept` has its final name. The first pass limits the count for this
// destination, the second the bytes of the whole history. False means that removing the others did
// not make enough room.
bool HistoryStore::prune(int folder, const std::string& destination, const std::string& kept) {
    const StoreLock lock(calls_, root_.get());
    {
        HistoryListing listing = listFolder(folder, &destination, {});
        sortListing(listing.versions);
        std::uint64_t count = 0;
        bool removed = false;
        for (const auto& v : listing.versions) {
            // The removal is tried only when the first two tests fail. With a limit of 2 and
            // versions a, b, c, d from the newest, a and b are counted, and c and d are removed.
            if (v.id == kept || count < options_.limits.versionsPerDestination ||
                !removeVersionFolder(calls_, folder, v.id))
                ++count;  // one being read stays, and counts
            else
                removed = true;
        }
        if (removed) (void)syncFolder(calls_, folder);
    }
    // Listed afresh, so that what the first pass removed no longer adds to the total.
    HistoryListing all = listAll();
    std::uint64_t total = 0;
    for (const auto& v : all.versions) total += v.record.size;
    // What other runs are building counts too: their versions may be committed any moment.
    {
        const int copy = calls_.openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr) {
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir))
                if (e->d_name[0] != '.') names.emplace_back(e->d_name);
            ::closedir(dir);
            for (const std::string& name : names) {
                UniqueFd other(openFolder(calls_, root_.get(), name.c_str()), calls_);
                if (other) total += liveBuildingBytes(calls_, other.get());
            }
        } else if (copy >= 0) {
            calls_.close(copy);
        }
    }
    if (total <= options_.limits.totalBytes) return true;
    // The operands are swapped to put the oldest first, across all destinations; versions without
    // a count therefore go before the counted ones.
    std::sort(all.versions.begin(), all.versions.end(),
              [](const HistoryVersion& a, const HistoryVersion& b) { return keyOf(b) > keyOf(a); });
    const HistoryVersion* mine = nullptr;
    for (const auto& v : all.versions) {
        // The destination is compared as well, because nextSequence checks for a taken name in one
        // folder only.
        if (v.id == kept && v.record.destination == destination) {
            mine = &v;
            continue;
        }
        UniqueFd other(openFolder(calls_, root_.get(), destinationFolder(v.record.destination).c_str()),
                       calls_);
        if (!other || !removeVersionFolder(calls_, other.get(), v.id)) continue;  // being read: skipped
        (void)syncFolder(calls_, other.get());
        // Each size was added to the total above, so this cannot wrap below zero. With a limit of
        // 100, a total of 130 and oldest versions of 20 and 15, it goes to 110, then 95, and stops
        // there.
        total -= v.record.size;
        if (total <= options_.limits.totalBytes) return true;
    }
    // Only the new one could make room: it goes, and the others stay.
    if (mine != nullptr && removeVersionFolder(calls_, folder, mine->id)) (void)syncFolder(calls_, folder);
    return false;
}

// Nothing with `error` at 0 means that there is no such version; nothing with an error means that
// it could not be used. The version returned carries its folder's shared lock, which makes pruning
// pass it by.
std::optional<HeldVersion> HistoryStore::openVersion(const std::string& destination, int number,
                                                     int& error) const {
    error = 0;
    UniqueFd parent(openFolder(calls_, root_.get(), destinationFolder(destination).c_str()), calls_);
    if (!parent) {
        error = errno == ENOENT ? 0 : errno;
        return std::nullopt;
    }
    const HistoryListing listing = listFolder(parent.get(), &destination, {});
    const auto found = std::find_if(listing.versions.begin(), listing.versions.end(),
                                    [number](const HistoryVersion& v) { return v.number == number; });
    if (found == listing.versions.end()) {
        // A place in the numbering whose entry cannot be read: that version is unusable, not missing.
        const int slots = static_cast<int>(listing.versions.size() + listing.unreadable.size());
        if (number >= 1 && number <= slots && !listing.unreadable.empty())
            error = listing.unreadableErrors.front();
        return std::nullopt;
    }
    const HistoryVersion& version = *found;
    UniqueFd folder(openFolder(calls_, parent.get(), version.id.c_str()), calls_);
    if (!folder) {
        error = errno == ENOENT ? 0 : errno;
        return std::nullopt;
    }
    // A signal may interrupt the wait for the lock, which is then simply tried again.
    while (calls_.flock(folder.get(), LOCK_SH) != 0) {
        if (errno != EINTR) {
            error = errno;
            return std::nullopt;
        }
    }
    // Pruned between the listing and the lock: gone, as if never listed.
    const auto text = readOwnFile(calls_, folder.get(), kRecord);
    // Kept before the next open, which may change errno.
    const int textError = text ? 0 : errno;
    // O_NONBLOCK keeps the open from waiting should the name be a FIFO, and O_NOFOLLOW refuses a
    // symbolic link; the type is checked below.
    UniqueFd data(calls_.openat(folder.get(), kData, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0),
                  calls_);
    if (!text || !data) {
        const int why = !text ? textError : errno;
        error = why == ENOENT ? 0 : why;
        return std::nullopt;
    }
    // The listing's checks are repeated on the open file, since they were made by name and before
    // the lock was held.
    auto record = parseHistoryRecord(*text);
    struct stat st {};
    if (!record || calls_.fstat(data.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != record->size) {
        error = EBADMSG;
        return std::nullopt;
    }
    // The number and id stay as listed; the record and stamp are replaced by those read under the
    // lock.
    HistoryVersion held = version;
    held.record = std::move(*record);
    const auto written = readOwnFile(calls_, folder.get(), kWritten);
    held.written = written ? parseWrittenStamp(*written) : std::nullopt;
    return HeldVersion(std::move(folder), std::move(data), std::move(held), calls_);
}

}  // namespace vorlix
