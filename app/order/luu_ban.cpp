// BanMo: the debounced save, the writes of one table and the restore at start.
#include <algorithm>
#include <tuple>
#include <utility>

#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "order/ban_mo.h"

namespace {
QString loi(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The id of a line restored from the back end's open order (whose items carry none): the same on
// every terminal and at every restore of that order, so two copies of one order hold the same
// lines and a merge of them keeps each once.
QString uidKhoiPhuc(const QString& don, int i, const QString& productId, const QString& variationId) {
  static const QUuid kGoc(QStringLiteral("6f1c2a9e-3b7d-4c55-9a0e-5d8e2f41b7c3"));
  return QUuid::createUuidV5(kGoc, QStringLiteral("%1|%2|%3|%4").arg(don).arg(i).arg(productId, variationId))
      .toString(QUuid::WithoutBraces);
}
}  // namespace

void BanMo::henLuu(std::optional<qint64> so) {
  daDoi_.insert(so ? *so : (banHienTai ? banHienTai() : 0));
  QPointer<BanMo> self(this);
  henGio_->hen(henMs, [self] {
    if (self) self->khiHetHen();
  });
}

QList<qint64> BanMo::layDaDoi() {
  QSet<qint64> doi = std::exchange(daDoi_, {});
  doi.insert(banHienTai ? banHienTai() : 0);
  QList<qint64> ds(doi.begin(), doi.end());
  std::sort(ds.begin(), ds.end());
  return ds;
}

void BanMo::khiHetHen() {
  for (qint64 so : layDaDoi()) app::chayNen(luuBan(so));
  app::chayNen(dayAnhBan());
}

QCoro::Task<> BanMo::luuHet() {
  henGio_->huy();
  std::vector<QCoro::Task<>> saves;
  for (qint64 so : layDaDoi()) saves.push_back(luuBan(so));
  for (auto& t : saves) co_await t;
}

QCoro::Task<int> BanMo::ghiLaiHet() {
  QPointer<BanMo> self(this);
  QList<qint64> mo;
  for (auto it = cac.ban.cbegin(); it != cac.ban.cend(); ++it)
    if (cac.banCoMo(it.key())) mo << it.key();
  for (qint64 so : mo) {
    co_await ghiBanRaDia(so);
    if (!self) co_return 0;
  }
  co_return int(mo.size());
}

QCoro::Task<> BanMo::luuBan(qint64 so) {
  QPointer<BanMo> self(this);
  std::shared_ptr<AppDb> db = this->db();
  if (!db) co_return;
  try {
    if (cac.banCoMo(so)) {
      if (khongDoc_.remove(so))
        NhatKy::w(kTag, QStringLiteral("table %1 holds a new order: its unreadable row is replaced").arg(so));
      // The write is handed to the database here, before the first wait: writes of one table
      // reach the file in the order the saves were asked for.
      QCoro::Task<> ghi = db->luuBan(so, ban_json::goiBan(cac, so));
      co_await ghi;
      if (!self) co_return;
      chuaGhi_.remove(so);
      if (lan_->tuDayMay()) app::chayNen(dayBanDangMo(so));
      if (lan_->coDongBo()) lan_->day(so);
    } else if (!khongDoc_.contains(so)) {
      QCoro::Task<> xoa = db->xoaBan(so);
      co_await xoa;
      if (self) chuaGhi_.remove(so);
    } else {
      chuaGhi_.remove(so);
    }
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("table %1 not saved: %2").arg(so).arg(loi(e)));
    if (self) chuaGhi_.insert(so);
  }
}

QCoro::Task<> BanMo::ghiBanRaDia(qint64 so) {
  std::shared_ptr<AppDb> db = this->db();
  if (!db || !cac.banCoMo(so)) co_return;
  try {
    QPointer<BanMo> self(this);
    khongDoc_.remove(so);
    QCoro::Task<> ghi = db->luuBan(so, ban_json::goiBan(cac, so));
    try {
      co_await ghi;
    } catch (...) {
      if (self) chuaGhi_.insert(so);
      throw;
    }
    if (self) chuaGhi_.remove(so);
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("table %1 not written: %2").arg(so).arg(loi(e)));
  }
}

