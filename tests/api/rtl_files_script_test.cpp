// Files by number run from scripts, each test in a fresh folder of its own:
// OPEN and CLOSE with their refusals, FREEFILE, FILEATTR, EOF, LOF, SEEK,
// LOC, sequential INPUT #, LINE INPUT # and INPUT$, GET and PUT of values
// and records, LOCK, and the file-name builtins (FILELEN, FILEDATETIME,
// FILECOPY, GETATTR, SETATTR).
#include "rtl_script_cases.h"

namespace {

// Runs short scripts against real files and compares what they print, the error they stop with
// and, where it matters, the bytes left on disk. C++ code prepares input with writeFile, the
// script opens it by number, and readFile checks the result without the interpreter. In the
// scripts %D stands for the test's folder. The cases of one list run in order over that folder, so
// later ones can rely on files made earlier, while file numbers start out free in each.
class RtlFiles : public RtlScript {};

TEST_F(RtlFiles, OpenRefusals) {
  // The third case creates a.txt, which the later Input opens need. FREEFILE gives the lowest
  // unused number: with 1 and 3 open it prints 2, and after RESET it prints 1. Numbers 0 and 256
  // are refused by OPEN, whereas CLOSE passes silently over 0, 300 and an unopened 7.
  expectCases({
      {"Open \"%Dmissing.txt\" For Input As #1", "", 53},
      // Binary and Random without ACCESS create a missing file; it is empty.
      {"Open \"%Dnew.bin\" For Binary As #1\nPrint EOF(1); LOF(1)\nClose #1\nPrint FileLen(\"%Dnew.bin\")",
       "-1  0 \n 0 \n"},
      {"Open \"%Da.txt\" For Output As #1\nPrint #1, \"x\"\nClose\nOpen \"%Da.txt\" For Input As #1\n"
       "Open \"%Da.txt\" For Input As #2\nPrint FreeFile\nClose",
       " 3 \n"},
      {"Open \"%Da.txt\" For Input As #1\nOpen \"%Da.txt\" For Output As #2", "", 55},
      {"Open \"%Da.txt\" For Append As #1\nOpen \"%Da.txt\" For Input As #2", "", 55},
      {"Open \"%Da.txt\" For Append As #1\nOpen \"%Da.txt\" For Binary As #2", "", 55},
      {"Open \"%Dr.dat\" For Random As #1\nOpen \"%Dr.dat\" For Random As #2\nPrint FreeFile\nReset\nPrint FreeFile",
       " 3 \n 1 \n"},
      {"Open \"%Da.txt\" For Input As #1\nOpen \"%Db.txt\" For Output As #1", "", 55},
      {"Open \"%Da.txt\" For Input As #1\nOpen \"%Db.txt\" For Output As #3\nPrint FreeFile", " 2 \n"},
      {"Open \"%Da.txt\" For Input As #0", "", 52},
      {"Open \"%Da.txt\" For Input As #256", "", 52},
      {"Open \"\" For Output As #1", "", 52},
      {"Close #0\nClose #300\nClose #7\nPrint \"ok\"", "ok\n"},
      {"Open \"%D*.txt\" For Output As #1", "", 64},
      {"Open \"%Dno\\such\\x.txt\" For Output As #1", "", 76},
      {"Print EOF(2)", "", 52},
      {"Print LOF(0)", "", 52},
  });
}

// Two Binary opens of one file pass the mode check that gives 55, so the refusal here is 70 and
// comes from the lock clause of the first OPEN.
TEST_F(RtlFiles, SharingLocks) {
  expectCases({
      // A sharing lock refuses a second handle on the file; Shared does not.
      {"Open \"%Ds.bin\" For Binary Lock Read Write As #1\nOpen \"%Ds.bin\" For Binary As #2", "", 70},
      {"Open \"%Ds.bin\" For Binary Lock Write As #1\nOpen \"%Ds.bin\" For Binary Access Write As #2", "", 70},
      {"Open \"%Ds.bin\" For Binary Shared As #1\nOpen \"%Ds.bin\" For Binary Shared As #2\nPrint FreeFile", " 3 \n"},
  });
}

// The name is given without a folder because the message template cuts it at 40 characters, which
// a full path could exceed. The current directory must hold no nofile.txt.
TEST_F(RtlFiles, MissingFileNamesItself) {
  auto r = runBody("Open \"nofile.txt\" For Input As #1");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 53) << r.describe();
  EXPECT_EQ(r.errText, "File 'nofile.txt' not found") << r.describe();
}

