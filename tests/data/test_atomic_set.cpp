// Several files replaced together: all or none, and no temporary left either way.
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "data_fixture.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> out;
    DIR *d = opendir(folder.c_str());
    if (!d) return out;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

class AtomicSetTest : public DataFolders {
  protected:
    void SetUp() override {
        DataFolders::SetUp();
        dir_ = root_ + "track/";
        for (const char *n : {"a", "b", "c"}) write_file(dir_ + n, std::string("old ") + n);
    }
    void TearDown() override {
        g_atomic_fail_at = -1;
        DataFolders::TearDown();
    }
    // Writes text into each of a, b, c through one set; returns the commit's result.
    int save(const std::string &a, const std::string &b, const std::string &c, AtomicSet *set) {
        const std::string *texts[3] = {&a, &b, &c};
        const char *names[3] = {"a", "b", "c"};
        for (int k = 0; k < 3; k++) {
            AtomicFile *af = atomic_set_open(set, (dir_ + names[k]).c_str());
            if (af) atomic_puts(af, texts[k]->c_str());
        }
        return atomic_set_commit(set);
    }
    void expect_old() {
        for (const char *n : {"a", "b", "c"})
            EXPECT_EQ(read_file(dir_ + n), std::string("old ") + n);
        EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "b", "c"}));
    }
    std::string dir_;
};

TEST_F(AtomicSetTest, ReplacesEveryFileOnCommit) {
    AtomicSet set;
    EXPECT_EQ(save("new a", "new b", "new c", &set), 1);
    EXPECT_EQ(read_file(dir_ + "a"), "new a");
    EXPECT_EQ(read_file(dir_ + "b"), "new b");
    EXPECT_EQ(read_file(dir_ + "c"), "new c");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(set.failed_target.empty());
}

// A disk that fills while the second file is written: the first, already whole on disk,
// must not replace its target either.
TEST_F(AtomicSetTest, AWriteFailureAnywhereChangesNothing) {
    for (int failing = 0; failing < 3; failing++) {
        std::string texts[3] = {"a1", "b1", "c1"};
        texts[failing] = "long enough to reach the full disk";
        g_atomic_fail_at = 8;
        AtomicSet set;
        EXPECT_EQ(save(texts[0], texts[1], texts[2], &set), 0) << failing;
        g_atomic_fail_at = -1;
        expect_old();
        EXPECT_EQ(set.failed_target, dir_ + std::string(1, (char)('a' + failing)));
    }
}

TEST_F(AtomicSetTest, AFileThatCannotBeCreatedChangesNothing) {
    AtomicSet set;
    ASSERT_NE(atomic_set_open(&set, (dir_ + "a").c_str()), nullptr);
    // Below a plain file: no temporary can be made there.
    EXPECT_EQ(atomic_set_open(&set, (dir_ + "b/inside").c_str()), nullptr);
    ASSERT_NE(atomic_set_open(&set, (dir_ + "c").c_str()), nullptr);
    EXPECT_EQ(atomic_set_commit(&set), 0);
    expect_old();
    EXPECT_EQ(set.failed_target, dir_ + "b/inside");
    // Aborting drops the temporaries as well.
    AtomicSet dropped;
    ASSERT_NE(atomic_set_open(&dropped, (dir_ + "a").c_str()), nullptr);
    atomic_set_abort(&dropped);
    expect_old();
}

// A folder where the last file should go cannot be replaced: found before the first rename,
// so the earlier files keep their old contents too.
TEST_F(AtomicSetTest, AFolderInTheWayChangesNothing) {
    remove((dir_ + "c").c_str());
    write_file(dir_ + "c/inside", "x");
    AtomicSet set;
    EXPECT_EQ(save("new a", "new b", "new c", &set), 0);
    EXPECT_EQ(read_file(dir_ + "a"), "old a");
    EXPECT_EQ(read_file(dir_ + "b"), "old b");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(set.failed_target, dir_ + "c");
}

TEST_F(AtomicSetTest, LeftoversOfAnInterruptedSaveAreRemoved) {
    write_file(dir_ + "a.~new~", "half");
    write_file(dir_ + "terrain.hf.~new~", "half");
    write_file(dir_ + "b.~old~", "old b");
    EXPECT_EQ(atomic_remove_leftovers(dir_.c_str()), 3);
    expect_old();
    EXPECT_EQ(atomic_remove_leftovers((dir_ + "none").c_str()), 0);
}

} // namespace
