#include "payment/hop_thanh_toan_state.h"

#include "base/money.h"
#include "payment/doc_so.h"
#include "services/ty_gia.h"

namespace {

bool coKhachNo(const VaoHopThanhToan& v) { return bool(v.chonKhachNo); }

}  // namespace

HopThanhToanState::HopThanhToanState(VaoHopThanhToan vao) : vao_(std::move(vao)) {
  dsTien_ = vao_.dsTien.isEmpty() ? TyGia::tienQuan(std::nullopt) : vao_.dsTien;
  cur_ = dsTien_.contains(vao_.tienMacDinh) ? vao_.tienMacDinh : dsTien_.value(0, TyGia::goc);
  cach = vao_.ghiNoNgay && coKhachNo(vao_) ? QStringLiteral("credit") : QStringLiteral("cash");
  napLai();
}

QList<std::pair<QString, QString>> HopThanhToanState::chips() const {
  QList<std::pair<QString, QString>> out{{QStringLiteral("cash"), QStringLiteral("Cash")}};
  if (vao_.dsPhong && vao_.dsPhong->hotel) out.append({QStringLiteral("room_charge"), QStringLiteral("Room")});
  if (vao_.coTraTruoc && vao_.coApi) out.append({QStringLiteral("prepaid"), QStringLiteral("Prepaid")});
  if (vao_.coChuyenKhoan) out.append({QStringLiteral("bank_transfer"), QStringLiteral("Bank")});
  if (coKhachNo(vao_)) out.append({QStringLiteral("credit"), QStringLiteral("On credit")});
  return out;
}

double HopThanhToanState::heSo(const QString& c) { return TyGia::cua(c).value_or(1.0); }

double HopThanhToanState::phaiTra() const { return TyGia::tron(cur_, vao_.tong * heSo(cur_)); }

double HopThanhToanState::conLaiCur() const {
  // No card is looked up in this dialog: the card part is 0.
  return TyGia::tron(cur_, vao_.tong * heSo(cur_));
}

double HopThanhToanState::khachDua() const { return doc_so::soThuc(cash.isEmpty() ? QStringLiteral("0") : cash); }

double HopThanhToanState::tienThoi() const {
  const double can = cach == QLatin1String("prepaid") ? conLaiCur() : phaiTra();
  const double d = lamTron4(khachDua()) - can;
  return d > 0 ? TyGia::tron(cur_, d) : 0.0;
}

double HopThanhToanState::thieu() const {
  if (cach != QLatin1String("cash") && cach != QLatin1String("bank_transfer")) return 0;
  if (duTien()) return 0;
  return lamTron4(phaiTra() - lamTron4(khachDua()));
}

QString HopThanhToanState::dangSo(double x) const {
  const int n = TyGia::soLe(cur_);
  return dangTien(x, n > 0 ? n : 0);
}

QString HopThanhToanState::quyDoi() const {
  if (dsTien_.size() <= 1) return {};
  QStringList parts;
  for (const QString& c : dsTien_)
    if (c != cur_) parts << QStringLiteral("≈ ") + TyGia::dang(c, vao_.tong * heSo(c));
  return parts.join(QStringLiteral("    "));
}

QString HopThanhToanState::tieuDe() const {
  QString tu;
  if (cach == QLatin1String("bank_transfer")) tu = QStringLiteral("transfer");
  else if (cach == QLatin1String("prepaid")) tu = QStringLiteral("prepaid card");
  else if (cach == QLatin1String("credit")) tu = QStringLiteral("credit");
  else if (cach == QLatin1String("room_charge"))
    tu = QStringLiteral("room charge") + (phong ? QStringLiteral(" — Room ") + phong->room : QString());
  else tu = QStringLiteral("cash");
  return QStringLiteral("Pay by ") + tu;
}

void HopThanhToanState::bam(const QString& key) {
  if (key == QLatin1String("del")) {
    if (thay) {
      cash.clear();
      thay = false;
    } else if (!cash.isEmpty()) {
      cash.chop(1);
    }
    return;
  }
  if (thay) {
    cash.clear();
    thay = false;
  }
  if (key == QLatin1String(".")) {
    if (TyGia::soLe(cur_) > 0 && !cash.contains(QLatin1Char('.'))) cash = cash.isEmpty() ? QStringLiteral("0.") : cash + key;
    return;
  }
  if (cash == QLatin1String("0")) cash.clear();
  if (cash.size() + key.size() <= 12) cash += key;
}

void HopThanhToanState::napLai() {
  cash = dangSo(cach == QLatin1String("prepaid") ? conLaiCur() : phaiTra());
  thay = true;
}

bool HopThanhToanState::chonCach(const QString& key) {
  cach = key;
  napLai();
  return key == QLatin1String("credit") && !khachNo && coKhachNo(vao_);
}

void HopThanhToanState::chonTien(const QString& code) {
  cur_ = code;
  napLai();
}

bool HopThanhToanState::duTien() const {
  if (cach == QLatin1String("room_charge")) return phong.has_value();
  if (cach == QLatin1String("credit")) return khachNo.has_value();
  if (cach == QLatin1String("cash") || cach == QLatin1String("bank_transfer"))
    return lamTron4(khachDua()) + 0.0001 >= phaiTra();
  return false;  // prepaid: no card can be looked up in this build
}

std::optional<KetQuaTra> HopThanhToanState::ketQua(bool inHoaDon) const {
  if (!duTien()) return std::nullopt;
  if (cach == QLatin1String("room_charge"))
    return KetQuaTra{.cach = cach, .tienTe = cur_, .tienNhan = phaiTra(), .tienThoi = 0, .inHoaDon = inHoaDon, .phong = phong};
  if (cach == QLatin1String("credit"))
    return KetQuaTra{.cach = cach, .tienTe = cur_, .tienNhan = 0, .tienThoi = 0, .inHoaDon = inHoaDon, .khachNo = khachNo};
  return KetQuaTra{.cach = cach, .tienTe = cur_, .tienNhan = lamTron4(khachDua()), .tienThoi = tienThoi(), .inHoaDon = inHoaDon};
}

qint64 HopThanhToanState::tuoiPhong(const QDateTime& now) const {
  if (!vao_.dsPhong || !vao_.dsPhong->at.isValid()) return 0;
  return std::max<qint64>(0, vao_.dsPhong->at.secsTo(now) / 60);
}