// Opening for Output empties an existing file, so the length must be checked before the file is
// touched. Error 5 alone would not prove that order; the content does.
TEST_F(RtlFiles, ANegativeRecordLengthLeavesTheFileAlone) {
  writeFile("keep.txt", "keep me");
  expectCase({"Open \"%Dkeep.txt\" For Output As #1 Len = -1", "", 5});
  EXPECT_EQ(readFile("keep.txt"), "keep me");
  // The slot stays free.
  expectCase({"Open \"%Dkeep.txt\" For Input As #1\nDim s As String\nLine Input #1, s\nPrint s", "keep me\n"});
}

// LOC trails SEEK by one, counting records in a Random file and bytes in a Binary one, so SEEK to
// record 11 gives LOC 10 whatever the record length. Positions start at 1, hence 63 for 0. The
// first case leaves b.bin empty, so at position 7 EOF is already true.
TEST_F(RtlFiles, FileAttrEofLofSeekLoc) {
  expectCases({
      {"Open \"%Da.txt\" For Append As #1\nOpen \"%Db.bin\" For Binary As #2\nOpen \"%Dc.txt\" For Output As #3\n"
       "Print FileAttr(1, 1); FileAttr(2, 1); FileAttr(3, 1)\nClose\nOpen \"%Da.txt\" For Input As #1\n"
       "Print FileAttr(1, 1); FileAttr(1, 2) <> 0",
       " 8  0  2 \n 1 -1 \n"},
      {"Open \"%Db.bin\" For Binary As #1\nPrint FileAttr(1, 3)", "", 5},
      {"Open \"%Dc.txt\" For Output As #1\nPrint EOF(1)", "", 54},
      {"Open \"%Dr.dat\" For Random As #1 Len = 100\nSeek #1, 3\nPrint Seek(1); Loc(1)", " 3  2 \n"},
      {"Open \"%Dr.dat\" For Random As #1 Len = 100\nSeek #1, 0", "", 63},
      {"Open \"%Dr.dat\" For Random As #1 Len = 64\nSeek #1, 11\nPrint Loc(1)", " 10 \n"},
      {"Open \"%Db.bin\" For Binary As #1\nSeek #1, 7\nPrint Seek(1); Loc(1); EOF(1)", " 7  6 -1 \n"},
  });
}

TEST_F(RtlFiles, LocOfASequentialFileCountsBlocksOf128) {
  // After 300 characters LOC is 300 / 128 rounded down, 2, while SEEK is the next position, 301.
  writeFile("long.txt", std::string(400, 'x'));
  expectCase({"Open \"%Dlong.txt\" For Input As #1\nDim s As String\ns = Input$(300, #1)\nPrint Loc(1); Seek(1); EOF(1); LOF(1)",
              " 2  301  0  400 \n"});
}

