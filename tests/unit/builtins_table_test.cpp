// The builtin table against the published list of builtins: every entry's
// index, name, result, parameters, argument bytes and parameter names, in the
// list's own wording, decoded here independently of the table's encoding.
#include <gtest/gtest.h>
#include <string.h>
#include <sstream>
#include <string>
#include <vector>
#include "builtins_table.h"

namespace {

// index|name|result|parameters|argBytes|argument bytes|parameter names
const char *const kExpected[] = {
    "0|ABS|Currency|Currency val|12|04 89|number",
    "1|ABS|Double|Double val|12|04 87|number",
    "2|ABS|Single|Single val|8|04 88|number",
    "3|ABS|Integer|Integer val|8|04 02|number",
    "4|ABS|Long|Long val|8|04 04|number",
    "5|_ABSVAR|Variant|Variant|8|04 04|number",
    "6|APPACTIVATE|none|String|8|04 04|title",
    "7|ASC|Integer|String|8|04 04|string",
    "8|ATN|Double|Double val|12|04 87|number",
    "9|BEEP|none|-|4|04|-",
    "10|_BEGIN_DIALOG|none|Integer val, Integer val, Integer val, Integer val, Integer val, dialog record|28|04 02 02 02 02 02 04|-",
    "11|CHDIR|none|String|8|04 04|path",
    "12|CHDRIVE|none|String|8|04 04|drive",
    "13|CHR|String|Integer val|8|04 02|charcode",
    "14|CHR|Variant|Integer val|8|04 02|charcode",
    "15|_CLOSE|none|Integer val|8|04 02|-",
    "16|COMMAND|String|-|4|04|-",
    "17|COMMAND|Variant|-|4|04|-",
    "18|_CONTROL|none|Integer val, String, Long val, Integer val, Integer val, Integer val, Integer val, Integer val, dialog record|40|04 02 04 04 02 02 02 02 02 04|-",
    "19|_CONTROLARRAY|none|Integer val, String(), Long val, Integer val, Integer val, Integer val, Integer val, Integer val, dialog record|40|04 02 04 04 02 02 02 02 02 04|-",
    "20|COS|Double|Double val|12|04 87|number",
    "21|CURDIR|String|String opt|8|04 04|drive",
    "22|CURDIR|Variant|String opt|8|04 04|drive",
    "23|DATE|String|-|4|04|-",
    "24|DATESERIAL|Variant|Integer val, Integer val, Integer val|16|04 02 02 02|year, month, day",
    "25|DATEVALUE|Variant|String|8|04 04|date",
    "26|DATE|Variant|-|4|04|-",
    "27|DATE_ST|none|String|8|04 04|-",
    "28|DATE_STVAR|none|Variant|8|04 04|-",
    "29|DAY|Variant|Variant|8|04 04|date",
    "30|_DIALOG|none|code 13, dialog record|12|04 04 04|-",
    "31|_DIALOG_FUNC|Integer|code 13, dialog record|12|04 04 04|-",
    "32|DIR|String|String, Integer val opt|12|04 04 02|pathname, attributes",
    "33|DIR|String|-|4|04|-",
    "34|DIR|Variant|-|4|04|-",
    "35|DIR|Variant|String, Integer val opt|12|04 04 02|pathname, attributes",
    "36|DLGCONTROLID|Integer|Variant|8|04 04|-",
    "37|DLGENABLE|none|Variant, Integer val|12|04 04 02|-",
    "38|DLGENABLE|Integer|Variant|8|04 04|-",
    "39|DLGENABLE|none|Variant|8|04 04|-",
    "40|DLGFOCUS|none|Variant|8|04 04|-",
    "41|DLGFOCUS|String|-|4|04|-",
    "42|DLGLISTBOXARRAY|none|Variant, String()|12|04 04 04|-",
    "43|DLGLISTBOXARRAY|Integer|Variant|8|04 04|-",
    "44|DLGLISTBOXARRAY|Integer|Variant, String()|12|04 04 04|-",
    "45|DLGSETPICTURE|none|Variant, String, Integer val|16|04 04 04 02|-",
    "46|DLGTEXT|none|Variant, String|12|04 04 04|-",
    "47|DLGTEXT|String|Variant|8|04 04|-",
    "48|DLGVALUE|none|Variant, Integer val|12|04 04 02|-",
    "49|DLGVALUE|Integer|Variant|8|04 04|-",
    "50|DLGVISIBLE|none|Variant, Integer val|12|04 04 02|-",
    "51|DLGVISIBLE|Integer|Variant|8|04 04|-",
    "52|DLGVISIBLE|none|Variant|8|04 04|-",
    "53|DOEVENTS|Integer|-|4|04|-",
    "54|_END_DIALOG|none|dialog record, String|12|04 04 04|-",
    "55|ENVIRON|String|Integer val|8|04 02|-",
    "56|ENVIRON|Variant|Integer val|8|04 02|-",
    "57|ENVIRON|String|String|8|04 04|-",
    "58|ENVIRON|Variant|String|8|04 04|-",
    "59|ENVIRON|String|Variant|8|04 04|-",
    "60|ENVIRON|Variant|Variant|8|04 04|-",
    "61|EOF|Integer|Integer val|8|04 02|filenumber",
    "62|ERL|Long|-|4|04|-",
    "63|ERR|Integer|-|4|04|-",
    "64|ERROR|String|Integer val|8|04 02|errornumber",
    "65|ERROR|String|-|4|04|-",
    "66|ERROR|Variant|-|4|04|-",
    "67|ERROR|Variant|Integer val|8|04 02|errornumber",
    "68|_ERRSTMT|none|Integer val|8|04 02|-",
    "69|EXP|Double|Double val|12|04 87|number",
    "70|FILEATTR|Integer|Integer val, Integer val|12|04 02 02|filenumber, returntype",
    "71|FILECOPY|none|String, String|12|04 04 04|source, destination",
    "72|FILEDATETIME|Variant|String|8|04 04|pathname",
    "73|_FILEINPUTINIT|none|Integer val|8|04 02|-",
    "74|FILELEN|Long|String|8|04 04|pathname",
    "75|_FILELOCK|none|Integer val, Long val, Long val, Integer val|20|04 02 04 04 02|-",
    "76|FIX|Double|Double val|12|04 87|number",
    "77|FIX|Variant|Variant|8|04 04|number",
    "78|FORMAT|String|Variant, Variant opt|12|04 04 04|expression, format",
    "79|FORMAT|Variant|Variant, Variant opt|12|04 04 04|expression, format",
    "80|FREEFILE|Integer|-|4|04|-",
    "81|FV|Double|Double val, Double val, Double val, Double val, Double val|44|04 87 87 87 87 87|-",
    "82|GETATTR|Long|String|8|04 04|pathname",
    "83|GETFIELD|String|String, Integer val, String|16|04 04 02 04|-",
    "84|HEX|String|Variant|8|04 04|number",
    "85|HEX|Variant|Variant|8|04 04|number",
    "86|HOUR|Variant|Variant|8|04 04|time",
    "87|INPUTBOX|String|Variant, Variant opt, Variant opt, Variant opt, Variant opt|24|04 04 04 04 04 04|prompt, title, default, xpos, ypos",
    "88|INPUTBOX|Variant|Variant, Variant opt, Variant opt, Variant opt, Variant opt|24|04 04 04 04 04 04|prompt, title, default, xpos, ypos",
    "89|_INPUTCURRENCY|none|-|8|04 04|-",
    "90|_INPUTDOUBLE|none|Double|8|04 04|-",
    "91|_INPUTFLOAT|none|Single|8|04 04|-",
    "92|INPUT|String|Integer val, Integer val|12|04 02 02|-",
    "93|INPUT|Variant|Integer val, Integer val|12|04 02 02|-",
    "94|_INPUTINT|none|Integer|8|04 04|-",
    "95|_INPUTLONG|none|Long|8|04 04|-",
    "96|_INPUTSTR|none|String|8|04 04|-",
    "97|_INPUTTERM|none|-|4|04|-",
    "98|_INPUTVAR|none|Variant|8|04 04|-",
    "99|_INSTR|Integer|Integer val, String, String|20|04 02 04 04 02|-",
    "100|_INSTR|Integer|String, String|16|04 04 04 02|-",
    "101|INSTR|Variant|Variant, Variant, Integer val|16|04 04 04 02|-",
    "102|INSTR|Variant|Integer val, Variant, Variant, Integer val|20|04 02 04 04 02|-",
    "103|INT|Double|Double val|12|04 87|number",
    "104|INT|Variant|Variant|8|04 04|number",
    "105|IPMT|Double|Double val, Double val, Double val, Double val, Double val, Double val|52|04 87 87 87 87 87 87|-",
    "106|IRR|Double|Double(), Double val|16|04 04 87|-",
    "107|ISDATE|Integer|Variant|8|04 04|expression",
    "108|ISEMPTY|Integer|Variant|8|04 04|expression",
    "109|ISMISSING|Integer|Variant|8|04 04|argname",
    "110|ISNULL|Integer|Variant|8|04 04|expression",
    "111|ISNUMERIC|Integer|Variant|8|04 04|expression",
    "112|KILL|none|String|8|04 04|pathname",
    "113|LBOUND|Integer|array of any type, Integer|12|04 04 02|-",
    "114|LCASE|String|String|8|04 04|string",
    "115|LCASE|Variant|Variant|8|04 04|string",
    "116|LEFT|String|String, Integer val|12|04 04 02|string, length",
    "117|LEFT|Variant|Variant, Integer val|12|04 04 02|string, length",
    "118|LEN|Long|String|8|04 04|-",
    "119|_LENVAR|Variant|Variant|8|04 04|-",
    "120|_LINEINPUT|none|String|8|04 04|-",
    "121|LOC|Long|Integer val|8|04 02|filenumber",
    "122|LOF|Long|Integer val|8|04 02|filenumber",
    "123|LOG|Double|Double val|12|04 87|number",
    "124|LSET|none|String, String|12|04 04 04|-",
    "125|LSET_F|none|String, Integer val, String|16|04 04 02 04|-",
    "126|LSET_V|none|String, Variant|12|04 04 04|-",
    "127|LTRIM|String|String|8|04 04|string",
    "128|LTRIM|Variant|Variant|8|04 04|string",
    "129|MID|String|String, Integer val, Integer val|16|04 04 02 02|string, start, length",
    "130|MID|String|String, Integer val|12|04 04 02|string, start",
    "131|MID|Variant|Variant, Integer val|12|04 04 02|string, start",
    "132|_MIDASSIGN|none|String, Integer val, Integer val, String|20|04 04 02 02 04|-",
    "133|_MIDASSIGN2|none|String, Integer val, String|16|04 04 02 04|-",
    "134|_MIDASSIGN2V|none|String, Integer val, Variant|16|04 04 02 04|-",
    "135|_MIDASSIGN2_F|none|String, Integer val, Integer val, String|20|04 04 02 02 04|-",
    "136|_MIDASSIGNV|none|String, Integer val, Integer val, Variant|20|04 04 02 02 04|-",
    "137|_MIDASSIGN_F|none|String, Integer val, Integer val, Integer val, String|24|04 04 02 02 02 04|-",
    "138|MID|Variant|Variant, Integer val, Integer val|16|04 04 02 02|string, start, length",
    "139|MINUTE|Variant|Variant|8|04 04|time",
    "140|MKDIR|none|String|8|04 04|path",
    "141|MONTH|Variant|Variant|8|04 04|date",
    "142|MSGBOX|Integer|Variant, Variant opt, Variant opt|16|04 04 04 04|prompt, buttons, title",
    "143|MSGBOX|Integer|Variant|8|04 04|prompt",
    "144|NAME|none|String, String|12|04 04 04|-",
    "145|NOW|Variant|-|4|04|-",
    "146|NPV|Double|Double val, Double()|16|04 87 04|-",
    "147|OCT|String|Variant|8|04 04|number",
    "148|OCT|Variant|Variant|8|04 04|number",
    "149|_OPEN|none|String, Integer val, Integer val, Integer val|20|04 04 02 02 02|-",
    "150|_OUTPUTINIT|none|Integer val|8|04 02|-",
    "151|_OUTPUTTERM|none|-|4|04|-",
    "152|_OUTPUTTERMFLAGS|none|Integer val|8|04 02|-",
    "153|PASSWORDBOX|String|Variant, Variant opt, Variant opt, Variant opt, Variant opt|24|04 04 04 04 04 04|prompt, title, default, xpos, ypos",
    "154|PASSWORDBOX|Variant|Variant, Variant opt, Variant opt, Variant opt, Variant opt|24|04 04 04 04 04 04|prompt, title, default, xpos, ypos",
    "155|PMT|Double|Double val, Double val, Double val, Double val, Double val|44|04 87 87 87 87 87|-",
    "156|PPMT|Double|Double val, Double val, Double val, Double val, Double val, Double val|52|04 87 87 87 87 87 87|-",
    "157|_PRINTCUR|none|Currency val, Integer val|16|04 89 02|-",
    "158|_PRINTDELIM|none|Integer val|8|04 02|-",
    "159|_PRINTDOUBLE|none|Double val, Integer val|16|04 87 02|-",
    "160|_PRINTFLOAT|none|Single val, Integer val|12|04 88 02|-",
    "161|_PRINTINT|none|Integer val, Integer val|12|04 02 02|-",
    "162|_PRINTLONG|none|Long val, Integer val|12|04 04 02|-",
    "163|_PRINTSTR|none|String, Integer val|12|04 04 02|-",
    "164|_PRINTVAR|none|Variant, Integer val|12|04 04 02|-",
    "165|PV|Double|Double val, Double val, Double val, Double val, Double val|44|04 87 87 87 87 87|-",
    "166|RANDOMIZE|none|Variant opt|8|04 04|number",
    "167|RATE|Double|Double val, Double val, Double val, Double val, Double val, Double val|52|04 87 87 87 87 87 87|-",
    "168|RESET|none|-|4|04|-",
    "169|RIGHT|String|String, Integer val|12|04 04 02|string, length",
    "170|RIGHT|Variant|Variant, Integer val|12|04 04 02|string, length",
    "171|RMDIR|none|String|8|04 04|path",
    "172|RND|Single|Variant opt|8|04 04|number",
    "173|RSET|none|String, String|12|04 04 04|-",
    "174|RSET_F|none|String, Integer val, String|16|04 04 02 04|-",
    "175|RSET_V|none|String, Variant|12|04 04 04|-",
    "176|RTRIM|String|String|8|04 04|string",
    "177|RTRIM|Variant|Variant|8|04 04|string",
    "178|ZOROS|String|-|4|04|-",
    "179|_SCREENOUTPUTINIT|none|-|4|04|-",
    "180|SECOND|Variant|Variant|8|04 04|time",
    "181|SEEK|Long|Integer val|8|04 02|filenumber",
    "182|SEEK|none|Integer val, Long val|12|04 02 04|-",
    "183|SENDKEYS|none|String, Integer val opt|12|04 04 02|string, wait",
    "184|SETATTR|none|String, Long val|12|04 04 04|pathname, attributes",
    "185|SETFIELD|String|String, Integer val, String, String|20|04 04 02 04 04|-",
    "186|SGN|Integer|Double val|12|04 87|number",
    "187|SHELL|Integer|Variant, Variant opt|12|04 04 04|pathname, windowstyle",
    "188|SIN|Double|Double val|12|04 87|number",
    "189|SPACE|String|Integer val|8|04 02|number",
    "190|SPACE|Variant|Integer val|8|04 02|number",
    "191|_SPC|none|Integer val|8|04 02|-",
    "192|SQR|Double|Double val|12|04 87|number",
    "193|STR|String|Variant|8|04 04|number",
    "194|STRCOMP|Variant|Variant, Variant, Integer val|16|04 04 04 02|-",
    "195|STRING|String|Integer val, Variant|12|04 02 04|number, character",
    "196|STRING|Variant|Integer val, Variant|12|04 02 04|number, character",
    "197|STR|Variant|Variant|8|04 04|-",
    "198|_TAB|none|Integer val|8|04 02|-",
    "199|TAN|Double|Double val|12|04 87|number",
    "200|TIME|String|-|4|04|-",
    "201|TIMER|Single|-|4|04|-",
    "202|TIMESERIAL|Variant|Integer val, Integer val, Integer val|16|04 02 02 02|hour, minute, second",
    "203|TIMEVALUE|Variant|String|8|04 04|time",
    "204|TIME|Variant|-|4|04|-",
    "205|TIME_ST|none|String|8|04 04|-",
    "206|TIME_STVAR|none|Variant|8|04 04|-",
    "207|TRIM|String|String|8|04 04|string",
    "208|TRIM|Variant|Variant|8|04 04|string",
    "209|UBOUND|Integer|array of any type, Integer|12|04 04 02|-",
    "210|UCASE|String|String|8|04 04|string",
    "211|UCASE|Variant|Variant|8|04 04|string",
    "212|_USERINPUTINIT|none|String|8|04 04|-",
    "213|VAL|Double|String|8|04 04|string",
    "214|VARTYPE|Integer|Variant|8|04 04|varname",
    "215|WEEKDAY|Variant|Variant|8|04 04|date",
    "216|_WIDTH|none|Integer val, Integer val|12|04 02 02|-",
    "217|_WRITECUR|none|Currency val|12|04 89|-",
    "218|_WRITEDOUBLE|none|Double val|12|04 87|-",
    "219|_WRITEFLOAT|none|Single val|8|04 88|-",
    "220|_WRITEINT|none|Integer val|8|04 02|-",
    "221|_WRITELONG|none|Long val|8|04 04|-",
    "222|_WRITESTR|none|String|8|04 04|-",
    "223|_WRITEVAR|none|Variant|8|04 04|-",
    "224|YEAR|Variant|Variant|8|04 04|date",
    "225|DLGEND|none|Integer val|8|04 02|-",
};

// Cuts at each separator and trims spaces at both ends of a piece, keeping those inside: "Integer
// val, String()" cut at commas gives "Integer val" and "String()". An empty piece between
// separators is kept as "", but std::getline yields nothing after a final separator, and empty
// input gives an empty vector. That is why the list writes "-" for a missing field instead of
// leaving it blank.
std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) {
    size_t a = cur.find_first_not_of(' '), b = cur.find_last_not_of(' ');
    out.push_back(a == std::string::npos ? "" : cur.substr(a, b - a + 1));
  }
  return out;
}