QCoro::Task<bool> BanMo::ghiLaiChuaGhi() {
  QPointer<BanMo> self(this);
  const QList<std::pair<qint64, qint64>> doi = std::exchange(doiChuaGhi_, {});
  for (const auto& [dich, nguon] : doi) {
    // Still a move: both sides in one transaction. Else each table as it is now.
    if (cac.banCoMo(dich) && !cac.banCoMo(nguon)) {
      co_await luuDoiBan(dich, nguon);
      if (!self) co_return false;
    } else {
      chuaGhi_.insert(dich);
      chuaGhi_.insert(nguon);
    }
  }
  QList<qint64> ds(chuaGhi_.begin(), chuaGhi_.end());
  std::sort(ds.begin(), ds.end());
  for (qint64 so : ds) {
    co_await luuBan(so);
    if (!self) co_return false;
  }
  co_return chuaGhi_.isEmpty() && doiChuaGhi_.isEmpty();
}

QCoro::Task<BanMo::KetQuaNap> BanMo::napBanDangMo() {
  QPointer<BanMo> self(this);
  std::shared_ptr<AppDb> db = this->db();
  KetQuaNap kq;
  if (!db) co_return kq;
  dangNap_ = true;
  dongKhiNap_.clear();
  const auto xong = qScopeGuard([self] {
    if (self) self->dangNap_ = false;
  });
  QList<OpenOrder> rows;
  try {
    rows = co_await db->banDangMo();
    if (!self) co_return kq;
    if (rows.isEmpty()) {
      kq.tuMayChu = co_await keoBanTuMayChu();
      if (!self) co_return kq;
      rows = co_await db->banDangMo();
    }
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("open tables not restored: ") + loi(e));
    co_return kq;
  }
  if (!self) co_return kq;
  int& n = kq.soBan;
  if (!hien()) rows.clear();
  QList<qint64> daDong;  // rows of orders closed here meanwhile
  for (const OpenOrder& r : rows) {
    // A table opened here while the restore ran was saved by this terminal: its order in memory
    // is newer than the row, which may predate the last change.
    if (cac.banCoMo(r.tableNo)) continue;
    try {
      const std::optional<Json> doc = doc_json::phanTich(QByteArrayView(r.payload.toUtf8()));
      if (!doc) throw LoiDinhDang("the payload is not JSON");
      // Voided or merged away here meanwhile: the row was left by a save made before the restore
      // ended (which deletes nothing) or fetched before the close reached the back end.
      if (const std::optional<QString> u = doc_json::chuoi(*doc, "uuid"); u && dongKhiNap_.contains(*u)) {
        daDong << r.tableNo;
        continue;
      }
      ban_json::dungBan(cac, r.tableNo, *doc, r.updatedAt, pt_.clock);
      khongDoc_.remove(r.tableNo);
      ++n;
    } catch (const std::exception& e) {
      khongDoc_.insert(r.tableNo);
      NhatKy::w(kTag, QStringLiteral("table %1 not restored, its row is kept: %2").arg(r.tableNo).arg(loi(e)));
    }
  }
  for (qint64 so : daDong) {
    if (cac.banCoMo(so)) continue;
    try {
      co_await db->xoaBan(so);
    } catch (const std::exception& e) {
      NhatKy::w(kTag, QStringLiteral("row of table %1, closed here, not deleted: %2").arg(so).arg(loi(e)));
    }
    if (!self) co_return kq;
  }
  // The queued closes of the back end's open orders: one whose order a table here holds did not
  // happen on disk and goes; the rest are sent.
  co_await napDongCho();
  if (!self) co_return kq;
  if (boDongDangGiu()) co_await ghiDongCho();
  if (!self) co_return kq;
  app::chayNen(guiDongCho());
  co_return kq;
}

