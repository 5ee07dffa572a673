// Files written under a name the user gave, where another user may have put a link first: a log
// appended to and a file saved whole follow only the running user's own links.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/os/os.h"

namespace {

constexpr uid_t kNobody = 65534;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The two ways the program writes a named file, each writing "new" under name.
struct Writer {
  const char* name;
  std::function<std::error_code(const std::string&)> write;
  const char* after;  // what a file that held "old" holds once written
};

std::error_code Append(const std::string& path) {
  AppendFile file;
  if (std::error_code error = file.Open(path)) return error;
  if (std::error_code error = file.Write("new", 3)) return error;
  return file.Close();
}

std::error_code Save(const std::string& path) {
  SaveFile file;
  if (std::error_code error = file.Open(path)) return error;
  if (std::error_code error = file.Write("new", 3)) return error;
  return file.Commit();
}

const Writer kWriters[] = {{"Append", Append, "oldnew"}, {"Save", Save, "new"}};

// Where the link lies and whose it is.
struct LinkCase {
  const char* name;
  mode_t folderMode;  // the folder the link is put in
  bool foreign;       // the link belongs to another user
  bool dangling;      // it leads to no file yet
};

const LinkCase kLinks[] = {
    {"ForeignLinkInAStickyFolder", 01777, true, false},
    {"ForeignLinkInAGroupWritableFolder", 0775, true, false},
    {"DanglingForeignLink", 01777, true, true},
    {"OwnLink", 0755, false, false},
    {"OwnDanglingLink", 0755, false, true},
};

class FileLinks : public ::testing::TestWithParam<std::tuple<Writer, LinkCase>> {
protected:
  QTemporaryDir dir;
  std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
};

// Another user's link is refused and nothing is written anywhere; the user's own link is
// followed, a dangling one to a new file.
TEST_P(FileLinks, OnlyTheRunningUsersOwnLinkIsFollowed) {
  const auto& [writer, link] = GetParam();
  if (link.foreign && ::geteuid() != 0) {
    GTEST_SKIP() << "a link that another user owns can only be made as root";
  }
  const std::string target = Path("target");
  if (!link.dangling) WriteAll(target, "old");
  const std::string shared = Path("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), link.folderMode), 0);
  const std::string name = shared + "/serial.log";
  ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
  if (link.foreign) {
    ASSERT_EQ(::lchown(name.c_str(), kNobody, kNobody), 0);
  }

  const std::error_code error = writer.write(name);

  struct stat status {};
  ASSERT_EQ(::lstat(name.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link itself stays";
  if (link.foreign) {
    EXPECT_EQ(error, FileRefusal::ForeignLink);
    EXPECT_EQ(error.message(), "the file is a link that another user owns");
    if (link.dangling) {
      EXPECT_NE(::access(target.c_str(), F_OK), 0) << "no file made at the far end";
    } else {
      EXPECT_EQ(ReadAll(target), "old");
    }
  } else {
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(ReadAll(target), link.dangling ? "new" : writer.after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileLinks, ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kLinks)),
    [](const auto& row) {
      return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
    });

class PlainFiles : public ::testing::TestWithParam<Writer> {
protected:
  QTemporaryDir dir;
};

// A plain file is written; a new one is made; a link that leads to another user's link is
// refused at the second step as at the first.
TEST_P(PlainFiles, PlainAndNewFilesAreWrittenAndAChainEndsAtAForeignLink) {
  const Writer& writer = GetParam();
  const std::string folder = dir.path().toStdString();
  WriteAll(folder + "/plain", "old");
  ASSERT_FALSE(writer.write(folder + "/plain"));
  EXPECT_EQ(ReadAll(folder + "/plain"), writer.after);
  ASSERT_FALSE(writer.write(folder + "/new"));
  EXPECT_EQ(ReadAll(folder + "/new"), "new");

  if (::geteuid() != 0) return;  // another user's link can only be made as root
  WriteAll(folder + "/far", "old");
  ASSERT_EQ(::symlink("far", (folder + "/theirs").c_str()), 0);
  ASSERT_EQ(::lchown((folder + "/theirs").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::symlink("theirs", (folder + "/mine").c_str()), 0);
  EXPECT_EQ(writer.write(folder + "/mine"), FileRefusal::ForeignLink);
  EXPECT_EQ(ReadAll(folder + "/far"), "old");
}

INSTANTIATE_TEST_SUITE_P(Rows, PlainFiles, ::testing::ValuesIn(kWriters),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
