// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/json_record.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace qz {

namespace {

// Arrays and objects inside a record deeper than this are refused: the
// reader recurses once per level.
constexpr int kMaxDepth = 32;

// Appends c as one to four UTF-8 bytes: the lead byte's top bits tell the length, and each later
// byte carries six bits. U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9. String replaces lone
// surrogates before it calls this.
void AppendUtf8(std::vector<char>* out, uint32_t c) {
  auto put = [&](uint32_t b) { out->push_back(static_cast<char>(b)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A recursive-descent reader with one position, pos_, shared by its methods. A string without
// escapes becomes a view of the text at once; unescaped texts and array numbers go to the record's
// buffers and are noted in places_, which Record turns into views at the end. Nothing resets pos_
// or error_, so a reader serves for one call of Record or Objects.
class JsonReader {
 public:
  JsonReader(std::string_view text, JsonRecord& record) : s_(text), r_(record) {}

  bool Record() {
    // Clearing keeps the vectors' capacity, which is what lets a reused record stop allocating.
    // Views taken from the line before are dead from here on.
    r_.fields_.clear();
    r_.unescaped_.clear();
    r_.numbers_.clear();
    r_.places_.clear();
    SkipSpace();
    if (!Peek('{')) return Failed("not a JSON object");
    // A failure leaves the fields read so far in the record, with places_ not yet turned into
    // views, so callers must go by the return value.
    if (!Object(true, 1)) return false;
    SkipSpace();
    if (pos_ != s_.size()) return Failed("text after the object");
    // The buffers are whole now: the views into them can be made.
    for (const JsonRecord::Place& p : r_.places_) {
      JsonField& f = r_.fields_[p.field];
      switch (p.what) {
        case JsonRecord::Place::What::Name:
          f.name = std::string_view(r_.unescaped_.data() + p.at, p.size);
          break;
        case JsonRecord::Place::What::Text:
          f.value.text = std::string_view(r_.unescaped_.data() + p.at, p.size);
          break;
        case JsonRecord::Place::What::Numbers:
          f.value.numbers = std::span<const double>(r_.numbers_).subspan(p.at, p.size);
          break;
      }
    }
    return true;
  }

  // The texts of the objects among the elements of an array, the whole text.
  bool Objects(std::vector<std::string_view>* objects) {
    // Elements are read with kNone, so they are checked but nothing is kept in the record. Texts
    // are appended to `objects` without clearing it, and those found before a failure stay. From
    // [1,{"a":2},[3]] only {"a":2} is added.
    SkipSpace();
    if (!Take('[')) return false;
    SkipSpace();
    if (Take(']')) return true;
    while (true) {
      SkipSpace();
      const size_t start = pos_;
      if (!Value(kNone, 1)) return false;
      if (s_[start] == '{') objects->push_back(s_.substr(start, pos_ - start));
      SkipSpace();
      if (Take(']')) break;
      if (!Take(',')) return false;
    }
    SkipSpace();
    return pos_ == s_.size();
  }

  // Call it only after Record returned false: error_ is null until Failed has run, and Objects can
  // return false without setting it.
  std::string Error() const { return std::string(error_) + " at column " + std::to_string(errorPos_ + 1); }

 private:
  // Always false, so that a method can note the message and return in one statement. Only the
  // first message and its position are kept.
  bool Failed(const char* what) {
    if (error_ == nullptr) {
      error_ = what;
      errorPos_ = pos_;
    }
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
    // substr stops at the end of the text, so a cut-off "tr" simply compares unequal. What follows
    // the word is left to the caller, which refuses "truex" for want of a comma or bracket.
    if (s_.substr(pos_, w.size()) != w) return Failed("not a JSON value");
    pos_ += w.size();
    return true;
  }

  // After '{' is seen; `keep`: the record's own fields, else an object that is skipped.
  bool Object(bool keep, int depth) {
    ++pos_;
    SkipSpace();
    // Only here may the closing brace stand in place of a name: after a comma the loop insists on
    // one, so {"a":1,} is refused.
    if (Take('}')) return true;
    while (true) {
      SkipSpace();
      if (!Peek('"')) return Failed("a name expected");
      const size_t field = r_.fields_.size();
      // A fresh field starts from the defaults, so nothing carries over from an earlier line.
      if (keep) r_.fields_.emplace_back();
      if (!String(keep ? field : kNone, JsonRecord::Place::What::Name)) return false;
      SkipSpace();
      if (!Take(':')) return Failed("':' expected");
      SkipSpace();
      if (!Value(keep ? field : kNone, depth)) return false;
      SkipSpace();
      if (Take('}')) return true;
      if (!Take(',')) return Failed("',' or '}' expected");
    }
  }

  // After '[' is seen; the numbers of a kept array go to the record's buffer.
  bool Array(size_t field, int depth) {
    ++pos_;
    // The numbers of a kept array lie in one unbroken run from `at`, because nested arrays are
    // read with kNone and add nothing to numbers_. [1,[2],3] gives 1 and 3, with numbersOnly
    // false.
    const size_t at = r_.numbers_.size();
    bool numbersOnly = true;
    SkipSpace();
    if (!Take(']')) {
      while (true) {
        SkipSpace();
        if (field != kNone && pos_ < s_.size() && (s_[pos_] == '-' || IsDigit(s_[pos_]))) {
          double d = 0;
          if (!Number(&d)) return false;
          r_.numbers_.push_back(d);
        } else {
          if (!Value(kNone, depth)) return false;
          numbersOnly = false;
        }
        SkipSpace();
        if (Take(']')) break;
        if (!Take(',')) return Failed("',' or ']' expected");
      }
    }
    // An empty array arrives here with numbersOnly still true and a run of size 0.
    if (field != kNone) {
      r_.fields_[field].value.numbersOnly = numbersOnly;
      r_.places_.push_back({field, JsonRecord::Place::What::Numbers, at, r_.numbers_.size() - at});
    }
    return true;
  }

  // A value; `field` is the kept field it goes to, or kNone for one skipped.
  bool Value(size_t field, int depth) {
    JsonValue scratch;
    // The reference stays good through the recursive calls below: only the top-level object adds
    // to fields_, and nested objects are read with keep false.
    JsonValue& v = field != kNone ? r_.fields_[field].value : scratch;
    if (pos_ >= s_.size()) return Failed("a value expected");
    switch (s_[pos_]) {
      case '"':
        v.kind = JsonValue::Kind::String;
        return String(field, JsonRecord::Place::What::Text);
      case '{':
        // The record's own object is level 1 and hands its values depth 1, so the innermost object
        // or array accepted is level 32. The test comes before the call, which bounds the stack.
        if (depth >= kMaxDepth) return Failed("nested too deep");
        {
          v.kind = JsonValue::Kind::Object;
          const size_t start = pos_;
          if (!Object(false, depth + 1)) return false;
          // The text runs from the opening to the closing brace, both included, so it can be
          // parsed as a record as it is.
          v.text = s_.substr(start, pos_ - start);
          return true;
        }
      case '[':
        if (depth >= kMaxDepth) return Failed("nested too deep");
        v.kind = JsonValue::Kind::Array;
        {
          const size_t start = pos_;
          if (!Array(field, depth + 1)) return false;
          v.text = s_.substr(start, pos_ - start);
          return true;
        }
      case 't':
        v.kind = JsonValue::Kind::Bool;
        v.boolean = true;
        return Word("true");
      case 'f':
        v.kind = JsonValue::Kind::Bool;
        return Word("false");
      case 'n':
        v.kind = JsonValue::Kind::Null;
        return Word("null");
      // Every other character lands here too; Number refuses what does not start with a minus or a
      // digit.
      default:
        v.kind = JsonValue::Kind::Number;
        return Number(&v.number);
    }
  }

  // JSON's number grammar exactly: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number(double* out) {
    const size_t start = pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
      return pos_ > from;
    };
    const bool negative = Take('-');
    bool tiny = false;  // the magnitude, should it be out of range: below 1
    if (Take('0')) {
      tiny = true;
      // from_chars would take 012 as 12, so the leading zero has to be caught here.
      if (pos_ < s_.size() && IsDigit(s_[pos_])) return Failed("a leading zero");
    } else if (!digits()) {
      return Failed("not a JSON value");
    }
    bool whole = true;
    if (Take('.')) {
      whole = false;
      if (!digits()) return Failed("digits expected after '.'");
    }
    if (Take('e') || Take('E')) {
      whole = false;
      if (!Take('+')) tiny = Take('-');
      if (!digits()) return Failed("digits expected in the exponent");
    }
    // The counts and pins of a record are short whole numbers: added up at once.
    if (whole && pos_ - start <= 15) {
      // At most 15 characters keep n below 10^15, so it neither overflows nor loses digits as a
      // double (exact up to 2^53). For -42 the loop skips the sign, adds up 4, then 42, and
      // negates last.
      uint64_t n = 0;
      for (size_t i = start + (negative ? 1 : 0); i < pos_; ++i) n = n * 10 + static_cast<uint64_t>(s_[i] - '0');
      *out = negative ? -static_cast<double>(n) : static_cast<double>(n);
      return true;
    }
    // The grammar is checked by now, so from_chars only converts. It takes an end pointer, so the
    // text needs no terminating zero, and it ignores the locale.
    const char* first = s_.data() + start;
    const auto [end, ec] = std::from_chars(first, s_.data() + pos_, *out);
    if (ec == std::errc::result_out_of_range) {
      // Beyond any count a record holds, or so small that it is none.
      *out = tiny ? 0.0 : negative ? -1e308 : 1e308;
    } else if (ec != std::errc() || end != s_.data() + pos_) {
      return Failed("not a JSON value");
    }
    return true;
  }

  bool Hex4(uint32_t* c) {
    // pos_ never exceeds the size, so the subtraction cannot wrap. pos_ moves on only when all
    // four digits are good, so an error points at the first of them.
    if (s_.size() - pos_ < 4) return Failed("four hex digits expected");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[pos_ + i];
      v <<= 4;
      if (IsDigit(h)) {
        v |= static_cast<uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        v |= static_cast<uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        v |= static_cast<uint32_t>(h - 'A' + 10);
      } else {
        return Failed("four hex digits expected");
      }
    }
    pos_ += 4;
    *c = v;
    return true;
  }

  // The first quote, backslash or control byte from `from`, or the end.
  size_t PlainEnd(size_t from) const {
    const char* p = s_.data();
    const size_t n = s_.size();
    // Eight bytes at a time while none of them is one of those (a byte's top bit
    // set where it is a quote, a backslash or below 0x20).
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    while (from + 8 <= n) {
      uint64_t w = 0;
      // memcpy because p + from need not be aligned. Byte order does not matter: the word is only
      // asked whether it holds a hit, not where.
      std::memcpy(&w, p + from, 8);
      const uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
      // XOR makes a matching byte 0, and only a 0 byte gets its top bit set by (x - 1) & ~x. A
      // borrow may also mark the byte above a real hit, but never a word without one, and a marked
      // word is gone over byte by byte below. The & ~w keeps UTF-8 bytes from 0x80 up from
      // counting as control bytes.
      const uint64_t found = ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w);
      if ((found & kHighs) != 0) break;
      from += 8;
    }
    while (from < n) {
      const auto c = static_cast<unsigned char>(p[from]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++from;
    }
    return from;
  }

  // After '"' is seen; `field` the kept field whose name or text it is, or
  // kNone for a string skipped. A lone surrogate becomes U+FFFD.
  bool String(size_t field, JsonRecord::Place::What what) {
    ++pos_;
    const size_t begin = pos_;
    size_t end = PlainEnd(pos_);
    if (end < s_.size() && s_[end] == '"') {
      // No escape: the text is a view of the line.
      pos_ = end + 1;
      if (field != kNone) {
        JsonField& f = r_.fields_[field];
        (what == JsonRecord::Place::What::Name ? f.name : f.value.text) = s_.substr(begin, end - begin);
      }
      return true;
    }
    std::vector<char> scratch;
    // Kept strings follow one another in unescaped_. A skipped string is decoded as well, into
    // scratch, so that its escapes are checked.
    std::vector<char>& text = field != kNone ? r_.unescaped_ : scratch;
    const size_t at = text.size();
    while (true) {
      // Each round copies the plain run up to `end`, then deals with the byte that stopped it. For
      // ab\nc it copies ab, adds a line feed, and copies c in the next round.
      text.insert(text.end(), s_.data() + pos_, s_.data() + end);
      pos_ = end;
      if (pos_ >= s_.size()) return Failed("the string does not end");
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      // PlainEnd stops at a quote, a backslash or a control byte, so here only the last is left.
      if (c != '\\') return Failed("a control character in a string");
      ++pos_;
      if (pos_ >= s_.size()) return Failed("the string does not end");
      const char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          text.push_back(e);
          break;
        case 'b':
          text.push_back('\b');
          break;
        case 'f':
          text.push_back('\f');
          break;
        case 'n':
          text.push_back('\n');
          break;
        case 'r':
          text.push_back('\r');
          break;
        case 't':
          text.push_back('\t');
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
          // Steps back so that the reported column is that of the letter after the backslash.
          --pos_;
          return Failed("a bad escape in a string");
      }
      end = PlainEnd(pos_);
    }
    // An offset and not a view, since a later string may make unescaped_ grow and move.
    if (field != kNone) r_.places_.push_back({field, what, at, text.size() - at});
    return true;
  }