// Serves both the result column, where the code is compared as it is, and paramCode, which adds
// flag bits to it. Matching is exact and case-sensitive.
uint32_t typeCode(const std::string &word) {
  static const struct { const char *name; uint32_t code; } kinds[] = {
      {"none", 5}, {"String", 4}, {"Variant", 7}, {"Integer", 0x80}, {"Long", 0x81},
      {"Single", 0x82}, {"Double", 0x83}, {"Currency", 0x84}};
  for (auto &k : kinds)
    if (word == k.name) return k.code;
  // ADD_FAILURE records the failure without leaving the function, so a value must still be
  // returned. 0xFFFFFFFF is none of the listed codes, and OR-ing parameter flags into it changes
  // nothing, so it stays recognisable.
  ADD_FAILURE() << "unknown type " << word;
  return 0xFFFFFFFF;
}

// "Integer val opt", "String()", "dialog record", "code 13".
uint32_t paramCode(const std::string &text) {
  // These phrases are matched whole before the text is split, because their separate words are not
  // type names and typeCode would report them as unknown.
  if (text == "dialog record") return 0x2201;
  if (text == "code 13") return 13;
  // The array flag on its own, with no element type in the low bits; a typed array such as
  // "String()" gets both.
  if (text == "array of any type") return 0x4000;
  std::vector<std::string> words = split(text, ' ');
  std::string base = words[0];
  uint32_t code = 0;
  // The brackets are removed before the lookup, since typeCode knows "String" but not "String()".
  // That parameter becomes 0x4000 | 4, which is 0x4004. The size test makes sure a name is left in
  // front of the brackets.
  if (base.size() > 2 && base.compare(base.size() - 2, 2, "()") == 0) {
    code |= 0x4000;
    base.resize(base.size() - 2);
  }
  code |= typeCode(base);
  // Flags are OR-ed in, so the order of the words does not matter. "Integer val opt" becomes 0x80
  // | 0x100 | 0x8000, which is 0x8180, and "Double val" becomes 0x183. A word that is neither flag
  // fails the test instead of being skipped, so a typing slip in the list cannot pass unnoticed.
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "val") code |= 0x100;
    else if (words[i] == "opt") code |= 0x8000;
    else ADD_FAILURE() << "unknown word " << words[i] << " in " << text;
  }
  return code;
}

