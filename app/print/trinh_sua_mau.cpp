/*
 * Turns presses and choices in the template editor into bounded changes of one MauHoaDon. The free
 * functions compute the next value of a stepper, what a panel section shows and how the sheet
 * mock-up looks, without changing anything. The class holds the selection and the open section,
 * and passes its edits through doi, which reports after the change is in place. Stepper presses
 * first ask buoc or buocCot whether the direction is open, so the buttons shown and the presses
 * accepted follow the same limits. Lines are found by key, so a selection survives reordering.
 */
#include "print/trinh_sua_mau.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Slack for comparing stepped doubles with their bounds, so that a value a rounding error away
// from a limit counts as being at it.
constexpr double kEps = 1e-9;

// Rounding after each step keeps errors from adding up: 1.1 + 0.2 is slightly above 1.3 in binary
// and is stored as 1.3.
double motSo(double x) { return std::round(x * 10) / 10; }

QString mm(double x) { return QString::number(x, 'f', 1) + QStringLiteral(" mm"); }

// Rounds rather than truncates, as 1.15 * 100 falls just below 115 in binary.
QString phanTram(double x) { return QString::number(qRound(x * 100)) + QLatin1Char('%'); }

}  // namespace

namespace trinh_sua_mau {

// The last step may be shorter than 4 dots: 118 and one press up gives 120.
double khoangSau(double dots, int n) { return std::clamp(dots + 4.0 * n, 0.0, 120.0); }

double logoSau(double co, int n) { return std::clamp(motSo(co + 0.2 * n), 0.6, 2.0); }

double leSau(double mm, int n, bool trang) {
  return std::clamp(mm + (trang ? 2.0 : 0.5) * n, 0.0, 40.0);
}

double rongCotSau(double w, int n) { return std::clamp(motSo(w + 0.2 * n), 0.4, 8.0); }

int cuoiSau(int feed, int n) { return std::clamp(feed + n, 0, 10); }

// Flags are derived from the line's user kind and the template's print mode. A built-in line has
// an empty tuy, which equals neither "ke" nor "qr", so it gets no delete entry.
MucDong mucDong(const MauHoaDon& mau, const DongMau& dong) {
  MucDong m;
  const std::optional<QString> tuy = dong.loaiTuy();
  m.tuy = tuy.has_value();
  m.kieuKe = tuy == QStringLiteral("ke");
  m.qr = tuy == QStringLiteral("qr");
  m.logo = dong.khoa == QLatin1String("logo");
  m.kieu = !m.kieuKe && !m.logo;
  m.goiYCo = m.kieu && mau.cheDo == QLatin1String("chu") && !mau.laTrang();
  m.canh = dong.dungMotMinh();
  m.goiYKhoang = !mau.inAnh();
  m.ghiChuQr = m.qr && !mau.inAnh();
  m.xoa = m.tuy;
  return m;
}

// Kitchen tickets ("bep") lose the page sizes and the number format and gain the one-item option.
// Page papers lose the print mode and feed lines, and step their margins by 2 mm, the same step
// leSau takes.
MucTrang mucTrang(const MauHoaDon& mau) {
  MucTrang m;
  const bool bep = mau.loai == QLatin1String("bep");
  const bool trang = mau.laTrang();
  m.giay = {QStringLiteral("K80"), QStringLiteral("K58")};
  if (!bep) m.giay << QStringLiteral("A4") << QStringLiteral("A5");
  m.goiYTrang = trang;
  m.cheDo = !trang;
  m.rongIn = mau.inAnh() && mau.khoGiay == QLatin1String("K80");
  m.font = mau.inAnh();
  m.buocLe = trang ? 2.0 : 0.5;
  m.dinhDang = !bep;
  m.dongCuoi = !trang;
  m.motMon = bep;
  m.soCot = mau.cheDo == QLatin1String("chu") && !trang;
  return m;
}

// The order of the tests decides: user separators and QR codes first, then the fixed keys, then
// the general traits. A user text line matches none of the first tests and is sorted by its
// traits.
OMau loaiO(const DongMau& dong) {
  const std::optional<QString> tuy = dong.loaiTuy();
  if (tuy == QStringLiteral("ke")) return OMau::ke;
  if (tuy == QStringLiteral("qr")) return OMau::qr;
  if (dong.khoa == QLatin1String("items")) return OMau::bang;
  if (dong.khoa == QLatin1String("logo")) return OMau::logo;
  if (dong.khoa == QLatin1String("mon")) return OMau::monBep;
  if (dong.khongNhan()) return OMau::giuCho;
  if (dong.chiMotO()) return OMau::motO;
  return OMau::nhanGiaTri;
}

QString tenCot(const QString& cot) {
  if (cot == QLatin1String("stt")) return QStringLiteral("No.");
  if (cot == QLatin1String("ten")) return QStringLiteral("Item name");
  if (cot == QLatin1String("sl")) return QStringLiteral("Quantity");
  if (cot == QLatin1String("gia")) return QStringLiteral("Unit price");
  if (cot == QLatin1String("giam")) return QStringLiteral("Discount");
  if (cot == QLatin1String("tien")) return QStringLiteral("Amount");
  return cot;
}

// Columns without a switch, "ten" and "tien", count as shown, and so does an unknown key; cotMau
// therefore checks for known keys itself.
bool cotHien(const MauHoaDon& mau, const QString& cot) {
  if (cot == QLatin1String("stt")) return mau.hienStt;
  if (cot == QLatin1String("sl")) return mau.hienSl;
  if (cot == QLatin1String("gia")) return mau.hienGia;
  if (cot == QLatin1String("giam")) return mau.hienGiam;
  return true;
}

QStringList cacFont() {
  return {QStringLiteral("Segoe UI"), QStringLiteral("BeVietnamPro"), QStringLiteral("Arial"),
          QStringLiteral("Tahoma"),   QStringLiteral("Times New Roman"), QStringLiteral("Consolas")};
}

QString fontHien(const QString& font) { return cacFont().contains(font) ? font : QStringLiteral("Segoe UI"); }

QString coChuHien(const QString& coChu) {
  if (coChu == QLatin1String("Nho")) return QStringLiteral("Small");
  if (coChu == QLatin1String("Vua")) return QStringLiteral("Medium");
  if (coChu == QLatin1String("Lon")) return QStringLiteral("Large");
  return coChu;
}

QString rongInHien(int rongIn) { return rongIn == 512 ? QStringLiteral("512") : QStringLiteral("576"); }

QStringList cacDinhDang() {
  return {QStringLiteral("1,234.50"), QStringLiteral("1.234,50"), QStringLiteral("1,235"), QStringLiteral("1.235"),
          QStringLiteral("1234.50")};
}

QStringList cotMau(const MauHoaDon& mau) {
  static const QStringList known{"stt", "ten", "sl", "gia", "giam", "tien"};
  QStringList out;
  for (const QString& c : mau.thuTuCot)
    if (known.contains(c) && cotHien(mau, c)) out << c;
  return out;
}

int phanCot(const MauHoaDon& mau, const QString& cot) {
  // A column without a stored width counts as 1.0 and gets 10 shares; a width of 0.2 would give 2
  // and is raised to 3.
  return std::clamp(int(std::lround(mau.rongCot.value(cot, 1.0) * 10)), 3, 80);
}

bool coKhoangTren(const QString& khoa) {
  static const QStringList keys{"title", "customer", "items", "total_qty", "note", "process", "may_in"};
  return keys.contains(khoa);
}

double coTrenTo(double base, double co) { return base * (1 + (co - 1) * 0.45 / 0.5); }

}  // namespace trinh_sua_mau

