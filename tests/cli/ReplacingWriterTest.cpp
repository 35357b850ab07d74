// A report written in pieces replaces the old one only when it is complete.
#include "ReplacingWriter.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ReplacingWriter, OldFileStaysUntilCommit)
{
    TempDir dir;
    const std::string path = dir.Write("report", "old\n");
    // The mode is set to something other than the default so that the check after the commit shows
    // the replacement keeps the old file's permissions.
    chmod(path.c_str(), 0640);
    {
        ReplacingWriter writer;
        ASSERT_TRUE(writer.Open(path).ok());
        writer.Write("one\n");
        writer.Write(std::string(100000, 'x'));  // more than one write's worth
        // Until Commit the pieces go somewhere other than the target: the path still reads as the
        // old content, even after a write larger than one write's worth.
        EXPECT_EQ(ReadWholeFile(path), "old\n");
        ASSERT_TRUE(writer.Commit().ok());
    }
    EXPECT_EQ(ReadWholeFile(path), "one\n" + std::string(100000, 'x'));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only "report" is listed, so no temporary file is left beside it once the commit has renamed
    // it into place.
    EXPECT_EQ(dir.Listing(), "report");
}

TEST(ReplacingWriter, AnAbandonedWriterLeavesNothing)
{
    TempDir dir;
    const std::string path = dir.Write("report", "old\n");
    {
        ReplacingWriter writer;
        ASSERT_TRUE(writer.Open(path).ok());
        writer.Write("new\n");
    }
    EXPECT_EQ(ReadWholeFile(path), "old\n");
    EXPECT_EQ(dir.Listing(), "report");
}

TEST(ReplacingWriter, LinkHasItsTargetReplaced)
{
    TempDir dir;
    const std::string target = dir.Write("target", "old\n");
    // The link is relative. The test checks that the commit rewrites the file it points at and
    // that lstat still sees a link.
    ASSERT_EQ(symlink("target", dir.File("link").c_str()), 0);
    ReplacingWriter writer;
    ASSERT_TRUE(writer.Open(dir.File("link")).ok());
    writer.Write("new\n");
    ASSERT_TRUE(writer.Commit().ok());
    EXPECT_EQ(ReadWholeFile(target), "new\n");
    struct stat st;
    ASSERT_EQ(lstat(dir.File("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(ReplacingWriter, RefusesWhatItCannotReplace)
{
    TempDir dir;
    ReplacingWriter folder;
    // A folder cannot be replaced by a file, and a missing parent folder cannot hold one, so Open
    // fails with OpenFailed.
    EXPECT_EQ(folder.Open(dir.path().string()).code(), StatusCode::OpenFailed);
    ReplacingWriter missingFolder;
    EXPECT_EQ(missingFolder.Open(dir.File("no/report")).code(), StatusCode::OpenFailed);
    // After a failed Open there is nothing to commit, so Commit reports WriteFailed.
    EXPECT_EQ(missingFolder.Commit().code(), StatusCode::WriteFailed);
    EXPECT_EQ(dir.Listing(), "");  // no temporary file left
}

}  // namespace
