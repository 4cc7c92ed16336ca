#include "payment/so_lieu_ca.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "base/luong_nen.h"
#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "payment/doc_so.h"

// ---- exact sums ---------------------------------------------------------------------------------

void TongTien::them(double x) {
  const double scaled = x * 10000.0;
  if (!std::isfinite(scaled)) throw std::domain_error("an amount of the shift is not a finite number");
  const double r = std::round(scaled);
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) throw std::domain_error("an amount of the shift is out of range");
  v_ += static_cast<qint64>(r);
}

double TongTien::tien() const { return double(v_) / 10000.0; }

std::string TongTien::ghi() const {
  if (v_ == 0) return "0";
  unsigned __int128 u = v_ < 0 ? static_cast<unsigned __int128>(-(v_ + 1)) + 1 : static_cast<unsigned __int128>(v_);
  std::string s;
  for (; u; u /= 10) s.insert(s.begin(), char('0' + int(u % 10)));
  return v_ < 0 ? "-" + s : s;
}

std::optional<TongTien> TongTien::doc(std::string_view text) {
  const bool am = !text.empty() && text.front() == '-';
  if (am) text.remove_prefix(1);
  if (text.empty() || text.size() > 38) return std::nullopt;
  __int128 v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  TongTien t;
  t.v_ = am ? -v : v;
  return t;
}

namespace {

// What the sums read of one summary: its method and its amounts, each as doc_so::soThuc reads
// the member (an absent one 0).
enum class CachCa { tienMat, traTruoc, tinhPhong, ghiNo, truCoc, khac };
enum SoCa { kTotal, kPrepaid, kSurcharge, kReduction, kVat, kDepositChange, kSoCa };
constexpr const char* kKhoaSo[kSoCa] = {"total", "prepaid", "surcharge", "reduction", "vat", "deposit_change"};

struct MucCa {
  CachCa cach = CachCa::khac;
  double so[kSoCa] = {};
};

// Any method other than these, and a method that is no string, counts as transfer.
CachCa cachCa(std::string_view cach) {
  if (cach == "cash") return CachCa::tienMat;
  if (cach == "prepaid") return CachCa::traTruoc;
  if (cach == "room_charge") return CachCa::tinhPhong;
  if (cach == "credit") return CachCa::ghiNo;
  if (cach == "deposit") return CachCa::truCoc;
  return CachCa::khac;
}

MucCa mucCa(const Json& e) {
  MucCa m;
  const Json* cach = doc_json::truong(e, "method");
  if (cach && cach->is_string()) m.cach = cachCa(cach->get_ref<const std::string&>());
  for (int i = 0; i < kSoCa; ++i)
    if (const Json* v = doc_json::truong(e, kKhoaSo[i])) m.so[i] = doc_so::soThuc(*v);
  return m;
}

// Every amount first, so that an amount that cannot be added leaves the sums as they were.
bool themMucCa(TongHoaDonCa& tong, const MucCa& m) {
  const double total = m.so[kTotal];
  const double traTruoc = m.so[kPrepaid];
  TongHoaDonCa them;
  try {
    them.doanhThu.them(total);
    switch (m.cach) {
      case CachCa::tienMat: them.tienMat.them(total); break;
      case CachCa::traTruoc:
        them.tienMat.them(total);
        them.tienMat.them(-traTruoc);
        break;
      case CachCa::tinhPhong: them.tinhPhong.them(total); break;
      case CachCa::ghiNo: them.ghiNo.them(total); break;
      case CachCa::truCoc: them.truCoc.them(total); break;
      case CachCa::khac: break;
    }
    them.theTraTruoc.them(traTruoc);
    them.phuThu.them(m.so[kSurcharge]);
    them.giamGia.them(m.so[kReduction]);
    them.vat.them(m.so[kVat]);
    them.thoiCoc.them(m.so[kDepositChange]);
  } catch (const std::exception&) {
    return false;
  }
  them.soMuc = 1;
  tong.gop(them);
  return true;
}

}  // namespace

bool TongHoaDonCa::themMuc(const Json& e) {
  if (!e.is_object()) return false;
  return themMucCa(*this, mucCa(e));
}

bool TongHoaDonCa::themBan(const QList<Json>& muc) {
  QSet<QString> ma;
  bool du = true;
  for (const Json& e : muc) {
    if (!themMuc(e)) {
      du = false;
      continue;
    }
    ma.insert(doc_json::vanBan(e, "code").value_or(QString()));
  }
  soDon += ma.size();
  return du;
}

