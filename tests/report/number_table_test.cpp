// SPDX-License-Identifier: GPL-2.0-or-later
// The flat table of numbers under numbers that share their table and their
// first slot (every search then walks past the others), each step checked
// against std::map: a number erased among them leaves every other findable.
#include "report/number_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qz {
namespace {

// `count` numbers whose first slot is the same in every size of their table up to 2^bits slots.
std::vector<uint64_t> Colliding(size_t count, int bits) {
  std::vector<uint64_t> out;
  for (uint64_t n = 1; out.size() < count; ++n) {
    const uint64_t s = SpreadBits(n);
    if ((s >> 60) == 0 && (s & ((uint64_t{1} << bits) - 1)) == 0) out.push_back(n);
  }
  return out;
}

struct TableCase {
  const char* name;
  size_t count;
  size_t eraseEvery;  // every this many-th number erased, then put back
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name << ": " << c.count << " numbers"; }

class NumberTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(NumberTableTest, FindsEveryNumberKeptAndNoneErased) {
  const TableCase& c = GetParam();
  std::vector<uint64_t> numbers = Colliding(c.count, 6);
  numbers.push_back(0);  // kept beside the table
  NumberTable<uint64_t> table;
  std::map<uint64_t, uint64_t> model;
  auto check = [&](const char* when) {
    for (const uint64_t n : numbers) {
      const uint64_t* v = table.Find(n);
      const auto it = model.find(n);
      ASSERT_EQ(v != nullptr, it != model.end()) << when << ": " << n;
      if (v != nullptr) {
        EXPECT_EQ(*v, it->second) << when << ": " << n;
      }
    }
  };
  for (size_t i = 0; i < numbers.size(); ++i) {
    const auto [v, added] = table.Insert(numbers[i]);
    ASSERT_TRUE(added) << numbers[i];
    *v = i + 1;
    model[numbers[i]] = i + 1;
  }
  check("all in");
  EXPECT_FALSE(table.Insert(numbers[0]).second) << "a number kept is not added twice";
  for (size_t i = 0; i < numbers.size(); i += c.eraseEvery) {
    table.Erase(numbers[i]);
    model.erase(numbers[i]);
    check("after an erase");
  }
  for (size_t i = 0; i < numbers.size(); i += c.eraseEvery) {
    const auto [v, added] = table.Insert(numbers[i]);
    EXPECT_TRUE(added) << numbers[i];
    *v = 100 + i;
    model[numbers[i]] = 100 + i;
  }
  check("put back");
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberTableTest,
                         ::testing::Values(TableCase{"a_few_in_one_slot", 6, 2}, TableCase{"past_a_growth", 40, 3},
                                           TableCase{"every_one_erased", 20, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz
