// SPDX-License-Identifier: GPL-2.0-or-later
// A small JSON reader for the report's records: one object per line whose
// values are strings, numbers, true, false, null or arrays of numbers.
// Deeper values are checked and skipped (an object's text is kept, for a
// reader to read as a record of its own). Any text is taken without a crash.
// A record reused line after line allocates nothing once it has grown: its
// texts are views of the line, or of its own buffer where escapes were undone.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string_view text;            // String: the text, escapes undone (UTF-8); Object, Array: its text in the line
  std::span<const double> numbers;  // Array: its elements that are numbers
  bool numbersOnly = true;          // Array: every element is a number
};

struct JsonField {
  std::string_view name;
  JsonValue value;
};

// The fields of a record, in the order of the line; valid while the line is
// and until the record is read into again.
class JsonRecord {
 public:
  JsonRecord() = default;
  // Moved, its views stay good (its buffers move with it); never copied.
  JsonRecord(JsonRecord&&) = default;
  JsonRecord& operator=(JsonRecord&&) = default;
  JsonRecord(const JsonRecord&) = delete;
  JsonRecord& operator=(const JsonRecord&) = delete;

  // The last field of that name (as most readers take a repeated name); nothing when absent.
  const JsonValue* Find(std::string_view name) const;
  const std::vector<JsonField>& Fields() const { return fields_; }

 private:
  friend class JsonReader;
  std::vector<JsonField> fields_;
  std::vector<char> unescaped_;  // the texts whose escapes were undone
  std::vector<double> numbers_;  // the arrays' numbers
  // Where a field's name or text lies in unescaped_, or its array in
  // numbers_, until the line is read and the buffers stop moving.
  struct Place {
    size_t field;
    enum class What { Name, Text, Numbers } what;
    size_t at, size;
  };
  std::vector<Place> places_;
};

// One line holding one JSON object, white space around it allowed, read into
// `record`. On any other text returns false and, when `error` is given, a few
// words and the column (1-based) where the reading stopped.
bool ParseJsonRecord(std::string_view line, JsonRecord* record, std::string* error);
// The same into a new record.
std::optional<JsonRecord> ParseJsonRecord(std::string_view line, std::string* error);
// The texts of the objects among the elements of an array (an Array value's
// text), each to be read as a record of its own; false when it is no array.
bool JsonArrayObjects(std::string_view array, std::vector<std::string_view>* objects);

}  // namespace qz