void TongHoaDonCa::gop(const TongHoaDonCa& o) {
  soDon += o.soDon;
  soMuc += o.soMuc;
  doanhThu.gop(o.doanhThu);
  tienMat.gop(o.tienMat);
  tinhPhong.gop(o.tinhPhong);
  theTraTruoc.gop(o.theTraTruoc);
  ghiNo.gop(o.ghiNo);
  truCoc.gop(o.truCoc);
  phuThu.gop(o.phuThu);
  giamGia.gop(o.giamGia);
  vat.gop(o.vat);
  thoiCoc.gop(o.thoiCoc);
}

namespace {

// The sums by name, for writing and reading them in one order.
template <typename T, typename F>
void moiTong(T& t, F f) {
  f("doanh_thu", t.doanhThu);
  f("tien_mat", t.tienMat);
  f("tinh_phong", t.tinhPhong);
  f("the_tra_truoc", t.theTraTruoc);
  f("ghi_no", t.ghiNo);
  f("tru_coc", t.truCoc);
  f("phu_thu", t.phuThu);
  f("giam_gia", t.giamGia);
  f("vat", t.vat);
  f("thoi_coc", t.thoiCoc);
}

}  // namespace

Json TongHoaDonCa::ghi() const {
  Json o = Json::object();
  o["so_don"] = soDon;
  o["so_muc"] = soMuc;
  // Each sum in ten-thousandths, as text: exact, and beyond what a JSON number holds.
  moiTong(*this, [&o](const char* k, const TongTien& t) { o[k] = t.ghi(); });
  return o;
}

std::optional<TongHoaDonCa> TongHoaDonCa::doc(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  TongHoaDonCa t;
  const std::optional<qint64> soDon = doc_json::soNguyen(j, "so_don");
  const std::optional<qint64> soMuc = doc_json::soNguyen(j, "so_muc");
  if (!soDon || !soMuc || *soDon < 0 || *soMuc < 0) return std::nullopt;
  t.soDon = *soDon;
  t.soMuc = *soMuc;
  bool du = true;
  moiTong(t, [&](const char* k, TongTien& x) {
    const std::optional<QString> v = doc_json::chuoi(j, k);
    const std::optional<TongTien> r = v ? TongTien::doc(v->toStdString()) : std::nullopt;
    if (r) x = *r;
    else du = false;
  });
  if (!du) return std::nullopt;
  return t;
}

// ---- the figures ---------------------------------------------------------------------------------

SoLieuCa SoLieuCa::tinh(const TongHoaDonCa& h, const QList<TienCa>& ds) {
  SoLieuCa s;
  s.soDon = h.soDon;
  s.doanhThu = h.doanhThu.tien();
  s.tienMat = h.tienMat.tien();
  s.tinhPhong = h.tinhPhong.tien();
  s.theTraTruoc = h.theTraTruoc.tien();
  s.ghiNo = h.ghiNo.tien();
  s.truCoc = h.truCoc.tien();
  TongTien ck = h.doanhThu;
  for (const TongTien* t : {&h.tienMat, &h.tinhPhong, &h.theTraTruoc, &h.ghiNo, &h.truCoc}) ck.tru(*t);
  s.chuyenKhoan = ck.tien();
  s.phuThu = h.phuThu.tien();
  s.giamGia = h.giamGia.tien();
  s.vat = h.vat.tien();
  // The change of a deposit larger than the bill left the drawer in cash.
  TongTien cocMat, cocCk, hoanMat, hoanKhac, phongMat, phongKhac;
  cocMat.tru(h.thoiCoc);
  for (const TienCa& c : ds) {
    const bool mat = c.cach == QLatin1String("cash");
    try {
      if (c.loai == QLatin1String("tra_hang")) (mat ? hoanMat : hoanKhac).them(c.tien);
      else if (c.loai == QLatin1String("phong")) (mat ? phongMat : phongKhac).them(c.tien);
      else (mat ? cocMat : cocCk).them(c.tien);
    } catch (const std::exception&) {
      // Read bounded where it was kept; an amount beyond that is no money of this drawer.
    }
  }
  s.cocTienMat = cocMat.tien();
  s.cocChuyenKhoan = cocCk.tien();
  s.hoanTienMat = hoanMat.tien();
  s.hoanKhac = hoanKhac.tien();
  s.phongTienMat = phongMat.tien();
  s.phongKhac = phongKhac.tien();
  return s;
}

