// Session file: atomic replacement, damaged files, and the restore order plug-ins see.
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utime.h>
#include "fake_plugins.h"
#include "log_pane.h"
#include "session_store.h"
#include "temp_dir.h"

namespace {

// Returns a new key file holding one pair; the caller frees it.
GKeyFile* session_with(const std::string& group, const std::string& key, const std::string& value) {
    GKeyFile* kf = g_key_file_new();
    g_key_file_set_string(kf, group.c_str(), key.c_str(), value.c_str());
    return kf;
}

class SessionStore : public ::testing::Test {
  protected:
    // The log history and the fake plug-in's record are cleared before each test, so log_contains
    // and Fake<0>::calls see only this test's events.
    void SetUp() override {
        log_history_clear();
        Fake<0>::reset();
    }
    TempDir tmp;
};

TEST_F(SessionStore, SaveReplacesTheWholeFileAndLeavesNoTemporaryFiles) {
    // The cfg folder does not exist yet; ss_write has to create it.
    const std::string file = tmp.path("cfg/session.ini");  // folder is created
    GKeyFile* old_kf = session_with("Alpha", "k", "old");
    ASSERT_EQ(ss_write(file, old_kf), 0);
    const std::string old_text = tmp.read("cfg/session.ini");
    // A reader that opened the old file keeps reading the complete old file: the new one
    // arrives by rename, never by rewriting in place.
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The new value is far longer than the read buffer, so a rewrite in place would show up in
    // what the old descriptor reads.
    GKeyFile* new_kf = session_with("Alpha", "k", std::string(5000, 'n'));
    ASSERT_EQ(ss_write(file, new_kf), 0);
    char buf[256] = {};
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    // A failed or empty read counts as no text, which can not equal the old file.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), old_text);
    EXPECT_NE(tmp.read("cfg/session.ini").find(std::string(5000, 'n')), std::string::npos);
    // The folder holds only the session file, so the temporary that carried the new text was
    // renamed, not left behind.
    EXPECT_EQ(tmp.names("cfg"), std::vector<std::string>{"session.ini"});
    g_key_file_free(old_kf);
    g_key_file_free(new_kf);
}

// The save goes through the link to its target, and the link itself stays a symbolic link rather
// than being replaced by a plain file.
TEST_F(SessionStore, SaveThroughASymbolicLinkReplacesTheTargetAndKeepsTheLink) {
    ASSERT_EQ(g_mkdir(tmp.path("real").c_str(), 0700), 0);
    tmp.write("real/session.ini", "[Alpha]\nk=old\n");
    ASSERT_EQ(symlink(tmp.path("real/session.ini").c_str(), tmp.path("session.ini").c_str()), 0);
    GKeyFile* kf = session_with("Alpha", "k", "new");
    ASSERT_EQ(ss_write(tmp.path("session.ini"), kf), 0);
    EXPECT_TRUE(g_file_test(tmp.path("session.ini").c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(tmp.read("real/session.ini"), "[Alpha]\nk=new\n");
    g_key_file_free(kf);
}

TEST_F(SessionStore, FailedWriteLeavesTheOldFileIntact) {
    const std::string file = tmp.path("session.ini");
    GKeyFile* old_kf = session_with("Alpha", "k", "old");
    ASSERT_EQ(ss_write(file, old_kf), 0);
    const std::string old_text = tmp.read("session.ini");

    // The disk "fills up" part way through the new file: writes beyond 64 bytes fail.
    struct rlimit saved;
    // The soft file size limit drops to 64 bytes with the hard limit unchanged. SIGXFSZ is ignored
    // so that an oversized write fails with an error instead of ending the process.
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {64, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    GKeyFile* big = session_with("Alpha", "k", std::string(4000, 'x'));
    int rc = ss_write(file, big);
    // The limit and the signal handler are restored before any check, so a failing expectation can
    // not leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(log_contains("Session could not be saved to " + file));
    // The old text is still in place and no temporary remains next to it.
    EXPECT_EQ(tmp.read("session.ini"), old_text);
    EXPECT_EQ(tmp.names(), std::vector<std::string>{"session.ini"});
    g_key_file_free(old_kf);
    g_key_file_free(big);
}

TEST_F(SessionStore, DamagedSessionGivesMessageDefaultsAndABackup) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;  // where and why, after "can not be read ("
    };
    // Each case pairs damaged bytes with the start of the reason expected in the log, including
    // the line number and an excerpt.
    const Case cases[] = {
        {"binary junk",
         std::string("\x7f"
                     "ELF\0\x01\x02\xff\xfe",
                     9),
         "line 1: not a [group], key=value pair or comment: \"?ELF"},
        {"pairs before any group", "# note\n\nkalv_sdo_timeout=700\n[Alpha]\nk=1\n",
         "line 3: a key=value pair before the first [group]: \"kalv_sdo_timeout=700\")"},
        {"unclosed group header", "[Alpha]\nk=1\r\n[Beta\nk=1\n", "line 3: not a valid [group] line: \"[Beta\")"},
        {"stray text in a group", "[Alpha]\nk=1\n  just words\n", "line 3: not a [group], key=value pair or comment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and the fake are reset per case, because the fixture's SetUp runs only once for
        // the whole loop.
        log_history_clear();
        Fake<0>::reset();
        tmp.write("session.ini", c.bytes);
        // An older backup exists already; reading the damaged file must replace it with the
        // damaged bytes.
        tmp.write("session.ini.bad", "");
        GKeyFile* kf = g_key_file_new();
        bool may_write = false;
        // Reading fails, yet saving stays allowed because the damaged bytes were kept in the
        // backup.
        EXPECT_EQ(ss_read(tmp.path("session.ini"), kf, &may_write), -1);
        EXPECT_TRUE(may_write);
        EXPECT_TRUE(log_contains("Session " + tmp.path("session.ini") + " can not be read (" + c.says))
            << log_history().front();
        EXPECT_EQ(tmp.read("session.ini.bad"), c.bytes);

        // The plug-in gets no pairs: it keeps and shows its defaults.
        ss_restore(kf, Fake<0>::make("Alpha"));
        // The plug-in sees the start and end of a restore ("load 0", "load 2") with no "load 1"
        // pair in between.
        EXPECT_EQ(Fake<0>::calls, (std::vector<std::string>{"load 0", "load 2"}));

        // The next save writes a good file; the damaged bytes stay in the backup.
        Fake<0>::to_save = {{"k", "2"}};
        ss_collect(kf, {Fake<0>::make("Alpha")});
        ASSERT_EQ(ss_write(tmp.path("session.ini"), kf), 0);
        EXPECT_EQ(tmp.read("session.ini"), "[Alpha]\nk=2\n");
        EXPECT_EQ(tmp.read("session.ini.bad"), c.bytes);
        g_key_file_free(kf);
    }
}

TEST_F(SessionStore, AHugeDamagedLineIsReportedByItsNumberWithAShortExcerpt) {
    // 10 MiB, i.e. 10485760 bytes, in one line with no newline inside it.
    const std::string junk(10 * 1024 * 1024, 'j');
    tmp.write("session.ini", "[Alpha]\nk=1\n" + junk + "\n[Beta]\nk=2\n");
    GKeyFile* kf = g_key_file_new();
    bool may_write = false;
    EXPECT_EQ(ss_read(tmp.path("session.ini"), kf, &may_write), -1);
    ASSERT_FALSE(log_history().empty());
    // No log line may carry the whole junk line; each stays under 400 characters.
    for (const std::string& l : log_history()) EXPECT_LT(l.size(), 400u) << l.substr(0, 400);
    // The excerpt is the first 40 characters of the line, followed by "..." and the line's full
    // length in bytes.
    EXPECT_TRUE(log_contains("can not be read (line 3: not a [group], key=value pair or comment: \"" +
                             std::string(40, 'j') + "\"... (10485760 bytes)); default settings are used"));
    g_key_file_free(kf);
}

TEST_F(SessionStore, TemporaryFilesOfAKilledSaveAreRemovedAtTheNextStart) {
    const std::string file = tmp.path("session.ini");
    tmp.write("session.ini", "[Alpha]\nk=1\n");
    // Left by saves killed an hour ago, and one of a save that may still be running.
    const std::vector<std::string> stale = {"session.ini.tmp-a1B2c3", "session.ini.bad.tmp-ZZZZZZ"};
    for (const std::string& n : stale) tmp.write(n, "[Alpha]\nk=");
    tmp.write("session.ini.tmp-fresh1", "[Alpha]\nk=");
    // Not temporary files of this session.
    for (const char* n : {"session.ini.backup", "session.ini.tmp-short", "other.ini.tmp-a1B2c3", "session.ini.bad"})
        tmp.write(n, "keep");
    // Every file but the fresh temporary is aged by an hour, so only age keeps
    // session.ini.tmp-fresh1, which matches the pattern.
    for (const std::string& n : tmp.names()) {
        if (n == "session.ini.tmp-fresh1") continue;
        struct utimbuf old_time = {0, 0};
        old_time.actime = old_time.modtime = time(nullptr) - 3600;
        ASSERT_EQ(utime(tmp.path(n).c_str(), &old_time), 0);
    }
    ss_remove_stale_temporaries(file);
    std::vector<std::string> left = tmp.names();
    std::sort(left.begin(), left.end());
    // The suffix "short" has five characters, and other.ini belongs to another file; neither is
    // removed, and neither are the session file and its backups.
    EXPECT_EQ(left, (std::vector<std::string>{"other.ini.tmp-a1B2c3", "session.ini", "session.ini.backup",
                                              "session.ini.bad", "session.ini.tmp-fresh1", "session.ini.tmp-short"}));
    for (const std::string& n : stale) EXPECT_TRUE(log_contains("Removed " + tmp.path(n)));
}

TEST_F(SessionStore, MissingFileIsAnEmptySessionAndAFolderIsNeverWritten) {
    GKeyFile* kf = g_key_file_new();
    bool may_write = false;
    // A missing file is an empty session: success, saving allowed, and nothing logged.
    EXPECT_EQ(ss_read(tmp.path("none.ini"), kf, &may_write), 0);
    EXPECT_TRUE(may_write);
    EXPECT_TRUE(log_history().empty());

    ASSERT_EQ(g_mkdir(tmp.path("dir.ini").c_str(), 0700), 0);
    // A folder in the file's place fails the read and forbids saving, so the folder is never
    // replaced.
    EXPECT_EQ(ss_read(tmp.path("dir.ini"), kf, &may_write), -1);
    EXPECT_FALSE(may_write);
    EXPECT_TRUE(log_contains("is a folder"));
    g_key_file_free(kf);
}

TEST_F(SessionStore, RestoreHandsEveryStoredPairInFileOrderBetweenZeroAndTwo) {
    const std::string long_text(600, 'L');
    // The pairs are out of alphabetical order and include blanks at both ends, a newline, an empty
    // value, a long value and non-ASCII UTF-8 text.
    Fake<0>::to_save = {{"zeta", "1"},
                        {"alpha", "  blanks at both ends  "},
                        {"lines", "first\nsecond"},
                        {"empty", ""},
                        {"long", long_text},
                        {"ru", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}};
    // Another plug-in's group, not loaded now, must survive the save.
    tmp.write("session.ini", "[Other]\nkeep=me\n\n[Alpha]\nstale=1\n");
    GKeyFile* kf = g_key_file_new();
    bool may_write = false;
    ASSERT_EQ(ss_read(tmp.path("session.ini"), kf, &may_write), 0);
    // Collecting replaces the Alpha group with what the plug-in saves, so the stale key is dropped
    // while [Other] is left alone.
    ss_collect(kf, {Fake<0>::make("Alpha")});
    ASSERT_EQ(ss_write(tmp.path("session.ini"), kf), 0);
    g_key_file_free(kf);

    kf = g_key_file_new();
    ASSERT_EQ(ss_read(tmp.path("session.ini"), kf, &may_write), 0);
    ss_restore(kf, Fake<0>::make("Alpha"));
    // The expected calls are "load 0", one "load 1 key=value" per pair in the order saved, then
    // "load 2".
    std::vector<std::string> want = {"load 0"};
    for (const auto& kv : Fake<0>::to_save) want.push_back("load 1 " + kv.first + "=" + kv.second);
    want.push_back("load 2");
    EXPECT_EQ(Fake<0>::calls, want);  // "stale" is gone: the group is what the plug-in saved
    gchar* other = g_key_file_get_string(kf, "Other", "keep", nullptr);
    EXPECT_STREQ(other, "me");
    g_free(other);
    g_key_file_free(kf);
}

TEST_F(SessionStore, KeysThatCanNotBeStoredAreReportedAndSkipped) {
    // A key holding '=', brackets, nothing at all or a newline can not be stored; each of these
    // four is reported once and left out.
    Fake<0>::to_save = {{"good", "1"}, {"a=b", "2"}, {"[x]", "3"}, {"", "4"}, {"two\nlines", "5"}};
    GKeyFile* kf = g_key_file_new();
    ss_collect(kf, {Fake<0>::make("Alpha")});
    gsize n = 0;
    gchar** keys = g_key_file_get_keys(kf, "Alpha", &n, nullptr);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(keys[0], "good");
    g_strfreev(keys);
    EXPECT_EQ(std::count_if(log_history().begin(), log_history().end(),
                            [](const std::string& l) { return l.find("can not be stored") != std::string::npos; }),
              4);
    g_key_file_free(kf);
}

}  // namespace
