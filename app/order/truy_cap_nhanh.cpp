/*
 * Builds the launcher's groups from two flags on each call and turns a group name into its header.
 * Labels leave cacNhom in English; tieuDe translates group names only. Nothing is kept between
 * calls, so a changed permission or display state shows only once cacNhom is called again.
 */
#include "order/truy_cap_nhanh.h"

#include "i18n/ngon_ngu.h"

namespace truy_cap_nhanh {

QList<Nhom> cacNhom(bool choMayIn, bool manKhachBat) {
  Nhom setup{QStringLiteral("Setup"), {}};
  // Built apart from the literal list below because its length varies: three entries with
  // choMayIn, else one, so the group is not empty either way.
  if (choMayIn) {
    setup.muc << Muc{Viec::caiMayIn, QStringLiteral("Printer setup")};
    setup.muc << Muc{Viec::chiaMayIn, QStringLiteral("Printer sharing")};
  }
  setup.muc << Muc{Viec::thietBiNgoai, QStringLiteral("Peripherals")};
  return {
      Nhom{QStringLiteral("Sales"),
           {Muc{Viec::datBan, QStringLiteral("Book Table")}, Muc{Viec::xepBan, QStringLiteral("Arrange Table")},
            Muc{Viec::traHang, QStringLiteral("Return")}}},
      Nhom{QStringLiteral("Product"),
           {Muc{Viec::themMon, QStringLiteral("Add Product")}, Muc{Viec::themDichVu, QStringLiteral("Add Service")},
            Muc{Viec::themNhomMon, QStringLiteral("Add Product Category")}}},
      Nhom{QStringLiteral("Customer"),
           {Muc{Viec::themKhach, QStringLiteral("Add Customer")},
            Muc{Viec::themNhomKhach, QStringLiteral("Add Customer Category")}}},
      setup,
      Nhom{QStringLiteral("Data"),
           {Muc{Viec::dongBo, QStringLiteral("Synchronize everything")}, Muc{Viec::thongKe, QStringLiteral("Statistics")}}},
      Nhom{QStringLiteral("Extra"),
           {Muc{Viec::manHinhKhach, manKhachBat ? QStringLiteral("Turn off customer display")
                                                : QStringLiteral("Enable customer display")},
            Muc{Viec::phimTat, QStringLiteral("Shortcuts")}, Muc{Viec::caiDongBo, QStringLiteral("Sync setup")}}},
  };
}

// Translate first: dich must get the name as written, "Sales" and not "SALES".
QString tieuDe(const QString& ten) { return NgonNgu::dich(ten).toUpper(); }

}  // namespace truy_cap_nhanh