SoLieuCa SoLieuCa::tinh(const QList<Json>& hoaDon, const QList<TienCa>& ds) {
  TongHoaDonCa t;
  QSet<QString> ma;
  for (const Json& e : hoaDon)
    if (t.themMuc(e)) ma.insert(doc_json::vanBan(e, "code").value_or(QString()));
  t.soDon = ma.size();
  return tinh(t, ds);
}

double SoLieuCa::duKien(double tonDauCa) const {
  TongTien t;
  for (const double x : {tonDauCa, tienMat, cocTienMat, hoanTienMat, phongTienMat}) t.them(x);
  return t.tien();
}

double SoLieuCa::lamTronHieu(double a, double b) { return lamTron4(a - b); }

namespace so_lieu_ca {

double docSo(const QString& text) { return doc_so::soThuc(text); }

TienNhap docTien(const QString& text) {
  static const QRegularExpression so(QStringLiteral("^[+-]?([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?$"));
  const QString t = text.trimmed();
  const QRegularExpressionMatch m = so.match(t);
  if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())) return {};
  const std::string s = (t.startsWith(QLatin1Char('+')) ? t.mid(1) : t).toStdString();
  double x = 0;
  const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), x);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(x)) {
    if (std::abs(x) > kTienToiDa) return {0, true};
    return {x, false};
  }
  // A number the double cannot hold: too large, or so small that it is 0. Its size in
  // decimal places: the integer digits (or minus the zeros after the point) plus the exponent.
  const QString nguyen = m.captured(1);
  const QString le = m.captured(2);
  qsizetype dau = 0;
  while (dau < nguyen.size() && nguyen[dau] == QLatin1Char('0')) ++dau;
  qint64 co = nguyen.size() - dau;
  if (co == 0) {
    qsizetype z = 0;
    while (z < le.size() && le[z] == QLatin1Char('0')) ++z;
    if (z == le.size()) return {};  // all zeros
    co = -qint64(z);
  }
  const QString mu = m.captured(3);
  bool ok = false;
  const qint64 e = mu.isEmpty() ? 0 : mu.toLongLong(&ok);
  // An exponent beyond 64 bits counts by its sign.
  const bool lon = mu.isEmpty() || ok ? co + e > 0 : !mu.startsWith(QLatin1Char('-'));
  return {0, lon};
}

QString loiQuaLon() { return ngon_ngu::tr("Enter an amount of at most 999,999,999,999."); }

std::string dongHoaDon(const QList<Json>& entries) {
  std::string out;
  for (const Json& e : entries) {
    doc_json::themGon(out, e);
    out += '\n';
  }
  return out;
}

QList<Json> docDong(QByteArrayView part) {
  QList<Json> out;
  qsizetype dau = 0;
  while (dau < part.size()) {
    qsizetype cuoi = part.indexOf('\n', dau);
    if (cuoi < 0) cuoi = part.size();
    if (cuoi > dau) {
      const std::optional<Json> e = doc_json::phanTich(part.sliced(dau, cuoi - dau));
      if (e && e->is_object()) out << *e;
    }
    dau = cuoi + 1;
  }
  return out;
}

namespace {

// One summary line read straight from its parse events, without building the document: the
// members the sums read, each taking its last value as the document would. A member read that
// holds an object or an array, which only the document's readers can say what it means, makes
// the line one to read through the document (phucTap).
class DocMucCa {
 public:
  MucCa muc;
  std::optional<Json> ma;  // the "code" member's value
  bool laDoiTuong = false;  // the line is an object
  bool phucTap = false;