// Rebuilds each entry from its row of text and compares it field by field. ASSERT guards the
// checks that later indexing or pointer reads depend on; EXPECT is used elsewhere, so one run can
// report several differences in the same entry. A failed ASSERT ends the whole test, leaving later
// rows unchecked.
TEST(BuiltinTable, EveryEntryMatchesTheList) {
  // Fatal, because the loop is bounded by ZOR_BUILTIN_COUNT but also indexes kExpected; with fewer
  // rows than entries it would read past the end of the list.
  ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], (size_t)ZOR_BUILTIN_COUNT);
  for (uint32_t i = 0; i < ZOR_BUILTIN_COUNT; ++i) {
    // Adds the row's text to any failure reported in this pass, so the messages below need not
    // name the builtin.
    SCOPED_TRACE(kExpected[i]);
    std::vector<std::string> f = split(kExpected[i], '|');
    // Seven fields are needed before f[0] to f[6] are read. A row with a missing or extra bar
    // stops here.
    ASSERT_EQ(f.size(), 7u);
    const zorBuiltin &e = zorBuiltinTable[i];
    EXPECT_EQ(e.index, (uint32_t)std::stoul(f[0]));
    // Together with the check above, this ties the row's number, the stored index and the position
    // in the table to one another. Lookup by position depends on that, so an entry cannot be
    // inserted or moved without renumbering.
    EXPECT_EQ(e.index, i);
    EXPECT_STREQ(e.name, f[1].c_str());
    EXPECT_EQ(e.resultType, typeCode(f[2]));

    // Signature: the context first (except LBOUND and UBOUND), then the
    // script-visible parameters.
    std::vector<uint32_t> sig;
    bool noContext = f[1] == "LBOUND" || f[1] == "UBOUND";
    // Code 9 stands for the context in a signature. DATESERIAL, with three by-value Integers,
    // therefore expects 9, 0x180, 0x180, 0x180.
    if (!noContext) sig.push_back(9);
    // Without parameters the signature holds just the context: BEEP expects the single code 9. The
    // test for "-" is needed because paramCode would report it as an unknown type.
    if (f[3] != "-")
      for (const std::string &p : split(f[3], ',')) sig.push_back(paramCode(p));
    // The list says plain "Integer" for the second parameter, which gives 0x80; the flag turns it
    // into 0x180. Index 1 is that parameter because no context was pushed, and it exists because
    // both rows name two parameters.
    if (noContext) sig[1] |= 0x100;  // the dimension travels by value (argument byte 02)
    ASSERT_NE(e.signature, nullptr);
    // The first element of a signature is the number of codes that follow, not counting itself: 4
    // for DATESERIAL. Fatal, so that the loop below does not read beyond the codes the entry
    // holds.
    ASSERT_EQ(e.signature[0], sig.size());
    for (size_t k = 0; k < sig.size(); ++k) EXPECT_EQ(e.signature[1 + k], sig[k]) << "code " << k;

    EXPECT_EQ(e.argBytes, (uint16_t)std::stoul(f[4]));
    std::vector<std::string> bytes = split(f[5], ' ');
    // The argument bytes have their own column because they do not always follow from the
    // parameters. _INPUTCURRENCY lists no parameters yet has "04 04", and the first _INSTR has
    // three parameters but five bytes including the context. Equal counts are required before the
    // bytes are compared one by one.
    ASSERT_EQ(zorBuiltinArgCount(&e), bytes.size());
    for (size_t k = 0; k < bytes.size(); ++k)
      EXPECT_EQ(e.argTypes[k], (uint8_t)std::stoul(bytes[k], nullptr, 16)) << "byte " << k;

    // An entry without names holds a null pointer and not an empty list, so code that reads the
    // names must test for null first.
    if (f[6] == "-") {
      EXPECT_EQ(e.paramNames, nullptr);
    } else {
      ASSERT_NE(e.paramNames, nullptr);
      // The names are packed one after another, each with its own NUL, and an extra empty name
      // closes the list. For "year, month, day" the pointer moves on by 5, 6 and 4 characters and
      // then rests on the closing NUL.
      const char *p = e.paramNames;
      for (const std::string &name : split(f[6], ',')) {
        EXPECT_STREQ(p, name.c_str());
        // Steps by the length of the name found in the table, not the one expected, so a misspelt
        // name does not throw off the position of those after it.
        p += strlen(p) + 1;
      }
      // Checks the end as well, because a table entry with one name too many would match up to
      // this point.
      EXPECT_EQ(*p, 0) << "the name list ends with an empty name";
    }
  }
}

