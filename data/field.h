#ifndef BRAMBLE_DATA_FIELD_H_
#define BRAMBLE_DATA_FIELD_H_

// A named variable as the procedures use it: a typed view of storage with
// assignment by the value rules (`TRA.AMOUNT = 12.5;`, `SYS.BANK = "..."`).

#include <string>
#include <string_view>

#include "data/value.h"

namespace bramble {

class Field {
 public:
  Field() = default;
  explicit Field(VarRef ref) : ref_(ref) {}

  const VarRef& ref() const { return ref_; }
  Value Get() const { return Load(ref_); }
  void Set(const Value& v) const { Assign(ref_, v); }

  const Field& operator=(const Value& v) const {
    Set(v);
    return *this;
  }
  const Field& operator=(int32_t v) const { return *this = Value::Long(v); }
  const Field& operator=(double v) const { return *this = Value::Real(v); }
  const Field& operator=(std::string_view v) const { return *this = Value::Text(v); }
  const Field& operator=(const char* v) const { return *this = Value::Text(v); }
  // Fields are views: copying one makes a second view of the same storage.
  // Assigning one field to another must name the value (`a = b.Get();`),
  // so that a view is never rebound by accident.
  Field(const Field&) = default;
  Field& operator=(const Field&) = delete;

  // The stored text of a STRING field (any field: its value as text).
  std::string Text() const { return ToText(Get()); }
  int32_t Long() const { return ToLong(Get()); }
  double Real() const { return ToReal(Get()); }

  void Add(const Value& v) const { AssignArith(ref_, ArithOp::kAdd, v); }
  void Subtract(const Value& v) const { AssignArith(ref_, ArithOp::kSubtract, v); }

 private:
  VarRef ref_;
};

}  // namespace bramble

#endif  // BRAMBLE_DATA_FIELD_H_