  bool null() { return giaTri(Json(nullptr)); }
  bool boolean(bool v) { return giaTri(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return giaTri(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return giaTri(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return giaTri(Json(v)); }
  bool string(Json::string_t& v) {
    if (sau_ == 1 && khoa_ == kMethod) {
      muc.cach = cachCa(v);
      return true;
    }
    if (sau_ == 1 && khoa_ == kDoc) return true;
    return giaTri(Json(std::move(v)));
  }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return mo(true); }
  bool key(Json::string_t& k) {
    if (sau_ != 1) return true;
    khoa_ = kDoc;
    if (k == "method") khoa_ = kMethod;
    else if (k == "code") khoa_ = kCode;
    else
      for (int i = 0; i < kSoCa; ++i)
        if (k == kKhoaSo[i]) khoa_ = i;
    return true;
  }
  bool end_object() {
    --sau_;
    return true;
  }
  bool start_array(std::size_t) { return mo(false); }
  bool end_array() {
    --sau_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  static constexpr int kDoc = -1, kMethod = kSoCa, kCode = kSoCa + 1;  // a member not read; the two texts
  bool mo(bool doiTuong) {
    if (sau_ == 0) laDoiTuong = doiTuong;
    else if (sau_ == 1 && khoa_ != kDoc) phucTap = true;
    ++sau_;
    return true;
  }
  bool giaTri(Json&& v) {
    if (sau_ != 1 || khoa_ == kDoc) return true;
    if (khoa_ == kMethod) muc.cach = CachCa::khac;
    else if (khoa_ == kCode) ma = std::move(v);
    else muc.so[khoa_] = doc_so::soThuc(v);
    return true;
  }
  int sau_ = 0;
  int khoa_ = kDoc;
};

// The form the checkout writes, read by hand: one object whose members hold strings of plain
// ASCII without escapes, numbers, true, false or null, blanks between them. False for anything
// else (what is read so far is then of no use): the parser reads that line. The code is kept in
// ma when it is given.
bool docDonGian(QByteArrayView dong, MucCa& muc, std::optional<Json>* ma) {
  const char* p = dong.data();
  const char* const e = p + dong.size();
  const auto trang = [&] {
    while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  };
  const auto chuoi = [&](std::string_view& ra) {
    if (p == e || *p != '"') return false;
    const char* const dau = ++p;
    for (; p < e && *p != '"'; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c >= 0x80 || c == '\\') return false;
    }
    if (p == e) return false;
    ra = std::string_view(dau, std::size_t(p - dau));
    ++p;
    return true;
  };
  const auto chuSo = [&] {
    const char* const dau = p;
    while (p < e && *p >= '0' && *p <= '9') ++p;
    return p > dau;
  };
  // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  const auto so = [&](double& x) {
    const char* const dau = p;
    if (p < e && *p == '-') ++p;
    if (p < e && *p == '0') ++p;
    else if (!chuSo()) return false;
    if (p < e && *p == '.' && (++p, !chuSo())) return false;
    if (p < e && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < e && (*p == '+' || *p == '-')) ++p;
      if (!chuSo()) return false;
    }
    const std::from_chars_result r = std::from_chars(dau, p, x);
    return r.ec == std::errc() && r.ptr == p && std::isfinite(x);
  };
  const auto tu = [&](std::string_view w) {
    if (std::size_t(e - p) < w.size() || std::string_view(p, w.size()) != w) return false;
    p += w.size();
    return true;
  };
  trang();
  if (p == e || *p != '{') return false;
  ++p;
  trang();
  if (p < e && *p == '}') ++p;
  else
    for (;;) {
      std::string_view k;
      if (!chuoi(k)) return false;
      trang();
      if (p == e || *p != ':') return false;
      ++p;
      trang();
      int khoa = -1;  // a member not read
      for (int i = 0; i < kSoCa; ++i)
        if (k == kKhoaSo[i]) khoa = i;
      const bool laCach = k == "method", laMa = k == "code";
      if (p < e && *p == '"') {
        std::string_view v;
        if (!chuoi(v)) return false;
        if (laCach) muc.cach = cachCa(v);
        else if (laMa) {
          if (ma) *ma = Json(std::string(v));
        }
        else if (khoa >= 0) muc.so[khoa] = doc_so::soThuc(Json(std::string(v)));
      } else if (p < e && (*p == '-' || (*p >= '0' && *p <= '9'))) {
        double x = 0;
        if (laMa || !so(x)) return false;  // a code's number is written as the parser keeps it
        if (laCach) muc.cach = CachCa::khac;
        else if (khoa >= 0) muc.so[khoa] = x;
      } else {
        Json v;
        if (tu("true")) v = true;
        else if (tu("false")) v = false;
        else if (!tu("null")) return false;
        if (laCach) muc.cach = CachCa::khac;
        else if (laMa) {
          if (ma) *ma = std::move(v);
        }
        else if (khoa >= 0) muc.so[khoa] = doc_so::soThuc(v);
      }
      trang();
      if (p < e && *p == ',') {
        ++p;
        trang();
        continue;
      }
      if (p < e && *p == '}') {
        ++p;
        break;
      }
      return false;
    }
  trang();
  return p == e;
}

}  // namespace

