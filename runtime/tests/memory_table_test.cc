#include "runtime/memory_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/dictionary.h"

namespace bramble {
namespace {

using namespace type_code;

// A row of a transaction list: account, date, check number, payee,
// amount, comment.
const TableDecl kRows{"ROWS",
                      50,
                      {
                          {"ROW:ACCOUNT", kString, 0, 4},
                          {"ROW:DATE", kLong, 4, 4},
                          {"ROW:CHECK", kString, 8, 4},
                          {"ROW:PAYEE", kShort, 12, 2},
                          {"ROW:AMOUNT", kDecimal, 14, 4, 5, 2},
                          {"ROW:COMMENT", kString, 18, 32},
                      }};

class MemoryTableTest : public ::testing::Test {
 protected:
  MemoryTableTest()
      : table(errors, kRows), account(table.field(0)), date(table.field(1)), check(table.field(2)),
        payee(table.field(3)), amount(table.field(4)), comment(table.field(5)) {}

  void Row(const char* acc, int32_t d, const char* chk, int32_t pay, double amt, const char* text = "") {
    account = acc;
    date = d;
    check = chk;
    payee = pay;
    amount = amt;
    comment = text;
  }
  // Adds rows given as "account check comment" triples, other fields 0.
  void AddComments(const std::vector<std::string>& comments) {
    for (const std::string& c : comments) {
      Row("A", 0, "", 0, 0, c.c_str());
      table.ADD();
      ASSERT_EQ(errors.code(), 0);
    }
  }
  // The comments of every entry, in order.
  std::vector<std::string> Comments() {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= table.RECORDS(); ++i) {
      table.GET(i);
      std::string c = comment.Text();
      out.push_back(c.substr(0, c.find_last_not_of(' ') + 1));
    }
    return out;
  }
  std::string Record() { return std::string(reinterpret_cast<char*>(table.record()), table.record_length()); }

