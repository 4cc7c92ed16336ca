// Invoice numbers across the roles of the store LAN, each terminal with its real manager,
// table sync, database, journal and checkout: the store server's terminal numbering on its own
// when its table file cannot be saved (a file-size limit, the database full), a start after a
// kill of the store server, a stop whose database write fails; and two terminals with one number
// or one device key on loopback (a copied data folder).
#include <QDate>
#include <QFileInfo>
#include <QTest>

#include "await_task.h"
#include "base/ghi_dia.h"
#include "base/pref_store.h"
#include "gioi_han_tep.h"
#include "lan/co_mat.h"
#include "lan/cong_quan.h"
#include "lan/noi_lan_ban.h"
#include "order/ban_mo.h"
#include "payment/so_den.h"
#include "payment/so_hoa_don.h"
#include "payment/thu_ban.h"
#include "quan_ly_lan_thu.h"
#include "services/session.h"
#include "services/ty_gia.h"
#include "sqlite_day.h"
#include "test_registry.h"

namespace so_lan_thu {

QString ngay() { return QDate::currentDate().toString(QStringLiteral("yyMMdd")); }
// The "BL" stem of terminal pos of store 7 today, as the store server and the numbering make it.
QString stem(qint64 pos) { return QStringLiteral("BL.") + ngay() + QStringLiteral(".7.") + QString::number(pos) + '.'; }
qint64 dem(const QString& so) { return so.mid(so.lastIndexOf('.') + 1).toLongLong(); }

// One terminal of store 7 (location 3) with its sales-screen side: the LAN manager, the open
// tables, the store-LAN hookup, the session, the numbering, the journal and the checkout.
struct May {
  MayQL may;
  std::unique_ptr<BanMo> banMo;
  std::unique_ptr<NoiLanBan> noi;
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<Session> session;
  std::unique_ptr<SoHoaDon> so;
  std::unique_ptr<SoDen> den;
  std::unique_ptr<ThuBan> thu;
  QStringList hop;  // every message shown, "title|text"
  qint64 pos;

  May(qint64 pos_, QList<MayQL*>* quan, const std::function<void(PhuThuocLan&)>& sua = {}) : may(pos_, quan, sua), pos(pos_) {
    BanMo::PhuThuoc b;
    b.db = [this] { return may.db; };
    banMo = std::make_unique<BanMo>(std::move(b));
    NoiLanBan::PhuThuoc p;
    p.lan = may.ql.get();
    p.db = [this] { return may.db; };
    p.hienBao = [this](QString text) -> QCoro::Task<> {
      hop << QStringLiteral("Store server|") + text;
      co_return;
    };
    p.info = [this](QString title, QString text) -> QCoro::Task<> {
      hop << title + '|' + text;
      co_return;
    };
    noi = std::make_unique<NoiLanBan>(std::move(p));
    noi->nhipMs = 3'600'000;
    noi->datBanMo(banMo.get());
    prefs = std::make_unique<PrefStore>(may.dir.path() + QStringLiteral("/prefs.json"));
    session = std::make_unique<Session>(*prefs);
    awaitTask(session->save(1, 7, 3, pos, QStringLiteral("Store 7"), QStringLiteral("tok"), 1));
    so = std::make_unique<SoHoaDon>(may.db, session.get(), nullptr, noi.get(),
                                    [p = pos](const QString& loai, const QDateTime& t) {
                                      return loai + '.' + t.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".7.") + QString::number(p) + '.';
                                    });
    den = std::make_unique<SoDen>(may.dir.path() + QStringLiteral("/journal.jsonl"));
    thu = std::make_unique<ThuBan>(*so, den.get(), [this] { return may.db; }, session.get());
    thu->lanThuHangDoi = 1;
  }
  ~May() {
    thu.reset();
    awaitTask(noi->dung());
  }
  QString tep() const { return may.dir.path() + QStringLiteral("/may_chu_quan_1_7.json"); }

  // One table of one line paid in cash; the result and the messages it showed.
  KetQuaThu tra(qint64 soBan = 4) {
    BanThu ban;
    ban.soBan = soBan;
    ban.vao.lines = {CartLine("11", "1", "Pho", 1, 100)};
    ManHinhThu mh;
    mh.snack = [this](QString t) { hop << QStringLiteral("snack|") + t; };
    mh.info = [this](QString title, QString text) -> QCoro::Task<> {
      hop << title + '|' + text;
      co_return;
    };
    mh.hopThanhToan = [](VaoHopThanhToan) -> QCoro::Task<std::optional<KetQuaTra>> {
      co_return KetQuaTra{.cach = QStringLiteral("cash"), .tienTe = TyGia::goc, .tienNhan = 100, .tienThoi = 0};
    };
    return awaitTask(thu->pay(std::move(ban), {}, std::move(mh)));
  }
};

}  // namespace so_lan_thu

