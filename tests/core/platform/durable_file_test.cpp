// SPDX-License-Identifier: MIT
#include "platform/durable_file.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "failing_calls.h"
#include "platform/sha256.h"
#include "temp_dir.h"

namespace vorlix {
namespace {

using testing::FailingCalls;
using testing::readFile;
using testing::TempDir;

// Checks the hash and the file operations whose results must survive a crash: copying content,
// writing and renaming with a sync, finding a descriptor's path, and creating a file that gets its
// name late. The functions under test take their system calls as an argument, so a test passes the
// real ones or a FailingCalls that makes a chosen call fail with a chosen errno. Most work
// relative to an open folder descriptor, which has to stay open until the last call that uses it.
TEST(Sha256, MatchesTheStandardsVectorsInAnyPieces) {
    Sha256 abc;
    abc.update("abc");
    EXPECT_EQ(abc.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 empty;
    EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 million;
    const std::string piece(999, 'a');
    // 999 is no multiple of the 64-byte block: 15 blocks leave 39 bytes to carry into the next
    // update. The thousand pieces give 999000 bytes, and the final 1000 complete the million.
    for (int i = 0; i < 1000; ++i) million.update(piece);
    million.update(std::string(1000, 'a'));
    EXPECT_EQ(million.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A file system that shares no blocks, or copies nothing in the kernel.
class CopyCalls : public FailingCalls {
public:
    int cloneError = EOPNOTSUPP;  // 0: the clone succeeds as the system does it
    int rangeError = 0;           // 0: copy_file_range as the system does it
    int rangeFailsAfter = 0;      // calls that succeed before it fails
    int cloneFile(int to, int from) override {
        if (cloneError == 0) return FailingCalls::cloneFile(to, from);
        errno = cloneError;
        return -1;
    }
    ssize_t copyFileRange(int from, loff_t* fromOffset, int to, loff_t* toOffset, std::size_t size) override {
        // The counter moves only when an error is set, and it is compared before it is raised:
        // with rangeFailsAfter = 3 the first three calls pass, and the fourth and all later ones
        // fail.
        if (rangeError != 0 && rangesDone++ >= rangeFailsAfter) {
            errno = rangeError;
            return -1;
        }
        // The cap of 4096 bytes forces short copies, so the caller must loop: the 100004 bytes of
        // the test need at least 25 calls.
        return FailingCalls::copyFileRange(from, fromOffset, to, toOffset, std::min<std::size_t>(size, 4096));
    }
    int rangesDone = 0;
};

TEST(DurableFile, CopiesByTheCheapestWayTheFileSystemOffersAndFallsBack) {
    const TempDir dir;
    const std::string content = std::string(100000, 'x') + "tail";
    const std::string from = dir.write("from", content);
    struct Case {
        const char* name;
        int rangeError;
        int rangeFailsAfter;
        bool copied;
        CopyKind kind;
        int error;
    };
    // cloneError keeps its default, so no row can succeed by cloning. EXDEV on the first range
    // call leads to plain reads and writes, while ENOSPC after at most 3 × 4096 = 12288 bytes is a
    // real failure and must not start another way of copying.
    const Case cases[] = {
        {"in the kernel", 0, 0, true, CopyKind::Ranged, 0},
        {"no kernel copy across these files", EXDEV, 0, true, CopyKind::ReadWrite, 0},
        {"no room midway", ENOSPC, 3, false, CopyKind::Ranged, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyCalls calls;
        calls.rangeError = c.rangeError;
        calls.rangeFailsAfter = c.rangeFailsAfter;
        const std::string to = dir.str(std::string("to-") + c.name);
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const auto copied = copyFileContent(calls, in, out);
        // Saved at once, because the close calls that follow may overwrite errno.
        const int error = errno;
        ::close(in);
        ::close(out);
        ASSERT_EQ(copied.has_value(), c.copied);
        // A failed copy has no kind or size to read, so only its error is checked; the kind given
        // in that row is not used.
        if (!copied) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(copied->kind, c.kind);
        EXPECT_EQ(copied->size, content.size());
        EXPECT_EQ(readFile(to), content);
    }
}

TEST(DurableFile, AFileWhoseSyncFailsIsLeftAbsent) {
    const TempDir dir;
    const int folder = ::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FailingCalls calls;
    calls.failFrom(FailingCalls::Call::Fsync, 1, EIO);
    EXPECT_FALSE(writeDurableFile(calls, folder, "record", "bytes"));
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(std::filesystem::exists(dir.str("record")));
    // The same name works again with the real calls, which shows that the failed attempt left
    // nothing in the way.
    EXPECT_TRUE(writeDurableFile(SystemCalls::real(), folder, "record", "bytes"));
    EXPECT_EQ(readFile(dir.str("record")), "bytes");
    // A rename whose folder cannot be synced is not known to be on disk.
    FailingCalls folderSync;
    folderSync.failFrom(FailingCalls::Call::Fsync, 1, EIO);
    EXPECT_FALSE(renameDurably(folderSync, folder, "record", "kept"));
    // This rename starts from "kept", so the one before did take effect although it returned
    // false. False means the new name may not last, not that the old name is still there.
    EXPECT_TRUE(renameDurably(SystemCalls::real(), folder, "kept", "again"));
    EXPECT_EQ(readFile(dir.str("again")), "bytes");
    ::close(folder);
}

TEST(DurableFile, ThePathOfADescriptorFollowsTheFolderNotItsOldName) {
    const TempDir dir;
    const std::string first = dir.mkdir("first");
    const int folder = ::open(first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(0, ::rename(first.c_str(), dir.str("second").c_str()));
    // The old name now leads to another folder, so a path remembered from the open would resolve
    // to /tmp. The expected path goes through canonical because the temporary folder's own path
    // may contain links.
    ASSERT_EQ(0, ::symlink("/tmp", first.c_str()));
    EXPECT_EQ(pathOfDescriptor(SystemCalls::real(), folder),
              std::filesystem::canonical(dir.str("second")).string());
    ASSERT_EQ(0, ::rmdir(dir.str("second").c_str()));
    EXPECT_FALSE(pathOfDescriptor(SystemCalls::real(), folder).has_value());  // gone: no path
    ::close(folder);
}

TEST(DurableFile, AnUnnamedFileGetsItsNameOnlyWhenLinked) {
    const TempDir dir;
    const int folder = ::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    NewFile file = createNewFile(SystemCalls::real(), folder, "data", 0600);
    ASSERT_TRUE(file.fd);
    ASSERT_TRUE(writeAll(SystemCalls::real(), file.fd.get(), "kept"));
    // Whether unnamed files are available depends on the file system under the temporary folder,
    // so both outcomes are accepted. Where they are, the content is written before the link, and
    // the name never shows a partial file.
    if (file.unnamed) {
        EXPECT_FALSE(std::filesystem::exists(dir.str("data")));
        ASSERT_TRUE(linkUnnamed(SystemCalls::real(), file.fd.get(), folder, "data"));
    }
    EXPECT_EQ(readFile(dir.str("data")), "kept");
    // Where the folder makes no unnamed files, the name is taken at once.
    FailingCalls named;
    // Makes the unnamed open fail whatever the host supports, so the fallback is tested
    // everywhere. The caller must look at `unnamed`: here the file already has its name and needs
    // no link.
    named.failFrom(FailingCalls::Call::OpenUnnamed, 1, EOPNOTSUPP);
    const NewFile fallback = createNewFile(named, folder, "other", 0600);
    EXPECT_TRUE(fallback.fd);
    EXPECT_FALSE(fallback.unnamed);
    EXPECT_TRUE(std::filesystem::exists(dir.str("other")));
    ::close(folder);
}

}  // namespace
}  // namespace vorlix