void GopCa::themPhan(qint64 id, QByteArrayView part) {
  // A part is one sale's summaries (a part 0, the stored value of a shift kept by an earlier
  // form, every sale's lines one after the other): one order per distinct code among those
  // added. A line that is no JSON object is no summary.
  qint64 them = 0;
  QList<std::optional<Json>> ma;
  // A part of one line (as a sale of one payer writes it) counts one order: its code is not read.
  const qsizetype xuong = part.indexOf('\n');
  const bool motDong = xuong < 0 || xuong == part.size() - 1;
  for (qsizetype dau = 0; dau < part.size();) {
    qsizetype cuoi = part.indexOf('\n', dau);
    if (cuoi < 0) cuoi = part.size();
    const QByteArrayView dong = part.sliced(dau, cuoi - dau);
    dau = cuoi + 1;
    if (dong.isEmpty()) continue;
    DocMucCa doc;
    if (!docDonGian(dong, doc.muc, motDong ? nullptr : &doc.ma)) {
      doc = DocMucCa{};
      if (!doc_json::phanTichSax(dong, doc) || !doc.laDoiTuong) continue;
      if (doc.phucTap) {
        const std::optional<Json> e = doc_json::phanTich(dong);
        if (!e) continue;
        const Json* m = doc_json::truong(*e, "code");
        doc.muc = mucCa(*e);
        doc.ma = m ? std::optional<Json>(*m) : std::nullopt;
      }
    }
    if (!themMucCa(tong, doc.muc)) {
      ++boQua;
      continue;
    }
    ++them;
    if (!motDong) ma << std::move(doc.ma);
  }
  if (them > 1) {
    QSet<QString> khac;
    for (const std::optional<Json>& m : std::as_const(ma)) khac.insert(m ? doc_json::vanBan(*m).value_or(QString()) : QString());
    tong.soDon += khac.size();
  } else {
    tong.soDon += them;
  }
  den = std::max(den, id);
  ++soPhan;
}

void GopCa::gop(const GopCa& o) {
  tong.gop(o.tong);
  den = std::max(den, o.den);
  soPhan += o.soPhan;
  boQua += o.boQua;
}

