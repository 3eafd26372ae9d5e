// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/json_record.h"

#include <charconv>
#include <cstdint>

namespace qz {

namespace {

// Arrays and objects inside a record deeper than this are refused: the
// reader recurses once per level.
constexpr int kMaxDepth = 32;

// Recursive descent over one line: Record reads the outer object, Object and Array call Value for
// each member, and Value picks the method by the next character. They share the cursor pos_, left
// just past what was read on success. A false return has already recorded its error, so callers
// only pass it up. A null output pointer means the text is checked but not kept.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<JsonRecord> Record() {
    SkipSpace();
    if (!Peek('{')) return Fail("not a JSON object");
    std::vector<JsonField> fields;
    if (!Object(&fields, 1)) return std::nullopt;
    SkipSpace();
    if (pos_ != s_.size()) return Fail("text after the object");
    return JsonRecord(std::move(fields));
  }

  // Meaningful only after Record has returned nothing; errorPos_ counts from 0, hence the + 1.
  std::string Error() const { return error_ + " at column " + std::to_string(errorPos_ + 1); }

 private:
  std::nullopt_t Fail(const char* what) {
    // The first failure wins, so a later one cannot move the column away from the cause.
    if (error_.empty()) {
      error_ = what;
      errorPos_ = pos_;
    }
    return std::nullopt;
  }
  bool Failed(const char* what) {
    Fail(what);
    return false;
  }

