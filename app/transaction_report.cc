/*
 * Builds the text images of the report's header, body line, total and footer and returns them as
 * declarations for the report engine. Each image and its declaration are static locals of their
 * accessor, made on its first call and kept to the program's end, so the returned references stay
 * good. The order of the Field calls must match the numbers in report_field, by which callers fill
 * the fields.
 */
#include "app/transaction_report.h"

#include "app/line_image.h"
#include "screen/picture_compiler.h"

namespace bramble {
namespace {

constexpr Picture kDate = Pic("@d1");
constexpr Picture kAmount = Pic("@n-9.2");

LineImage HeaderImage() {
  LineImage h;
  h.To(31).Text("Transaction Report").Text("\n");
  h.Text("\r").To(13).Text("Account No:").To(26).Field(10).To(41).Text("Bank:").To(48).Field(20).Text("\n");
  h.Text("\r").To(35).Field(8, &kDate).Text("\n");
  h.Text("\n");
  h.Text("\rDate      Chk #  Payee                           Amount     Cn  Account\n");
  h.Text("\r--------  -----  ------------------------------  ---------  --  ---------------\n");
  h.Text("\n");
  h.Text("\r\r");
  return h;
}

LineImage DetailImage() {
  LineImage d;
  d.Field(8, &kDate).To(11).Field(4).To(18).Field(30).To(50).Field(9, &kAmount).To(61).Field(1).To(65).Field(15);
  d.Text("\n\r\r");
  return d;
}

LineImage TotalImage() {
  LineImage t;
  t.Text("\n\r").To(42).Text("Total:").To(50).Field(9, &kAmount).Text("\n\r\r");
  return t;
}

}  // namespace

const DetailDecl& TransactionLine() {
  static const LineImage image = DetailImage();
  static const DetailDecl decl{image.image(), 1, image.fields()};
  return decl;
}

const DetailDecl& TotalLines() {
  static const LineImage image = TotalImage();
  static const DetailDecl decl{image.image(), 2, image.fields()};
  return decl;
}

const ReportDecl& TransactionReport() {
  static const LineImage header = HeaderImage();
  // 7 is the count of LFs in HeaderImage, so a line added there must raise it; 1 and 2 match the
  // detail and total images likewise.
  static const DetailDecl header_decl{header.image(), 7, header.fields()};
  static const DetailDecl footer_decl{"\n\r\f\r\r", 1, {}};
  static const ReportDecl decl{51, &header_decl, &footer_decl};
  return decl;
}

}  // namespace bramble
