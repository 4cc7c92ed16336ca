#include "print/phieu_tra.h"

#include <algorithm>

#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "order/tim_hoa_don.h"
#include "print/print_service.h"
#include "print/so_tien_in.h"
#include "services/ty_gia.h"

namespace phieu_tra {

namespace {

QString chuCua(const Json& o, const char* key) { return tim_hoa_don::chu(doc_json::giaTri(o, key)); }

}  // namespace

int rong(const CaiDatQuan& caiDat) { return caiDat.khoGiay() == QLatin1String("K58") ? 32 : 42; }

QString canh(const QString& label, const QString& value, int w) {
  const qsizetype blanks = std::max<qsizetype>(1, w - label.size() - value.size());
  return label + QString(blanks, QLatin1Char(' ')) + value;
}

QString tenQuan(const MauHoaDon& mau, const QString& tenPhien) {
  const DongMau* d = mau.tim(QStringLiteral("store"));
  return d ? d->chu : tenPhien;
}

QList<DongIn> dong(const Json& kq, int w, const QString& ten) {
  using man_hinh_ban::soHd;
  const QString gach(w, QLatin1Char('-'));
  QList<DongIn> out;
  // The fixed texts in the print language (the interface language).
  out << DongIn{ten, true};
  out << DongIn{NgonNgu::dich(QStringLiteral("PHIEU TRA HANG / RETURN")), true};
  out << DongIn{canh(NgonNgu::dich(QStringLiteral("No:")), chuCua(kq, "so"), w)};
  out << DongIn{canh(NgonNgu::dich(QStringLiteral("Invoice:")), chuCua(kq, "goc"), w)};
  out << DongIn{canh(NgonNgu::dich(QStringLiteral("Date:")), chuCua(kq, "ngay"), w)};
  out << DongIn{gach};
  const Json& ds = doc_json::giaTri(kq, "dong");
  if (ds.is_array())
    for (const Json& l : ds) {
      if (!l.is_object()) continue;
      const double sl = soHd(doc_json::giaTri(l, "sl")), gia = soHd(doc_json::giaTri(l, "gia"));
      const QString value = tim_hoa_don::chuSl(sl) + QStringLiteral(" x ") + TyGia::so(TyGia::goc, gia);
      out << DongIn{canh(chuCua(l, "ten").left(w - 12), value, w)};
      // The line's refund under it when its units' price does not give it back at the
      // currency's decimals (100,000 over 3 units), so that the lines add up to the refund.
      if (const std::optional<double> tien = doc_json::soThucHoacChu(l, "tien");
          tien && TyGia::tron(TyGia::goc, TyGia::tron(TyGia::goc, gia) * sl) != TyGia::tron(TyGia::goc, *tien))
        out << DongIn{canh(QString(), QStringLiteral("= ") + TyGia::so(TyGia::goc, *tien), w)};
    }
  out << DongIn{gach};
  // Amounts as the store's currency shows them: grouped, at its decimals (never a fraction of
  // a đồng).
  out << DongIn{canh(NgonNgu::dich(QStringLiteral("REFUND:")), TyGia::dang(TyGia::goc, soHd(doc_json::giaTri(kq, "tien"))), w), true};
  // The refund method by the name the return dialog shows it by.
  const QString cach = chuCua(kq, "hoan_tien");
  out << DongIn{canh(NgonNgu::dich(QStringLiteral("Method:")), NgonNgu::dich(so_tien_in::tenCach(cach)), w)};
  out << DongIn{canh(NgonNgu::dich(QStringLiteral("Reason:")), chuCua(kq, "ly_do").left(w - 8), w)};
  out << DongIn{QString()};
  out << DongIn{NgonNgu::dich(QStringLiteral("Customer signature: ............"))};
  return out;
}

QByteArray bytes(const Json& kq, const CaiDatQuan& caiDat, const MauHoaDon& mau, const QString& tenPhien) {
  const int w = rong(caiDat);
  TuyChonTheoMau tc;
  tc.cot = w;
  return PrintService::buildTheoMau(dong(kq, w, tenQuan(mau, tenPhien)), mau.dongCuoi, tc);
}

}  // namespace phieu_tra
