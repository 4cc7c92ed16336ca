/*
 * Keeps the bookkeeping that lets this terminal exchange its open tables with the store server. A
 * push compares the cleaned local table with its kept base, records the send under a write id, and
 * passes the answer to one routine that rebases, merges, holds or salvages. A pull asks for
 * changes after a version mark and sorts the listed tables into apply, merge or push. A wait can
 * outlive the object or see the gate replaced, so coroutines that touch the object afterwards hold
 * a QPointer and their own copy of cong. Run nap first: it overwrites the mark and appends to the
 * close queue.
 */
#include "i18n/ngon_ngu.h"
#include "lan/dong_bo_ban.h"

#include <algorithm>

#include <QPointer>
#include <QUuid>
#include <QCoro/QCoroSignal>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "lan/tron_ban.h"

namespace {

std::string tx(const QString& q) { return q.toStdString(); }

// A state without a uuid reads as an empty string, so callers that need a real session have to
// test for that themselves.
QString uuidCua(const Json& s) { return doc_json::vanBan(s, "uuid").value_or(QString()); }

}  // namespace

namespace dong_bo_lan {

LuuDongBo luuCsdl(std::shared_ptr<AppDb> db) {
  LuuDongBo l;
  // Both lambdas hold their own shared_ptr, so the database object lives at least as long as these
  // functions do.
  l.doc = [db]() -> QCoro::Task<std::optional<QString>> { co_return co_await db->getSetting(QString::fromLatin1(kKhoa)); };
  l.ghi = [db](QString text) -> QCoro::Task<> { co_await db->setSetting(QString::fromLatin1(kKhoa), text); };
  return l;
}

}  // namespace dong_bo_lan

DongBoBan::DongBoBan(std::shared_ptr<CongQuan> cong_, PhuThuoc phuThuoc, QObject* parent)
    : QObject(parent), cong(std::move(cong_)), pt_(std::move(phuThuoc)) {}

DongBoBan::~DongBoBan() = default;

std::optional<qint64> DongBoBan::phienBanGoc(qint64 soBan) const {
  const auto it = goc_.find(soBan);
  if (it == goc_.end()) return std::nullopt;
  return it->pb;
}

// Without a docBan callback every table counts as not open here, which makes a push with nothing
// pending end at once.
std::optional<Json> DongBoBan::docBan(qint64 so) const { return pt_.docBan ? pt_.docBan(so) : std::nullopt; }

void DongBoBan::apBan(qint64 so, std::optional<Json> s) {
  if (pt_.apBan) pt_.apBan(so, std::move(s));
}

void DongBoBan::bao(const QString& text) {
  if (pt_.baoLan) pt_.baoLan(text);
}

// Tells whether the table holds changes the store has not confirmed. A table that is not open here
// has none; one without a base counts as changed, because nothing shows that the store ever had
// it.
bool DongBoBan::ban(qint64 so) const {
  const std::optional<Json> l = docBan(so);
  if (!l) return false;
  const auto it = goc_.find(so);
  if (it == goc_.end()) return true;
  return !tron_ban::bangNhau(tron_ban::lamSach(*l), it->s);
}

// Returns true only when a known store id gives way to a different one. The first id seen is just
// remembered, and a missing id changes nothing. Bases and the mark count versions of the old
// store, so they are dropped together; unsent tables and queued closes stay.
bool DongBoBan::xemMaKho(const std::optional<QString>& mk) {
  if (!mk || mk == maKho_) return false;
  const bool had = maKho_.has_value();
  maKho_ = mk;
  if (!had) return false;
  goc_.clear();
  moc_ = 0;
  return true;
}

// The base is stored cleaned because ban and day compare it with a cleaned local state; a raw one
// could differ where nobody changed anything.
void DongBoBan::datGoc(const BanQuan& b) { goc_.insert(b.soBan, Goc{b.phienBan, tron_ban::lamSach(b.trangThai)}); }

// Matches table and session together, so a new session on the same table is not held back by the
// queued close of the earlier one.
bool DongBoBan::coChoDong(qint64 so, const QString& uuid) const {
  return std::any_of(choDong_.begin(), choDong_.end(), [&](const Json& r) {
    return doc_json::soNguyenCat(r, "soBan") == so && doc_json::vanBan(r, "uuid") == uuid;
  });
}