TrinhSuaMau::TrinhSuaMau(MauHoaDon& mau, BaoFn baoDoi) : mau_(mau), bao_(std::move(baoDoi)) {
  // The report is called without a check in doi, so an empty function must not be passed.
  Q_ASSERT(bao_);
}

QString TrinhSuaMau::chon() const {
  if (chon_) return *chon_;
  return mau_.loai == QLatin1String("bep") ? QStringLiteral("khu_ban") : QStringLiteral("store");
}

QList<std::pair<QString, QString>> TrinhSuaMau::cacPhan() const {
  QList<std::pair<QString, QString>> out{{QStringLiteral("dong"), QStringLiteral("Line")},
                                         {QStringLiteral("trang"), QStringLiteral("Page")}};
  if (mau_.loai != QLatin1String("bep")) out.append({QStringLiteral("bang"), QStringLiteral("Items table")});
  return out;
}

void TrinhSuaMau::moCot() {
  // Without an items line the selection stays as it was, while the section still opens.
  if (const DongMau* items = mau_.tim(QStringLiteral("items"))) chon_ = items->khoa;
  phanMo_ = QStringLiteral("bang");
}

void TrinhSuaMau::doi(const std::function<void()>& thayDoi) {
  // The edit comes first so that the report sees the finished template. It is sent even when the
  // edit stored an equal value, so callers that want silence must return before calling doi.
  thayDoi();
  bao_();
}

