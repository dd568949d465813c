// SPDX-License-Identifier: MIT
#include "reporter.h"

#include <cerrno>
#include <cstring>

namespace vorlix::cli {

void Output::write(std::string_view text) {
    if (failed_) return;
    // A stream can fail without setting errno; a stale value would then be printed as the cause or
    // taken for EPIPE.
    errno = 0;
    out_ << text << std::flush;
    if (out_) return;
    const int error = errno;
    failed_ = true;
    readerGone_ = error == EPIPE;
    if (readerGone_) return;
    err_ << "vorlix-register: cannot write to standard output";
    if (error != 0) err_ << ": " << std::strerror(error);
    err_ << '\n';
}

}  // namespace vorlix::cli
