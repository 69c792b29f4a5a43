// Directories and drives run from scripts, each test in a fresh folder:
// DIR searches, MKDIR, RMDIR, CHDIR, CURDIR, CHDRIVE, KILL and NAME.
#include "rtl_script_cases.h"

namespace {

class RtlDirs : public RtlScript {
protected:
  void SetUp() override {
    RtlScript::SetUp();
    GetCurrentDirectoryA(sizeof startDir, startDir);
  }
  void TearDown() override {
    SetCurrentDirectoryA(startDir);  // CHDIR changes the process's directory
    RtlScript::TearDown();
  }
  char startDir[MAX_PATH] = {};
};

TEST_F(RtlDirs, DirWithoutASearchRaises5) {
  expectCase({"Print Dir$()", "", 5});
}

TEST_F(RtlDirs, DirSearchesAndContinues) {
  CreateDirectoryA((dir + "one").c_str(), nullptr);
  writeFile("one\\only.txt", "x");
  CreateDirectoryA((dir + "sub").c_str(), nullptr);
  writeFile("sub\\one.dat", "1");
  writeFile("sub\\two.dat", "2");
  expectCases({
      // A folder ending in a backslash is searched for every name.
      {"Print Dir$(\"%Done\\\")\nPrint \"[\"; Dir$(); \"]\"", "only.txt\n[]\n"},
      {"Print \"[\"; Dir$(\"%Dnothing*.*\"); \"]\"", "[]\n"},
      // After the last match: an empty text, then the next DIR raises 5.
      {"Dim a As String\nDim b As String\na = Dir$(\"%Dsub\\*.dat\")\nb = Dir$()\n"
       "Print (a = \"one.dat\" And b = \"two.dat\") Or (a = \"two.dat\" And b = \"one.dat\")\n"
       "Print \"[\"; Dir$(); \"]\"\nPrint Dir$()",
       "-1 \n[]\n", 5},
      {"Print Dir(\"%Done\\*.txt\"); VarType(Dir(\"%Done\\*.txt\"))", "only.txt 8 \n"},
  });
}

TEST_F(RtlDirs, DirectoriesAndHiddenFilesOnlyWhenAsked) {
  CreateDirectoryA((dir + "folder").c_str(), nullptr);
  writeFile("secret.txt", "x");
  SetFileAttributesA((dir + "secret.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  expectCases({
      {"Print \"[\"; Dir$(\"%Dfold*\"); \"][\"; Dir$(\"%Dfold*\", 16); \"]\"", "[][folder]\n"},
      {"Print \"[\"; Dir$(\"%Dsecret.txt\"); \"][\"; Dir$(\"%Dsecret.txt\", 2); \"]\"", "[][secret.txt]\n"},
  });
}

TEST_F(RtlDirs, MakeAndRemoveDirectories) {
  writeFile("file.txt", "x");
  writeFile("hidden", "x");
  SetFileAttributesA((dir + "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  expectCases({
      {"MkDir \"%Dnew\"\nPrint GetAttr(\"%Dnew\") And 16\nMkDir \"%Dnew\"\nPrint \"again\"", " 16 \nagain\n"},
      {"MkDir \"%Dfile.txt\"", "", 75},
      // A hidden file of that name is no directory either.
      {"MkDir \"%Dhidden\"", "", 75},
      {"MkDir \"%Dno\\such\\deep\"", "", 76},
      {"MkDir \"%Dnew\\inner\"\nRmDir \"%Dnew\"", "", 75},
      {"RmDir \"%Dnew\\inner\"\nRmDir \"%Dnew\"\nPrint \"[\"; Dir$(\"%Dnew\", 16); \"]\"", "[]\n"},
      {"RmDir \"%Dnot-there\\x\"", "", 76},
  });
  EXPECT_EQ(GetFileAttributesA((dir + "new").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RtlDirs, CurrentDirectoryAndDrive) {
  CreateDirectoryA((dir + "here").c_str(), nullptr);
  expectCases({
      {"Print Left$(CurDir$(\"c\"), 2); Left$(CurDir(\"C\"), 3)", "C:C:\\\n"},
      {"ChDir \"%Dhere\"\nPrint LCase$(CurDir$()) = LCase$(\"%Dhere\")", "-1 \n"},
      {"ChDir \"%Dnot-there\"", "", 76},
      {"ChDrive \"c\"\nPrint Left$(CurDir$(), 2)", "C:\n"},
      {"ChDrive \"\"\nPrint \"nothing\"", "nothing\n"},
      {"ChDrive \"1\"", "", 5},
      {"Print CurDir$(\"1:\")", "", 5},
  });
}

TEST_F(RtlDirs, KillDeletesMatches) {
  writeFile("a1.tmp", "1");
  writeFile("a2.tmp", "2");
  writeFile("keep.txt", "3");
  expectCases({
      {"Kill \"%D*.tmp\"\nPrint \"[\"; Dir$(\"%D*.tmp\"); \"]\"; Dir$(\"%D*.txt\")", "[]keep.txt\n"},
      {"Kill \"%D*.tmp\"", "", 53},
      {"Kill \"\"", "", 53},
      {"SetAttr \"%Dkeep.txt\", 1\nKill \"%Dkeep.txt\"", "", 75},
      {"SetAttr \"%Dkeep.txt\", 0\nPrint Dir$(\"%Dkeep.txt\")", "keep.txt\n"},
  });
}

TEST_F(RtlDirs, KillRefusesAnOpenFile) {
  writeFile("keep.txt", "3");
  writeFile("keep2.txt", "4");
  // The open file is refused and left in place, and so is every later match.
  expectCase({"Open \"%Dkeep.txt\" For Input As #1\nKill \"%Dkeep*.txt\"", "", 55});
  EXPECT_EQ(readFile("keep.txt"), "3");
}

TEST_F(RtlDirs, NameRenamesAndMoves) {
  writeFile("a.txt", "a");
  writeFile("b.txt", "b");
  CreateDirectoryA((dir + "into").c_str(), nullptr);
  expectCases({
      {"Name \"%Da.txt\" As \"%Dc.txt\"\nPrint Dir$(\"%Dc.txt\"); \"[\"; Dir$(\"%Da.txt\"); \"]\"", "c.txt[]\n"},
      {"Name \"%Dc.txt\" As \"%Db.txt\"", "", 58},
      {"Name \"%Dmissing.txt\" As \"%Dz.txt\"", "", 53},
      {"Name \"%Dc.txt\" As \"%Dinto\\c.txt\"\nPrint Dir$(\"%Dinto\\*.*\")", "c.txt\n"},
  });
  // Only the case differs: the move is made (how the name's case shows is
  // the file system's), then 58.
  expectCase({"Name \"%Db.txt\" As \"%DB.TXT\"\nPrint \"never\"", "", 58});
  EXPECT_NE(GetFileAttributesA((dir + "b.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