Json DongBoBan::taiLieu() const {
  Json goc = Json::object();
  for (auto it = goc_.begin(); it != goc_.end(); ++it)
    goc[tx(QString::number(it.key()))] = Json{{"pb", it->pb}, {"s", it->s}};
  // A QSet has no fixed order. Sorting gives equal contents equal text, which the comparison in
  // luu depends on; the two QMaps are already walked in key order.
  QList<qint64> cl(chuaLen_.begin(), chuaLen_.end());
  std::sort(cl.begin(), cl.end());
  Json chuaLen = Json::array();
  for (qint64 so : cl) chuaLen.push_back(so);
  Json cho = Json::array();
  for (const Json& r : choDong_) cho.push_back(r);
  Json xn = Json::object();
  for (auto it = choXacNhan_.begin(); it != choXacNhan_.end(); ++it)
    xn[tx(QString::number(it.key()))] =
        Json{{"pb", it->pb ? Json(*it->pb) : Json()}, {"s", it->s}, {"maGhi", tx(it->maGhi)}};
  Json o = Json::object();
  o["maKho"] = maKho_ ? Json(tx(*maKho_)) : Json();
  o["moc"] = moc_;
  o["goc"] = std::move(goc);
  o["chuaLen"] = std::move(chuaLen);
  o["choDong"] = std::move(cho);
  o["choXacNhan"] = std::move(xn);
  return o;
}

// Call this after changing any field that taiLieu writes. It does not wait for the storage, and
// unchanged text costs no write.
void DongBoBan::luu() {
  const QString text = QString::fromStdString(taiLieu().dump());
  if (text == vanBanLuu_) return;
  vanBanLuu_ = text;
  // Writes are issued in order and the storage runs them in that order. One that fails (a full
  // disk) is written again by the next save, which every pull asks for.
  if (!pt_.luu.ghi) return;
  // The lambda captures nothing on purpose: the closure is gone after this statement, while
  // parameters are kept in the coroutine's own frame. The write itself is requested here, as the
  // argument is evaluated, which keeps the order of the calls.
  app::chayNen([](QPointer<DongBoBan> self, QCoro::Task<> ghi, QString text) -> QCoro::Task<> {
    try {
      co_await ghi;
    } catch (const std::exception& e) {
      NhatKy::w(QStringLiteral("lan"), QStringLiteral("store-sync log not written: ") + QString::fromUtf8(e.what()));
      // Forgetting the text makes the next save write again even if nothing changed. It is
      // forgotten only while it is still the latest, so a late failure does not disturb a newer
      // save.
      if (self && self->vanBanLuu_ == text) self->vanBanLuu_.clear();
    }
  }(QPointer<DongBoBan>(this), pt_.luu.ghi(text), text));
}

QCoro::Task<> DongBoBan::nap() {
  if (!pt_.luu.doc) co_return;
  const QPointer<DongBoBan> self(this);
  const std::optional<QString> text = co_await pt_.luu.doc();
  if (!self || !text || text->isEmpty()) co_return;
  // Remembering the loaded text keeps the first save from writing the same contents back.
  vanBanLuu_ = *text;
  try {
    const std::optional<Json> j = doc_json::phanTich(std::string_view(text->toStdString()));
    if (!j || !j->is_object()) throw LoiDinhDang("not a JSON object");
    const Json& o = *j;
    maKho_ = doc_json::neuCo<QString>(o, "maKho");
    moc_ = doc_json::neuCoCat(o, "moc").value_or(0);
    if (const Json* g = doc_json::truong(o, "goc"); g && g->is_object())
      for (auto it = g->begin(); it != g->end(); ++it) {
        bool ok = false;
        const qint64 so = QString::fromStdString(it.key()).toLongLong(&ok);
        if (!ok) throw LoiDinhDang("bad table number in goc");
        const Json* s = doc_json::truong(*it, "s");
        if (!s || !s->is_object()) throw LoiDinhDang("missing or unexpected type of s");
        // A base without a version is kept as version 0, but one without a state object is an
        // error, since there would be nothing to merge against.
        goc_.insert(so, Goc{doc_json::neuCoCat(*it, "pb").value_or(0), *s});
      }
    if (const Json* c = doc_json::truong(o, "chuaLen"); c && c->is_array())
      for (const Json& n : *c)
        if (const auto so = doc_json::soNguyenCat(n)) chuaLen_.insert(*so);
    if (const Json* c = doc_json::truong(o, "choDong"); c && c->is_array())
      for (const Json& r : *c)
        if (r.is_object()) choDong_.append(r);
    if (const Json* x = doc_json::truong(o, "choXacNhan"); x && x->is_object())
      for (auto it = x->begin(); it != x->end(); ++it) {
        bool ok = false;
        const qint64 so = QString::fromStdString(it.key()).toLongLong(&ok);
        const Json* s = doc_json::truong(*it, "s");
        const auto ma = doc_json::chuoi(*it, "maGhi");
        // An unconfirmed push is usable only with its state and write id, so an incomplete entry
        // is skipped. A missing pb is valid and means the push was sent without a base.
        if (ok && s && s->is_object() && ma) choXacNhan_.insert(so, ChoXacNhan{doc_json::neuCoCat(*it, "pb"), *s, *ma});
      }
  } catch (const std::exception& e) {
    loiCuoi = QStringLiteral("store-sync log unreadable: ") + QString::fromUtf8(e.what());
  }
}

