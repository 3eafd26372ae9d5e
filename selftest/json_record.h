// SPDX-License-Identifier: GPL-2.0-or-later
// A small JSON reader for the report's records: one object per line whose
// values are strings, numbers, true, false, null or arrays of numbers.
// Deeper values are checked and skipped. Any text is taken without a crash.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;             // String: the text, escapes undone (UTF-8)
  std::vector<double> numbers;  // Array: its elements, when every one is a number
  bool numbersOnly = true;      // Array: every element is a number
};

struct JsonField {
  std::string name;
  JsonValue value;
};

// The fields of a record, in the order of the line.
class JsonRecord {
 public:
  explicit JsonRecord(std::vector<JsonField> fields) : fields_(std::move(fields)) {}
  // The last field of that name (as most readers take a repeated name); nothing when absent.
  const JsonValue* Find(std::string_view name) const;
  const std::vector<JsonField>& Fields() const { return fields_; }

 private:
  std::vector<JsonField> fields_;
};

// One line holding one JSON object, white space around it allowed. On any
// other text returns nothing and, when `error` is given, a few words and
// the column (1-based) where the reading stopped.
std::optional<JsonRecord> ParseJsonRecord(std::string_view line, std::string* error);

}  // namespace qz
