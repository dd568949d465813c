// SPDX-License-Identifier: MIT
#include "command/restore_command.h"

#include <cerrno>
#include <optional>

#include <unistd.h>

#include "history/version_checksum.h"

namespace vorlix {
namespace {

// All four values must agree. A file put there by a rename normally has another inode, and an edit
// in place normally changes the size or the modification time. With no stamp or no identity the
// answer is false, so restoreVersion asks the second question rather than assume the file is
// unchanged.
bool writtenBy(const FolderEntry& there, const std::optional<WrittenStamp>& written) {
    if (!written || !there.identity) return false;
    return there.identity->device == written->device && there.identity->inode == written->inode &&
           there.size == written->size && there.modifiedNs == written->modifiedNs;
}

}  // namespace

// Splits the folder into its parts and remembers where each begins, so that the base can be cut
// from the original text. For the folder "/srv/ntbl/COND/STANDARD/MILL", COND starts at 10, the
// base is "/srv/ntbl" and the steps are COND, STANDARD and MILL.
DestinationSteps destinationSteps(const std::string& destination) {
    const std::string folder = folderOf(destination);
    std::vector<std::string> parts;
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < folder.size();) {
        const std::size_t slash = folder.find('/', at);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash;
        // Empty parts are skipped, so "/a//b" and "/a/b" give the same steps.
        if (end > at) {
            parts.push_back(folder.substr(at, end - at));
            starts.push_back(at);
        }
        at = end + 1;
    }
    const std::string root = !folder.empty() && folder.front() == '/' ? "/" : ".";
    const std::size_t n = parts.size();
    // "." and ".." are no tool type: they would name STANDARD itself or its parent.
    if (n >= 3 && parts[n - 3] == "COND" && parts[n - 2] == "STANDARD" && parts[n - 1] != "." &&
        parts[n - 1] != "..") {
        // The cut text still ends in a slash, which is trimmed, but a lone "/" is kept. For
        // "COND/STANDARD/MILL" nothing is left and the root "." takes its place.
        std::string base = folder.substr(0, starts[n - 3]);
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return {base.empty() ? root : base, {"COND", "STANDARD", parts[n - 1]}};
    }
    // Where the folder is no COND/STANDARD/<tool type> (a link once led there), every step is checked.
    return {root, parts};
}

// The order matters: the version is held first, then the folder, then the questions are asked, and
// only then is the replacement opened and filled. commit() comes after the last check of the
// bytes, so a version that fails a check is never committed.
RestoreOutcome restoreVersion(FileSystem& files, UserHistory& history, const std::string& destination,
                              const VersionChoice& which, const ConfirmRestore& confirm,
                              const ConfirmRestore& confirmChanged) {
    RestoreOutcome outcome;
    outcome.destination = destination;
    // Returns a copy of `outcome` with whatever was filled in so far, so facts and refusal must be
    // set before this is called.
    const auto failed = [&outcome](RestoreResult result, int error = 0) {
        outcome.result = result;
        outcome.systemError = error;
        return outcome;
    };
    if (!history.store) return failed(RestoreResult::HistoryUnavailable, history.error);
    HistoryStore& store = *history.store;

    int number = which.number;
    // An id wins over the number. Starting from 0, which is no version's number as they count from
    // 1, keeps an unknown id from falling back to the newest version.
    if (!which.id.empty()) {
        number = 0;
        for (const HistoryVersion& v : store.list(destination).versions)
            if (v.id == which.id) number = v.number;
    }
    int error = 0;
    // Held from here to the end: pruning leaves it alone while it is read.
    const std::optional<HeldVersion> held = store.openVersion(destination, number, error);
    // An error number separates a version that could not be opened from one that does not exist.
    if (!held)
        return failed(error != 0 ? RestoreResult::VersionUnusable : RestoreResult::NoSuchVersion, error);
    // The numbers may have shifted between listing and opening, for instance when another run kept
    // a new version, so the id is compared again on the version actually held.
    if (!which.id.empty() && held->version().id != which.id) return failed(RestoreResult::NoSuchVersion);
    outcome.facts = {destination, held->version().record.timeNs, held->version().record.size};

    const std::string name = fileNameOf(destination);
    // Reached as a registration reaches it: the same held folder, the same refusal of another's link.
    const DestinationSteps way = destinationSteps(destination);
    const FolderHold folder =
        files.holdFolder(way.base, way.steps, way.steps.size() == 3 ? 1 : way.steps.size());
    if (!folder.folder) {
        if (folder.refusal == FolderRefusal::ForeignLink) outcome.refusal = TargetRefusal::ForeignLink;
        return failed(RestoreResult::CondFileCannotOpen, folder.error);
    }
    const FolderEntry there = folder.folder->entry(name);
    const RestoreFacts& facts = outcome.facts;
    // Three cases: a file stands there and the questions are asked; nothing stands there and no
    // question is needed; or the entry could not be examined, which shows as Missing with an
    // error.
    if (there.kind != PathKind::Missing) {
        if (!confirm(facts)) return failed(RestoreResult::Declined);
        // Asked only after a Yes to the first question, and only when the file is not the one this
        // version's registration wrote.
        if (!writtenBy(there, held->version().written) && !confirmChanged(facts))
            return failed(RestoreResult::Declined);
    } else if (there.error != 0) {
        return failed(RestoreResult::CondFileCannotOpen, there.error);
    }

    // What the restore replaces becomes a version too: a restore can be undone.
    HistoryKeeper keeper(&store, 0, {}, {});
    keeper.aim(destination);
    // `opened` is declared after `keeper`, so on every early return it is destroyed first and
    // never outlives the keeper it was given.
    OpenedOutput opened = folder.folder->openReplacement(name, &keeper);
    if (!opened.file) return failed(RestoreResult::CondFileCannotOpen, opened.error);

    // The bytes are checked as they are copied: a version changed on disk is never put back.
    const HistoryRecord& record = held->version().record;
    if (!held->sealHolds()) return failed(RestoreResult::VersionUnusable, EBADMSG);
    VersionChecksum hash(record);
    std::string buffer(std::size_t{1} << 20, '\0');
    std::uint64_t offset = 0;
    for (;;) {
        // pread reads at an explicit offset, so the descriptor's own position does not matter and
        // an interrupted call can simply be repeated.
        const ssize_t n = ::pread(held->data(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(RestoreResult::VersionUnusable, errno);
        if (n == 0) break;
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        hash.update(chunk);
        offset += static_cast<std::uint64_t>(n);
        // Stops before writing past the recorded size: with 10 bytes recorded and 12 read, offset
        // is 12 and the check below fails.
        if (offset > record.size) break;
        if (!opened.file->write(chunk))
            return failed(RestoreResult::CondFileCannotOpen, opened.file->error());
    }
    // A short version ends here too, as 8 bytes read of 10 recorded leave offset unequal. The seal
    // is checked a second time because the version could change during the copy.
    if (offset != record.size || !hash.matches() || !held->sealHolds())
        return failed(RestoreResult::VersionUnusable, EBADMSG);
    if (!opened.file->commit()) return failed(RestoreResult::CondFileCannotOpen, opened.file->error());
    opened.file.reset();
    // Reached only after the commit, so the sum recorded is that of bytes that matched the record
    // in full.
    if (record.seal) held->recordSum(hash.sha256());
    outcome.kept = keeper.kept();
    return outcome;
}

}  // namespace vorlix