void TrinhSuaMau::themDong(const QString& kind) {
  DongMau moi = DongMau::moi(kind);
  const QString sel = chon();
  doi([&] {
    qsizetype at = -1;
    for (qsizetype i = 0; i < mau_.dong.size(); ++i)
      if (mau_.dong[i].khoa == sel) {
        at = i;
        break;
      }
    // A selected key that names no line leaves at at -1, and the new line goes to the end.
    if (at < 0) mau_.dong.append(moi);
    else mau_.dong.insert(at + 1, moi);
    chon_ = moi.khoa;
    phanMo_ = QStringLiteral("dong");
  });
}

void TrinhSuaMau::xoaDong(const QString& khoa) {
  qsizetype p = -1;
  for (qsizetype i = 0; i < mau_.dong.size(); ++i)
    if (mau_.dong[i].khoa == khoa) {
      p = i;
      break;
    }
  // Checked outside doi, so an unknown key or a built-in line causes no report.
  if (p < 0 || !mau_.dong[p].loaiTuy()) return;
  doi([&] {
    mau_.dong.removeAt(p);
    // p - 1 is clamped against the shortened list: deleting index 2 selects index 1, deleting
    // index 0 selects the new index 0. If no line is left, the old key stays selected.
    if (khoa == chon() && !mau_.dong.isEmpty())
      chon_ = mau_.dong[std::clamp<qsizetype>(p - 1, 0, mau_.dong.size() - 1)].khoa;
  });
}

void TrinhSuaMau::keoDong(int i, int j) {
  const int n = int(mau_.dong.size());
  // j may equal n, which means a drop after the last line; i must name an existing line.
  if (i < 0 || i >= n || j < 0 || j > n) return;
  doi([&] {
    // Taking out a line above the drop point shifts the target down by one. With A, B, C, i = 0
    // and j = 2, to is 1 and the result is B, A, C.
    int to = i < j ? j - 1 : j;
    DongMau d = mau_.dong.takeAt(i);
    mau_.dong.insert(to, d);
  });
}

void TrinhSuaMau::batTatDong(const QString& khoa) {
  DongMau* d = mau_.tim(khoa);
  if (!d || d->batBuoc()) return;
  doi([d] { d->hien = !d->hien; });
}

void TrinhSuaMau::datLogo(const QString& logo) {
  doi([&] {
    mau_.logo = logo;
    // The line's visibility follows the logo, overriding an earlier choice made with batTatDong.
    if (DongMau* d = mau_.tim(QStringLiteral("logo"))) d->hien = !logo.isEmpty();
  });
}

NutBuoc TrinhSuaMau::buoc(SoMau so, const QString& khoa) const {
  const DongMau* d = mau_.tim(khoa);
  switch (so) {
    case SoMau::co:
      // An unknown line gives a stepper with both buttons off; bam relies on this to never use a
      // null line.
      if (!d) return {};
      return {phanTram(d->co), d->co > 0.8 + kEps, d->co < 2.0 - kEps};
    case SoMau::logoCo:
      return {phanTram(mau_.logoCo), mau_.logoCo > 0.61, mau_.logoCo < 1.99};
    case SoMau::tren:
    case SoMau::duoi: {
      if (!d) return {};
      const double v = so == SoMau::tren ? d->tren : d->duoi;
      // The space is stored in dots but shown in mm, while the bounds are compared in dots. At 8
      // dots per mm, 4 dots would read "0.5 mm".
      return {mm(v / mau_.diemMoiMm()), v > 0, v < 120};
    }
    case SoMau::leTren:
    case SoMau::leDuoi:
    case SoMau::leTrai:
    case SoMau::lePhai: {
      const double v = so == SoMau::leTren   ? mau_.leTrenMm()
                       : so == SoMau::leDuoi ? mau_.leDuoiMm()
                       : so == SoMau::leTrai ? mau_.leTraiMm()
                                             : mau_.lePhaiMm();
      return {mm(v), v > kEps, v < 40 - kEps};
    }
    case SoMau::dongCuoi:
      return {QString::number(mau_.dongCuoi), mau_.dongCuoi >= 1, mau_.dongCuoi < 10};
  }
  return {};
}