// Sends one table, with at most one push per table under way. A call during a push only leaves a
// flag in dayLai_ and returns; the running push starts another when it ends, so many quick changes
// collapse into one further send of the latest state.
QCoro::Task<> DongBoBan::day(qint64 so) {
  if (dangDay_.contains(so)) {
    dayLai_.insert(so);
    co_return;
  }
  // A push whose answer was lost goes again first, exactly as it was sent.
  std::optional<ChoXacNhan> lai;
  if (const auto it = choXacNhan_.find(so); it != choXacNhan_.end()) lai = *it;
  std::optional<Json> l = docBan(so);
  // A table already gone here still goes on when an earlier push of it lacks an answer.
  if (!l && !lai) co_return;
  std::optional<Goc> base;
  if (const auto it = goc_.find(so); it != goc_.end()) base = *it;
  Json sent;
  std::optional<qint64> pb;
  QString maGhi;
  if (lai) {
    sent = lai->s;
    pb = lai->pb;
    maGhi = lai->maGhi;
    // The base the lost push started from, when it is still the one kept.
    if (!(base && pb && base->pb == *pb)) base.reset();
  } else {
    sent = tron_ban::lamSach(*l);
    // Nothing differs from what the store confirmed, so nothing is sent. The save is needed only
    // if the table was still marked as unsent.
    if (base && tron_ban::bangNhau(sent, base->s)) {
      if (chuaLen_.remove(so)) luu();
      co_return;
    }
    // No version tells the store that this terminal has no base for the table.
    pb = base ? std::optional<qint64>(base->pb) : std::nullopt;
    maGhi = KhachQuan::taoMaGhi();
  }
  dangDay_.insert(so);
  if (!chuaLen_.contains(so)) chuaLen_.insert(so);
  // Recorded, and its save started, before the request goes out. If the answer is lost, the next
  // push finds the same base, state and write id here and repeats them instead of making a new
  // write.
  choXacNhan_.insert(so, ChoXacNhan{pb, sent, maGhi});
  luu();

  const QPointer<DongBoBan> self(this);
  // The sales screen may replace cong during the wait; this copy keeps the gate in use alive until
  // its answer is in.
  const std::shared_ptr<CongQuan> g = cong;
  std::exception_ptr loi;
  try {
    KetQuaGhi kq = co_await g->ghiBan(so, pb, sent, maGhi);
    if (!self) co_return;
    // Any answer settles the push, a refusal too. Only an exception leaves the entry in place to
    // be sent again.
    choXacNhan_.remove(so);
    ngoaiTuyen = false;
    // After a change of store the base belongs to the old one, so the answer has to be handled
    // without it.
    if (xemMaKho(kq.maKho)) base.reset();
    co_await xuLyKetQua(so, sent, base, std::move(kq));
    if (!self) co_return;
  } catch (const MatMayChuQuan& e) {
    if (!self) co_return;
    ngoaiTuyen = true;
    loiCuoi = e.lyDo;
  } catch (...) {
    if (!self) co_return;
    // Held back so that the table is released, saved and signalled first. Rethrowing here would
    // leave it in dangDay_ and block its later pushes.
    loi = std::current_exception();
  }
  dangDay_.remove(so);
  // With the store unreachable the unconfirmed entry is still present, so the resend below is not
  // requested and the table waits for a later call such as dayHet.
  luu();
  // The lost push was sent again: now the newer state, when there is one.
  if (lai && !choXacNhan_.contains(so)) dayLai_.insert(so);
  const bool again = dayLai_.remove(so);
  emit daDayXong(so);
  // A slot connected to the signal may have destroyed this object, hence the second look at self.
  if (again && self) app::chayNen(self->day(so));
  if (loi) std::rethrow_exception(loi);
}

QCoro::Task<> DongBoBan::dayVaCho(qint64 so) {
  const QPointer<DongBoBan> self(this);
  co_await day(so);
  while (self && (dangDay_.contains(so) || dayLai_.contains(so))) co_await qCoro(this, &DongBoBan::daDayXong);
}