  static constexpr size_t kNone = SIZE_MAX;

  std::string_view s_;
  JsonRecord& r_;
  size_t pos_ = 0;
  const char* error_ = nullptr;
  size_t errorPos_ = 0;
};

const JsonValue* JsonRecord::Find(std::string_view name) const {
  // The size and the first byte tell most names apart before their bytes are compared.
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
    const std::string_view n = it->name;
    // The empty test must come before n[0], which an empty view does not have.
    if (n.size() == name.size() && (n.empty() || n[0] == name[0]) && n == name) return &it->value;
  }
  return nullptr;
}

bool ParseJsonRecord(std::string_view line, JsonRecord* record, std::string* error) {
  // The record is filled in place, so its former fields are gone even when the line is refused.
  JsonReader reader(line, *record);
  if (reader.Record()) return true;
  if (error != nullptr) *error = reader.Error();
  return false;
}

std::optional<JsonRecord> ParseJsonRecord(std::string_view line, std::string* error) {
  JsonRecord record;
  if (!ParseJsonRecord(line, &record, error)) return std::nullopt;
  // The move hands over the vectors' heap storage, so views into the buffers still hold; other
  // texts still depend on the caller's line.
  return record;
}

bool JsonArrayObjects(std::string_view array, std::vector<std::string_view>* objects) {
  // Only there because the reader needs a record; it stays empty.
  JsonRecord scratch;
  JsonReader reader(array, scratch);
  return reader.Objects(objects);
}

}  // namespace qz
