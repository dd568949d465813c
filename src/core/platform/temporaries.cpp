// SPDX-License-Identifier: MIT
#include "platform/temporaries.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix {
namespace {

// The handler may run on any thread at any moment, so the registry is a fixed
// table of plain slots whose state alone says who may touch them.
enum SlotState : int { Free, Filling, Held, Removing };

constexpr std::size_t kSlots = 16;
constexpr std::size_t kNameMax = 64;

struct Slot {
    std::atomic<int> state{Free};
    int folder = -1;
    dev_t device = 0;
    ino_t inode = 0;
    char name[kNameMax] = {};
};

std::array<Slot, kSlots> slots;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

sigset_t cleanupSignals() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    return set;
}

extern "C" void removeTemporariesAndEnd(int sig) {
    const int savedErrno = errno;
    for (Slot& slot : slots) {
        int held = Held;
        // Claimed for good: the process is ending, the slot is never given back.
        if (!slot.state.compare_exchange_strong(held, Removing)) continue;
        struct stat st {};
        if (::fstatat(slot.folder, slot.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == slot.device &&
            st.st_ino == slot.inode)
            (void)::unlinkat(slot.folder, slot.name, 0);
    }
    // SA_RESETHAND has put back the default action; the signal is delivered
    // again as soon as this handler returns, and ends the process.
    (void)::raise(sig);
    errno = savedErrno;
}

extern "C" void fileSizeLimitReached(int) {}

}  // namespace

void installTemporaryCleanup() noexcept {
    // Caught rather than ignored: the write past the limit fails with EFBIG
    // all the same, and a program started from here (an editor) gets the
    // default action back at its exec, where an ignored signal would stay
    // ignored.
    struct sigaction noticeOnly {};
    noticeOnly.sa_handler = fileSizeLimitReached;
    sigemptyset(&noticeOnly.sa_mask);
    noticeOnly.sa_flags = SA_RESTART;
    (void)::sigaction(SIGXFSZ, &noticeOnly, nullptr);

    struct sigaction cleanup {};
    cleanup.sa_handler = removeTemporariesAndEnd;
    cleanup.sa_mask = cleanupSignals();
    cleanup.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
    for (int sig : kCleanupSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        (void)::sigaction(sig, &cleanup, nullptr);
    }
}

bool LiveTemporary::hold(int folder, const char* name, dev_t device, ino_t inode) noexcept {
    release();
    const std::size_t length = std::strlen(name);
    if (length >= kNameMax) return false;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int free = Free;
        if (!slots[i].state.compare_exchange_strong(free, Filling)) continue;
        slots[i].folder = folder;
        slots[i].device = device;
        slots[i].inode = inode;
        std::memcpy(slots[i].name, name, length + 1);
        slots[i].state.store(Held);
        slot_ = static_cast<int>(i);
        return true;
    }
    return false;
}

void LiveTemporary::release() noexcept {
    if (slot_ < 0) return;
    int held = Held;
    // A slot the handler has claimed stays claimed: the process is ending.
    slots[static_cast<std::size_t>(slot_)].state.compare_exchange_strong(held, Free);
    slot_ = -1;
}

CleanupSignalsDeferred::CleanupSignalsDeferred() noexcept {
    const sigset_t set = cleanupSignals();
    (void)::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

CleanupSignalsDeferred::~CleanupSignalsDeferred() { (void)::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vorlix