// Applies the store's answer while day still holds the table in dangDay_. Setting dayLai_ is
// therefore enough to get another push: day starts it after this returns. The cases are taken,
// base lost, locked, closed, and any other refusal.
QCoro::Task<> DongBoBan::xuLyKetQua(qint64 so, Json sent, std::optional<Goc> base, KetQuaGhi kq) {
  const QString n = QString::number(so);
  if (kq.nhan()) {
    daBaoKhoa_.remove(so);
    if (kq.ban) {
      datGoc(*kq.ban);
      const Json store = tron_ban::lamSach(kq.ban->trangThai);
      const std::optional<Json> l = docBan(so);
      if (!l) {
        // The table was closed or cleared here during the wait, so the answer must not bring it
        // back.
        chuaLen_.remove(so);
      } else if (tron_ban::bangNhau(tron_ban::lamSach(*l), sent)) {
        // Nothing changed here since the send, so the store's state can replace the local one
        // without a merge.
        if (!tron_ban::bangNhau(store, sent)) apBan(so, store);
        chuaLen_.remove(so);
      } else {
        // The table was edited during the wait. The store's answer and the local table both grew
        // out of what was sent, so sent is the common ancestor, not the older base.
        KetQuaTron m = tron_ban::tronBan(sent, store, *l);
        apBan(so, m.trangThai);
        baoXungDot(so, m.xungDot);
        dayLai_.insert(so);
      }
    } else {
      chuaLen_.remove(so);
    }
    baoXungDot(so, kq.xungDot);
    co_return;
  }
  if (kq.ma == QLatin1String("MAT_GOC") && kq.ban) {
    // The store no longer holds the base this push started from: this terminal does the merge,
    // its change into the current table against that base, takes the table as its base and
    // sends the result again.
    daBaoKhoa_.remove(so);
    const Json store = tron_ban::lamSach(kq.ban->trangThai);
    datGoc(*kq.ban);
    const std::optional<Json> l = docBan(so);
    if (!l) {
      chuaLen_.remove(so);
      co_return;
    }
    // Without a base the merge gets none and has to work from the two states alone.
    KetQuaTron m = tron_ban::tronBan(base ? std::optional<Json>(base->s) : std::nullopt, store, *l);
    if (!tron_ban::bangNhau(tron_ban::lamSach(*l), m.trangThai)) apBan(so, m.trangThai);
    baoXungDot(so, m.xungDot);
    dayLai_.insert(so);
    co_return;
  }
  if (kq.ma == QLatin1String("DANG_KHOA")) {
    if (!daBaoKhoa_.contains(so)) {
      // Announced once per lock, however many pushes meet it. The mark is cleared when a later
      // push is taken, is merged after a lost base, or finds the table closed.
      daBaoKhoa_.insert(so);
      bao(ngon_ngu::dien(QStringLiteral("{0}. Your change on Table {1} is kept and will be applied when that finishes."),
                         {kq.lyDo.value_or(ngon_ngu::dien(QStringLiteral("Table {0} is being paid on another device"), {n})), n}));
    }
    // The table stays in chuaLen_ but no new push is requested, as that would repeat at once
    // against the same lock. dayHet sends it later, with the state it has then.
    co_return;
  }
  if (kq.ma == QLatin1String("DA_DONG")) {
    daBaoKhoa_.remove(so);
    // Named before the wait: a braced list does not compile inside an awaited expression.
    const QString lyDo = kq.lyDo ? *kq.lyDo : ngon_ngu::dien(QStringLiteral("Table {0} was closed on another device"), {n});
    co_await banDaDong(so, sent, base, lyDo, kq.denBan, kq.daTinhSl);
    co_return;
  }
  // Another refusal would meet the same state again, so the mark goes and dayHet leaves the table
  // out. The local table is untouched, and a further call of day tries again.
  chuaLen_.remove(so);
  loiCuoi = kq.lyDo.value_or(QString());
  bao(ngon_ngu::dien(QStringLiteral("Store server refused Table {0}: {1}"), {n, kq.lyDo.value_or(QString())}));
}

void DongBoBan::baoXungDot(qint64 so, const QStringList& msgs) {
  if (msgs.isEmpty()) return;
  bao(ngon_ngu::dien(QStringLiteral("Table {0} was also changed on another device:"), {so}) + QStringLiteral("\n· ") +
      msgs.join(QStringLiteral("\n· ")));
}