TEST_F(RtlFiles, PrintThenReadBack) {
  expectCases({
      {"Open \"%Dt.txt\" For Output As #1\nPrint #1, \"one\"\nPrint #1, \"two\"\nClose #1\n"
       "Open \"%Dt.txt\" For Append As #1\nPrint #1, \"three\"\nClose #1\n"
       "Open \"%Dt.txt\" For Input As #1\nDim s As String\nDo While Not EOF(1)\nLine Input #1, s\nPrint \"[\"; s; \"]\"\nLoop\nClose #1",
       "[one]\n[two]\n[three]\n"},
      {"Open \"%Dw.txt\" For Output As #1\nWrite #1, 12, \"a,b\", 2.5\nClose #1\n"
       "Open \"%Dw.txt\" For Input As #1\nDim i As Integer\nDim s As String\nDim d As Double\n"
       "Input #1, i, s, d\nPrint i; s; d",
       " 12 a,b 2.5 \n"},
  });
  // The script sees lines without their ends, so the raw bytes are compared too: each PRINT #
  // wrote CR LF.
  EXPECT_EQ(readFile("t.txt"), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(RtlFiles, InputFieldsByType) {
  writeFile("f.txt", "12, \"a,b\" ,x");
  expectCase({"Open \"%Df.txt\" For Input As #1\nDim i As Integer\nDim a As String\nDim b As String\n"
              "Input #1, i, a, b\nPrint i; \"[\"; a; \"][\"; b; \"]\"",
              " 12 [a,b][x]\n"});
  // An Integer drops the fraction, so 12.7 reads as 12, not 13. Yet 32767.5 raises 6 although its
  // whole part would fit: the range applies to the value with its fraction.
  writeFile("n.txt", "12.7\r\n32767.5\r\n");
  expectCases({
      {"Open \"%Dn.txt\" For Input As #1\nDim i As Integer\nInput #1, i\nPrint i\nInput #1, i", " 12 \n", 6},
      {"Open \"%Dn.txt\" For Input As #1\nDim l As Long\nDim f As Single\nInput #1, l, f\nPrint l; f", " 12  32767.5 \n"},
  });
  // The last Currency field of a line keeps its value.
  writeFile("c.txt", "1.5,2.25\r\n-3\r\n");
  expectCase({"Open \"%Dc.txt\" For Input As #1\nDim a As Currency\nDim b As Currency\nDim c As Currency\n"
              "Input #1, a, b\nInput #1, c\nPrint a; b; c",
              " 1.5  2.25 -3 \n"});
  // A number with at most 4 decimals is a Currency, a longer one a Double.
  writeFile("v.txt", "#NULL#,#1/1/1999#,#abc,42,\"q\",3.5,70000,3.14159\r\n");
  // The variables are Variants, so each field's text decides the type: 42 fits an Integer (2),
  // 70000 is past 32767 and becomes a Long (3). #abc is neither #NULL# nor a date and stays a
  // String, its # included.
  expectCase({"Open \"%Dv.txt\" For Input As #1\nDim a, b, c, d, e, f, g, h\nInput #1, a, b, c, d, e, f, g, h\n"
              "Print VarType(a); VarType(b); VarType(c); VarType(d); VarType(e); VarType(f); VarType(g); VarType(h)\n"
              "Print c; \"|\"; d; \"|\"; e; \"|\"; Month(b); Day(b)",
              " 1  7  8  2  8  6  3  5 \n#abc| 42 |q| 1  1 \n"});
}

TEST_F(RtlFiles, TheEndOfTheData) {
  writeFile("l.txt", "first\r\nlast");
  expectCase({"Open \"%Dl.txt\" For Input As #1\nDim a As String\nDim b As String\nLine Input #1, a\nLine Input #1, b\n"
              "Print a; \"|\"; b; \"|\"; EOF(1)\nLine Input #1, a",
              "first|last|-1 \n", 62});
  // Character 1A ends the data, so the second read raises 62 without reaching cd. The literal is
  // split because c and d are hex digits and would become part of the escape.
  writeFile("z.txt", std::string("ab\x1a" "cd"));
  expectCase({"Open \"%Dz.txt\" For Input As #1\nDim a As String\nLine Input #1, a\nPrint a\nLine Input #1, a", "ab\n", 62});
  writeFile("one.txt", "1");
  expectCase({"Open \"%Done.txt\" For Input As #1\nDim a As Integer\nDim b As Integer\nInput #1, a, b", "", 62});
  // Reading from an Output file raises 62, not the 54 that EOF gives for one.
  expectCase({"Open \"%Dout.txt\" For Output As #1\nDim a As Integer\nInput #1, a", "", 62});
  expectCase({"Dim a As Integer\nInput #3, a", "", 52});
}

TEST_F(RtlFiles, InputCharsAndPositions) {
  writeFile("ab.txt", "ab");
  writeFile("abc.txt", "abcdef");
  // INPUT$ gives the full count or raises 62, never a shorter text. The last case must stay last,
  // since opening abc.txt for Output empties it.
  expectCases({
      {"Open \"%Dab.txt\" For Input As #1\nPrint Input$(3, #1)", "", 62},
      {"Open \"%Dabc.txt\" For Input As #1\nPrint Input$(3, #1); \"|\"; Input$(3, #1); \"|\"; EOF(1)",
       "abc|def|-1 \n"},
      {"Open \"%Dabc.txt\" For Input As #1\nPrint Input$(-1, #1)", "", 5},
      {"Open \"%Dabc.txt\" For Input As #1\nDim v As Variant\nv = Input(4, #1)\nPrint v; VarType(v); Seek(1)", "abcd 8  5 \n"},
      {"Open \"%Dabc.txt\" For Output As #1\nPrint Input$(1, #1)", "", 62},
  });
  std::string data = "123,";
  // The file is 4 + 100 * 5 = 504 bytes, so any reading ahead would show in SEEK. 123 and its
  // comma leave position 5; 4567 and its comma take five more and leave 10.
  for (int k = 0; k < 100; ++k) data += "4567,";
  writeFile("many.txt", data);
  // After one field the file stands just past it and its separator.
  expectCase({"Open \"%Dmany.txt\" For Input As #1\nDim v As Integer\nInput #1, v\nPrint v; Seek(1)\n"
              "Input #1, v\nPrint v; Seek(1)",
              " 123  5 \n 4567  10 \n"});
}

// The subscript calls Inner, which reads file 2 while the INPUT # on file 1 is half done. The
// outer statement must then go on with file 1: Inner returns 1, so a(1) takes 2 and q takes 3.
TEST_F(RtlFiles, AnItemThatReadsAnotherFileLeavesTheStatementIntact) {
  writeFile("outer.txt", "1,2,3\r\n");
  writeFile("inner.txt", "1\r\n");
  auto r = run(expand("Function Inner() As Integer\nDim k As Integer\nInput #2, k\nInner = k\nEnd Function\n"
                      "Sub Main\nDim a(5) As Integer\nDim p As Integer\nDim q As Integer\n"
                      "Open \"%Douter.txt\" For Input As #1\nOpen \"%Dinner.txt\" For Input As #2\n"
                      "Input #1, p, a(Inner()), q\nPrint p; a(1); q\nEnd Sub\n"));
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_EQ(r.output, " 1  2  3 \n") << r.describe();
}

TEST_F(RtlFiles, RecordsOfRandomFiles) {
  // PUT of an Integer, then a String, to record 1 (length 10): the length
  // prefix, and the rest of the buffer written out too.
  expectCase({"Open \"%Dr.dat\" For Random As #1 Len = 10\nDim i As Integer\ni = 2\nPut #1, 1, i\n"
              "Dim s As String\ns = \"ab\"\nPut #1, 2, s\nPrint LOF(1)",
              " 20 \n"});
  std::string bytes = readFile("r.dat");
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x02\x00", 2));
  // Record 2 starts at byte 10. The explicit length keeps the zero byte in the string, and the
  // split literal keeps a and b out of the hex escape.
  EXPECT_EQ(bytes.substr(10, 4), std::string("\x02\x00" "ab", 4));
  // A String is stored with a two-byte length, so 11 characters need 13 bytes and overrun a record
  // of 10: error 59. A Variant is stored with its type, which lets GET restore 2.5 as a Double and
  // hi as a String.
  expectCases({
      {"Open \"%Dr.dat\" For Random As #1 Len = 10\nDim i As Integer\nDim s As String\nGet #1, 1, i\nGet #1, 2, s\n"
       "Print i; \"[\"; s; \"]\"",
       " 2 [ab]\n"},
      // Two GETs without record numbers read consecutive records.
      {"Open \"%Dr.dat\" For Random As #1 Len = 10\nDim i As Integer\nDim s As String\nGet #1, , i\nGet #1, , s\n"
       "Print i; \"[\"; s; \"]\"; Seek(1)",
       " 2 [ab] 3 \n"},
      {"Open \"%Dr.dat\" For Random As #1 Len = 10\nDim s As String\ns = \"abcdefghijk\"\nPut #1, 1, s", "", 59},
      {"Open \"%Dv.dat\" For Random As #1 Len = 20\nDim v As Variant\nv = 2.5\nPut #1, 1, v\nv = \"hi\"\nPut #1, 2, v\n"
       "Dim w As Variant\nGet #1, 1, w\nPrint w; VarType(w);\nGet #1, 2, w\nPrint w; VarType(w)",
       " 2.5  5 hi 8 \n"},
      {"Open \"%Dv.dat\" For Random As #1 Len = 20\nDim v As Variant\nPut #1, 3, v", "", 51},
      {"Open \"%Dr.dat\" For Input As #1\nDim i As Integer\nGet #1, 1, i", "", 54},
      {"Open \"%Dr.dat\" For Random Access Read As #1 Len = 10\nDim i As Integer\nPut #1, 1, i", "", 54},
      {"Open \"%Dr.dat\" For Random Access Write As #1 Len = 10\nDim i As Integer\nGet #1, 1, i", "", 54},
  });
  // A Variant whose stored type is 0 (Empty) cannot be read.
  writeFile("zero.dat", std::string(20, '\0'));
  expectCase({"Open \"%Dzero.dat\" For Random As #1 Len = 20\nDim v As Variant\nGet #1, 1, v", "", 51});
}

TEST_F(RtlFiles, RecordTypesAndGetPastTheRecord) {
  expectCases({
      {"Open \"%Dt.dat\" For Random As #1 Len = 10\nDim a As Double\na = 1.5\nPut #1, 1, a\n"
       "Get #1, 1, a\nPrint a\nDim s As String * 12\nGet #1, 1, s",
       " 1.5 \n", 59},
  });
}

TEST_F(RtlFiles, RecordsOfUserTypes) {
  // An Item takes 2 bytes for n, 3 for code, 8 for price, and 2 plus the characters for name. With
  // pen that is 18, but LOF gives 32 because the whole record is written.
  const char *types =
      "Type Item\n n As Integer\n code As String * 3\n price As Double\n name As String\nEnd Type\n";
  auto r = run(expand(std::string(types) +
                      "Sub Main\nDim a As Item\nDim b As Item\na.n = 7\na.code = \"XYZ\"\na.price = 2.5\na.name = \"pen\"\n"
                      "Open \"%Dr.dat\" For Random As #1 Len = 32\nPut #1, , a\nClose #1\n"
                      "Open \"%Dr.dat\" For Random As #1 Len = 32\nGet #1, , b\n"
                      "Print b.n; b.code; b.price; b.name; LOF(1)\nEnd Sub\n"));
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_EQ(r.output, " 7 XYZ 2.5 pen 32 \n") << r.describe();
  // The first script leaves #1 open and the next opens #1 again, so the instance is reset in
  // between.
  ZorReset(inst);
  // Binary files: the String field of a record keeps its length prefix.
  r = run(expand(std::string(types) +
                 "Sub Main\nDim a As Item\na.n = 258\na.code = \"ab\"\na.name = \"hi\"\n"
                 "Open \"%Db.bin\" For Binary As #1\nPut #1, , a\nPrint LOF(1)\nEnd Sub\n"));
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_EQ(r.errNumber, 0) << r.describe();
  EXPECT_EQ(r.output, " 17 \n") << r.describe();
  ZorReset(inst);
  std::string bytes = readFile("b.bin");
  ASSERT_EQ(bytes.size(), 17u);
  EXPECT_EQ(bytes.substr(0, 5), std::string("\x02\x01" "ab ", 5));
  // name starts at 2 + 3 + 8 = 13, after the unassigned price, which still takes its eight bytes.
  EXPECT_EQ(bytes.substr(13), std::string("\x02\x00" "hi", 4));
}

TEST_F(RtlFiles, BinaryFiles) {
  writeFile("b.bin", "hello world");
  // The cases build on one file. PUT at 12 adds two bytes to the eleven, making 13. The Long at 1
  // holds the bytes of hell, low byte first: 6C6C6568. The last case sets l to -1 beforehand, so
  // bytes left unfilled would show as F digits.
  expectCases({
      // A String variable reads as many bytes as it holds.
      {"Open \"%Db.bin\" For Binary As #1\nDim s As String\ns = \"12345\"\nGet #1, 1, s\nPrint \"[\"; s; \"]\"; Seek(1)\n"
       "Get #1, , s\nPrint \"[\"; s; \"]\"",
       "[hello] 6 \n[ worl]\n"},
      {"Open \"%Db.bin\" For Binary As #1\nDim i As Integer\ni = 258\nPut #1, 12, i\nPrint LOF(1)\nDim l As Long\n"
       "Get #1, 1, l\nPrint Hex$(l)",
       " 13 \n6C6C6568\n"},
      // Reading past the end (the file now ends in 02 01) fills with zeros.
      {"Open \"%Db.bin\" For Binary As #1\nDim l As Long\nl = -1\nGet #1, 12, l\nPrint Hex$(l)", "102\n"},
  });
}

TEST_F(RtlFiles, VariantsKeepTheirTypesInBinaryFiles) {
  // Each value is a two-byte type and its data: 4 bytes for the Integer, 6 each for Long and
  // Single, 10 each for Currency, Date and Double, and 7 for hey with its length, 53 in all.
  expectCase({"Open \"%Dv.bin\" For Binary As #1\nDim v As Variant\nDim f As Single\nDim c As Currency\n"
              "v = 5\nPut #1, , v\nv = 70000\nPut #1, , v\nf = 1.5\nv = f\nPut #1, , v\nc = 2.25\nv = c\nPut #1, , v\n"
              "v = #1/2/1999#\nPut #1, , v\nv = \"hey\"\nPut #1, , v\nv = 0.125\nPut #1, , v\nPrint LOF(1)\nClose #1\n"
              "Open \"%Dv.bin\" For Binary As #1\nDim k As Integer\nFor k = 1 To 7\nGet #1, , v\nPrint VarType(v);\nNext k\n"
              "Print\nPrint v; Seek(1)",
              " 53 \n 2  3  4  6  7  8  5 \n .125  54 \n"});
}

TEST_F(RtlFiles, LocksOverlapWithinTheProcess) {
  // Overlap counts even between locks taken through the same file number. With 3 to 5 locked,
  // record 4 raises 70, while 6, just past the range, is accepted.
  expectCases({
      {"Open \"%Dr.dat\" For Random As #1 Len = 100\nLock #1, 3 To 5\nUnlock #1, 3 To 5\nLock #1\nUnlock #1\nPrint \"ok\"",
       "ok\n"},
      {"Open \"%Dr.dat\" For Random As #1 Len = 100\nLock #1, 3 To 5\nLock #1, 4", "", 70},
      {"Open \"%Dr.dat\" For Random As #1 Len = 100\nLock #1, 3 To 5\nLock #1, 6\nPrint \"ok\"", "ok\n"},
      {"Open \"%Dr.dat\" For Random As #1 Len = 100\nLock #1, 0 To 2", "", 63},
  });
}

TEST_F(RtlFiles, FileNameBuiltins) {
  writeFile("a.txt", "12345");
  CreateDirectoryA((dir + "sub").c_str(), nullptr);
  // The case that sets the read-only attribute also clears it, so the later copies start from an
  // ordinary file. FILELEN and GETATTR refuse a pattern with 64, unlike FILEDATETIME.
  expectCases({
      {"Print FileLen(\"%Da.txt\"); GetAttr(\"%Da.txt\") And 16; GetAttr(\"%Dsub\") And 16", " 5  0  16 \n"},
      {"Print Year(FileDateTime(\"%Da.txt\")) >= 2000; VarType(FileDateTime(\"%Da.txt\"))", "-1  7 \n"},
      {"Print FileLen(\"\")", "", 53},
      {"Print FileLen(\"%D*.txt\")", "", 64},
      {"Print FileLen(\"%Dmissing.txt\")", "", 53},
      {"Print FileDateTime(\"%Dmissing.txt\")", "", 53},
      // FILEDATETIME takes the first match of a pattern.
      {"Print Year(FileDateTime(\"%Da.*\")) >= 2000", "-1 \n"},
      {"Print GetAttr(\"%Dmissing.txt\")", "", 53},
      {"Print GetAttr(\"%D*.txt\")", "", 64},
      {"SetAttr \"%Da.txt\", 1\nPrint GetAttr(\"%Da.txt\") And 1\nSetAttr \"%Da.txt\", 0\nPrint GetAttr(\"%Da.txt\") And 1",
       " 1 \n 0 \n"},
      {"SetAttr \"%Da.txt\", 16", "", 5},
      {"SetAttr \"%Da.txt\", 8", "", 5},
      // A failed SETATTR is reported.
      {"SetAttr \"%Dmissing.txt\", 1", "", 53},
      {"FileCopy \"%Da.txt\", \"%Dcopy.txt\"\nPrint FileLen(\"%Dcopy.txt\")", " 5 \n"},
      {"FileCopy \"%Dmissing.txt\", \"%Dcopy.txt\"", "", 53},
      {"FileCopy \"%Da.txt\", \"\"", "", 53},
      {"FileCopy \"\", \"%Dx.txt\"", "", 53},
  });
  // By now a copy from missing.txt onto copy.txt has failed; the earlier content must have
  // survived it.
  EXPECT_EQ(readFile("copy.txt"), "12345");
  // Copying a file onto itself must not empty it.
  auto r = runBody("FileCopy \"%Da.txt\", \"%Da.txt\"");
  ASSERT_TRUE(r.compiled) << r.describe();
  EXPECT_NE(r.errNumber, 0) << r.describe();
  EXPECT_EQ(readFile("a.txt"), "12345");
}

TEST_F(RtlFiles, ALongFileCopiesWhole) {
  std::string big;
  // The running alphabet exposes a lost or repeated block, since block sizes that are powers of
  // two are not multiples of 26.
  for (int i = 0; i < 10000; ++i) big += (char)('a' + i % 26);
  writeFile("big.txt", big);
  expectCase({"FileCopy \"%Dbig.txt\", \"%Dbig2.txt\"\nPrint FileLen(\"%Dbig2.txt\")", " 10000 \n"});
  EXPECT_EQ(readFile("big2.txt"), big);
}

}  // namespace