// Checks the table against itself, without the list. The stored byte total must equal the sum of
// the sizes of the argument bytes; if one is edited without the other, this fails. IPMT, for
// example, has the context and six Doubles: 4 + 6 * 8 = 52.
TEST(BuiltinTable, ArgumentBytesAddUpAndStartWithTheContext) {
  for (uint32_t i = 0; i < ZOR_BUILTIN_COUNT; ++i) {
    const zorBuiltin &e = zorBuiltinTable[i];
    SCOPED_TRACE(e.name);
    // Holds for LBOUND and UBOUND as well, whose signatures leave the context out. The signature
    // and the argument bytes therefore cannot be matched up by position without allowing for that.
    EXPECT_EQ(e.argTypes[0], 4) << "the context comes first";
    uint32_t sum = 0;
    // zorBuiltinArgSize turns one argument byte into the room the argument takes. The byte is a
    // code and not a size: 0x87 counts as 8.
    for (uint32_t k = 0; k < zorBuiltinArgCount(&e); ++k) sum += zorBuiltinArgSize(e.argTypes[k]);
    EXPECT_EQ(sum, e.argBytes);
  }
  EXPECT_EQ(zorBuiltinArgSize(0x87), 8u);
  EXPECT_EQ(zorBuiltinArgSize(0x88), 4u);
  EXPECT_EQ(zorBuiltinArgSize(0x89), 8u);
  // A by-value Integer takes a full four bytes, so ABS of an Integer totals 4 + 4 = 8, the same as
  // ABS of a Long.
  EXPECT_EQ(zorBuiltinArgSize(2), 4u);
  // ABS of a Double pops 12 bytes, BEEP 4.
  EXPECT_EQ(zorBuiltinAt(1)->argBytes, 12);
  EXPECT_EQ(zorBuiltinAt(9)->argBytes, 4);
}

