// The start-up data check, the log it names, the generator's archive and opening the
// home folder.
#include "data/archive.h"
#include "data/ripemd160.h"
#include "data/vfile.h"
#include "data_digest.h"
#include "data_fixture.h"
#include "platform/log.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// TearDown closes the log before the base fixture's teardown, because the check names a log file
// inside the home folder (see CreatesTheHomeFolderAndNamesTheLog).
class DataCheck : public DataFolders {
  protected:
    void TearDown() override {
        log_close();
        DataFolders::TearDown();
    }
    // Reads the archive that the build wrote into SK_GAME_DIR; the first test asserts it is
    // non-empty.
    Bytes game_archive() { return to_bytes(read_file(SK_GAME_DIR "/zzzz.saf")); }
};

TEST_F(DataCheck, ShippedArchiveMatchesTheBuiltInDigest) {
    Bytes archive = game_archive();
    ASSERT_GT(archive.size(), 0u) << "build the game data first";
    struct Layout {
        const char *what;
        int in_home, in_install; // 0 none, 1 the shipped archive, 2 an altered copy
        int expected;
    } layouts[] = {
        {"no archive anywhere", 0, 0, 0},
        {"in the installation folder", 0, 1, 1},
        {"in the home folder", 1, 0, 1},
        {"altered copy only", 0, 2, 0},
        {"altered in home, good in installation folder", 2, 1, 1},
        {"good in home, altered in installation folder", 1, 2, 1},
    };
    // For a 3,000,000-byte archive the flipped byte is at min(1,500,000, 1,000,000) = 1,000,000; a
    // small archive flips its middle byte instead.
    Bytes altered = archive;
    // The check reads the archive's first megabyte only: alter a byte inside it.
    altered[std::min<size_t>(altered.size() / 2, 1000000)] ^= 1;
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.what);
        // Tearing down and setting up again gives each layout fresh folders, so no earlier
        // layout's archive lingers; the expected result is 1 whenever an unaltered copy is in
        // either folder.
        TearDown();
        SetUp();
        if (l.in_home) write_file(home_ + "zzzz.saf", l.in_home == 1 ? archive : altered);
        if (l.in_install) write_file(install_ + "zzzz.saf", l.in_install == 1 ? archive : altered);
        EXPECT_EQ(check_game_data(SK_DATA_DIGEST), l.expected);
    }
    TearDown();
    SetUp();
    // The copy is one byte short of the mebibyte the check reads, or of the whole archive if that
    // is smaller: a 3,000,000-byte archive becomes 1,048,575 bytes.
    Bytes truncated(archive.begin(),
                    archive.begin() + std::min<size_t>(archive.size() - 1, 1048575));
    write_file(install_ + "zzzz.saf", truncated);
    EXPECT_EQ(check_game_data(SK_DATA_DIGEST), 0);
}

TEST_F(DataCheck, CreatesTheHomeFolderAndNamesTheLog) {
    // With VELK_LOGFILE unset, the log is expected at home_ + "lastlog.txt" once the check has
    // created the home folder.
    set_env("VELK_LOGFILE", nullptr);
    log_close();
    ASSERT_FALSE(file_exists(home_));
    check_game_data(SK_DATA_DIGEST);
    EXPECT_TRUE(file_exists(home_));
    log_printf("after the check\n");
    log_close();
    std::string log = read_file(home_ + "lastlog.txt");
    EXPECT_NE(log.find("after the check"), std::string::npos) << log;
}

TEST_F(DataCheck, OnlyTheFirstMegabyteCounts) {
    // The file runs 5000 bytes past 1,048,576, and the digest must equal RIPEMD-160 of the first
    // 1,048,576 bytes alone.
    Bytes big = random_bytes(1048576 + 5000, 8);
    write_file(install_ + "zzzz.saf", big);
    char hex[41];
    ASSERT_EQ(data_file_digest((install_ + "zzzz.saf").c_str(), hex), 1);
    Ripemd160 ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, big.data(), 1048576);
    uint8_t d[20];
    ripemd160_final(&ctx, d);
    char expected[41];
    // Each of the 20 bytes becomes two lowercase hex digits, which gives 40 characters plus the
    // terminator.
    for (int i = 0; i < 20; i++) snprintf(expected + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(hex, expected);
    // Byte 1,048,586 lies past the counted part, so the check still passes; byte 1,048,575 is the
    // last counted one, so flipping it fails.
    big[1048576 + 10] ^= 0xff;
    write_file(install_ + "zzzz.saf", big);
    EXPECT_EQ(check_game_data(expected), 1);
    std::string upper = expected;
    for (char &c : upper) c = (char)toupper(c);
    EXPECT_EQ(check_game_data(upper.c_str()), 1);
    big[1048575] ^= 0xff;
    write_file(install_ + "zzzz.saf", big);
    EXPECT_EQ(check_game_data(expected), 0);
    // An empty string, a short one and a 40-character one with non-hex letters never match.
    for (const char *bad : {"", "715c", "zz5c4d1e915e19e6456a63a9a7664a8716124d05"})
        EXPECT_EQ(check_game_data(bad), 0) << bad;
}

TEST_F(DataCheck, GeneratedArchiveIsReproducibleAndReadable) {
    // A second run of the generator gives the archive of the build's own run, byte for byte.
    std::string again = root_ + "again/";
    // The generator writes into a fresh folder under root_ and must exit with status 0.
    ASSERT_EQ(run_program({SK_BIN_DIR "/skarvex-datagen", again}, nullptr), 0);
    std::string archive = read_file(again + "zzzz.saf");
    EXPECT_EQ(to_bytes(archive), game_archive());
    // Every member reads through an "@" path from the generated folder.
    set_env("SK_HOME", again.c_str());
    vfile_reset();
    EXPECT_EQ(check_game_data(SK_DATA_DIGEST), 1);
    std::vector<ArchiveMember> members;
    ASSERT_EQ(archive_read_file((again + "zzzz.saf").c_str(), &members, nullptr, nullptr), 1);
    ASSERT_GE(members.size(), 1u);
    for (const ArchiveMember &m : members) {
        SCOPED_TRACE(m.name);
        // The expected bytes are the member's slice, [offset, offset + size), of the archive read
        // directly.
        std::string direct = archive.substr((size_t)m.offset, (size_t)m.size);
        std::string via = read_path(("@" + m.name).c_str());
        // A plain file of the same name in the folder would win; the generator writes none.
        EXPECT_EQ(via, direct);
    }
    EXPECT_NE(read_path("@readme.txt").find("Skarvex"), std::string::npos);
}

TEST_F(DataCheck, OpenHomeFolderStartsTheOpener) {
    std::string bin = root_ + "bin/";
    std::string marker = root_ + "opened";
    // The fake opener writes its first argument to a .tmp file and then moves it, so the marker
    // appears whole and the poll never reads a half-written file.
    write_file(bin + "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + ".tmp'\n/bin/mv '" +
                                     marker + ".tmp' '" + marker + "'\n");
    chmod((bin + "xdg-open").c_str(), 0755);
    set_env("PATH", bin.c_str());
    EXPECT_EQ(open_home_folder(), 1);
    // The opener runs on its own, so this waits up to 200 × 10 ms = 2 s for the marker.
    for (int i = 0; i < 200 && !file_exists(marker); i++) usleep(10000);
    // The opener receives the home folder without its trailing slash.
    EXPECT_EQ(read_file(marker), home_.substr(0, home_.size() - 1));
    EXPECT_TRUE(file_exists(home_));
    set_env("PATH", root_.c_str()); // no opener there
    EXPECT_EQ(open_home_folder(), 0);
}

} // namespace