namespace {

// The threads that sum the chunks, their own: each lowers its priority once, so that on a till
// of two cores the sums give way to the UI thread (building the screen at the same time).
Q_GLOBAL_STATIC(QThreadPool, poolGopCa)

QThreadPool* luongGopCa() {
  static const bool san = [] {
    poolGopCa()->setMaxThreadCount(2);
    return true;
  }();
  (void)san;
  return poolGopCa();
}

void uuTienThap() {
  static thread_local bool da = false;
  if (da) return;
  da = true;
#ifdef Q_OS_LINUX
  // Nice is per thread on Linux; the toolkit's priorities do nothing under the default policy.
  setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#else
  QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

}  // namespace

QThreadPool* GopCaNen::luong() { return luongGopCa(); }

void GopCaNen::themPhan(qint64 id, QByteArrayView part) {
  bytes_.append(part.data(), part.size());
  id_ << id;
  cuoi_ << bytes_.size();
  if (id_.size() >= kPhanMotKhoi) guiKhoi(true);
}

QFuture<GopCa> GopCaNen::xong() {
  // Without waiting: the hand may be the UI thread, and the chunks are done by the sum below.
  if (!id_.isEmpty()) guiKhoi(false);
  gopXong();
  GopCa g = std::exchange(daGop_, {});
  QList<QFuture<GopCa>> con = std::exchange(khoi_, {});
  if (con.isEmpty()) {
    QPromise<GopCa> p;
    p.start();
    p.addResult(std::move(g));
    p.finish();
    return p.future();
  }
  // Queued after the chunks it waits for: a wait takes a chunk no pool thread took yet.
  return QtConcurrent::run(app::luongNen(), [g = std::move(g), con = std::move(con)]() mutable {
    for (QFuture<GopCa>& f : con) g.gop(f.result());
    return g;
  });
}

void GopCaNen::gopXong() {
  for (qsizetype i = 0; i < khoi_.size();) {
    if (khoi_[i].isFinished()) {
      daGop_.gop(khoi_[i].result());
      khoi_.removeAt(i);
    } else {
      ++i;
    }
  }
}

void GopCaNen::guiKhoi(bool doi) {
  gopXong();
  if (doi && khoi_.size() >= kChoToiDa) {
    daGop_.gop(khoi_.front().result());
    khoi_.removeFirst();
  }
  khoi_ << QtConcurrent::run(luongGopCa(), [bytes = std::exchange(bytes_, {}), id = std::exchange(id_, {}),
                                               cuoi = std::exchange(cuoi_, {})] {
    uuTienThap();
    GopCa g;
    qsizetype dau = 0;
    for (qsizetype i = 0; i < id.size(); ++i) {
      g.themPhan(id[i], QByteArrayView(bytes).sliced(dau, cuoi[i] - dau));
      dau = cuoi[i];
    }
    return g;
  });
}

std::optional<PhienCa> docPhien(const std::optional<QString>& text) {
  const std::optional<Json> p = text ? doc_json::phanTich(text->toUtf8()) : std::nullopt;
  if (!p || !p->is_object()) return std::nullopt;
  PhienCa ca;
  ca.nv = doc_json::soNguyen(*p, "nv");
  ca.batDau = doc_json::soNguyen(*p, "bat_dau").value_or(0);
  ca.moCa = doc_json::bat(*p, "mo_ca").value_or(false);
  ca.tienDauCa = doc_json::soThuc(*p, "tien_dau_ca").value_or(0);
  if (!std::isfinite(ca.tienDauCa) || std::abs(ca.tienDauCa) > kTienToiDa) ca.tienDauCa = 0;
  return ca;
}

QString ghiPhien(const PhienCa& ca) {
  Json o = Json::object();
  o["nv"] = ca.nv ? Json(*ca.nv) : Json(nullptr);
  o["bat_dau"] = ca.batDau;
  o["mo_ca"] = ca.moCa;
  o["tien_dau_ca"] = ca.tienDauCa;
  return QString::fromStdString(o.dump());
}

std::optional<TongDaLuu> docTong(const std::optional<QString>& text, const PhienCa& phien) {
  const std::optional<Json> j = text ? doc_json::phanTich(text->toUtf8()) : std::nullopt;
  if (!j || !j->is_object()) return std::nullopt;
  if (doc_json::soNguyen(*j, "bat_dau") != phien.batDau || doc_json::soNguyen(*j, "nv") != phien.nv) return std::nullopt;
  const std::optional<qint64> den = doc_json::soNguyen(*j, "den");
  const std::optional<TongHoaDonCa> t = TongHoaDonCa::doc(doc_json::giaTri(*j, "tong"));
  if (!den || *den < 0 || !t) return std::nullopt;
  return TongDaLuu{*den, *t};
}

QString ghiTong(const PhienCa& phien, const TongDaLuu& t) {
  Json o = Json::object();
  o["nv"] = phien.nv ? Json(*phien.nv) : Json(nullptr);
  o["bat_dau"] = phien.batDau;
  o["den"] = t.den;
  o["tong"] = t.tong.ghi();
  return QString::fromStdString(o.dump());
}

QList<TienCa> docDsTien(const std::optional<QString>& text) {
  QList<TienCa> out;
  const std::optional<Json> c = text ? doc_json::phanTich(text->toUtf8()) : std::nullopt;
  if (!c || !c->is_array()) return out;
  for (const Json& e : *c) {
    if (!e.is_object()) continue;
    TienCa m;
    m.cach = doc_json::vanBan(e, "cach").value_or(QString());
    m.tien = doc_json::soThuc(e, "tien").value_or(0);
    if (!std::isfinite(m.tien) || std::abs(m.tien) > kTienToiDa * 1000) continue;
    m.loai = doc_json::vanBan(e, "loai").value_or(QStringLiteral("coc"));
    m.id = doc_json::vanBan(e, "id").value_or(QString());
    out << m;
  }
  return out;
}

QString ghiDsTien(const QList<TienCa>& ds) {
  Json a = Json::array();
  for (const TienCa& c : ds) {
    Json o = Json{{"cach", c.cach.toStdString()}, {"tien", c.tien}, {"loai", c.loai.toStdString()}};
    if (!c.id.isEmpty()) o["id"] = c.id.toStdString();
    a.push_back(std::move(o));
  }
  return QString::fromStdString(a.dump());
}

bool themTien(QList<TienCa>& ds, const TienCa& m) {
  if (!m.id.isEmpty())
    for (const TienCa& c : ds)
      if (c.id == m.id) return false;
  ds << m;
  return true;
}

QString chenhLech(double x) {
  const QString t = tienHien(x);
  // An amount shown as zero (at the currency's decimals) has no sign of its own.
  const bool khong = std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
  return x >= 0 || khong ? QStringLiteral("+") + QString(t).remove(QLatin1Char('-')) : t;
}

}  // namespace so_lieu_ca