using namespace so_lan_thu;

class SoHoaDonLanTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    sqlite_day::caiDat();
    TyGia::veMacDinh();
    ghi_dia::xoaHet();
  }
  void cleanup() { ghi_dia::xoaHet(); }

  // The store server's terminal handed out numbers of its stem to the store; then its table file
  // cannot take the next one and the database is full too: the sale it takes on its own (kept in
  // the journal) is numbered above them, the refused write is on the disk state (the red bar),
  // and the store server counts on above that sale once it can write again.
  void serverNumbersOnItsOwnAboveItsStore() {
    QList<MayQL*> quan;
    May a(1, &quan);
    quan << &a.may;
    awaitTask(a.may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.noi->batDau());
    QVERIFY(a.noi->noiQuan());
    QStringList daCap;
    for (int i = 0; i < 3; ++i) daCap << awaitTask(a.noi->capSo(ngay())).value_or(QString());
    QCOMPARE(daCap, QStringList({stem(1) + "00001", stem(1) + "00002", stem(1) + "00003"}));
    // A table with a long note: the store's journal grows past what the limit lets it have.
    const Json ban{{"uuid", "s9"}, {"lines", Json::array({Json{{"uid", "a"}, {"name", std::string(4000, 'x')}, {"qty", 1}}})}};
    awaitTask(a.may.ql->kho()->ghi(QStringLiteral("POS 2"), std::nullopt, 9, ban));
    const qint64 lon = QFileInfo(a.tep() + QStringLiteral(".nhatky")).size();
    QVERIFY2(lon > 4000, qPrintable(QString::number(lon) + " " + QString::number(QFileInfo(a.tep()).size())));
    KetQuaThu k;
    {
      const DiaDaySqlite full;
      const GioiHanTep gioiHan(lon);
      k = a.tra();
      QVERIFY2(ghi_dia::dangLoi(ghi_dia::kKhoBan), "the store server's refused save is not on the disk state");
    }
    QVERIFY2(k.daGhi, qPrintable(a.hop.join('\n')));
    QVERIFY2(!daCap.contains(k.soHoaDon), qPrintable(k.soHoaDon));
    QVERIFY(k.soHoaDon.startsWith(stem(1)));
    QCOMPARE(awaitTask(a.den->docHet()).value(0).maHoaDon, k.soHoaDon);
    // With room again: the store server's next number is above the sale's.
    const QString next = awaitTask(a.noi->capSo(ngay())).value_or(QString());
    QVERIFY2(dem(next) > dem(k.soHoaDon), qPrintable(next + " after " + k.soHoaDon));
  }

  // A store server killed (its counters never written into its database) starts again in
  // another role: its own numbers go on above what its table file says it handed out.
  void aKilledServerNumbersAboveItsTableFile() {
    QList<MayQL*> quan;
    auto a = std::make_unique<May>(1, &quan);
    quan << &a->may;
    awaitTask(a->may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a->noi->batDau());
    for (int i = 0; i < 5; ++i) QVERIFY(awaitTask(a->noi->capSo(ngay())));
    QCOMPARE(awaitTask(a->may.db->soHoaDonDaCap(stem(1), 3)), 0);
    // The next run of the same folder: role off, no table store of its own.
    MayQL b(1, &quan, [&](PhuThuocLan& p) {
      p.db = [&a] { return a->may.db; };
      p.thuMuc = [&a] { return a->may.dir.path(); };
    });
    awaitTask(a->may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("tat")));
    awaitTask(b.ql->batDau());
    QVERIFY(!b.ql->kho());
    QCOMPARE(b.ql->mocSo(stem(1)), 5);
    NoiLanBan::PhuThuoc p;
    p.lan = b.ql.get();
    p.db = [&a] { return a->may.db; };
    NoiLanBan noi(std::move(p));
    SoHoaDon so(a->may.db, a->session.get(), nullptr, &noi, [](const QString& loai, const QDateTime& t) {
      return loai + '.' + t.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".7.1.");
    });
    QCOMPARE(awaitTask(so.soHoaDon(QDateTime::currentDateTime())), stem(1) + "00006");
    awaitTask(b.ql->dung());
  }

  // A stop of the server role whose database refuses the counters (a full disk) throws nothing
  // and keeps them: the terminal's own numbers go on above them.
  void aStopThatCannotWriteKeepsTheCounters() {
    QList<MayQL*> quan;
    May a(1, &quan);
    quan << &a.may;
    awaitTask(a.may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.may.ql->batDau());
    for (int i = 0; i < 3; ++i) QVERIFY(!awaitTask(a.may.ql->cong()->capSo(ngay())).isEmpty());
    {
      const DiaDaySqlite full;
      awaitTask(a.may.ql->dung());  // the sales screen closed while the disk is full
    }
    QVERIFY(!a.may.ql->kho());
    QCOMPARE(a.may.ql->mocSo(stem(1)), 3);
    QCOMPARE(awaitTask(a.so->soHoaDon(QDateTime::currentDateTime())), stem(1) + "00004");
  }

  // A data folder copied to a second terminal: both run as POS 1 with one device key, both as
  // store server, on loopback. Each hears the other and both are told in words; the later one
  // stops numbering (it leaves the server role and refuses payments, saying why) and stays
  // stopped after a restart, until it runs under another number and device key.
  void aCopiedFolderStopsTheLaterTerminal() {
    const quint16 pa = congUdpRanh();
    const quint16 pb = congUdpRanh();
    QVERIFY(pa != pb);
    const auto cauHinh = [](quint16 nghe, quint16 den, QString tb) {
      return [=](PhuThuocLan& p) {
        p.doTim.congNghe = nghe;
        p.doTim.dich = {{QHostAddress(QHostAddress::LocalHost), den}};
        p.thietBi = [tb] { return tb; };
      };
    };
    const QString tb = co_mat::dauThietBi(QStringLiteral("device-key-of-the-copied-folder"));
    QList<MayQL*> quan;
    May a(1, &quan, cauHinh(pa, pb, tb));
    May b(1, &quan, cauHinh(pb, pa, tb));
    quan << &a.may << &b.may;
    for (May* m : {&a, &b}) awaitTask(m->may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.noi->batDau());
    QVERIFY(a.may.ql->kho());
    QTest::qWait(5);
    awaitTask(b.noi->batDau());
    QTRY_VERIFY(b.may.ql->dungSo());
    QVERIFY(!a.may.ql->dungSo());
    QVERIFY(!b.may.ql->kho());  // no longer the store server
    QVERIFY(a.may.ql->kho());
    QTRY_VERIFY(a.may.ql->trung());
    QVERIFY(a.may.ql->trung()->cungSo && a.may.ql->trung()->cungThietBi);
    // Both screens say it.
    QTRY_VERIFY(b.hop.join('\n').contains(QStringLiteral("has stopped numbering invoices and takes no payments")));
    QTRY_VERIFY(a.hop.join('\n').contains(QStringLiteral("It has stopped numbering invoices; this terminal goes on.")));
    // The later one takes no payment; the first goes on.
    const KetQuaThu kb = b.tra();
    QVERIFY(!kb.daGhi);
    QVERIFY2(b.hop.last().startsWith(QStringLiteral("Payments stopped on this terminal|Another terminal on this store's network (127.0.0.1) also runs as POS 1.")),
             qPrintable(b.hop.last()));
    QVERIFY(!awaitTask(b.noi->capSo(ngay())));
    const KetQuaThu ka = a.tra();
    QVERIFY(ka.daGhi);
    QVERIFY(ka.soHoaDon.startsWith(stem(1)));
    // The later one started again with the first one gone: still stopped, said in its status.
    awaitTask(a.noi->dung());
    awaitTask(b.noi->dung());
    qint64 so = 1;
    QString khoa = tb;
    MayQL lai(1, &quan, [&](PhuThuocLan& p) {
      cauHinh(pb, pa, tb)(p);
      p.posNo = [&so]() -> std::optional<qint64> { return so; };
      p.thietBi = [&khoa] { return khoa; };
      p.db = [&b] { return b.may.db; };
      p.thuMuc = [&b] { return b.may.dir.path(); };
    });
    awaitTask(lai.ql->batDau());
    QVERIFY(lai.ql->dungSo());
    QVERIFY(!lai.ql->kho());
    QCOMPARE(lai.ql->trangThai().thongBao.value_or(QString()),
             QStringLiteral("This terminal has stopped numbering invoices: POS 1 runs twice on this store's network."));
    // Made a new terminal (another number, another device key): the same manager, started
    // again, numbers and serves.
    awaitTask(lai.ql->dung());
    so = 4;
    khoa = co_mat::dauThietBi(QStringLiteral("a new device key"));
    awaitTask(lai.ql->batDau());
    QVERIFY(!lai.ql->dungSo());
    QVERIFY(!lai.ql->loiTrung());
    QVERIFY2(lai.ql->kho(), qPrintable(lai.ql->trangThai().thongBao.value_or(QString())));
    awaitTask(lai.ql->dung());
  }
};

VP_TEST(SoHoaDonLanTest)
#include "so_hoa_don_lan_test.moc"
