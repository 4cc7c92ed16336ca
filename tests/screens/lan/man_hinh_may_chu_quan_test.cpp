// The store-server dialog over a real LAN manager (its own database, loopback port): what each
// role shows, the tablet PIN, the pairing code's minutes, role changes and their questions, and
// pictures in both palettes and languages.
#include <memory>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "lan/goi_mon_tablet.h"
#include "quan_ly_lan_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/lan/man_hinh_may_chu_quan.h"
#include "screens_fixture.h"
#include "test_registry.h"

namespace {

// One terminal (POS 1) with its LAN manager on a clock of the test's, and the dialog open over a window.
struct Mo {
  qint64 now = 1'780'000'000'000;
  QuanQL quan;
  MayQL* may = nullptr;
  QWidget win;
  bool quanLy = true;
  int lanMayMoi = 0;  // "Make this a new terminal" carried out
  std::optional<QCoro::Task<>> task;
  ManHinhMayChuQuan* v = nullptr;

  explicit Mo(const QString& vai) {
    may = &quan.them(1, [this](PhuThuocLan& p) {
      p.clock = [this] { return now; };
      p.lapPin = 1000;
    });
    awaitTask(may->ql->batDau());
    if (vai != may->ql->vai) awaitTask(may->ql->datVai(vai));
  }
  ~Mo() {
    vpDongHopMo();
    if (task) awaitTask(std::move(*task));
    awaitTask(may->ql->dung());
  }
  bool mo() {
    vpNapTaiNguyen();
    if (!vpCuaSo(win, QSize(1280, 900))) return false;
    man_hinh_may_chu_quan::TuyChon tc;
    tc.lan = may->ql.get();
    tc.laQuanLy = [this] { return quanLy; };
    tc.posNo = [] { return std::optional<qint64>(1); };
    tc.nhipMs = 10;
    tc.lamMayMoi = [this]() -> QCoro::Task<qint64> {
      ++lanMayMoi;
      co_return qint64(4);
    };
    task.emplace(man_hinh_may_chu_quan::moManHinhMayChuQuan(&win, tc));
    for (int i = 0; i < 200 && !v; ++i) {
      QCoreApplication::processEvents();
      v = win.findChild<ManHinhMayChuQuan*>();
    }
    return v != nullptr;
  }
  template <typename T = QWidget>
  T* w(const char* name) const { return v->findChild<T*>(QString::fromLatin1(name)); }
  bool hien(const char* name) const {
    QWidget* x = w(name);
    return x && x->isVisibleTo(v);
  }
  QString chu(const char* name) const {
    auto* t = w<Text>(name);
    return t ? t->hienThi() : QStringLiteral("<none>");
  }
  void bam(const char* name) {
    auto* n = w<NutBam>(name);
    QVERIFY2(n, name);
    QTest::mouseClick(n, Qt::LeftButton);
  }
  QString luu() { return awaitTask(may->db->getSetting(QStringLiteral("lan.pin_tablet"))).value_or(QString()); }
  QWidget* cauHoi() const { return win.findChild<QWidget*>(QStringLiteral("hoiMayChuQuan")); }
};

}  // namespace

class ManHinhMayChuQuanTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { vpDongHopMo(); }

  void offShowsStatusRolesAndNote() {
    Mo m(QStringLiteral("tat"));
    QVERIFY(m.mo());
    QCOMPARE(m.chu("trangThaiTieuDe"), QString::fromUtf8("Off — this computer sells on its own"));
    QCOMPARE(m.chu("trangThaiChiTiet"), QStringLiteral("Tables are not shared with other devices in the store."));
    QVERIFY(m.hien("theTrangThai") && m.hien("vai_khach") && m.hien("vai_chu") && m.hien("vai_tat"));
    QVERIFY(!m.hien("phanChu"));
    QVERIFY(!m.hien("phanKhach"));
    QVERIFY(!m.hien("loiMayChuQuan"));
  }

  void tabletPin() {
    Mo m(QStringLiteral("chu"));
    QVERIFY(m.mo());
    QCOMPARE(m.chu("trangThaiTieuDe"), QStringLiteral("This computer is the store server"));
    QVERIFY(m.hien("phanChu"));
    QVERIFY(!m.hien("phanKhach"));
    QCOMPARE(m.chu("tabletTrangThai"), QString::fromUtf8("OFF — set a PIN to let staff take orders on a phone or tablet."));
    QVERIFY(!m.hien("diaChiTablet"));
    QVERIFY(!m.hien("tatPin"));
    auto* pin = m.w<QLineEdit>("oPin");
    for (const char* bad : {"123", "    ", " 12 "}) {
      pin->setText(QString::fromLatin1(bad));
      m.bam("batPin");
      QTRY_VERIFY(!m.v->dangLam());
      QCOMPARE(m.v->thongBaoLoi(), std::optional<QString>(QStringLiteral("The PIN must have at least 4 digits.")));
      QVERIFY(m.hien("loiMayChuQuan"));
      QVERIFY(!m.v->coPin());
    }
    QCOMPARE(m.luu(), QString());
    pin->setText(QStringLiteral(" 4321 "));
    m.bam("batPin");
    QTRY_VERIFY(m.v->coPin());
    QVERIFY(!m.v->thongBaoLoi());
    QVERIFY(!m.hien("loiMayChuQuan"));
    QCOMPARE(pin->text(), QString());
    QVERIFY(goi_mon_tablet::khopPin(QStringLiteral("4321"), m.luu()));
    QVERIFY(m.hien("diaChiTablet"));
    QCOMPARE(m.w<QLineEdit>("diaChiTablet")->text(),
             QStringLiteral("http://127.0.0.1:%1/order").arg(m.may->ql->mayChu()->congDangNghe()));
    QVERIFY(m.hien("tatPin"));
    QCOMPARE(pin->placeholderText(), QStringLiteral("New tablet PIN"));
    // "Change" here changes the PIN: in Vietnamese not the change given back to a guest.
    {
      Text* nhan = m.w<NutBam>("batPin")->findChild<Text*>();
      QCOMPARE(nhan->hienThi(), QString("Change"));
      QTemporaryDir dir;
      PrefStore prefs(dir.filePath("p.json"));
      awaitTask(NgonNgu::doi("vi", prefs));
      const QString vi = nhan->hienThi();
      awaitTask(NgonNgu::doi("en", prefs));
      QCOMPARE(vi, QString("Đổi"));
    }
    m.bam("tatPin");
    QTRY_VERIFY(!m.v->coPin());
    QCOMPARE(m.luu(), QString());

    // A non-manager sees the state but no PIN field.
    m.quanLy = false;
    QTRY_VERIFY(!m.hien("oPin"));
    QVERIFY(m.hien("phanChu"));
  }

  void pairingCode() {
    Mo m(QStringLiteral("chu"));
    m.quanLy = false;
    QVERIFY(m.mo());
    QVERIFY(!m.hien("moMaGhep"));  // managers only
    m.quanLy = true;
    QTRY_VERIFY(m.hien("moMaGhep"));
    m.bam("moMaGhep");
    QVERIFY(m.hien("maGhep"));
    QCOMPARE(m.chu("maGhep"), *m.may->ql->maGhepDangMo());
    QCOMPARE(m.chu("maGhep").size(), 6);
    QCOMPARE(m.chu("maGhepDiaChi"), QStringLiteral("Address: 127.0.0.1\nValid for 10 min"));
    m.now += (600 - 61) * 1000;
    QTRY_COMPARE(m.chu("maGhepDiaChi"), QStringLiteral("Address: 127.0.0.1\nValid for 2 min"));
    m.now += 1000;
    QTRY_COMPARE(m.chu("maGhepDiaChi"), QStringLiteral("Address: 127.0.0.1\nValid for 1 min"));
    m.now += 60'000;
    QTRY_VERIFY(m.hien("moMaGhep"));
    QVERIFY(!m.hien("maGhep"));
  }

  void roleChanges() {
    Mo m(QStringLiteral("chu"));
    QVERIFY(m.mo());
    // The current role: nothing, no question.
    awaitTask(m.v->doiVai(QStringLiteral("chu")));
    QVERIFY(!m.cauHoi());
    // Leaving the server role asks; Cancel keeps it, Continue changes it.
    m.bam("vai_tat");
    QTRY_VERIFY(m.cauHoi());
    QTest::mouseClick(m.cauHoi()->findChild<NutBam*>(QStringLiteral("Cancel")), Qt::LeftButton);
    QTRY_VERIFY(!m.cauHoi());
    QCOMPARE(m.may->ql->vai, QStringLiteral("chu"));
    m.bam("vai_tat");
    QTRY_VERIFY(m.cauHoi());
    QTest::mouseClick(m.cauHoi()->findChild<NutBam*>(QStringLiteral("Continue")), Qt::LeftButton);
    QTRY_COMPARE(m.may->ql->vai, QStringLiteral("tat"));
    QTRY_VERIFY(!m.v->dangLam());
    QTRY_COMPARE(m.chu("trangThaiTieuDe"), QString::fromUtf8("Off — this computer sells on its own"));

    // The "lan" document names this terminal: no question.
    awaitTask(m.v->doiVai(QStringLiteral("chu")));
    QVERIFY(!m.cauHoi());
    QCOMPARE(m.may->ql->vai, QStringLiteral("chu"));
    // It names another machine: asked with its number.
    awaitTask(m.may->ql->datVai(QStringLiteral("tat")));
    Json lan = *awaitTask(m.may->ql->cauHinhLan());
    lan["may"] = 9;
    awaitTask(m.may->db->setSetting(QStringLiteral("lan"), QString::fromStdString(lan.dump())));
    m.bam("vai_chu");
    QTRY_VERIFY(m.cauHoi());
    QVERIFY(m.cauHoi()->findChild<Text*>() != nullptr);
    bool ask9 = false;
    for (Text* t : m.cauHoi()->findChildren<Text*>())
      if (t->hienThi().startsWith(QStringLiteral("POS 9 is the store server now."))) ask9 = true;
    QVERIFY(ask9);
    QTest::mouseClick(m.cauHoi()->findChild<NutBam*>(QStringLiteral("Cancel")), Qt::LeftButton);
    QTRY_VERIFY(!m.cauHoi());
    QCOMPARE(m.may->ql->vai, QStringLiteral("tat"));

    // A non-manager: the error line, nothing changes.
    m.quanLy = false;
    awaitTask(m.v->doiVai(QStringLiteral("khach")));
    QCOMPARE(m.v->thongBaoLoi(), std::optional<QString>(QStringLiteral("Only a store manager can change this.")));
    QCOMPARE(m.may->ql->vai, QStringLiteral("tat"));
    m.quanLy = true;

    // Closed while the document is read: the question cannot be shown, the change is dropped.
    QPointer<ManHinhMayChuQuan> v = m.v;
    auto change = v->doiVai(QStringLiteral("chu"));
    m.bam("dongMayChuQuan");
    awaitTask(std::move(change));
    QVERIFY(!m.win.findChild<QWidget*>(QStringLiteral("hoiMayChuQuan")));
    QCOMPARE(m.may->ql->vai, QStringLiteral("tat"));
  }

  void clientCard() {
    Mo m(QStringLiteral("khach"));
    QVERIFY(m.mo());
    QVERIFY(m.hien("phanKhach"));
    QVERIFY(!m.hien("phanChu"));
    QCOMPARE(m.w<QLineEdit>("oMaGhep")->maxLength(), 6);
    // Pairing with a server that is not there: its reason on the error line.
    m.w<QLineEdit>("oDiaChiGhep")->setText(QStringLiteral("127.0.0.1"));
    m.w<QLineEdit>("oMaGhep")->setText(QStringLiteral("123456"));
    m.bam("ghep");
    QTRY_VERIFY_WITH_TIMEOUT(m.v->thongBaoLoi().has_value(), 10'000);
    QVERIFY(m.hien("loiMayChuQuan"));
    QVERIFY(!m.v->dangLam());
    m.w<QLineEdit>("oDiaChiTay")->setText(QStringLiteral(" 10.0.0.5 "));
    m.bam("luuDiaChi");
    QTRY_COMPARE(awaitTask(m.may->db->getSetting(QStringLiteral("lan.ip_tay"))), std::optional<QString>("10.0.0.5"));
    QTRY_VERIFY(!m.v->dangLam());
    QVERIFY(!m.v->thongBaoLoi());
  }

  // Another terminal of the store heard under this one's number, having numbered first: the
  // card says it under the status, and a manager makes this computer a new terminal there (asked
  // first); someone else is told only a manager can.
  void anotherTerminalWithThisNumber() {
    Mo m(QStringLiteral("khach"));
    QVERIFY(m.mo());
    QVERIFY(!m.hien("theTrung"));
    TinCoMat tin;
    tin.ip = QStringLiteral("192.168.1.23");
    tin.may = 1;
    tin.lanChay = QStringLiteral("0123456789abcdef");
    tin.tu = 1;  // numbering since long before this run
    m.may->ql->ngheCoMat(tin);
    QTRY_VERIFY(m.may->ql->dungSo());
    QTRY_VERIFY(m.hien("theTrung"));
    QVERIFY(m.chu("trungChu").startsWith(QStringLiteral("Another terminal on this store's network (192.168.1.23) also runs as POS 1.")));
    QCOMPARE(m.chu("trangThaiTieuDe"), QString::fromUtf8("Stopped — this number runs on another terminal too"));
    QVERIFY(!m.hien("phanKhach"));
    QVERIFY(m.hien("lamMayMoi"));
    m.bam("lamMayMoi");
    QTRY_VERIFY(m.cauHoi());
    QTest::mouseClick(m.cauHoi()->findChild<NutBam*>(QStringLiteral("Continue")), Qt::LeftButton);
    QTRY_COMPARE(m.lanMayMoi, 1);
    QTRY_VERIFY(!m.v->dangLam());
    QVERIFY(!m.v->thongBaoLoi());
    m.quanLy = false;
    QTRY_VERIFY(!m.hien("lamMayMoi"));
    QVERIFY(m.hien("theTrung"));
    awaitTask(m.v->lamMayMoi());
    QCOMPARE(m.lanMayMoi, 1);
    QCOMPARE(m.v->thongBaoLoi(), std::optional<QString>(QStringLiteral("Only a store manager can make this computer a new terminal.")));
  }

  // VP_SHOT_DIR: the dialog in both palettes and languages, as the server and as a client.
  void pictures() {
    const QString dir = qEnvironmentVariable("VP_SHOT_DIR");
    if (dir.isEmpty()) QSKIP("VP_SHOT_DIR is not set");
    QTemporaryDir tmp;
    PrefStore prefs(tmp.path() + "/prefs.json");
    for (const char* vai : {"chu", "khach"}) {
      for (const char* lang : {"en", "vi"}) {
        for (const char* palette : {"toi", "sang"}) {
          PosMau::datTheoMa(QString::fromLatin1(palette));
          awaitTask(NgonNgu::doi(QString::fromLatin1(lang), prefs));
          Mo m(QString::fromLatin1(vai));
          if (QLatin1String(vai) == QLatin1String("chu")) awaitTask(m.may->ql->datPinTablet(QStringLiteral("1234")));
          QVERIFY(m.mo());
          if (QLatin1String(vai) == QLatin1String("chu")) {
            m.bam("moMaGhep");
            QTRY_VERIFY(m.v->coPin());
          }
          QTest::qWait(30);
          m.win.grab().save(QStringLiteral("%1/store_server_%2_%3_%4.png").arg(dir, vai, lang, palette));
        }
      }
    }
    awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs));
    PosMau::datTheoMa(QStringLiteral("toi"));
  }
};

VP_TEST(ManHinhMayChuQuanTest)
#include "man_hinh_may_chu_quan_test.moc"