// The table was closed elsewhere while this terminal was sending. What the bill covered is taken
// off what was sent; leftover items go to the table the session moved to, or else into a new order
// here.
QCoro::Task<> DongBoBan::banDaDong(qint64 so, Json sent, std::optional<Goc> base, QString lyDo,
                                   std::optional<qint64> denBan, std::optional<Json> daTinhSl) {
  goc_.remove(so);
  chuaLen_.remove(so);
  // The billed lines come from the best source at hand: the quantities the store reports, else the
  // base, else an empty list, which leaves all sent lines to count as unbilled. Reported {"a": 2}
  // becomes one line with uid "a" and qty 2.
  Json billed;
  if (daTinhSl && daTinhSl->is_object()) {
    Json lines = Json::array();
    for (auto it = daTinhSl->begin(); it != daTinhSl->end(); ++it)
      lines.push_back(Json{{"uid", it.key()}, {"qty", *it}});
    billed = Json{{"lines", std::move(lines)}};
  } else if (base) {
    billed = base->s;
  } else {
    billed = Json{{"lines", Json::array()}};
  }
  const Json items = KhoBan::phanDu(billed, sent);
  qint64 count = 0;
  // Counts pieces, not lines: leftovers of 1 and 2 are announced as 3 items.
  for (const Json& line : items) count += tron_ban::soLuong(line, "qty");
  if (items.empty()) {
    apBan(so, std::nullopt);
    bao(lyDo);
    co_return;
  }
  const QPointer<DongBoBan> self(this);
  if (denBan) {
    const qint64 den = *denBan;
    apBan(so, std::nullopt);
    const Json moved{{"uuid", sent.contains("uuid") ? sent["uuid"] : Json()}, {"lines", items}};
    const std::shared_ptr<CongQuan> g = cong;
    try {
      // Sent without a base, since this is an addition to the target table and not an edited copy
      // of it.
      const KetQuaGhi kq = co_await g->ghiBan(den, std::nullopt, moved, KhachQuan::taoMaGhi());
      if (!self) co_return;
      ngoaiTuyen = false;
      // A refusal falls through to the new order below, so the items are not dropped.
      if (kq.nhan()) {
        // If the target has unsent changes here, its base and screen state are left alone;
        // replacing them would lose those changes.
        if (kq.ban && !ban(den)) {
          datGoc(*kq.ban);
          apBan(den, tron_ban::lamSach(kq.ban->trangThai));
        }
        bao(ngon_ngu::dien(QStringLiteral("{0}. The {1} item(s) you just added were moved to Table {2}."), {lyDo, count, den}));
        co_return;
      }
    } catch (const MatMayChuQuan& e) {
      if (!self) co_return;
      ngoaiTuyen = true;
      loiCuoi = e.lyDo;
    }
  }
  Json moi = Json::object();
  // A fresh uuid makes this a new session; under the old one the store would see the closed table
  // again.
  moi["uuid"] = tx(pt_.uuidMoi ? pt_.uuidMoi() : QUuid::createUuid().toString(QUuid::WithoutBraces));
  moi["openedAt"] = bayGio();
  for (const char* k : {"customer", "guests", "nv"})
    if (const Json* v = doc_json::truong(sent, k); v && !v->is_null()) moi[k] = *v;
  moi["lines"] = items;
  apBan(so, moi);
  bao(ngon_ngu::dien(QStringLiteral("{0}. The {1} item(s) you added after that were NOT on that bill — they were kept as a NEW order on Table {2}."), {lyDo, count, so}));
  // When reached from day, the table is still in dangDay_, so this call only sets the flag and the
  // push under way starts the real one.
  app::chayNen(day(so));
}

// Sends the queued closes in order, one sender at a time. An unreachable store ends the round and
// leaves the rest queued; dayHet, keo and dong start a new one.
QCoro::Task<> DongBoBan::guiChoDong() {
  if (dangGuiDong_ || choDong_.isEmpty()) co_return;
  dangGuiDong_ = true;
  const QPointer<DongBoBan> self(this);
  const std::shared_ptr<CongQuan> g = cong;
  // dong can change the queue during the waits below, so the loop walks a copy.
  const QList<Json> copy = choDong_;
  try {
    for (const Json& r : copy) {
      const qint64 so = doc_json::soNguyenCat(r, "soBan").value_or(0);
      std::optional<Json> daTinh;
      if (const Json* d = doc_json::truong(r, "daTinh"); d && d->is_object()) daTinh = *d;
      const KetQuaGhi kq = co_await g->dongBan(so, doc_json::vanBan(r, "uuid").value_or(QString()), daTinh,
                                               doc_json::vanBan(r, "lyDo").value_or(QStringLiteral("paid")),
                                               doc_json::chuoi(r, "maHoaDon"), doc_json::chuoi(r, "maGhi"));
      if (!self) co_return;
      ngoaiTuyen = false;
      // The table is being paid elsewhere, so the close stays queued and the next one gets its
      // turn.
      if (kq.ma == QLatin1String("DANG_KHOA")) continue;
      // Removed by value, since positions may have shifted. If dong has replaced the record
      // meanwhile, the new one has another write id, does not match and stays queued.
      choDong_.removeOne(r);
      if (kq.ma == QLatin1String("OK") && kq.ban) {
        datGoc(*kq.ban);
        // The store still has an open table there. It is shown only where nothing is open here, so
        // an order just started is not overwritten.
        if (!docBan(kq.ban->soBan)) apBan(kq.ban->soBan, tron_ban::lamSach(kq.ban->trangThai));
      }
      baoXungDot(so, kq.xungDot);
      // Saved after each answer, so a restart in mid-queue does not repeat closes already
      // answered.
      luu();
    }
  } catch (const MatMayChuQuan& e) {
    if (!self) co_return;
    ngoaiTuyen = true;
    loiCuoi = e.lyDo;
  } catch (...) {
    // Without this reset the flag would stay set and stop later rounds from sending.
    if (self) dangGuiDong_ = false;
    throw;
  }
  dangGuiDong_ = false;
}