TEST(BuiltinTable, TerminatorAndBoundsCheckedLookup) {
  // The table has one row more than ZOR_BUILTIN_COUNT, so this index is still inside the array.
  // The row is read directly because zorBuiltinAt refuses its position.
  const zorBuiltin &t = zorBuiltinTable[ZOR_BUILTIN_COUNT];
  // The stored index differs from the row's position, unlike in the entries before it. The number
  // 666 is no way to reach the row either, as the loop below shows.
  EXPECT_EQ(t.index, 666u);
  EXPECT_STREQ(t.name, "Illegal Builtin");
  // 0 is not among the codes typeCode gives for a result, not even for "none", which is 5. The
  // pointers being null means that code reaching this row must not follow them.
  EXPECT_EQ(t.resultType, 0u);
  EXPECT_EQ(t.signature, nullptr);
  EXPECT_EQ(t.handler, nullptr);
  EXPECT_EQ(t.argBytes, 0);
  EXPECT_EQ(t.argTypes, nullptr);
  EXPECT_EQ(t.paramNames, nullptr);

  // 225 is the last valid index, and the lookup returns the table's own entry, not a copy.
  EXPECT_EQ(zorBuiltinAt(225), &zorBuiltinTable[225]);
  // 226 is the case nearest the edge: a row exists there, but it is the terminator, so the bound
  // must exclude it. The largest 32-bit value is included because a check done in signed or
  // narrower arithmetic could let it through.
  for (uint32_t bad : {226u, 300u, 666u, 0xFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(zorBuiltinAt(bad), nullptr) << bad;
    // The name lookup answers a bad index with the terminator's text where zorBuiltinAt gives
    // null, so its result can go straight into a message.
    EXPECT_STREQ(zorBuiltinName(bad), "Illegal Builtin") << bad;
    // Starts out non-null on purpose: the null found afterwards proves that the refused call
    // cleared the pointer and did not just leave it alone.
    const zorBuiltin *out = &t;
    EXPECT_EQ(zorBuiltinForCall(bad, &out), ZOR_BUILTIN_BAD_INDEX) << bad;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_STREQ(zorBuiltinName(202), "TIMESERIAL");
}

// Does not fix which builtins have a routine. It reads the handler from the table and requires
// zorBuiltinForCall to agree, so adding a handler to an entry needs no change here.
TEST(BuiltinTable, AnEntryWithoutItsRoutineIsRefusedForCalls) {
  for (uint32_t i = 0; i < ZOR_BUILTIN_COUNT; ++i) {
    const zorBuiltin *out = nullptr;
    int16_t st = zorBuiltinForCall(i, &out);
    if (zorBuiltinTable[i].handler) {
      // Success is status 0 together with a pointer to the table's own entry.
      EXPECT_EQ(st, 0) << i;
      EXPECT_EQ(out, &zorBuiltinTable[i]);
    } else {
      // The index is valid, so zorBuiltinAt would still return this entry; it is only the lookup
      // for calls that refuses it. The status differs in name from the one for a bad index, and
      // the null pointer keeps a caller from reaching the missing handler.
      EXPECT_EQ(st, ZOR_BUILTIN_NO_HANDLER) << i;
      EXPECT_EQ(out, nullptr);
    }
  }
}

TEST(BuiltinTable, OverloadsShareOneName) {
  // Compares whole names over the entire table, adding 1 for each match. _ABSVAR is therefore not
  // counted as an ABS, and overloads are found wherever they stand.
  auto count = [](const char *name) {
    int n = 0;
    for (uint32_t i = 0; i < ZOR_BUILTIN_COUNT; ++i) n += strcmp(zorBuiltinTable[i].name, name) == 0;
    return n;
  };
  // ABS fills entries 0 to 4, one for each numeric type, and ENVIRON fills 55 to 60, three
  // argument types with two results each.
  EXPECT_EQ(count("ABS"), 5);
  EXPECT_EQ(count("ENVIRON"), 6);
  // Overloads need not be neighbours: DATESERIAL and DATEVALUE stand between these two, and the
  // last MID comes well after the others. A search by name cannot stop at the first entry with a
  // different name.
  EXPECT_STREQ(zorBuiltinAt(23)->name, "DATE");
  EXPECT_STREQ(zorBuiltinAt(26)->name, "DATE");
  EXPECT_STREQ(zorBuiltinAt(138)->name, "MID");
  // The two SPACE entries differ only in their result.
  const zorBuiltin *s = zorBuiltinAt(189), *v = zorBuiltinAt(190);
  // 4 is the code for a String result and 7 for a Variant, so with equal arguments the result type
  // is what tells the two entries apart.
  EXPECT_EQ(s->resultType, 4u);
  EXPECT_EQ(v->resultType, 7u);
  // Compares pointers, so both entries must share one signature array; an equal copy would fail.
  // The argument bytes are compared by content further down and may be separate arrays.
  EXPECT_EQ(s->signature, v->signature);
  EXPECT_EQ(s->argBytes, v->argBytes);
  // One count serves for both entries, so this compares as many bytes as the first entry has; the
  // equal argBytes checked above back up that the second has the same total.
  EXPECT_EQ(memcmp(s->argTypes, v->argTypes, zorBuiltinArgCount(s)), 0);
}

}  // namespace
