// SPDX-License-Identifier: GPL-2.0-or-later
// The records' JSON reader: what it takes from a line, and where it stops on
// a line that is not one JSON object.
#include "report/json_record.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/param_names.h"

namespace qz {
namespace {

// A record as one line of text: name=value pairs, strings quoted, arrays of
// numbers in brackets, deeper values by their kind.
std::string Describe(const JsonRecord& r) {
  // Fields are told in the order Fields() gives them, repeats included. A record without fields
  // leaves the string empty, which is what the empty_object case expects.
  std::string out;
  for (const JsonField& f : r.Fields()) {
    if (!out.empty()) out += " ";
    out.append(f.name).append("=");
    const JsonValue& v = f.value;
    switch (v.kind) {
      case JsonValue::Kind::Null:
        out += "null";
        break;
      case JsonValue::Kind::Bool:
        out += v.boolean ? "true" : "false";
        break;
      case JsonValue::Kind::Number: {
        char buf[32];
        // %g gives six significant digits and drops trailing zeros: -1.25E-2 is told as -0.0125,
        // 1e3 as 1000, and a negative zero keeps its sign as -0. Such text is far shorter than
        // buf.
        std::snprintf(buf, sizeof buf, "%g", v.number);
        out += buf;
        break;
      }
      case JsonValue::Kind::String:
        out.append("'").append(v.text).append("'");
        break;
      case JsonValue::Kind::Array: {
        out += "[";
        for (size_t i = 0; i < v.numbers.size(); ++i) {
          char buf[32];
          // The comma goes before every number but the first, so [20, 21 ,3] is told as [20,21,3]
          // whatever white space the line had.
          std::snprintf(buf, sizeof buf, "%s%g", i > 0 ? "," : "", v.numbers[i]);
          out += buf;
        }
        // The flag tells whether the array held anything but numbers. For [1,"x",[2],{"b":3},null]
        // the loop writes "[1" and this adds " and more]"; the 2 and 3 inside deeper values do not
        // show up.
        out += v.numbersOnly ? "]" : " and more]";
        break;
      }
      case JsonValue::Kind::Object:
        out += "{object}";
        break;
    }
  }
  return out;
}

// One line and what reading it must give. The name becomes part of the test's name, so it has to
// be unique in the list and made of letters, digits and underscores.
struct JsonCase {
  const char* name;
  // Not a C string, since the nul_byte case holds a zero byte that has to count as part of the
  // line.
  std::string line;
  std::string expected;  // Describe() of the record, or "error: " and the error
};

// GoogleTest finds this by the argument's type and shows its text for a failing case, in place of
// the raw bytes.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name << ": " << c.line << " -> " << c.expected; }

class JsonRecordTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonRecordTest, ReadsTheLineOrSaysWhereItStops) {
  const JsonCase& c = GetParam();
  std::string error;
  const std::optional<JsonRecord> r = ParseJsonRecord(c.line, &error);
  // Both outcomes are folded into one string, so a single comparison checks whether the line was
  // taken and also its fields or the message.
  EXPECT_EQ(r ? Describe(*r) : "error: " + error, c.expected);
  EXPECT_EQ(ParseJsonRecord(c.line, nullptr).has_value(), r.has_value()) << "the same without an error wanted";
}

// Columns count from 1. In {"a":1} {"b":2} the object fills columns 1 to 7 and the blank is 8, so
// the message names 9; a line that is cut off is reported one past its end, as column 7 for the
// six characters of {"a":1. In nested_too_deep five characters stand before the brackets, so
// column 37 is the 32nd of the 40. The expected text of lone_surrogates is split before A, as A is
// a hex digit and would otherwise join the escape in front of it.
INSTANTIATE_TEST_SUITE_P(
    Lines, JsonRecordTest,
    ::testing::Values(
        JsonCase{"record",
                 R"({"event":"step","time":"2026-12-22T11:16:29.865Z","pass":1,"step":3,"result":"bad","pin":20})",
                 "event='step' time='2026-12-22T11:16:29.865Z' pass=1 step=3 result='bad' pin=20"},
        JsonCase{"empty_object", "{}", ""},
        JsonCase{"white_space_and_crlf", " \t{ \"a\" : 1 , \"b\":null }\r", "a=1 b=null"},
        JsonCase{"literals", R"({"t":true,"f":false,"n":null})", "t=true f=false n=null"},
        JsonCase{"numbers", R"({"a":-0,"b":2.5,"c":1e3,"d":-1.25E-2,"e":0.001})",
                 "a=-0 b=2.5 c=1000 d=-0.0125 e=0.001"},
        JsonCase{"huge_number_saturates", R"({"a":1e999,"b":-1e999})", "a=1e+308 b=-1e+308"},
        JsonCase{"tiny_number_is_zero", R"({"a":1e-999,"b":0.5e-400})", "a=0 b=0"},
        JsonCase{"array_of_numbers", R"({"suspects":[20, 21 ,3],"none":[]})", "suspects=[20,21,3] none=[]"},
        JsonCase{"array_of_other_things", R"({"a":[1,"x",[2],{"b":3},null]})", "a=[1 and more]"},
        JsonCase{"nested_object_skipped", R"({"a":{"b":[1,{"c":"d"}]},"e":5})", "a={object} e=5"},
        JsonCase{"escapes", R"({"s":"q\" b\\ s\/ \b\f\n\r\t"})", "s='q\" b\\ s/ \b\f\n\r\t'"},
        JsonCase{"unicode_escapes", R"({"s":"\u00e9\u20AC\ud83d\ude00"})", "s='\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'"},
        JsonCase{"lone_surrogates", R"({"s":"\udc00 \ud800\u0041"})",
                 "s='\xEF\xBF\xBD \xEF\xBF\xBD"
                 "A'"},
        JsonCase{"utf8_as_it_is", "{\"s\":\"caf\xC3\xA9 \xFF\"}", "s='caf\xC3\xA9 \xFF'"},
        JsonCase{"repeated_names_kept", R"({"a":1,"a":2})", "a=1 a=2"},
        JsonCase{"empty_line", "", "error: not a JSON object at column 1"},
        JsonCase{"array_line", "[1]", "error: not a JSON object at column 1"},
        JsonCase{"not_json", "Step 3: GND pins test...... BAD P20", "error: not a JSON object at column 1"},
        JsonCase{"cut_off", R"({"event":"step","pass":1,"st)", "error: the string does not end at column 29"},
        JsonCase{"cut_after_value", R"({"a":1)", "error: ',' or '}' expected at column 7"},
        JsonCase{"trailing_comma", R"({"a":1,})", "error: a name expected at column 8"},
        JsonCase{"text_after", R"({"a":1} {"b":2})", "error: text after the object at column 9"},
        JsonCase{"single_quotes", "{'a':1}", "error: a name expected at column 2"},
        JsonCase{"no_colon", R"({"a" 1})", "error: ':' expected at column 6"},
        JsonCase{"leading_zero", R"({"a":01})", "error: a leading zero at column 7"},
        JsonCase{"bare_minus", R"({"a":-})", "error: not a JSON value at column 7"},
        JsonCase{"dot_without_digits", R"({"a":1.})", "error: digits expected after '.' at column 8"},
        JsonCase{"empty_exponent", R"({"a":1e+})", "error: digits expected in the exponent at column 9"},
        JsonCase{"plus_sign", R"({"a":+1})", "error: not a JSON value at column 6"},
        JsonCase{"bad_literal", R"({"a":tru})", "error: not a JSON value at column 6"},
        JsonCase{"bad_escape", R"({"a":"\x"})", "error: a bad escape in a string at column 8"},
        JsonCase{"short_unicode_escape", R"({"a":"\u12"})", "error: four hex digits expected at column 9"},
        JsonCase{"raw_control_character", "{\"a\":\"x\x01y\"}", "error: a control character in a string at column 8"},
        JsonCase{"raw_line_feed_in_string", "{\"a\":\"x\ny\"}", "error: a control character in a string at column 8"},
        JsonCase{"array_not_closed", R"({"a":[1,2})", "error: ',' or ']' expected at column 10"},
        JsonCase{"missing_value", R"({"a":})", "error: not a JSON value at column 6"},
        JsonCase{"nul_byte", std::string("{\"a\":1}\0", 8), "error: text after the object at column 8"},
        JsonCase{"nested_too_deep", "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}",
                 "error: nested too deep at column 37"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonRecord, FindGivesTheLastFieldOfAName) {
  const std::optional<JsonRecord> r = ParseJsonRecord(R"({"a":1,"b":"x","a":2})", nullptr);
  ASSERT_TRUE(r.has_value());
  // A name that is not there comes back as a null pointer, so this stops the test before the
  // lookup below is dereferenced.
  ASSERT_NE(r->Find("a"), nullptr);
  EXPECT_EQ(r->Find("a")->number, 2);
  EXPECT_EQ(r->Find("b")->text, "x");
  EXPECT_EQ(r->Find("c"), nullptr);
  EXPECT_EQ(r->Find(""), nullptr);
}

}  // namespace
}  // namespace qz