QCoro::Task<> DongBoBan::dong(qint64 so, QString uuid, std::optional<Json> daTinh, QString lyDo,
                              std::optional<QString> maHoaDon) {
  // A second close of the same session replaces the first, so the queue holds one record per table
  // and session.
  choDong_.removeIf([&](const Json& r) {
    return doc_json::soNguyenCat(r, "soBan") == so && doc_json::vanBan(r, "uuid") == uuid;
  });
  Json r = Json::object();
  r["soBan"] = so;
  r["uuid"] = tx(uuid);
  r["maHoaDon"] = maHoaDon ? Json(tx(*maHoaDon)) : Json();
  r["lyDo"] = tx(lyDo);
  if (daTinh) r["daTinh"] = tron_ban::lamSach(*daTinh);
  // The id is made once and stored in the record, so each resend of this close carries the same
  // one.
  r["maGhi"] = tx(KhachQuan::taoMaGhi());
  choDong_.append(r);
  // From here the close speaks for the table. A base, unsent mark or unconfirmed push left behind
  // could send the paid table as open again.
  goc_.remove(so);
  chuaLen_.remove(so);
  choXacNhan_.remove(so);
  // The save is started before the send, so the close is already on its way to the storage if the
  // store cannot be reached. If another round is running, the record waits for a later one.
  luu();
  co_await guiChoDong();
}

QCoro::Task<> DongBoBan::dayHet() {
  const QPointer<DongBoBan> self(this);
  co_await guiChoDong();
  if (!self) co_return;
  // Copied and sorted, because day changes both sets while the loop waits. Unconfirmed pushes are
  // added since a table can be in that list without the unsent mark.
  QList<qint64> list(chuaLen_.begin(), chuaLen_.end());
  for (auto it = choXacNhan_.begin(); it != choXacNhan_.end(); ++it)
    if (!list.contains(it.key())) list.append(it.key());
  std::sort(list.begin(), list.end());
  for (qint64 so : list) {
    co_await day(so);
    if (!self) co_return;
  }
}