  Errors errors;
  MemoryTable table;
  Field account, date, check, payee, amount, comment;
};

TEST_F(MemoryTableTest, GetByPositionOutsideTheTableLeavesTheRecord) {
  AddComments({"one", "two", "three"});
  table.GET(2);
  const std::string before = Record();
  for (int32_t t : {0, -1, 4, 1000000}) {
    table.GET(t);
    EXPECT_EQ(errors.code(), err::kEntryNotFound) << t;
    EXPECT_EQ(Record(), before) << t;
    EXPECT_EQ(table.last_operation(), TableOp::kGetFailed);
  }
  table.GET(Value::Text(" 3 "));  // a text position converts to LONG
  EXPECT_EQ(comment.Text().substr(0, 5), "three");
  EXPECT_EQ(table.POINTER(), 3);
}

TEST_F(MemoryTableTest, TrailingBlanksAreNotStored) {
  std::fill(table.record(), table.record() + table.record_length(), ' ');
  table.ADD();
  EXPECT_EQ(table.current_stored_length(), 0u);
  const int64_t empty_entry = table.memory_in_use();

  Row("A", 0, "", 0, 0, "memo");
  table.ADD();
  EXPECT_EQ(table.current_stored_length(), 22u);  // up to the last letter of the comment
  EXPECT_EQ(table.memory_in_use(), 2 * empty_entry + 22);

  // A number whose high bytes are blanks reads back the same.
  std::fill(table.record(), table.record() + table.record_length(), ' ');
  date = 0x20202020 - 0x20 + 'x';  // bytes 'x', ' ', ' ', ' '
  table.ADD();
  EXPECT_EQ(table.current_stored_length(), 5u);

  auto read = [&](int32_t i) {
    std::fill(table.record(), table.record() + table.record_length(), '#');
    table.GET(i);
    EXPECT_EQ(errors.code(), 0);
  };
  read(1);
  EXPECT_EQ(Record(), std::string(50, ' '));
  read(2);
  EXPECT_EQ(comment.Text(), "memo" + std::string(28, ' '));
  read(3);
  EXPECT_EQ(date.Long(), 0x20202020 - 0x20 + 'x');
  EXPECT_EQ(Record().substr(8), std::string(42, ' '));
}

TEST_F(MemoryTableTest, SortIsStable) {
  for (auto [key, text] : {std::pair{"B", "first B"}, {"A", "A"}, {"B", "second B"}}) {
    Row("X", 0, key, 0, 0, text);
    table.ADD();
  }
  table.SORT(check);
  EXPECT_EQ(Comments(), (std::vector<std::string>{"A", "first B", "second B"}));
  table.SORT(account);  // all equal: nothing moves
  EXPECT_EQ(Comments(), (std::vector<std::string>{"A", "first B", "second B"}));
}

TEST_F(MemoryTableTest, SortsByEachKeyInTurnGiveTheOrderOfAllKeys) {
  struct R {
    const char* acc;
    int32_t date;
    const char* chk;
    int32_t payee;
    const char* name;
  } const rows[] = {
      {"200", 10, "1002", 1, "a"}, {"100", 20, "1001", 2, "b"}, {"100", 10, "1003", 2, "c"},
      {"100", 10, "1001", 2, "d"}, {"100", 10, "1000", 1, "e"}, {"200", 5, "0999", 1, "f"},
  };
  for (const R& r : rows) {
    Row(r.acc, r.date, r.chk, r.payee, 1.0, r.name);
    table.ADD();
  }
  table.SORT(check);
  table.SORT(date);
  table.SORT(payee);
  table.SORT(account);
  EXPECT_EQ(Comments(), (std::vector<std::string>{"e", "d", "c", "b", "f", "a"}));
  EXPECT_EQ(table.POINTER(), 6);  // Comments() read them all
  table.SORT(account);
  EXPECT_EQ(table.POINTER(), 0);
}

TEST_F(MemoryTableTest, ComparisonFollowsTheFieldType) {
  // Amounts: a negative packed decimal has its top bit set, so byte order
  // would put it last. Payees: SHORT -1 is FF FF. Comments: 0x82 is above
  // every ASCII letter (unsigned), and lower case is above upper case.
  struct R {
    double amount;
    int32_t payee;
    const char* text;
  } const rows[] = {{12.5, 300, "b"}, {-40.0, -1, "\x82"}, {0.0, 2, "B"}, {-0.5, 256, "a"}};
  for (const R& r : rows) {
    Row("A", 0, "", r.payee, r.amount, r.text);
    table.ADD();
  }
  auto order = [&](const Field& f) {
    table.SORT(f);
    std::string out;
    for (int32_t i = 1; i <= 4; ++i) {
      table.GET(i);
      out += comment.Text()[0];
    }
    return out;
  };
  EXPECT_EQ(order(amount), "\x82" "aBb");
  EXPECT_EQ(order(payee), "\x82" "Bab");
  EXPECT_EQ(order(comment), "Bab\x82");
}

TEST_F(MemoryTableTest, DeleteNeedsAGetOrAddJustBefore) {
  AddComments({"x", "y", "z"});
  table.SORT(comment);
  table.DELETE();
  EXPECT_EQ(errors.code(), err::kEntryNotAvailable);
  EXPECT_EQ(table.RECORDS(), 3);

  table.GET(2);
  table.DELETE();
  EXPECT_EQ(errors.code(), 0);
  EXPECT_EQ(table.POINTER(), 2);  // where the deleted entry was
  EXPECT_EQ(Comments(), (std::vector<std::string>{"x", "z"}));
  table.DELETE();  // the last GET of Comments() read "z"
  EXPECT_EQ(errors.code(), 0);

  table.GET(1);
  table.PUT();
  table.DELETE();  // after PUT: refused
  EXPECT_EQ(errors.code(), err::kEntryNotAvailable);
  EXPECT_EQ(Comments(), (std::vector<std::string>{"x"}));

  for (auto op : {+[](MemoryTable& t) { t.FREE(); }, +[](MemoryTable& t) { t.GET(9); }}) {
    AddComments({"w"});
    op(table);
    table.DELETE();
    EXPECT_EQ(errors.code(), err::kEntryNotAvailable);
  }
}

TEST_F(MemoryTableTest, PutReplacesTheCurrentEntry) {
  AddComments({"short", "other"});
  table.SORT(comment);
  table.PUT();
  EXPECT_EQ(errors.code(), err::kEntryNotAvailable);

  table.GET(2);  // "short"
  comment = "a much longer comment than before";
  table.PUT();
  EXPECT_EQ(errors.code(), 0);
  comment = "tiny";
  table.PUT();  // after PUT, PUT again
  EXPECT_EQ(errors.code(), 0);
  EXPECT_EQ(table.POINTER(), 2);
  EXPECT_EQ(Comments(), (std::vector<std::string>{"other", "tiny"}));
}

TEST_F(MemoryTableTest, AddByPosition) {
  AddComments({"b", "d"});
  struct Case {
    int32_t position;
    const char* text;
    int32_t index;  // POINTER after the ADD
  } const cases[] = {{1, "a", 1}, {3, "c", 3}, {0, "z1", 5}, {-4, "z2", 6}, {99, "z3", 7}};
  for (const Case& c : cases) {
    Row("A", 0, "", 0, 0, c.text);
    table.ADD(c.position);
    EXPECT_EQ(errors.code(), 0);
    EXPECT_EQ(table.POINTER(), c.index) << c.position;
  }
  EXPECT_EQ(Comments(), (std::vector<std::string>{"a", "b", "c", "d", "z1", "z2", "z3"}));

  // A field outside the table record is a position too.
  uint8_t where[4];
  Field position(VarRef::Long(where));
  position = 2;
  Row("A", 0, "", 0, 0, "b2");
  table.ADD(position);
  EXPECT_EQ(table.POINTER(), 2);
  EXPECT_EQ(Comments()[1], "b2");
}

TEST_F(MemoryTableTest, AddByFieldKeepsTheOrder) {
  const int32_t dates[] = {30, 10, 20, 10, 40, 20, 5};
  for (size_t i = 0; i < std::size(dates); ++i) {
    Row("A", dates[i], "", 0, 0, std::to_string(i).c_str());
    table.ADD(date);
    EXPECT_EQ(errors.code(), 0);
  }
  // Equal dates in the order they were added; the new one after them.
  EXPECT_EQ(Comments(), (std::vector<std::string>{"6", "1", "3", "2", "5", "0", "4"}));
  Row("A", 20, "", 0, 0, "new");
  table.ADD(date);
  EXPECT_EQ(table.POINTER(), 6);
}

TEST_F(MemoryTableTest, GetByField) {
  for (int32_t d : {10, 20, 20, 30}) {
    Row("A", d, "", 0, 0, std::to_string(d).c_str());
    table.ADD();
  }
  struct Case {
    int32_t date;
    int code;
    int32_t position;  // of the entry read
  } const cases[] = {{20, 0, 2}, {10, 0, 1}, {30, 0, 4}, {15, err::kEntryNotFound, 0},
                     {5, err::kEntryNotFound, 0}, {31, err::kEntryNotAvailable, 0}};
  for (const Case& c : cases) {
    table.GET(3);
    date = c.date;
    const std::string before = Record();
    table.GET(date);
    EXPECT_EQ(errors.code(), c.code) << c.date;
    if (c.code == 0) {
      EXPECT_EQ(table.POINTER(), c.position) << c.date;
      EXPECT_EQ(date.Long(), c.date);
    } else {
      EXPECT_EQ(Record(), before) << c.date;
      EXPECT_EQ(table.POINTER(), 3) << c.date;  // the position cache is where it was
    }
  }
  table.FREE();
  table.GET(date);
  EXPECT_EQ(errors.code(), err::kEntryNotAvailable);
}

TEST_F(MemoryTableTest, RunningOutOfMemoryIsErrorEightAndChangesNothing) {
  AddComments({"a", "b"});
  table.set_memory_limit(table.memory_in_use());
  Row("A", 0, "", 0, 0, "c");
  table.ADD();
  EXPECT_EQ(errors.code(), err::kInsufficientMemory);
  EXPECT_EQ(table.last_operation(), TableOp::kAddFailed);
  EXPECT_EQ(table.RECORDS(), 2);
  table.PUT();  // not after a successful ADD
  EXPECT_EQ(errors.code(), err::kEntryNotAvailable);

  table.GET(1);
  comment = "a longer comment";
  table.PUT();
  EXPECT_EQ(errors.code(), err::kInsufficientMemory);
  table.set_memory_limit(-1);
  EXPECT_EQ(Comments(), (std::vector<std::string>{"a", "b"}));

  table.FREE();
  EXPECT_EQ(table.memory_in_use(), 0);
  table.FREE();  // an empty table: harmless
  EXPECT_EQ(table.RECORDS(), 0);
  EXPECT_EQ(errors.code(), 0);
}

// More entries than a 16-bit position or sequence number can count.
TEST_F(MemoryTableTest, LargeTable) {
  constexpr int32_t kCount = 100000;
  for (int32_t i = 1; i <= kCount; ++i) {
    Row("A", i % 3, "", 0, 0, "");
    payee = static_cast<int32_t>(i % 30000);
    amount = i / 100.0;
    table.ADD();
  }
  ASSERT_EQ(table.RECORDS(), kCount);

  // Walk backward and forward through the position cache.
  table.GET(70000);
  EXPECT_EQ(table.POINTER(), 70000);
  EXPECT_DOUBLE_EQ(amount.Real(), 700.00);
  for (int32_t i = 69999; i >= 69990; --i) table.GET(i);
  EXPECT_DOUBLE_EQ(amount.Real(), 699.90);

  // Stable over 100,000 entries: equal dates keep their order.
  table.SORT(date);
  int32_t previous_date = -1;
  double previous_amount = 0;
  for (int32_t i = 1; i <= kCount; ++i) {
    table.GET(i);
    const double a = amount.Real();
    if (date.Long() == previous_date) {
      ASSERT_LT(previous_amount, a) << i;
    } else {
      ASSERT_GT(date.Long(), previous_date) << i;
    }
    previous_date = date.Long();
    previous_amount = a;
  }
  // The last entry of date 0 is i = 99999.
  date = 1;
  table.GET(date);
  EXPECT_EQ(table.POINTER(), kCount / 3 + 1);
  table.GET(table.POINTER() - 1);
  EXPECT_DOUBLE_EQ(amount.Real(), 999.99);
}

}  // namespace
}  // namespace bramble
