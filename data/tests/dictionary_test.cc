/*
 * Pins the layout of the checkbook files: record and key sizes, the exact descriptor bytes and the
 * way record views store values. The expected numbers are mostly literals, so a moved field or
 * changed width in a declaration fails here. The last test writes through typed views and then
 * reads back both the views and the raw buffer.
 */
#include "data/checkbook_files.h"

#include <gtest/gtest.h>

namespace bramble {
namespace {

TEST(DictionaryTest, CheckbookFilesAreConsistent) {
  // Descriptor bytes are 27 per field, plus 19 per key and 6 per key component. For ZEPHTRAN that
  // is 9 * 27 = 243 and 3 * 19 + 11 * 6 = 123, so its three keys have 11 components together.
  struct Expect {
    const FileDecl* file;
    size_t slot_length, fields, keys, descriptor_bytes;
  } const expected[] = {
      {&kZephDef, 53, 3, 0, 3 * 27},       {&kZephSys, 44, 5, 2, 185},
      {&kZephTran, 73, 9, 3, 243 + 123},   {&kZephPay, 104, 7, 2, 7 * 27 + 2 * 25},
      {&kZephAcnt, 22, 2, 2, 2 * 27 + 50}, {&kZephStdt, 54, 5, 1, 5 * 27 + 25},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(CheckDeclaration(*e.file), "") << e.file->name;
    EXPECT_EQ(e.file->slot_length(), e.slot_length) << e.file->name;
    EXPECT_EQ(e.file->fields.size(), e.fields) << e.file->name;
    EXPECT_EQ(e.file->keys.size(), e.keys) << e.file->name;
    EXPECT_EQ(DescriptorArea(*e.file).size(), e.descriptor_bytes) << e.file->name;
  }
  EXPECT_EQ(KeyLength(kZephTran, kZephTran.keys[0]), 18);
  EXPECT_EQ(KeyLength(kZephTran, kZephTran.keys[1]), 19);
  EXPECT_EQ(KeyLength(kZephTran, kZephTran.keys[2]), 20);
  EXPECT_EQ(KeyLength(kZephPay, kZephPay.keys[0]), 30);
}

TEST(DictionaryTest, DescriptorBytes) {
  std::vector<uint8_t> area = DescriptorArea(kZephSys);
  // Third field: SYS:BALANCE, DECIMAL(5,2) at offset 30, 4 bytes.
  const uint8_t* f = &area[2 * 27];
  EXPECT_EQ(f[0], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f + 1), 16), "SYS:BALANCE     ");
  // The shift binds tighter than the or, so this joins the low and high byte into one number.
  EXPECT_EQ(f[17] | f[18] << 8, 30);
  EXPECT_EQ(f[19] | f[20] << 8, 4);
  EXPECT_EQ(f[21], 5);
  EXPECT_EQ(f[22], 2);
  // Second key: SYS:ORD_LIST_KEY, one SHORT component, field 5 at 37.
  const uint8_t* k = &area[5 * 27 + 25];
  EXPECT_EQ(k[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(k + 1), 16), "SYS:ORD_LIST_KEY");
  EXPECT_EQ(k[17], 0x20);
  EXPECT_EQ(k[18], 2);
  // Type 6, field number 5, offset 37, width 2; the two-byte numbers have their low byte first.
  const uint8_t want[6] = {6, 5, 0, 37, 0, 2};
  EXPECT_EQ(std::vector<uint8_t>(k + 19, k + 25), std::vector<uint8_t>(want, want + 6));
}

TEST(DictionaryTest, RecordViewsAndSharedVariables) {
  std::vector<uint8_t> buf(kZephTran.record_length, ' ');
  TraRecord tra(buf.data());
  tra.AMOUNT = -12.345;
  tra.CHECK_NO = 1001;
  // The half is rounded away from zero, so AMOUNT holds 80 00 12 35; its sign nibble is what the
  // check of byte 22 sees.
  EXPECT_DOUBLE_EQ(tra.AMOUNT.Real(), -12.35);
  EXPECT_EQ(tra.CHECK_NO.Text(), "1001");
  EXPECT_EQ(buf[22], 0x80);

  SharedVariables vars;
  EXPECT_EQ(vars.ACTION.Long(), 0);
  EXPECT_EQ(vars.MESSAGE.Text(), std::string(30, ' '));
  vars.SEL_PAYEE_NO = 123456;
  // DECIMAL(5) has room for five integer digits, so the leading 1 is dropped.
  EXPECT_EQ(vars.SEL_PAYEE_NO.Long(), 23456);
  vars.WORK_DATE = tra.DATE.Get();
  EXPECT_EQ(vars.WORK_DATE.Long(), 0x20202020);  // the blank bytes of the buffer
}

}  // namespace
}  // namespace bramble