// Runs in two passes: first over the tables the store reports as changed, then over those open
// here, to find the ones closed elsewhere or unknown to the store. Pushes are only collected on
// the way and started at the end, after the save.
QCoro::Task<> DongBoBan::keo() {
  if (dangKeo_) co_return;
  dangKeo_ = true;
  const QPointer<DongBoBan> self(this);
  const std::shared_ptr<CongQuan> g = cong;
  std::exception_ptr loi;
  try {
    co_await guiChoDong();
    if (!self) co_return;
    Json ans = co_await g->thayDoiTu(moc_);
    if (!self) co_return;
    const std::optional<qint64> pbk = doc_json::soNguyenCat(ans, "phienBanKho");
    // The mark is useless if the store is another one or has fallen back. With moc_ at 120 and an
    // answer of 15, changes after 120 would stay empty for a long time, so the bases go and
    // everything is asked for from 0.
    if (xemMaKho(doc_json::chuoi(ans, "maKho")) || pbk.value_or(0) < moc_) {
      goc_.clear();
      moc_ = 0;
      ans = co_await g->thayDoiTu(0);
      if (!self) co_return;
    }
    ngoaiTuyen = false;
    QHash<qint64, QString> dangMo;
    if (const Json* d = doc_json::truong(ans, "dangMo"); d && d->is_object())
      for (auto it = d->begin(); it != d->end(); ++it)
        dangMo.insert(QString::fromStdString(it.key()).toLongLong(), doc_json::vanBan(*it).value_or(QString()));
    QHash<QString, Json> daDong;
    if (const Json* d = doc_json::truong(ans, "daDong"); d && d->is_array())
      for (const Json& t : *d)
        daDong.insert(doc_json::vanBan(t, "uuid").value_or(QString()) + '@' +
                          QString::number(doc_json::soNguyenCat(t, "soBan").value_or(0)),
                      t);
    const auto biaMo = [&](const QString& uuid, qint64 so) -> const Json* {
      const auto it = daDong.constFind(uuid + '@' + QString::number(so));
      return it == daDong.constEnd() ? nullptr : &*it;
    };
    // Set when a reported table had to be passed over. The mark then stays, and the next pull
    // reports the table again.
    bool giuMoc = false;
    QList<qint64> canDay;
    if (const Json* list = doc_json::truong(ans, "ban"); list && list->is_array())
      for (const Json& bj : *list) {
        const BanQuan b = BanQuan::tuJson(bj);
        const qint64 so = b.soBan;
        const Json s = tron_ban::lamSach(b.trangThai);
        const QString us = uuidCua(s);
        const auto gi = goc_.find(so);
        // Same version and session as the base: this is already known here, often as the result of
        // our own push.
        if (gi != goc_.end() && gi->pb == b.phienBan && uuidCua(gi->s) == us) continue;
        // The reported state may already contain the change being pushed. Merging it now could
        // count that change twice, so the push's own answer has to come first.
        if (dangDay_.contains(so) || choXacNhan_.contains(so)) {
          giuMoc = true;
          canDay.append(so);
          continue;
        }
        // This terminal has closed the session and the store has not heard yet; applying its state
        // would reopen a paid table.
        if (coChoDong(so, us)) continue;
        const std::optional<Json> l = docBan(so);
        if (!l) {
          apBan(so, s);
          datGoc(b);
          continue;
        }
        if (uuidCua(*l) == us) {
          if (ban(so)) {
            if (gi != goc_.end()) {
              // The merge reads the old base through gi, so it has to come before datGoc
              // overwrites that entry.
              KetQuaTron m = tron_ban::tronBan(gi->s, s, *l);
              apBan(so, m.trangThai);
              datGoc(b);
              baoXungDot(so, m.xungDot);
            }
            // Local changes are still unsent after the merge, so the table is pushed. Without a
            // base the merge is left to the store.
            canDay.append(so);
          } else {
            apBan(so, s);
            datGoc(b);
          }
          continue;
        }
        // Two different sessions share the table. The local one gives way only if the store
        // reports it closed and it has no unsent changes; otherwise a push lets the store decide.
        if (biaMo(uuidCua(*l), so) && !ban(so)) {
          apBan(so, s);
          datGoc(b);
        } else {
          canDay.append(so);
        }
      }
    const QSet<qint64> moTrenMay = pt_.banMoTrenMay ? pt_.banMoTrenMay() : QSet<qint64>();
    QList<qint64> mo(moTrenMay.begin(), moTrenMay.end());
    std::sort(mo.begin(), mo.end());
    for (qint64 so : mo) {
      if (dangDay_.contains(so)) continue;
      const std::optional<Json> l = docBan(so);
      if (!l) continue;
      const QString u = uuidCua(*l);
      if (u.isEmpty()) continue;
      if (dangMo.contains(so)) {
        // The store has another session open on this table. Only unsent local changes are a reason
        // to push.
        if (dangMo.value(so) != u && ban(so)) canDay.append(so);
        continue;
      }
      if (coChoDong(so, u)) continue;
      // Closed elsewhere with nothing unsent here, so the table can be cleared. With unsent
      // changes it goes to the push below, whose answer leads to banDaDong and keeps the extra
      // items.
      if (const Json* t = biaMo(u, so); t && !ban(so)) {
        goc_.remove(so);
        chuaLen_.remove(so);
        apBan(so, std::nullopt);
        const QString lyDo = doc_json::vanBan(*t, "lyDo").value_or(QStringLiteral("closed"));
        const QString may = doc_json::vanBan(*t, "may").value_or(QString());
        const Json* den = doc_json::truong(*t, "denBan");
        // A record that names a target table in denBan is announced without an invoice number.
        const auto hd = !den || den->is_null() ? doc_json::chuoi(*t, "maHoaDon") : std::nullopt;
        bao(hd ? ngon_ngu::dien(QStringLiteral("Table {0} was {1} on {2} (invoice {3})"), {so, lyDo, may, *hd})
               : ngon_ngu::dien(QStringLiteral("Table {0} was {1} on {2}"), {so, lyDo, may}));
        continue;
      }
      canDay.append(so);
    }
    // With moc_ at 40, an answer at 52 and one table passed over, the mark stays 40. Tables
    // already handled are reported again but skipped by their version.
    if (!giuMoc && pbk) moc_ = *pbk;
    luu();
    for (qint64 so : canDay) app::chayNen(day(so));
  } catch (const MatMayChuQuan& e) {
    if (!self) co_return;
    ngoaiTuyen = true;
    loiCuoi = e.lyDo;
  } catch (...) {
    if (!self) co_return;
    loi = std::current_exception();
  }
  dangKeo_ = false;
  if (loi) std::rethrow_exception(loi);
}

