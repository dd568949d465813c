// SPDX-License-Identifier: MIT
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/temporaries.h"
#include "register_command.h"

int main(int argc, char** argv) {
    vorlix::installTemporaryCleanup();
    // A reader that went away must not kill a registration half reported:
    // the failed write is reported instead, and the condition file is complete.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        vorlix::cli::Environment env;
        if (const char* lang = std::getenv("TARNEX_LANG")) env.tarnexLang = lang;
        if (const char* v = std::getenv("LC_ALL")) env.lcAll = v;
        if (const char* v = std::getenv("LC_MESSAGES")) env.lcMessages = v;
        if (const char* v = std::getenv("LANG")) env.lang = v;
        env.stdinIsTerminal = ::isatty(STDIN_FILENO) == 1;
        return vorlix::cli::runRegisterCommand(args, env, std::cin, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "vorlix-register: internal error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "vorlix-register: internal error\n";
    }
    return vorlix::cli::exit_code::RegistrationFailed;
}
