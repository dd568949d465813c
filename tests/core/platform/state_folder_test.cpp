// SPDX-License-Identifier: MIT
#include "platform/state_folder.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "temp_dir.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Checks stateFolder() against real folders: the tests point XDG_STATE_HOME, or HOME with
// XDG_STATE_HOME unset, into a fresh TempDir, then compare the returned path or nullopt and, where
// it matters, what is left on disk. The TempDir is declared before the ScopedEnv built from it, so
// the variable is restored before the folder goes. Modes come from lstat, so a symlink shows as a
// link and not as its target; a failed lstat gives 0, which matches no expected mode.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(StateFolder, SubFolderIsMadePrivateInsideTheProgramsFolder) {
    TempDir dir;
    const ScopedEnv state("XDG_STATE_HOME", dir.str("a/state"));
    const std::optional<std::string> made = stateFolder("history");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(*made, dir.str("a/state/vorlix/history"));
    // None of these levels existed before the call, so the missing parents must come out 0700 too,
    // not just the last two.
    for (const char* folder : {"a", "a/state", "a/state/vorlix", "a/state/vorlix/history"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(modeOf(dir.str(folder)), S_IFDIR | 0700);
    }
    EXPECT_EQ(stateFolder(), dir.str("a/state/vorlix"));
    EXPECT_EQ(stateFolder("history"), made);
}

TEST(StateFolder, OwnSubFolderWithLoosePermissionsIsTightened) {
    TempDir dir;
    const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
    const std::string made = stateFolder("history").value_or("");
    // Had the folder not been made, the path would be empty and chmod would fail, ending the test
    // here.
    ASSERT_EQ(::chmod(made.c_str(), 0755), 0);
    EXPECT_EQ(stateFolder("history"), made);
    EXPECT_EQ(modeOf(made), S_IFDIR | 0700);
}

// Only a plain name may be asked for: nothing outside the program's folder.
TEST(StateFolder, SubFolderThatIsNoPlainNameIsRefused) {
    TempDir dir;
    const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
    // "../vorlix" leads back to the program's own folder, yet is refused as well: the form of the
    // name counts, not where it ends up.
    for (const char* sub : {".", "..", "a/b", "/abs", "../vorlix"}) {
        SCOPED_TRACE(sub);
        EXPECT_EQ(stateFolder(sub), std::nullopt);
    }
    // Refusing "a/b" must not leave its first part behind.
    EXPECT_FALSE(fs::exists(dir.str("state/vorlix/a")));
}

struct PlantedCase {
    const char* name;
    bool needsRoot;
    std::function<void(const TempDir&, const std::string& path)> plant;
};

// Something else standing where the sub folder belongs is never used.
TEST(StateFolder, PlantedSubFolderIsRefused) {
    const PlantedCase cases[] = {
        {"LinkToOwnFolder", false,
         [](const TempDir& d, const std::string& path) {
             fs::create_directory_symlink(d.mkdir("target"), path);
         }},
        {"RegularFile", false, [](const TempDir& d, const std::string& path) { d.write(path, ""); }},
        {"ForeignOwner", true,
         [](const TempDir&, const std::string& path) {
             // The mode is already 0700, so only the owner is wrong.
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         }},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;
        TempDir dir;
        const ScopedEnv state("XDG_STATE_HOME", dir.str("state"));
        // Makes the parent first, so that only "history" is left to plant.
        ASSERT_TRUE(stateFolder().has_value());
        c.plant(dir, dir.str("state/vorlix/history"));
        EXPECT_EQ(stateFolder("history"), std::nullopt);
        // In the link case, nothing may have been created through the link.
        EXPECT_EQ(testing::listFolder(dir.str("target")), std::vector<std::string>{});
    }
}

// A home that cannot hold the folder gives none, and nothing elsewhere.
TEST(StateFolder, NoneWhenTheHomeCannotHoldIt) {
    struct Case {
        const char* name;
        bool unprivilegedOnly;  // root writes through any mode
        std::function<std::string(const TempDir&)> home;
    };
    const Case cases[] = {
        {"HomeIsAFile", false, [](const TempDir& d) { return d.write("home", "not a folder"); }},
        {"HomeReadOnly", true,
         [](const TempDir& d) {
             // Mode 0500 lets the owner list and enter the folder but not create anything in it.
             const std::string home = d.mkdir("home");
             ::chmod(home.c_str(), 0500);
             return home;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unprivilegedOnly && ::geteuid() == 0) continue;
        TempDir dir;
        // Unset, so that HOME decides the place.
        const ScopedEnv state("XDG_STATE_HOME", std::nullopt);
        const ScopedEnv home("HOME", c.home(dir));
        EXPECT_EQ(stateFolder(), std::nullopt);
        EXPECT_EQ(stateFolder("history"), std::nullopt);
    }
}

}  // namespace
}  // namespace vorlix
