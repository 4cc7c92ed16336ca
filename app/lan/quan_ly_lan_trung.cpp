// The LAN manager's side of invoice numbers across its roles, and of another terminal that runs
// under this terminal's number or device key: the store server's counters of this terminal's
// stems kept beyond the database, the presence every terminal says on the store LAN, and the
// stop of the later of two terminals with one number.
#include <algorithm>

#include <QDir>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "lan/co_mat.h"
#include "lan/quan_ly_lan.h"

namespace {

constexpr const char* kKhoaTrung = "lan.trung";

QString tenMayCua(qint64 may) { return may > 0 ? QStringLiteral("POS ") + QString::number(may) : QStringLiteral("POS ?"); }

}  // namespace

qint64 QuanLyLan::mocSo(const QString& prefix) const {
  qint64 n = mocSo_.value(prefix, 0);
  if (kho_) n = std::max(n, kho_->boDem().value(prefix, 0));
  return n;
}

void QuanLyLan::nangMocSo(const QString& prefix, qint64 n) {
  if (n > mocSo_.value(prefix, 0)) mocSo_.insert(prefix, n);
  if (kho_) kho_->nangDem(prefix, n);
}

// The counters the table file of this store holds, whatever the role: a terminal that served
// before (and was stopped by a kill, or serves no more) numbers above what it handed out.
QCoro::Task<> QuanLyLan::napMocTep() {
  const QPointer<QuanLyLan> self(this);
  QMap<QString, qint64> dem;
  try {
    const QString biz = QString::number(pt_.businessId ? pt_.businessId().value_or(0) : 0);
    const QString q = QString::number(quan());
    const QString folder = pt_.thuMuc ? pt_.thuMuc() : app_db::thuMucDuLieu();
    auto job = KhoBan::boDemTrongTep(QDir(folder).filePath(QStringLiteral("may_chu_quan_") + biz + '_' + q + QStringLiteral(".json")),
                                     biz + '/' + q);
    dem = co_await job;
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("lan"), QStringLiteral("invoice counters of the table file not read: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  for (auto it = dem.cbegin(); it != dem.cend(); ++it) nangMocSo(it.key(), it.value());
}

// A stop kept from an earlier run holds while this terminal has the number and the device key
// it was made under.
QCoro::Task<> QuanLyLan::docTrung() {
  const QPointer<QuanLyLan> self(this);
  std::optional<QString> text;
  try {
    text = co_await docCaiDat(QString::fromLatin1(kKhoaTrung));
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("lan"), QStringLiteral("lan.trung not read: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  const std::optional<Json> j = text ? doc_json::phanTich(std::string_view(text->toStdString())) : std::nullopt;
  if (!j || !j->is_object()) co_return;
  if (doc_json::soNguyen(*j, "may").value_or(-1) != soMay() ||
      doc_json::chuoi(*j, "tb").value_or(QString()) != thietBi())
    co_return;
  dung_ = true;
  MayTrung m;
  m.ip = doc_json::chuoi(*j, "ip").value_or(QString());
  m.may = doc_json::soNguyen(*j, "voi").value_or(0);
  m.cungSo = doc_json::bat(*j, "cungSo").value_or(true);
  m.cungThietBi = doc_json::bat(*j, "cungThietBi").value_or(false);
  trungLuu_ = m;
}

std::optional<QString> QuanLyLan::lyDoDungSo() const {
  if (!dung_) return std::nullopt;
  const MayTrung m = trungLuu_.value_or(MayTrung{QString(), soMay(), true, false});
  const QString noi = m.ip.isEmpty() ? QStringLiteral("?") : m.ip;
  if (m.cungSo)
    return ngon_ngu::dien(QStringLiteral("Another terminal on this store's network ({0}) also runs as {1}. Two terminals with one number give the same invoice numbers, so this terminal has stopped numbering invoices and takes no payments until a manager makes it a new terminal (⚙ ▸ Store server (LAN))."),
                          {noi, tenMayCua(m.may)});
  return ngon_ngu::dien(QStringLiteral("Another terminal on this store's network ({0}, {1}) has this terminal's device key: its data folder is a copy of this one's. This terminal has stopped numbering invoices and takes no payments until a manager makes it a new terminal (⚙ ▸ Store server (LAN))."),
                        {noi, tenMayCua(m.may)});
}

std::optional<QString> QuanLyLan::loiTrung() const {
  if (dung_) return lyDoDungSo();
  if (!trung_) return std::nullopt;
  // Until the other says it stopped (it may not hear this one), nothing is said of its numbering.
  if (!trung_->daDung) {
    if (trung_->cungSo)
      return ngon_ngu::dien(QStringLiteral("Another terminal on this store's network ({0}) also runs as {1}, probably with a copy of this terminal's data folder. Two terminals with one number give the same invoice numbers. A manager should make the other one a new terminal (⚙ ▸ Store server (LAN) on it)."),
                            {trung_->ip, tenMayCua(trung_->may)});
    return ngon_ngu::dien(QStringLiteral("Another terminal on this store's network ({0}, {1}) has this terminal's device key: its data folder is a copy of this one's. A manager should make the other one a new terminal (⚙ ▸ Store server (LAN) on it)."),
                          {trung_->ip, tenMayCua(trung_->may)});
  }
  if (trung_->cungSo)
    return ngon_ngu::dien(QStringLiteral("Another terminal on this store's network ({0}) also runs as {1}, probably with a copy of this terminal's data folder. It has stopped numbering invoices; this terminal goes on. A manager should make the other one a new terminal (⚙ ▸ Store server (LAN) on it)."),
                          {trung_->ip, tenMayCua(trung_->may)});
  return ngon_ngu::dien(QStringLiteral("Another terminal on this store's network ({0}, {1}) has this terminal's device key: its data folder is a copy of this one's. It has stopped numbering invoices; this terminal goes on. A manager should make the other one a new terminal (⚙ ▸ Store server (LAN) on it)."),
                        {trung_->ip, tenMayCua(trung_->may)});
}

void QuanLyLan::ngheCoMat(const TinCoMat& tin) {
  if (!daBatDau_ || tin.lanChay == lanChay_) return;
  const qint64 may = soMay();
  const QString tb = thietBi();
  MayTrung m;
  m.ip = tin.ip;
  m.may = tin.may;
  m.cungSo = may > 0 && tin.may == may;
  m.cungThietBi = !tb.isEmpty() && tin.thietBi == tb;
  m.daDung = tin.dung;
  if (!m.cungSo && !m.cungThietBi) return;
  trungLuc_ = bayGio();
  // The later of the two stops: one that has stopped already stays the later; else the run
  // that started numbering after the other (the run ids decide a tie).
  const bool sau = dung_ || (!tin.dung && (tin.tu < tu_ || (tin.tu == tu_ && tin.lanChay < lanChay_)));
  const bool moi = trungChay_ != tin.lanChay || (trung_ && trung_->daDung != m.daDung);
  trungChay_ = tin.lanChay;
  if (trung_ != m) {
    trung_ = m;
    emit trungDoi();
  }
  if (sau && !dung_) {
    app::chayNen(dungVi(m));
    return;
  }
  if (!moi) return;
  NhatKy::w(QStringLiteral("lan"), QStringLiteral("another terminal at %1 runs as %2 (%3), run %4 against %5 here; %6")
                                       .arg(tin.ip, tenMayCua(tin.may), m.cungThietBi ? QStringLiteral("same device key") : QStringLiteral("other device key"),
                                            tin.lanChay, lanChay_, sau ? QStringLiteral("this one stays stopped") : QStringLiteral("it stopped")));
  if (baoLan)
    if (const std::optional<QString> w = loiTrung()) baoLan(*w);
}

QCoro::Task<> QuanLyLan::dungVi(MayTrung m) {
  if (dung_ || dangDung_) co_return;
  dangDung_ = true;
  dung_ = true;
  trungLuu_ = m;
  const QPointer<QuanLyLan> self(this);
  NhatKy::w(QStringLiteral("lan"), QStringLiteral("another terminal at %1 runs as %2 and numbered first: this one (%3) stops numbering invoices")
                                       .arg(m.ip, tenMayCua(m.may), lanChay_));
  emit trungDoi();
  if (baoLan)
    if (const std::optional<QString> w = lyDoDungSo()) baoLan(*w);
  // The role goes first (its store and gate at once, before any wait): nothing more is
  // numbered or claimed here under the number the two share.
  auto stop = tatHet();
  co_await stop;
  if (!self) co_return;
  Json rec = Json::object();
  rec["may"] = soMay();
  rec["tb"] = thietBi().toStdString();
  rec["ip"] = m.ip.toStdString();
  rec["voi"] = m.may;
  rec["cungSo"] = m.cungSo;
  rec["cungThietBi"] = m.cungThietBi;
  rec["luc"] = bayGio();
  try {
    co_await ghiCaiDat(QString::fromLatin1(kKhoaTrung), QString::fromStdString(rec.dump()));
  } catch (const std::exception& e) {
    // Stopped in memory all the same; the next start of this run's copy meets the other again.
    NhatKy::w(QStringLiteral("lan"), QStringLiteral("lan.trung not written: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  co_await apVai();
  if (self) dangDung_ = false;
}

// Stopped: neither server nor client, so that nothing of the store is numbered or claimed under
// the number two terminals have; the listener stays, so the other terminal is still heard.
QCoro::Task<> QuanLyLan::lamDung() {
  const QPointer<QuanLyLan> self(this);
  const quint64 the = the_;
  std::optional<QString> khoa = co_await khoaCuaQuan();
  if (!self || the_ != the) co_return;
  khoa_ = std::move(khoa);
  TrangThaiLan t;
  t.vai = vai;
  t.coKhoa = khoa_.has_value();
  t.thongBao = ngon_ngu::dien(QStringLiteral("This terminal has stopped numbering invoices: {0} runs twice on this store's network."),
                              {tenMay()});
  if (khoa_) {
    co_await ngheMayChu();
    if (!self || the_ != the) co_return;
  }
  dat(t);
}

void QuanLyLan::ngheKhac(DoTim* dt) {
  const QPointer<QuanLyLan> self(this);
  const QPointer<DoTim> p(dt);
  const std::function<bool(const QHostAddress&)> laNoiBo = pt_.laNoiBo;
  dt->khac = [self, p, laNoiBo](QByteArrayView bytes, const QHostAddress& from) {
    if (!self || !p) return;
    if (const std::optional<TinCoMat> tin = co_mat::doc(p->ky, p->quan, bytes, from, laNoiBo)) self->ngheCoMat(*tin);
  };
}

void QuanLyLan::batDauCoMat() {
  if (henCoMat_) return;
  const TuyChonDoTim tc = tuyChonDoTim();
  auto* sock = new QUdpSocket(this);
  if (!sock->bind(tc.diaChiPhat, 0)) {
    NhatKy::w(QStringLiteral("lan"), QStringLiteral("presence not sent: ") + sock->errorString());
    delete sock;
    return;
  }
  coMat_ = sock;
  auto* timer = new QTimer(this);
  timer->setInterval(tc.chuKyMs);
  connect(timer, &QTimer::timeout, this, &QuanLyLan::phatCoMat);
  henCoMat_ = timer;
  timer->start();
}

void QuanLyLan::phatCoMat() {
  if (!coMat_ || !khoa_) return;
  try {
    const KyLan ky(*khoa_, pt_.clock);
    const TuyChonDoTim tc = tuyChonDoTim();
    const QStringList own = tc.diaChiRieng ? *tc.diaChiRieng : do_tim::cacDiaChiMay();
    for (const QString& ip : own) {
      TinCoMat t;
      t.ip = ip;
      t.may = soMay();
      t.thietBi = thietBi();
      t.lanChay = lanChay_;
      t.tu = tu_;
      t.dung = dung_;
      const QByteArray bytes = co_mat::goi(ky, quan(), t);
      for (const auto& [addr, port] : tc.dich) coMat_->writeDatagram(bytes, addr, port);
    }
  } catch (const std::exception&) {
    // An unusable key says nothing; the role's status already tells why.
  }
}

void QuanLyLan::hetTrung() {
  if (trung_ && bayGio() - trungLuc_ > kTrungMs) {
    trung_.reset();
    trungChay_.clear();
    emit trungDoi();
  }
}