// None means the store could not be reached. A refusal is an answer and comes back as a value, so
// callers have to check both.
QCoro::Task<std::optional<KetQuaGhi>> DongBoBan::khoa(qint64 so) {
  const QPointer<DongBoBan> self(this);
  const std::shared_ptr<CongQuan> g = cong;
  try {
    KetQuaGhi kq = co_await g->khoa(so);
    if (self) ngoaiTuyen = false;
    co_return kq;
  } catch (const MatMayChuQuan& e) {
    if (self) {
      ngoaiTuyen = true;
      loiCuoi = e.lyDo;
    }
    co_return std::nullopt;
  }
}

// A failed release is only noted as the last error; the online state is left as it was.
QCoro::Task<> DongBoBan::moKhoa(qint64 so) {
  const QPointer<DongBoBan> self(this);
  const std::shared_ptr<CongQuan> g = cong;
  try {
    co_await g->moKhoa(so);
  } catch (const MatMayChuQuan& e) {
    if (self) loiCuoi = e.lyDo;
  }
}

QCoro::Task<std::optional<QString>> DongBoBan::capSo(QString ngay) {
  const QPointer<DongBoBan> self(this);
  const std::shared_ptr<CongQuan> g = cong;
  try {
    QString so = co_await g->capSo(ngay);
    if (self) ngoaiTuyen = false;
    co_return so;
  } catch (const MatMayChuQuan& e) {
    if (self) {
      ngoaiTuyen = true;
      loiCuoi = e.lyDo;
    }
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<KhoangBep>> DongBoBan::giuLuotBep(qint64 so, KhoangBep yeuCau) {
  const QPointer<DongBoBan> self(this);
  co_await dayVaCho(so);
  if (!self) co_return std::nullopt;
  const std::shared_ptr<CongQuan> g = cong;
  try {
    KhoangBep duoc = co_await g->giuLuotBep(so, std::move(yeuCau));
    // The claim is returned even if this object is gone, since the store has already granted it.
    if (self) ngoaiTuyen = false;
    co_return duoc;
  } catch (const MatMayChuQuan& e) {
    if (self) {
      ngoaiTuyen = true;
      loiCuoi = e.lyDo;
    }
    co_return std::nullopt;
  }
}

QCoro::Task<> DongBoBan::traLuotBep(qint64 so, KhoangBep daGiu) {
  const QPointer<DongBoBan> self(this);
  const std::shared_ptr<CongQuan> g = cong;
  try {
    co_await g->traLuotBep(so, std::move(daGiu));
  } catch (const MatMayChuQuan& e) {
    if (self) loiCuoi = e.lyDo;
  }
}

// Changes the bookkeeping only and does not call apBan. A refusal leaves base and unsent mark as
// they were, so the table can still be pushed.
void DongBoBan::nhanDoiBan(qint64 tu, const KetQuaGhi& kq) {
  ngoaiTuyen = false;
  if (!kq.nhan()) return;
  goc_.remove(tu);
  chuaLen_.remove(tu);
  if (kq.ban) datGoc(*kq.ban);
  luu();
}

QCoro::Task<std::optional<KetQuaGhi>> DongBoBan::chuyen(qint64 tu, qint64 den) { return ghiDoiBan(tu, den, false); }

QCoro::Task<std::optional<KetQuaGhi>> DongBoBan::gop(qint64 tu, qint64 vao) { return ghiDoiBan(tu, vao, true); }

QCoro::Task<std::optional<KetQuaGhi>> DongBoBan::ghiDoiBan(qint64 tu, qint64 dich, bool gop) {
  const QPointer<DongBoBan> self(this);
  if (!docBan(tu)) co_return std::nullopt;
  co_await dayVaCho(tu);
  if (!self) co_return std::nullopt;
  if (gop) {
    co_await dayVaCho(dich);
    if (!self) co_return std::nullopt;
  }
  // Read again because the push may have merged the table, cleared it or replaced it with a new
  // session, and the request has to carry the uuid it has now.
  const std::optional<Json> l = docBan(tu);
  if (!l) co_return std::nullopt;
  const std::shared_ptr<CongQuan> g = cong;
  try {
    auto job = gop ? g->gopBan(tu, dich, uuidCua(*l), KhachQuan::taoMaGhi())
                   : g->chuyenBan(tu, dich, uuidCua(*l), KhachQuan::taoMaGhi());
    KetQuaGhi kq = co_await job;
    if (!self) co_return kq;
    nhanDoiBan(tu, kq);
    co_return kq;
  } catch (const MatMayChuQuan& e) {
    if (self) {
      ngoaiTuyen = true;
      loiCuoi = e.lyDo;
    }
    co_return std::nullopt;
  }
}