  bool Peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
  }
  bool Word(std::string_view w) {
    // substr clips at the end of the text, so a cut-off "tru" compares unequal instead of being
    // read past. Letters after the word are left to the caller: "truex" fails there, at the x.
    if (s_.substr(pos_, w.size()) != w) return Failed("not a JSON value");
    pos_ += w.size();
    return true;
  }

  // After '{' is seen; `fields` may be null for an object that is skipped.
  bool Object(std::vector<JsonField>* fields, int depth) {
    ++pos_;
    SkipSpace();
    if (Take('}')) return true;
    while (true) {
      SkipSpace();
      // Reached after a comma too, so a trailing comma as in {"a":1,} is refused here.
      if (!Peek('"')) return Failed("a name expected");
      std::string name;
      if (!String(&name)) return false;
      SkipSpace();
      if (!Take(':')) return Failed("':' expected");
      SkipSpace();
      JsonValue value;
      if (!Value(fields != nullptr ? &value : nullptr, depth)) return false;
      if (fields != nullptr) fields->push_back({std::move(name), std::move(value)});
      SkipSpace();
      if (Take('}')) return true;
      if (!Take(',')) return Failed("',' or '}' expected");
    }
  }

  // After '[' is seen.
  bool Array(JsonValue* value, int depth) {
    ++pos_;
    SkipSpace();
    if (Take(']')) return true;
    while (true) {
      SkipSpace();
      JsonValue element;
      if (!Value(value != nullptr ? &element : nullptr, depth)) return false;
      if (value != nullptr) {
        if (element.kind == JsonValue::Kind::Number) {
          value->numbers.push_back(element.number);
        } else {
          // The numbers around it are still collected: [1,"a",2] leaves 1 and 2 in the list with
          // numbersOnly false, so test the flag before using the list.
          value->numbersOnly = false;
        }
      }
      SkipSpace();
      if (Take(']')) return true;
      if (!Take(',')) return Failed("',' or ']' expected");
    }
  }

  bool Value(JsonValue* value, int depth) {
    JsonValue scratch;
    JsonValue& v = value != nullptr ? *value : scratch;
    if (pos_ >= s_.size()) return Failed("a value expected");
    switch (s_[pos_]) {
      case '"':
        v.kind = JsonValue::Kind::String;
        return String(value != nullptr ? &v.text : nullptr);
      case '{':
        // The record itself is depth 1 and the 32nd level refuses a further bracket, so 31 levels
        // may nest inside the record.
        if (depth >= kMaxDepth) return Failed("nested too deep");
        v.kind = JsonValue::Kind::Object;
        // Null even when the value is kept: an inner object has its syntax checked, but only its
        // kind is stored.
        return Object(nullptr, depth + 1);
      case '[':
        if (depth >= kMaxDepth) return Failed("nested too deep");
        v.kind = JsonValue::Kind::Array;
        return Array(value != nullptr ? &v : nullptr, depth + 1);
      case 't':
        v.kind = JsonValue::Kind::Bool;
        v.boolean = true;
        return Word("true");
      case 'f':
        // boolean keeps its default of false, so callers must hand in a fresh JsonValue.
        v.kind = JsonValue::Kind::Bool;
        return Word("false");
      case 'n':
        v.kind = JsonValue::Kind::Null;
        return Word("null");
      default:
        v.kind = JsonValue::Kind::Number;
        return Number(&v.number);
    }
  }

  // JSON's number grammar exactly: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number(double* out) {
    // The grammar is walked by hand before from_chars converts, because from_chars also takes
    // forms that JSON forbids, such as "inf", "01" or "1.".
    const size_t start = pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    const bool negative = Take('-');
    bool tiny = false;  // the magnitude, should it be out of range: below 1
    if (Take('0')) {
      tiny = true;
      if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') return Failed("a leading zero");
    } else if (!digits()) {
      return Failed("not a JSON value");
    }
    if (Take('.') && !digits()) return Failed("digits expected after '.'");
    if (Take('e') || Take('E')) {
      if (!Take('+')) tiny = Take('-');
      if (!digits()) return Failed("digits expected in the exponent");
    }
    const char* first = s_.data() + start;
    const auto [end, ec] = std::from_chars(first, s_.data() + pos_, *out);
    // A range error leaves *out unmodified, so a value is chosen here and the record is still
    // accepted.
    if (ec == std::errc::result_out_of_range) {
      // Beyond any count a record holds, or so small that it is none.
      *out = tiny ? 0.0 : negative ? -1e308 : 1e308;
    } else if (ec != std::errc() || end != s_.data() + pos_) {
      return Failed("not a JSON value");
    }
    return true;
  }

  // Writes one to four bytes: 0xE9 becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29. Surrogates must
  // be replaced beforehand, since the three-byte branch would encode them as they are.
  static void AppendUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (c < 0x800) {
      *out += static_cast<char>(0xC0 | (c >> 6));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | (c >> 12));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (c >> 18));
      *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  bool Hex4(uint32_t* c) {
    // pos_ never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (s_.size() - pos_ < 4) return Failed("four hex digits expected");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[pos_ + i];
      v <<= 4;
      if (h >= '0' && h <= '9') {
        v |= static_cast<uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        v |= static_cast<uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        v |= static_cast<uint32_t>(h - 'A' + 10);
      } else {
        return Failed("four hex digits expected");
      }
    }
    // Moved only once all four digits are good, so an error's column is that of the first digit.
    pos_ += 4;
    *c = v;
    return true;
  }

  // After '"' is seen; `out` may be null for a string that is skipped. A
  // lone surrogate becomes U+FFFD.
  bool String(std::string* out) {
    ++pos_;
    std::string scratch;
    // Decoded escapes go to the scratch string when the text is skipped, so the cases below need
    // no null test.
    std::string& text = out != nullptr ? *out : scratch;
    while (true) {
      // The plain run up to the next quote, backslash or control byte, at once.
      size_t end = pos_;
      while (end < s_.size() && s_[end] != '"' && s_[end] != '\\' && static_cast<unsigned char>(s_[end]) >= 0x20) ++end;
      if (out != nullptr) text.append(s_.data() + pos_, end - pos_);
      pos_ = end;
      if (pos_ >= s_.size()) return Failed("the string does not end");
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // The run stops only at a quote, a backslash or a byte below 0x20, so what is left here is a
      // control byte. Bytes from 0x80 up belong to the run and are copied as they are.
      if (c != '\\') return Failed("a control character in a string");
      ++pos_;
      if (pos_ >= s_.size()) return Failed("the string does not end");
      const char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          text += e;
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        case 'n':
          text += '\n';
          break;
        case 'r':
          text += '\r';
          break;
        case 't':
          text += '\t';
          break;
        case 'u': {
          uint32_t u = 0;
          if (!Hex4(&u)) return false;
          if (u >= 0xD800 && u < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            const size_t back = pos_;
            pos_ += 2;
            uint32_t low = 0;
            if (!Hex4(&low)) return false;
            if (low >= 0xDC00 && low < 0xE000) {
              // Ten bits come from each half: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = back;  // not a pair: the second escape stands on its own
              u = 0xFFFD;
            }
          } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
          }
          AppendUtf8(&text, u);
          break;
        }
        default:
          // Back onto the character after the backslash, so that the column points at it.
          --pos_;
          return Failed("a bad escape in a string");
      }
    }
  }

  // Not owned: the text must outlive the reader. Names and strings are copied out of it.
  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
  size_t errorPos_ = 0;
};

}  // namespace

const JsonValue* JsonRecord::Find(std::string_view name) const {
  // Walked from the back, so {"a":1,"a":2} yields the 2. The pointer returned leads into this
  // record and must not be used after it is gone.
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
    if (it->name == name) return &it->value;
  }
  return nullptr;
}

std::optional<JsonRecord> ParseJsonRecord(std::string_view line, std::string* error) {
  Reader reader(line);
  std::optional<JsonRecord> record = reader.Record();
  // On success the caller's error string is left untouched.
  if (!record && error != nullptr) *error = reader.Error();
  return record;
}

}  // namespace qz