QCoro::Task<int> BanMo::keoBanTuMayChu() {
  using namespace doc_json;
  QPointer<BanMo> self(this);
  std::shared_ptr<LanBan> lan = lan_;
  std::shared_ptr<AppDb> db = this->db();
  int n = 0;
  try {
    const bool coMang = co_await lan->coMangQuan();
    if (coMang || !self) co_return 0;
    PosApi* api = pt_.api ? pt_.api() : nullptr;
    if (!api || !db) co_return 0;
    // The queued closes, held until the answer is in (also when this object went meanwhile).
    co_await napDongCho();
    if (!self) co_return 0;
    const std::shared_ptr<TepViec<DongCho>> dongCho = dong_.tep();
    const Json orders = co_await api->keoBanDangMo();
    if (!orders.is_array()) throw LoiDinhDang("orders is not a list");
    // An order paid here whose invoice the back end has not taken yet is still open there: it
    // does not come back as an open table.
    auto paid = db->maDonDaThu();
    const QSet<QString> daThu = co_await paid;
    // Nor does one whose close is queued here (voided or merged away).
    QSet<QString> dong;
    if (dongCho)
      for (const DongCho& r : dongCho->ds()) dong.insert(r.req);
    const qint64 luc = self ? bayGio() : QDateTime::currentMSecsSinceEpoch();  // the clock lives in this object
    for (const Json& o : orders) {
      const Json& tn = giaTri(o, "table_no");
      if (tn.is_null()) continue;
      const std::optional<qint64> so = soNguyen(tn);
      if (!so) throw LoiDinhDang("unexpected type of table_no");
      if (const std::optional<QString> ma = chuoi(o, "order_code"); ma && daThu.contains(*ma)) continue;
      if (const std::optional<QString> u = chuoi(o, "uuid"); u && dong.contains(*u)) continue;
      const Json& items = giaTri(o, "items");
      if (!items.is_null() && !items.is_array()) throw LoiDinhDang("unexpected type of items");
      Json lines = Json::array();
      const QString don = chuoi(o, "uuid").value_or(chuoi(o, "order_code").value_or(QStringLiteral("Table ") + QString::number(*so)));
      if (items.is_array())
        for (const Json& it : items) {
          const QString pid = vanBan(it, "product_id").value_or(QString());
          const QString vid = vanBan(it, "variation_id").value_or(QString());
          // A price, quantity or discount there but outside its bound: the reply is unreadable
          // (logged with the value), as for any field of another form.
          const QString noi = QStringLiteral("open order %1").arg(don);
          const gioi_han::Doc gia = gioi_han::xet(giaTri(it, "unit_price"), gioi_han::kGia);
          const gioi_han::Doc sl = gioi_han::xet(giaTri(it, "quantity"), gioi_han::kSoLuong);
          const gioi_han::Doc giam = gioi_han::xet(giaTri(it, "reduction"), gioi_han::kTienGiam);
          for (const auto& [d, k, l] : {std::tuple{&gia, "unit_price", &gioi_han::kGia}, std::tuple{&sl, "quantity", &gioi_han::kSoLuong},
                                        std::tuple{&giam, "reduction", &gioi_han::kTienGiam}})
            if (d->tuChoi()) {
              gioi_han::baoTuChoi(noi, QString::fromLatin1(k), gioi_han::chuGiaTri(giaTri(it, k)), *l);
              throw LoiDinhDang(std::string("unexpected value of ") + k);
            }
          lines.push_back(Json{{"uid", uidKhoiPhuc(don, int(lines.size()), pid, vid).toStdString()},
                               {"productId", pid.toStdString()},
                               {"variationId", vid.toStdString()},
                               {"name", vanBan(it, "name").value_or(QString()).toStdString()},
                               {"category", vanBan(it, "category").value_or(QString()).toStdString()},
                               {"price", gia.so.value_or(0)},
                               {"qty", qint64(sl.so.value_or(0))},
                               {"reduction", giam.so.value_or(0)},
                               {"note", vanBan(it, "note").value_or(QString()).toStdString()},
                               {"kitchenSent", true}});
        }
      if (lines.empty()) continue;
      QDateTime mo;
      if (const std::optional<QString> t = chuoi(o, "mo_luc")) {
        mo = QDateTime::fromString(*t, Qt::ISODateWithMs);
        if (!mo.isValid()) mo = QDateTime::fromString(*t, Qt::ISODate);
      }
      const qint64 openedAt = mo.isValid() ? mo.toMSecsSinceEpoch() : luc;
      const Json doc{{"lines", std::move(lines)},           {"code", giaTri(o, "order_code")},
                     {"uuid", giaTri(o, "uuid")},           {"openedAt", openedAt},
                     {"note", giaTri(o, "ghi_chu")},        {"chuaDay", false}};
      // A row saved here while the answer was on its way (the table opened at this terminal,
      // also by a screen that went since) is newer than the back end's copy and stays.
      if (co_await db->themBanNeuChuaCo(*so, QString::fromStdString(doc.dump()))) ++n;
    }
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("open orders not fetched from the back end: ") + loi(e));
  }
  co_return n;
}

QCoro::Task<> BanMo::capNhatChuaLen() {
  QPointer<BanMo> self(this);
  qint64 hoaDon = 0;
  try {
    if (pt_.soHoaDonChuaLen) hoaDon = co_await pt_.soHoaDonChuaLen();
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("unsent count not read: ") + loi(e));
    co_return;
  }
  if (!self || !hien()) co_return;
  const int n = int(hoaDon) + int(cac.chuaDay.size()) + lan_->soChuaLen() + soDongCho();
  if (n == soChuaLen_) co_return;
  soChuaLen_ = n;
  emit chuaLenDoi(n);
}