void TrinhSuaMau::bam(SoMau so, int n, const QString& khoa) {
  const NutBuoc b = buoc(so, khoa);
  // Must precede the switch: it refuses a press at the bound, and also line steppers whose key
  // names no line, where d is null.
  if (n < 0 ? !b.tru : !b.cong) return;
  DongMau* d = mau_.tim(khoa);
  doi([&] {
    switch (so) {
      case SoMau::co: d->co = DongMau::buoc(n, d->co); break;
      case SoMau::logoCo: mau_.logoCo = trinh_sua_mau::logoSau(mau_.logoCo, n); break;
      case SoMau::tren: d->tren = trinh_sua_mau::khoangSau(d->tren, n); break;
      case SoMau::duoi: d->duoi = trinh_sua_mau::khoangSau(d->duoi, n); break;
      // Steps from the margin in effect and stores the result as the template's own margin, which
      // then holds until datGiay unsets it.
      case SoMau::leTren: mau_.leTren = trinh_sua_mau::leSau(mau_.leTrenMm(), n, mau_.laTrang()); break;
      case SoMau::leDuoi: mau_.leDuoi = trinh_sua_mau::leSau(mau_.leDuoiMm(), n, mau_.laTrang()); break;
      case SoMau::leTrai: mau_.leTrai = trinh_sua_mau::leSau(mau_.leTraiMm(), n, mau_.laTrang()); break;
      case SoMau::lePhai: mau_.lePhai = trinh_sua_mau::leSau(mau_.lePhaiMm(), n, mau_.laTrang()); break;
      case SoMau::dongCuoi: mau_.dongCuoi = trinh_sua_mau::cuoiSau(mau_.dongCuoi, n); break;
    }
  });
}

NutBuoc TrinhSuaMau::buocCot(const QString& cot) const {
  const double w = mau_.rongCot.value(cot, 1.0);
  // From 1.0 the presses go 0.8, 0.6, 0.4; at 0.6 the minus is still open, at 0.4 it is closed.
  return {QString::number(w, 'f', 1), w > 0.5 + kEps, w < 8.0 - kEps};
}

void TrinhSuaMau::bamCot(const QString& cot, int n) {
  const NutBuoc b = buocCot(cot);
  if (n < 0 ? !b.tru : !b.cong) return;
  doi([&] { mau_.rongCot[cot] = trinh_sua_mau::rongCotSau(mau_.rongCot.value(cot, 1.0), n); });
}

void TrinhSuaMau::dichCot(const QString& cot, int n) {
  const qsizetype at = mau_.thuTuCot.indexOf(cot);
  const qsizetype to = at + n;
  // Positions count hidden columns too, so a move past a hidden one changes thuTuCot but not the
  // order printed. An unknown column or a move off either end is not reported.
  if (at < 0 || to < 0 || to >= mau_.thuTuCot.size()) return;
  doi([&] { mau_.thuTuCot.move(at, to); });
}

void TrinhSuaMau::batTatCot(const QString& cot) {
  bool* f = cot == QLatin1String("stt")    ? &mau_.hienStt
            : cot == QLatin1String("sl")   ? &mau_.hienSl
            : cot == QLatin1String("gia")  ? &mau_.hienGia
            : cot == QLatin1String("giam") ? &mau_.hienGiam
                                           : nullptr;
  // Keys without a switch leave f null and end here, before anything is reported.
  if (!f) return;
  doi([f] { *f = !*f; });
}

QString TrinhSuaMau::tieuDeCot(const QString& cot) const {
  if (cot == QLatin1String("stt")) return mau_.cotStt;
  if (cot == QLatin1String("sl")) return mau_.cotSl;
  if (cot == QLatin1String("gia")) return mau_.cotGia;
  if (cot == QLatin1String("giam")) return mau_.cotGiam;
  if (cot == QLatin1String("tien")) return mau_.cotTien;
  const DongMau* items = mau_.tim(QStringLiteral("items"));
  // An empty label on the items line also shows as "Item", so clearing the title through
  // datTieuDeCot brings the default back.
  return items && !items->nhan.isEmpty() ? items->nhan : QStringLiteral("Item");
}

void TrinhSuaMau::datTieuDeCot(const QString& cot, const QString& text) {
  doi([&] {
    if (cot == QLatin1String("stt")) mau_.cotStt = text;
    else if (cot == QLatin1String("sl")) mau_.cotSl = text;
    else if (cot == QLatin1String("gia")) mau_.cotGia = text;
    else if (cot == QLatin1String("giam")) mau_.cotGiam = text;
    else if (cot == QLatin1String("tien")) mau_.cotTien = text;
    else if (DongMau* items = mau_.tim(QStringLiteral("items"))) items->nhan = text;
  });
}

void TrinhSuaMau::datGiay(const QString& giay) {
  doi([&] {
    mau_.khoGiay = giay;
    // Margins set for the former paper are dropped, even when the same paper is chosen again.
    mau_.leTren.reset();
    mau_.leDuoi.reset();
    mau_.leTrai.reset();
    mau_.lePhai.reset();
  });
}
