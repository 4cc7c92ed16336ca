// The terminal's own actions against the development back end: the exit question and its upload,
// the end-of-session dialog with its reconciliation, Z report and close, one lock for two
// Escapes, the lock holding the keyboard, the management web's failures, the log upload, one notices run at a time, the
// customer display switch with one monitor, and the synchronisation failures shown in the error
// mapping's words.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "await_task.h"
#include "khong_cat.h"
#include "cho_thu.h"
#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "base/notifier.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "api/loi_api.h"
#include "hotel/ghi_phong.h"
#include "hotel/phong_khach_san.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "payment/so_den.h"
#include "man_hinh_ban_dev_test.h"
#include "main.h"
#include "may_in_gia.h"
#include "nen_thu.h"
#include "ngon_ngu_thu.h"
#include "pos_screen_thu.h"
#include "print/man_hinh_khach.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sqlite_day.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

// A browser stand-in first on the PATH: "xdg-open" that notes the address it got in a file
// and ends with the given code, for as long as the object lives.
struct TrinhDuyetGia {
  QTemporaryDir dir;
  QByteArray path = qgetenv("PATH");
  explicit TrinhDuyetGia(int code) {
    QFile f(dir.filePath("xdg-open"));
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + dir.filePath("opened").toUtf8() + "\"\nexit " +
            QByteArray::number(code) + "\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", dir.path().toUtf8() + ':' + path);
  }
  ~TrinhDuyetGia() { qputenv("PATH", path); }
  QStringList opened() const {
    QFile f(dir.filePath("opened"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
};

}  // namespace

class PosScreenCaTest : public ManHinhBanDevTest {
  Q_OBJECT

  int quits = 0;

  // The demo store 5 as business 3 (signed in at the location asked for, when given), the
  // notices never answered.
  void chuanBi(const char* user = "cashier", std::optional<qint64> viTri = std::nullopt) {
    TuyChon tc;
    tc.user = user;
    tc.viTri = viTri;
    tc.business = 3;
    tc.cuaHang = 5;
    tc.tenQuan = QStringLiteral("Riverside");
    tc.nhanVien = 1;
    tc.vaiTro = tc.quyen = tc.tenNhanVien = false;
    tc.thongBao = ThongBao::treo;
    ManHinhBanDevTest::chuanBi(tc);
  }
  // The screen, ready, whose quit is counted.
  bool moCa() {
    // Saves of changed tables wait for the actions under test, not for the debounce.
    const int luu = PosScreenThu::macDinh().luu;
    PosScreenThu::macDinh().luu = 600'000;
    const bool san = moManHinh();
    PosScreenThu::macDinh().luu = luu;
    if (!san) return false;
    PosScreenThu(screen).thoatApp_() = [this] { ++quits; };
    return true;
  }
  mo_nhanh::LopHop* tren() { return mo_nhanh::LopHop::tren(win.get()); }
  // The title of the dialog on top, once one shows.
  QString tieuDe() {
    Text* t = choDen([&] { return tren() ? tren()->findChild<Text*>("tieuDe") : nullptr; });
    return t ? t->text() : QStringLiteral("(no dialog)");
  }
  QString noiDung() {
    Text* t = tren() ? tren()->findChild<Text*>("noiDung") : nullptr;
    return t ? t->text() : QString();
  }
  // Taps the button of the dialog on top, once it shows; false when none came.
  [[nodiscard]] bool bam(const QString& nut) {
    NutBam* b = choDen([&]() -> NutBam* {
      NutBam* n = tren() ? tren()->findChild<NutBam*>(nut) : nullptr;
      return n && n->isVisible() ? n : nullptr;
    });
    if (b) QTest::mouseClick(b, Qt::LeftButton);
    return b;
  }
  void ghiHang(int n) {
    for (int i = 0; i < n; ++i)
      awaitTask(q->db->enqueue(QUuid::createUuid().toString(QUuid::WithoutBraces), "order_log",
                               QString(R"({"action":"t%1","acted_at":"2026-01-01 10:00:00"})").arg(i), 77));
  }

 private slots:
  void init() {
    DevServerTest::init();
    quits = 0;
  }

  void exitQuestion_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QList<qint64>>("tables");
    QTest::newRow("nothing unsent, one table") << 0 << false << QList<qint64>{4};
    QTest::newRow("sent at once") << 2 << false << QList<qint64>{4, 5};
    QTest::newRow("still unsent") << 2 << true << QList<qint64>{4, 5};
  }
  void exitQuestion() {
    QFETCH(int, rows);
    QFETCH(bool, refused);
    QFETCH(QList<qint64>, tables);
    chuanBi();
    QVERIFY(moCa());
    PosScreenThu t(screen);
    // The start-up upload waits on the back end while the rows are written.
    dev->hang("/api/v1/order-logs");
    ghiHang(rows);
    dev->reset();
    dev->hang("/api/v1/notices");
    if (refused) dev->reply("/api/v1/order-logs", 500, Json{{"success", false}, {"error", "DOWN"}, {"message", "down"}});
    // A table with lines is kept and said so.
    // Tables changed, none saved yet (the debounce is long here): all are saved.
    for (qint64 ban : tables)
      t.capNhat([&] {
        t.banHienTai() = ban;
        t.cac().cua(ban).openedAt = QDateTime::currentDateTime();
        t.cac().cua(ban).lines << CartLine("p", "v", "Tea", 1, 2.5);
      });
    app::chayNen(t.onSetting("exit"));
    QCOMPARE(tieuDe(), QString("Quit the application?"));
    QString text;
    for (Text* x : tren()->findChildren<Text*>())
      if (x->text().contains("server")) text = x->text();
    QVERIFY2(text.startsWith(tables.size() == 1 ? QString("1 table is still open — it is kept and will be there next time.\n\n")
                                                : QString("2 tables are still open — they are kept and will be there next time.\n\n")),
             qPrintable(text));
    QVERIFY(text.endsWith(rows ? QString("%1 record(s) have NOT reached the server yet. Closing will try to send them now.").arg(rows)
                               : QString("Everything has been sent to the server.")));
    QVERIFY(bam("OK"));
    if (!refused) {
      QTRY_COMPARE(quits, 1);
      QVERIFY(!tren());
      QCOMPARE(awaitTask(q->db->soChuaGui()), 0);
      // The table was saved before the quit.
      QCOMPARE(awaitTask(q->db->banDangMo()).size(), tables.size());
      return;
    }
    QTRY_COMPARE(tieuDe(), QString("Still 2 record(s) unsent"));
    QCOMPARE(quits, 0);
    QVERIFY(bam("Cancel"));
    QTRY_VERIFY(!tren());
    QCOMPARE(quits, 0);
  }

  void endOfSession() {
    chuanBi();
    dev->hang("/api/v1/currencies");
    TyGia::goc = "KHR";
    MayInGia may;
    may.noiDanhTinh();
    QVERIFY(may.batDau());
    awaitTask(q->db->setSetting("printers.bill", QString(R"({"ip":"127.0.0.1","port":%1})").arg(may.port())));
    QVERIFY(moCa());
    PosScreenThu t(screen);
    t.datHoaDonCa({Json{{"code", "A1"}, {"total", 30}, {"method", "cash"}, {"surcharge", 2}, {"reduction", 1}, {"vat", 3}},
                   Json{{"code", "A1"}, {"total", 20}, {"method", "bank_transfer"}, {"surcharge", 0}, {"reduction", 0}, {"vat", 0}},
                   Json{{"code", "A2"}, {"total", 50}, {"method", "prepaid"}, {"prepaid", 30}}});
    // Deposits 40 in and 25 back; a return refunded 10 in cash; the hotel took 20 in cash and 7
    // by card.
    t.cocTrongCa() = {{"cash", 40}, {"cash", -25}, {"cash", -10, "tra_hang", "t1"}, {"card", 7, "phong", "p1"}, {"cash", 20, "phong", "p2"}};
    const Notifier& rebuild = app::rootRebuild();
    const int before = rebuild.value();
    app::chayNen(t.onSetting("session"));
    QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>("tonDauCa"));
    auto* tonDau = tren()->findChild<QLineEdit*>("tonDauCa");
    auto* dem = tren()->findChild<QLineEdit*>("demThucTe");
    auto* chenh = tren()->findChild<Text*>("chenhLech");
    QCOMPARE(tonDau->text(), QString("0"));
    QCOMPARE(dem->text(), QString("75"));  // cash 50 + deposits in cash 15 - refund 10 + hotel 20, no decimals
    // Shown as the riel is: grouped, no decimals.
    QCOMPARE(tren()->findChild<Text*>("duKien")->text(), QString("75"));
    QCOMPARE(chenh->text(), QString("+0"));
    // The money fields name the base currency.
    QStringList texts;
    for (Text* x : tren()->findChildren<Text*>()) texts << x->text();
    QVERIFY(texts.contains("KHR "));
    QVERIFY(!texts.join('|').contains("$"));
    QVERIFY(texts.contains("Deposits in cash (net)"));
    QVERIFY(texts.contains("  Prepaid cards"));
    QVERIFY(!texts.contains("  Charged to rooms"));
    for (const char* row : {"Refunds of returns in cash", "Hotel in cash (net)", "Hotel by other methods (net)"})
      QVERIFY2(texts.contains(row), row);
    QVERIFY(!texts.contains("Refunds of returns, other methods"));
    tonDau->setText("100");
    QCOMPARE(chenh->text(), QString("-100"));
    tonDau->setText("abc");
    QCOMPARE(chenh->text(), QString("+0"));
    tonDau->setText("100");
    // The Z report leaves the dialog open.
    QVERIFY(bam("Print Z-report"));
    QTRY_VERIFY(may.dong().contains("*** HET CA ***"));
    const QStringList z = may.dong();
    // The riel has no decimals: none on the report.
    QVERIFY2(z.filter("Doanh thu:").value(0).endsWith(" 100 KHR"), qPrintable(z.join('|')));
    QVERIFY(!z.join('\n').contains("USD"));
    QVERIFY2(z.filter("  The tra truoc:").value(0).endsWith(" 30"), qPrintable(z.join('|')));
    QVERIFY(z.filter("Chenh lech:").value(0).endsWith(" -100"));
    // Every movement of the drawer has its row, and the expected cash is End Session's.
    QVERIFY2(z.filter("Hoan tra hang tien mat:").value(0).endsWith(" -10"), qPrintable(z.join('|')));
    QVERIFY(z.filter("Khach san tien mat:").value(0).endsWith(" 20"));
    QVERIFY(z.contains("HOAN TIEN TRA HANG") && z.contains("THU TIEN KHACH SAN (thu - hoan)"));
    QVERIFY(z.filter("Du kien cuoi ca:").value(0).endsWith(" 175"));
    QVERIFY(z.filter("Dem thuc te:").value(0).endsWith(" 75"));
    QVERIFY(tren());
    QVERIFY(bam("Close session & lock"));
    QTRY_COMPARE(rebuild.value(), before + 1);
    QCOMPARE(t.hoaDonTrongCa().soMuc, 0);
    QVERIFY(!q->session->daDangNhap());
    // The sign-in screen that comes next says the session was closed.
    QCOMPARE(q->session->viSaoHetPhien(), std::optional(Session::HetPhien::ketCa));
    const QString payload = dbt::str(q->dir.filePath("store.sqlite"),
                                      "SELECT payload FROM sync_queue WHERE json_extract(payload, '$.action') = 'end_session'");
    QVERIFY2(payload.contains(R"("new_value":"2 orders • drawer diff -100","amount":100)"), qPrintable(payload));
  }

  // The money fields of the shift hold amounts at the store currency's decimals: the float typed
  // at its start is kept at them, End Session's fields start from it and from what the drawer
  // should hold, written with them, and a count typed there is read at them.
  void moneyFieldsAtTheCurrencysDecimals_data() {
    QTest::addColumn<QString>("tienTe");
    QTest::addColumn<QString>("dauCaGo");  // typed at the start of the shift
    QTest::addColumn<double>("tienDau");   // the float kept
    QTest::addColumn<double>("gia");       // the shift's one sale, in cash
    QTest::addColumn<QString>("tonDau");   // End Session's fields as they start
    QTest::addColumn<QString>("dem");
    QTest::addColumn<QString>("demGo");    // a count typed there
    QTest::addColumn<double>("chenh");     // the difference it gives
    QTest::newRow("VND, no decimals") << "VND" << "500000.4" << 500000.0 << 35000.0 << "500000" << "535000" << "535000.6" << 1.0;
    QTest::newRow("KHR, no decimals") << "KHR" << "20000.5" << 20001.0 << 8000.0 << "20001" << "28001" << "28000.5" << 0.0;
    QTest::newRow("USD, two decimals") << "USD" << "100.5" << 100.5 << 35.25 << "100.50" << "135.75" << "135.7" << -0.05;
  }
  void moneyFieldsAtTheCurrencysDecimals() {
    QFETCH(QString, tienTe);
    QFETCH(QString, dauCaGo);
    QFETCH(double, tienDau);
    QFETCH(double, gia);
    QFETCH(QString, tonDau);
    QFETCH(QString, dem);
    QFETCH(QString, demGo);
    QFETCH(double, chenh);
    chuanBi();
    dev->hang("/api/v1/notices");
    dev->hang("/api/v1/currencies");
    TyGia::goc = tienTe;
    awaitTask(q->db->setSetting("cai_dat_quan", R"({"start_shift":"1"})"));
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.daNapCa());
    QTRY_VERIFY(t.caiDatQuan().batMoCa());
    app::chayNen(t.moCa());
    QLineEdit* f = nullptr;
    QTRY_VERIFY(tren() && (f = tren()->findChild<QLineEdit*>("tienDauCa")));
    f->setText(dauCaGo);
    QVERIFY(bam("OK"));
    QTRY_VERIFY(t.daMoCa());
    QCOMPARE(t.tienDauCa(), tienDau);
    t.datHoaDonCa({Json{{"code", "A1"}, {"total", gia}, {"method", "cash"}}});
    app::chayNen(t.onSetting("session"));
    QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>("demThucTe"));
    QCOMPARE(tren()->findChild<QLineEdit*>("tonDauCa")->text(), tonDau);
    auto* demTruong = tren()->findChild<QLineEdit*>("demThucTe");
    QCOMPARE(demTruong->text(), dem);
    QCOMPARE(tren()->findChild<Text*>("chenhLech")->text(), so_lieu_ca::chenhLech(0));
    demTruong->setText(demGo);
    QCOMPARE(tren()->findChild<Text*>("chenhLech")->text(), so_lieu_ca::chenhLech(chenh));
    QVERIFY(bam("Cancel"));
    QTRY_VERIFY(!tren());
  }

  // VP_SHOT_DIR: End Session with every kind of row (a shift with a float, sales by several
  // methods, deposits and their change, refunds of returns, the hotel's payments) in both
  // languages and every palette, and its Z report as printed, to look at.
  void endOfSessionPictures_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("vi") << "vi";
    QTest::newRow("en") << "en";
  }
  void endOfSessionPictures() {
    QFETCH(QString, lang);
    const QString dir = qEnvironmentVariable("VP_SHOT_DIR");
    if (dir.isEmpty()) QSKIP("VP_SHOT_DIR is not set");
    {
      NgonNguThu ngonNgu(lang);
      chuanBi();
      dev->hang("/api/v1/notices");
      MayInGia may;
      QVERIFY(may.batDau());
      awaitTask(q->db->setSetting("printers.bill", QString(R"({"ip":"127.0.0.1","port":%1})").arg(may.port())));
      QVERIFY(moCa());
      PosScreenThu t(screen);
      QTRY_VERIFY(t.daNapCa());
      t.daMoCa() = true;
      t.tienDauCa() = 500000;
      t.datHoaDonCa({Json{{"code", "A1"}, {"total", 1250000}, {"method", "cash"}, {"surcharge", 50000}, {"reduction", 25000}, {"vat", 100000}},
                     Json{{"code", "A2"}, {"total", 380000}, {"method", "bank_transfer"}},
                     Json{{"code", "A3"}, {"total", 50000}, {"method", "deposit"}, {"deposit_change", 20940}},
                     Json{{"code", "A4"}, {"total", 210000}, {"method", "room_charge"}}});
      t.cocTrongCa() = {{"cash", 200000, "coc", "c1"}, {"cash", -25650, "tra_hang", "t1"}, {"card", -35000, "tra_hang", "t2"},
                        {"cash", 600000, "phong", "p1"}, {"card", 456250, "phong", "p2"}};
      app::chayNen(t.onSetting("session"));
      QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>("tonDauCa"));
      vpChoYen(tren()->noiDung());
      for (const char* palette : {"toi", "sang", "thanchi"}) {
        PosMau::datTheoMa(palette);
        QCoreApplication::processEvents();
        win->grab().save(QString("%1/ket_ca_%2_%3.png").arg(dir, lang, palette));
      }
      PosMau::datTheoMa("toi");
      QVERIFY(bam("Print Z-report"));
      QTRY_VERIFY(may.dong().contains("*** HET CA ***"));
      MayInGia::anhBanIn(may.duLieu()).save(QString("%1/z_report_%2.png").arg(dir, lang));
      QFile txt(QString("%1/z_report_%2.txt").arg(dir, lang));
      QVERIFY(txt.open(QIODevice::WriteOnly));
      txt.write(may.dong().join('\n').toUtf8());
      QVERIFY(bam("Cancel"));
      QTRY_VERIFY(!tren());
    }
  }

  // End Session's sales row and Z-report button are in the language shown (the texts of its
  // Vietnamese screen in Vietnamese, English ones in English); its amounts are grouped.
  void endOfSessionInTheLanguageShown_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    QTest::newRow("en") << "en" << QStringList{"Revenue", "Print Z-report", "Close session & lock", "35,000"}
                        << QStringList{"Doanh thu", "In Z-report", "35000.00"};
    QTest::newRow("vi") << "vi" << QStringList{"Doanh thu", "In Z-report", "Kết ca & khoá máy", "35,000"}
                        << QStringList{"Revenue", "Print Z-report", "35000.00"};
  }
  void endOfSessionInTheLanguageShown() {
    QFETCH(QString, lang);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    NgonNguThu ngonNgu(lang);
    chuanBi();
    dev->hang("/api/v1/notices");
    QVERIFY(moCa());
    PosScreenThu t(screen);
    t.datHoaDonCa({Json{{"code", "A1"}, {"total", 35000}, {"method", "cash"}}});
    app::chayNen(t.onSetting("session"));
    QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>("tonDauCa"));
    QStringList texts;
    for (Text* x : tren()->findChildren<Text*>()) texts << x->hienThi();
    for (const QString& x : shown) QVERIFY2(texts.contains(x), qPrintable(x + " not in " + texts.join('|')));
    for (const QString& x : notShown) QVERIFY2(!texts.contains(x), qPrintable(x));
    QVERIFY(bam("Cancel"));
    QTRY_VERIFY(!tren());
  }

  // A 16-digit count or a 20-digit float is told in the dialog; the program goes on, the figures
  // say nothing wrong, and neither the Z report nor the close go on until it is mended.
  void amountsBeyondTheBound_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("counted, 16 digits") << "demThucTe" << "1234567890123456";
    QTest::newRow("float, 20 digits") << "tonDauCa" << "12345678901234567890";
  }
  void amountsBeyondTheBound() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    chuanBi();
    dev->hang("/api/v1/notices");
    MayInGia may;
    QVERIFY(may.batDau());
    awaitTask(q->db->setSetting("printers.bill", QString(R"({"ip":"127.0.0.1","port":%1})").arg(may.port())));
    QVERIFY(moCa());
    PosScreenThu t(screen);
    t.datHoaDonCa({Json{{"code", "A1"}, {"total", 30}, {"method", "cash"}}});
    const int before = app::rootRebuild().value();
    app::chayNen(t.onSetting("session"));
    QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>(field));
    vpChoYen(tren()->noiDung());
    NutBam* dong = tren()->findChild<NutBam*>("Close session & lock");
    const QPoint dongTai = dong->mapTo(win.get(), QPoint());
    tren()->findChild<QLineEdit*>(field)->setText(typed);
    Text* loi = tren()->findChild<Text*>("loiSoCa");
    QVERIFY(loi && loi->isVisible());
    QCOMPARE(loi->text(), QString("Enter an amount of at most 999,999,999,999."));
    // Seen whatever the scroll of the rows (it stands outside them, above the buttons), whole,
    // and the buttons stay where they were.
    vpChoYen(tren()->noiDung());
    for (QWidget* p = loi->parentWidget(); p; p = p->parentWidget()) QVERIFY(!qobject_cast<QScrollArea*>(p));
    QVERIFY(loi->height() >= loi->heightForWidth(loi->width()));
    QVERIFY(tren()->noiDung()->rect().contains(QRect(loi->mapTo(tren()->noiDung(), QPoint()), loi->size())));
    QCOMPARE(dong->mapTo(win.get(), QPoint()), dongTai);
    QCOMPARE(tren()->findChild<Text*>("chenhLech")->text(), QString("—"));
    QVERIFY(bam("Print Z-report"));
    QVERIFY(bam("Close session & lock"));
    QCoreApplication::processEvents();
    QVERIFY(tren() && tren()->findChild<Text*>("loiSoCa"));
    QCOMPARE(app::rootRebuild().value(), before);
    QVERIFY(may.dong().isEmpty());
    tren()->findChild<QLineEdit*>(field)->setText("30");
    QVERIFY(!loi->isVisible());
    QVERIFY(bam("Close session & lock"));
    QTRY_COMPARE(app::rootRebuild().value(), before + 1);
  }

  // The open shift is on disk: a new screen state of the same cashier (a restart after a kill,
  // a lock) takes up its start, float, sales and deposits; after "Close session & lock" the next
  // one starts empty, and so does another cashier's.
  void openShiftSurvivesARestart() {
    chuanBi();
    dev->hang("/api/v1/notices");
    awaitTask(q->db->setSetting("cai_dat_quan", R"({"start_shift":"1"})"));
    {
      QVERIFY(moCa());
      PosScreenThu t(screen);
      QTRY_COMPARE(dbt::num(q->dir.filePath("store.sqlite"), "SELECT COUNT(*) FROM app_settings WHERE key = 'ca.phien' AND value <> ''"), 1);
      QTRY_VERIFY(!t.dangTaiMon());
      app::chayNen(t.moCa());
      QLineEdit* f = nullptr;
      QTRY_VERIFY(tren() && (f = tren()->findChild<QLineEdit*>("tienDauCa")));
      f->setText("100");
      QVERIFY(bam("OK"));
      QTRY_VERIFY(t.daMoCa());
      // Two sales paid through the payment dialog and one cash deposit.
      for (double gia : {30.0, 12.0}) {
        t.banHienTai() = 9001;
        t.cac().cua(9001).openedAt = QDateTime::currentDateTime();
        t.cac().cua(9001).lines = {CartLine("11", "1", "Tea", 1, gia)};
        t.cac().cua(9001).kmOff = true;
        QVERIFY(vpTraQuaHop(t, *win));
      }
      QTRY_COMPARE(t.hoaDonTrongCa().soMuc, 2);
      t.themCocCa("cash", 40, "c1");
      QTRY_COMPARE(dbt::str(q->dir.filePath("store.sqlite"), "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ca.coc'), '')"),
                   QString(R"([{"cach":"cash","tien":40.0,"loai":"coc","id":"c1"}])"));
      QCOMPARE(t.soLieuCa().tienMat, 42.0);
    }
    // The screen goes without ending the session.
    const QDateTime batDau = PosScreenThu(screen).batDauPhien();
    screen->roiKhoi();
    win.reset();
    screen = nullptr;
    {
      QVERIFY(moCa());
      PosScreenThu t(screen);
      QTRY_COMPARE(t.hoaDonTrongCa().soMuc, 2);
      QVERIFY(t.daMoCa());
      QCOMPARE(t.tienDauCa(), 100.0);
      QCOMPARE(t.batDauPhien(), batDau);
      QCOMPARE(t.soLieuCa().tienMat, 42.0);
      QCOMPARE(t.soLieuCa().cocTienMat, 40.0);
      QCOMPARE(t.soLieuCa().soDon, 2);
      QTRY_VERIFY(TyGia::capNhatLuc);  // the store's đồng, without decimals
      app::chayNen(t.onSetting("session"));
      QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>("demThucTe"));
      // The float as entered; the count starts from what the drawer should hold.
      QCOMPARE(tren()->findChild<QLineEdit*>("tonDauCa")->text(), QString("100"));
      QCOMPARE(tren()->findChild<QLineEdit*>("demThucTe")->text(), QString("182"));
      QCOMPARE(tren()->findChild<Text*>("chenhLech")->text(), QString("+0"));
      QVERIFY(bam("Close session & lock"));
      QTRY_COMPARE(dbt::str(q->dir.filePath("store.sqlite"), "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ca.phien'), '')"), QString());
    }
    screen->roiKhoi();
    win.reset();
    screen = nullptr;
    q->session->setDaDangNhap(true);
    {
      QVERIFY(moCa());
      PosScreenThu t(screen);
      QTRY_COMPARE(dbt::num(q->dir.filePath("store.sqlite"), "SELECT COUNT(*) FROM app_settings WHERE key = 'ca.phien' AND value <> ''"), 1);
      QTRY_VERIFY(t.daNapCa());
      QCOMPARE(t.hoaDonTrongCa().soMuc, 0);
      QVERIFY(!t.daMoCa());
      QCOMPARE(t.soLieuCa().cocTienMat, 0.0);
    }
  }

  // A sale the store file refused (a full disk) is kept in the bill backup journal only: it is in
  // the shift's figures at once, after a restart while the disk is still full, and after the
  // disk took writes again (queued from the journal with its summaries) and a restart: once,
  // never twice; End Session says so and its count starts from what the drawer holds.
  void aSaleOnlyTheJournalHoldsStaysInTheShift() {
    sqlite_day::caiDat();  // before the store file is opened
    chuanBi();
    dev->hang("/api/v1/notices");
    const QString file = q->dir.filePath("store.sqlite");
    const auto hoaDon = [&] { return dbt::num(file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice'"); };
    const auto datBan = [](PosScreenThu& t, double gia) {
      t.banHienTai() = 9001;
      t.cac().cua(9001).openedAt = QDateTime::currentDateTime();
      t.cac().cua(9001).lines = {CartLine("11", "1", "Tea", 1, gia)};
      t.cac().cua(9001).kmOff = true;
    };
    const auto khoiDongLai = [&] {
      screen->roiKhoi();
      win.reset();
      screen = nullptr;
      return moCa();
    };
    const auto day = qScopeGuard([] { sqlite_day::day() = false; });
    {
      QVERIFY(moCa());
      PosScreenThu t(screen);
      QTRY_VERIFY(t.daNapCa());
      datBan(t, 30);
      QVERIFY(vpTraQuaHop(t, *win));
      QTRY_COMPARE(hoaDon(), 1);
      sqlite_day::day() = true;
      datBan(t, 12);
      QVERIFY(vpTraQuaHop(t, *win));
      QCOMPARE(t.soLieuCa().soDon, 2);
      QCOMPARE(t.soLieuCa().tienMat, 42.0);
      QCOMPARE(hoaDon(), 1);
    }
    // A restart on the full disk: the journal's sale is counted from the journal.
    QVERIFY(khoiDongLai());
    {
      PosScreenThu t(screen);
      QTRY_VERIFY(t.daNapCa());
      QVERIFY(!t.loiDocCa());
      QCOMPARE(t.soLieuCa().soDon, 2);
      QCOMPARE(t.soLieuCa().tienMat, 42.0);
      QCOMPARE(hoaDon(), 1);
      QTRY_VERIFY(TyGia::capNhatLuc);
      app::chayNen(t.onSetting("session"));
      QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>("demThucTe"));
      QCOMPARE(tren()->findChild<QLineEdit*>("demThucTe")->text(), QString("42"));
      QStringList rows;
      for (Text* x : tren()->findChildren<Text*>()) rows << x->text();
      QVERIFY2(rows.indexOf("Orders") >= 0 && rows.value(rows.indexOf("Orders") + 1) == "2", qPrintable(rows.join('|')));
      QVERIFY(bam("Cancel"));
      QTRY_VERIFY(!tren());
      // The disk takes writes again: the push tick's catch-up queues the journal's sale, with its
      // summaries, in one transaction.
      sqlite_day::day() = false;
      awaitTask(q->db->setSetting("thu.ghi", "1"));
      QTRY_COMPARE_WITH_TIMEOUT(hoaDon(), 2, 20000);
      QCOMPARE(t.soLieuCa().soDon, 2);
    }
    QVERIFY(khoiDongLai());
    {
      PosScreenThu t(screen);
      QTRY_VERIFY(t.daNapCa());
      QCOMPARE(t.soLieuCa().soDon, 2);
      QCOMPARE(t.soLieuCa().tienMat, 42.0);
      QCOMPARE(so_lieu_ca::docDong(awaitTask(q->db->getSetting("ca.hd")).value_or(QString()).toUtf8()).size(), 2);
    }
  }

  // Where the store requires a shift, no money is taken or given back before one is started,
  // whichever way: a table's payment (its lines came without the product gate: restored, from a
  // tablet, another terminal), equal shares, a sale on credit, a table deposit, a deposit's
  // refund, a customer return. Each opens the start-shift dialog and records nothing.
  void noMoneyBeforeTheShift_data() {
    QTest::addColumn<QString>("way");
    for (const char* w : {"pay", "split", "credit", "deposit", "refund", "return"}) QTest::newRow(w) << QString(w);
  }
  void noMoneyBeforeTheShift() {
    QFETCH(QString, way);
    chuanBi();
    dev->hang("/api/v1/notices");
    awaitTask(q->db->setSetting("cai_dat_quan", R"({"start_shift":"1","sell_on_credit":"1","allow_return":"1"})"));
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.daNapCa());
    QTRY_VERIFY(t.caiDatQuan().batMoCa());
    t.capNhat([&] {
      t.banHienTai() = 3;
      t.cac().cua(3).openedAt = QDateTime::currentDateTime();
      t.cac().cua(3).lines << CartLine("p", "v", "Tea", 2, 2.5);
    });
    const qint64 posts = dev->requestsTo("/api/v1/deposits", "POST").size() + dev->requestsTo("/api/v1/returns/lookup").size();
    const NenThu<> viec([](PosScreenThu t, QString way) -> QCoro::Task<> {
      if (way == "pay") co_await t.pay();
      else if (way == "split") co_await t.chiaDeu();
      else if (way == "credit") co_await t.ghiNoNhanh();
      else if (way == "deposit") co_await t.nhanCoc(3, "cash", QDateTime::currentDateTime().addDays(1), "Hoa", std::nullopt, 50000, 2);
      else if (way == "refund") {
        const CocBan coc{"cash", 9, "C-9", 50000};
        co_await t.dongCoc(3, coc, "refund");
      }
      else co_await t.returnGoods();
    }(t, way));
    QLineEdit* f = nullptr;
    QTRY_VERIFY(tren() && (f = tren()->findChild<QLineEdit*>("tienDauCa")));
    QTRY_VERIFY(viec.xong());
    QVERIFY(!win->findChild<QWidget*>("hopTraHang"));
    QCOMPARE(dbt::num(q->dir.filePath("store.sqlite"), "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice'"), 0);
    QCOMPARE(dev->requestsTo("/api/v1/deposits", "POST").size() + dev->requestsTo("/api/v1/returns/lookup").size(), posts);
    QVERIFY(t.cac().tim(3) && t.cac().tim(3)->lines.size() == 1);
    QVERIFY(bam("Cancel"));
    QTRY_VERIFY(!tren());
    QVERIFY(!t.daMoCa());
  }

  // A shift kept on disk that cannot be read is said in End Session (and the state says why, for
  // the store file's repair), never shown as a shift without sales.
  void anUnreadableShiftIsSaid() {
    chuanBi();
    dev->hang("/api/v1/notices");
    const QString file = q->dir.filePath("store.sqlite");
    awaitTask(q->db->getSetting("-"));
    dbt::exec(file, {"DROP TABLE setting_parts"});
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.daNapCa());
    QVERIFY(t.loiDocCa());
    QVERIFY2(t.loiDocCa()->contains("setting_parts"), qPrintable(*t.loiDocCa()));
    app::chayNen(t.onSetting("session"));
    QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>("demThucTe"));
    Text* loi = tren()->findChild<Text*>("loiDocCa");
    QVERIFY(loi);
    QVERIFY(loi->text().startsWith("The shift kept on this terminal could not be read"));
    QVERIFY(bam("Cancel"));
  }

  // The hotel's money is the shift's: with the store requiring a shift, a folio payment is
  // refused before it leaves and the start-shift dialog opens; once started, a cash payment at
  // the front desk is in the drawer's expected cash, once for its request (a repeat too), and
  // after a restart.
  void hotelPaymentsAreTheShifts() {
    chuanBi("manager", 3);
    dev->hang("/api/v1/notices");
    awaitTask(q->db->setSetting("cai_dat_quan", R"({"start_shift":"1"})"));
    const QStringList duong{"stays", "501", "payment"};
    const Json body{{"req_id", "r-phong-1"}, {"amount", 150000}, {"method", "cash"}, {"note", ""}};
    {
      QVERIFY(moCa());
      PosScreenThu t(screen);
      QTRY_VERIFY(t.daNapCa());
      QTRY_VERIFY(t.caiDatQuan().batMoCa());
      ghi_phong::KetQua kq = awaitTask(ghi_phong::gui(*app::api(), duong, body));
      QCOMPARE(int(kq.ket), int(ghi_phong::KetQua::Ket::tuChoi));
      QCOMPARE(loi_api::loiDeHieu(kq.loi).thongBao(), QString("Start the shift first: this store takes no money before a shift is started."));
      QVERIFY(dev->postedTo("/api/v1/hotel/stays/501/payment").isEmpty());
      QLineEdit* f = nullptr;
      QTRY_VERIFY(tren() && (f = tren()->findChild<QLineEdit*>("tienDauCa")));
      f->setText("200000");
      QVERIFY(bam("OK"));
      QTRY_VERIFY(t.daMoCa());
      kq = awaitTask(ghi_phong::gui(*app::api(), duong, body));
      QVERIFY(kq.xong());
      QTRY_COMPARE(t.soLieuCa().phongTienMat, 150000.0);
      kq = awaitTask(ghi_phong::gui(*app::api(), duong, body));  // the same request again
      QVERIFY(kq.xong());
      QTRY_COMPARE(dbt::str(q->dir.filePath("store.sqlite"), "SELECT value FROM app_settings WHERE key = 'ca.coc'").count("phong.r-phong-1"), 1);
      QCOMPARE(t.soLieuCa().phongTienMat, 150000.0);
    }
    screen->roiKhoi();
    win.reset();
    screen = nullptr;
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.daNapCa());
    QCOMPARE(t.soLieuCa().phongTienMat, 150000.0);
    QTRY_VERIFY(TyGia::capNhatLuc);
    app::chayNen(t.onSetting("session"));
    QTRY_VERIFY(tren() && tren()->findChild<QLineEdit*>("demThucTe"));
    QCOMPARE(tren()->findChild<QLineEdit*>("tonDauCa")->text(), QString("200000"));
    QCOMPARE(tren()->findChild<QLineEdit*>("demThucTe")->text(), QString("350000"));
    QStringList rows;
    for (Text* x : tren()->findChildren<Text*>()) rows << x->text();
    QVERIFY2(rows.contains("Hotel in cash (net)"), qPrintable(rows.join('|')));
    QVERIFY(bam("Cancel"));
  }

  // A sale kept in the journal only when the program stops, the disk taking writes again by the
  // next start: that start's re-queue appends its part while the shift is taken up, and the shift
  // counts it once, whichever comes first.
  void aJournalOnlySaleQueuedAtTheNextStartCountsOnce() {
    sqlite_day::caiDat();
    chuanBi();
    dev->hang("/api/v1/notices");
    const QString file = q->dir.filePath("store.sqlite");
    const auto day = qScopeGuard([] { sqlite_day::day() = false; });
    for (int lan = 0; lan < 3; ++lan) {
      {
        QVERIFY(moCa());
        PosScreenThu t(screen);
        QTRY_VERIFY(t.daNapCa());
        QCOMPARE(t.soLieuCa().soDon, lan);
        sqlite_day::day() = true;
        t.banHienTai() = 9001;
        t.cac().cua(9001).openedAt = QDateTime::currentDateTime();
        t.cac().cua(9001).lines = {CartLine("11", "1", "Tea", 1, 10)};
        t.cac().cua(9001).kmOff = true;
        QVERIFY(vpTraQuaHop(t, *win));
        QCOMPARE(t.soLieuCa().soDon, lan + 1);
      }
      screen->roiKhoi();
      win.reset();
      screen = nullptr;
      sqlite_day::day() = false;
    }
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.daNapCa());
    QCOMPARE(t.soLieuCa().soDon, 3);
    QCOMPARE(t.soLieuCa().tienMat, 30.0);
    QTRY_COMPARE(dbt::num(file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice'"), 3);
    QCOMPARE(so_lieu_ca::docDong(awaitTask(q->db->getSetting("ca.hd")).value_or(QString()).toUtf8()).size(), 3);
  }

  // A long shift is read from the sums kept of it: a start keeps them up to the last part it
  // read, the sales after it bring them up to date every so many, and the next start reads only
  // the parts after them; the figures are the parts' own.
  void aLongShiftIsReadFromItsSums() {
    chuanBi();
    dev->hang("/api/v1/notices");
    const QString file = q->dir.filePath("store.sqlite");
    awaitTask(q->db->getSetting("-"));
    // Written beside the screen's own connection, in one transaction that waits for its turn.
    const auto ghiSql = [&](const QStringList& sql) {
      SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
      db.setBusyTimeout(10'000);
      SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
      for (const QString& x : sql) db.exec(x.toStdString());
      tx.commit();
    };
    const auto ghiBan = [&](int tu, int den) {
      QStringList sql;
      for (int i = tu; i < den; ++i)
        sql << QString("INSERT INTO setting_parts (key, value) VALUES ('ca.hd', '%1\n')")
                   .arg(QString::fromStdString(Json{{"code", "BL." + std::to_string(i)}, {"total", 10.5}, {"method", "cash"}}.dump()));
      ghiSql(sql);
    };
    const auto maxId = [&] { return dbt::num(file, "SELECT MAX(id) FROM setting_parts WHERE key = 'ca.hd'"); };
    const auto den = [&] {
      return dbt::num(file, "SELECT COALESCE(json_extract((SELECT value FROM app_settings WHERE key = 'ca.tong'), '$.den'), -1)");
    };
    {
      QVERIFY(moCa());
      PosScreenThu t(screen);
      QTRY_VERIFY(t.daNapCa());
    }
    ghiBan(0, 600);
    screen->roiKhoi();
    win.reset();
    screen = nullptr;
    {
      QVERIFY(moCa());
      PosScreenThu t(screen);
      QTRY_VERIFY(t.daNapCa());
      QCOMPARE(t.soLieuCa().soDon, 600);
      QCOMPARE(t.soLieuCa().tienMat, 6300.0);
      QTRY_COMPARE(den(), maxId());
      // Sales of this screen, each in the backup log and the outbox: the sums kept follow every
      // so many, and the log's re-queue mark passes their lines.
      ghiBan(600, 600 + PosScreenThu::kGopCa);
      const QString log = app_db::thuMucDuLieu() + '/' + SoDen::tenTep(3, 5);
      {
        SoDen so(log);
        QStringList hang;
        for (int i = 0; i < PosScreenThu::kGopCa; ++i) {
          const QString uuid = QStringLiteral("u-%1").arg(i);
          QVERIFY(so.ghiDong(so.bayGio(), QStringLiteral("X%1").arg(i), uuid, R"({"n":1})"));
          hang << QStringLiteral("INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) VALUES ('%1', 'invoice', '{}', 1, 0)").arg(uuid);
        }
        ghiSql(hang);
      }
      for (int i = 0; i < PosScreenThu::kGopCa; ++i) t.themBanCa({Json{{"code", "X" + std::to_string(i)}, {"total", 1}, {"method", "cash"}}});
      QTRY_COMPARE(den(), maxId());
      QTRY_COMPARE(dbt::num(file, "SELECT COALESCE(json_extract((SELECT value FROM app_settings WHERE key = 'so_den.xep_lai'), '$.cuoi'), -1)"),
                   QFileInfo(log).size());
    }
    // The parts before the sums are no longer read: one changed under them changes nothing.
    ghiSql({"UPDATE setting_parts SET value = '{\"code\":\"Z\",\"total\":1000000,\"method\":\"cash\"}\n' WHERE id = "
            "(SELECT MIN(id) FROM setting_parts WHERE key = 'ca.hd')"});
    ghiBan(1000, 1010);
    screen->roiKhoi();
    win.reset();
    screen = nullptr;
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.daNapCa());
    QCOMPARE(t.soLieuCa().soDon, 600 + PosScreenThu::kGopCa + 10);
    QCOMPARE(t.soLieuCa().tienMat, 10.5 * (600 + PosScreenThu::kGopCa + 10));
  }

  // "Synchronize everything" with a table whose draft the back end never answers: the "Reason"
  // row is the error mapping's message, not the raw failure with the request's address.
  void syncReasonInTheMappingsWords() {
    chuanBi();
    dev->hang("/api/v1/notices");
    QVERIFY(moCa());
    PosScreenThu t(screen);
    dev->drop("/api/v1/invoices");
    t.capNhat([&] {
      t.cac().cua(3).openedAt = QDateTime::currentDateTime();
      t.cac().cua(3).lines << CartLine("p", "v", "Tea", 1, 2.5);
    });
    awaitTask(t.banMo().dayBanDangMo(3));
    QCOMPARE(t.cac().chuaDay, QList<qint64>{3});
    auto job = t.syncNow();
    QWidget* box = nullptr;
    QTRY_VERIFY((box = win->findChild<QWidget*>("ketQuaDongBo")));
    QStringList shown;
    for (Text* x : box->findChildren<Text*>()) shown << x->text();
    const qsizetype at = shown.indexOf("Reason");
    QVERIFY2(at >= 0 && at + 1 < shown.size(), qPrintable(shown.join(" | ")));
    QCOMPARE(shown[at + 1], QString("The connection to the server broke before its answer arrived."));
    QVERIFY2(!shown.join(" | ").contains("127.0.0.1"), qPrintable(shown.join(" | ")));
    tren()->dong();
    awaitTask(std::move(job));
  }

  // "Synchronize products" on the empty catalog panel when the download fails: the mapping's
  // message follows the fixed text.
  void syncProductsFailureInTheMappingsWords() {
    chuanBi();
    dev->hang("/api/v1/notices");
    dev->drop("/api/v1/catalog");
    QVERIFY(moCa());
    PosScreenThu t(screen);
    // The panel beside the tables (the Products tab has one of its own).
    const auto hien = [this]() -> NutBam* {
      for (NutBam* b : win->findChildren<NutBam*>("nutTaiThucDon"))
        if (b->isVisible()) return b;
      return nullptr;
    };
    NutBam* nut = nullptr;
    QTRY_VERIFY((nut = hien()));
    // The start's own download may still run (a press meanwhile gives nothing back): its end first.
    QTRY_VERIFY(app::sync() && !app::sync()->dangKeo());
    QTRY_VERIFY((nut = hien()));
    QTest::mouseClick(nut, Qt::LeftButton);
    QTRY_VERIFY(t.tinNhan().startsWith("Could not pull the product list"));
    QCOMPARE(t.tinNhan(), QString("Could not pull the product list: The connection to the server broke before its answer arrived."));
  }

  // While the till is locked the keyboard stays on the lock screen: every Tab stop (forwards and
  // back) is on it; a control behind it given the focus hands it back; Space and Enter reach
  // nothing behind it, not "PAY" of an order with lines.
  void lockHoldsTheKeyboard() {
    chuanBi();
    dev->hang("/api/v1/notices");
    QVERIFY(moCa());
    PosScreenThu t(screen);
    t.capNhat([&] {
      t.banHienTai() = 3;
      t.cac().cua(3).openedAt = QDateTime::currentDateTime();
      t.cac().cua(3).lines << CartLine("p", "v", "Tea", 1, 2.5);
    });
    NutBam* pay = nullptr;
    for (NutBam* b : screen->findChildren<NutBam*>("nutPay"))
      if (b->isVisible()) pay = b;
    QVERIFY(pay);
    app::chayNen(t.khoaMay());
    ManHinhKhoa* lock = nullptr;
    QTRY_VERIFY((lock = screen->findChild<ManHinhKhoa*>()) && lock->isVisible());
    const auto trenKhoa = [lock] {
      QWidget* f = QApplication::focusWidget();
      return f && (f == lock || lock->isAncestorOf(f));
    };
    QTRY_VERIFY(trenKhoa());
    QSet<QWidget*> dung;
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(win->windowHandle(), i < 30 ? Qt::Key_Tab : Qt::Key_Backtab, i < 30 ? Qt::NoModifier : Qt::ShiftModifier);
      QVERIFY2(trenKhoa(), qPrintable(QString("stop %1 on %2").arg(i).arg(QApplication::focusWidget()
                                                                          ? QApplication::focusWidget()->metaObject()->className()
                                                                          : "nothing")));
      dung.insert(QApplication::focusWidget());
    }
    // The stops are the lock's controls, each one visible as focused: the password, "Unlock",
    // "Sign in as another user" (no stop on a container that shows nothing).
    QSet<QString> ten;
    for (QWidget* w : dung) ten.insert(w->objectName());
    QCOMPARE(ten, (QSet<QString>{"matKhau", "nutMoKhoa", "nutKhacNguoi"}));
    pay->setFocus();
    QVERIFY(trenKhoa());
    const quint64 tu = app::thuTuNen();
    QTest::keyClick(pay, Qt::Key_Space);
    QTest::keyClick(pay, Qt::Key_Return);
    QTest::keyClick(win->windowHandle(), Qt::Key_Space);
    QTest::keyClick(win->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    // Keys sent to the product search behind the lock type nothing there.
    QLineEdit* tim = nullptr;
    for (QLineEdit* o : screen->findChildren<QLineEdit*>("oTim"))
      if (o->isVisible()) tim = o;
    QVERIFY(tim);
    QVERIFY(tim->text().isEmpty());
    QTest::keyClicks(tim, QStringLiteral("tea"));
    QTest::keyClick(tim, Qt::Key_Return);
    QCOMPARE(tim->text(), QString());
    QTRY_COMPARE(app::soViecNenTu(tu), 0);  // what a key started has ended
    QVERIFY(!tren());
    QVERIFY(lock->isVisible());
  }

  void twoEscapesOneLock() {
    chuanBi();
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A change waits to be saved, so the lock screen comes after the save; the second key finds
    // the lock in progress (or the lock screen already up) and opens nothing.
    awaitTask(t.moBanMoi(3));
    t.capNhat([&] { t.cac().cua(3).lines << CartLine("p", "v", "Tea", 1, 2.5); });
    QVERIFY(t.phim(&esc));
    t.phim(&esc);
    QTRY_VERIFY(screen->findChild<ManHinhKhoa*>());
    QCoreApplication::processEvents();
    QCOMPARE(screen->findChildren<ManHinhKhoa*>().size(), 1);
  }

  // Every way the management web can fail ends in the dialog with the mapped error: no link, a
  // link that is not a secure address of the chain's web (refused, never handed on), no
  // network, and a browser that does not open it.
  void managementWebFailures_data() {
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("first");
    const QString refused = "The server returned a link that is not a secure address of the chain's management web.";
    QTest::newRow("no url") << "no url" << "" << "The server returned no link";
    QTest::newRow("not a web link") << "reply" << "file:///etc/passwd" << refused;
    QTest::newRow("another host") << "reply" << "https://evil.example/web/home" << refused;
    QTest::newRow("an international host") << "reply" << "https://xn--dmo-bla.vantiro.example/web" << refused;
    QTest::newRow("an encoded new line") << "reply" << "{server}/web/home%0Aevil" << refused;
    QTest::newRow("answer lost") << "drop" << "" << "The connection to the server broke before its answer arrived.";
    QTest::newRow("the browser fails") << "browser" << ""
                                       << "The web browser did not open the link (xdg-open exited with code 4).";
  }
  void managementWebFailures() {
    QFETCH(QString, ca);
    QFETCH(QString, url);
    QFETCH(QString, first);
    chuanBi();
    QVERIFY(moCa());
    PosScreenThu t(screen);
    TrinhDuyetGia browser(4);
    url.replace("{server}", dev->url());
    if (ca == "no url") dev->control("/__dev/terminal", {{"sso_url", false}});
    if (ca == "reply") dev->reply("/api/v1/web-sso", 200, Json{{"success", true}, {"data", {{"url", url.toStdString()}}}});
    if (ca == "drop") dev->drop("/api/v1/web-sso");
    app::chayNen(t.onSetting("manage_store"));
    QCOMPARE(tieuDe(), QString("Could not open the management web"));
    QVERIFY2(noiDung().startsWith(first + "\n"), qPrintable(noiDung()));
    QVERIFY(noiDung().endsWith("\n\nThe management web lives on the server, so it needs a network. Selling keeps working offline as usual."));
    if (ca == "drop") QVERIFY(noiDung().contains("The network is up; the answer was lost on the way."));
    if (ca == "reply") QVERIFY(noiDung().contains("\nNothing was opened. Tell the chain manager.\n"));
    QCOMPARE(browser.opened().size(), ca == "browser" ? 1 : 0);
    QVERIFY(!dev->requestsTo("/api/v1/web-sso").isEmpty());
  }

  // The Hotel tab's management-web chip goes through the terminal action's own routine: the
  // same link check, messages and browser, at the board's target, in the language in force.
  void hotelTabManagementWeb() {
    chuanBi("manager", 3);
    QVERIFY(moCa());
    PosScreenThu t(screen);
    DsPhongDangO ks;
    ks.hotel = true;
    t.capNhat([&] {
      t.dsPhongDangO() = ks;
      t.tabHienTai() = man_hinh_ban::kKhachSan;
    });
    NutBam* chip = nullptr;
    QTRY_VERIFY((chip = screen->findChild<NutBam*>("chipKhaiBao")) && chip->isVisible());
    {
      TrinhDuyetGia browser(0);
      QTest::mouseClick(chip, Qt::LeftButton);
      QTRY_COMPARE(browser.opened().size(), 1);
      const QString opened = browser.opened().value(0);
      QVERIFY2(opened.startsWith(dev->url() + "/web/registration?user="), qPrintable(opened));
      QCOMPARE(t.tinNhan(), QString("Opening the management web…"));
      QVERIFY(!tren());
    }
    dev->reply("/api/v1/web-sso", 200, Json{{"success", true}, {"data", {{"url", "https://evil.example/x"}}}});
    awaitTask(NgonNgu::doi("vi", *q->prefs));
    TrinhDuyetGia browser(0);
    QTest::mouseClick(chip, Qt::LeftButton);
    QCOMPARE(tieuDe(), QString("Could not open the management web"));
    const auto shown = [&](const char* name) { return tren()->findChild<Text*>(name)->hienThi(); };
    QCOMPARE(shown("tieuDe"), QString::fromUtf8("Không mở được web quản lý"));
    QVERIFY2(shown("noiDung").startsWith(QString::fromUtf8("Máy chủ trả về một liên kết không phải địa chỉ an toàn")),
             qPrintable(shown("noiDung")));
    QVERIFY(shown("noiDung").contains(QString::fromUtf8("Chưa mở gì cả.")));
    QCOMPARE(t.tinNhan(), QString::fromUtf8("Đang mở web quản lý…"));
    QVERIFY(browser.opened().isEmpty());
    // VP_SHOT_DIR: pictures of the refusal over the Hotel tab in every palette and both
    // languages, to look at.
    if (const QString dir = qEnvironmentVariable("VP_SHOT_DIR"); !dir.isEmpty()) {
      for (const char* lang : {"vi", "en"}) {
        if (tren()) QVERIFY(bam("Close"));
        QTRY_VERIFY(!tren());
        awaitTask(NgonNgu::doi(lang, *q->prefs));
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(tieuDe(), QString("Could not open the management web"));
        for (const char* palette : {"toi", "sang", "thanchi"}) {
          PosMau::datTheoMa(palette);
          QCoreApplication::processEvents();
          win->grab().save(QString("%1/web_quan_ly_tu_choi_%2_%3.png").arg(dir, lang, palette));
        }
      }
      PosMau::datTheoMa("toi");
    }
    awaitTask(NgonNgu::doi("en", *q->prefs));
  }

  void sendLogs() {
    chuanBi();
    QVERIFY(moCa());
    PosScreenThu t(screen);
    NhatKy::reset();
    NhatKy::setFolder(q->dir.filePath("no-logs"));
    app::chayNen(t.onSetting("send_logs"));
    QCOMPARE(tieuDe(), QString("Send logs to support"));
    QCOMPARE(noiDung(), QString("There is no log on this computer yet."));
    QVERIFY(dev->requestsTo("/api/v1/pos-logs").isEmpty());
    QVERIFY(bam("Close"));
    QTRY_VERIFY(!tren());
    NhatKy::setFolder(q->dir.filePath("logs"));
    awaitTask(NhatKy::moi());
    NhatKy::i("test", "a line to send");
    NhatKy::xa();
    app::chayNen(t.onSetting("send_logs"));
    QCOMPARE(tieuDe(), QString("Logs sent"));
    QVERIFY2(noiDung().startsWith("Read this code to the support team: SUP-"), qPrintable(noiDung()));
    QVERIFY(bam("Close"));
    QTRY_VERIFY(!tren());
    dev->control("/__dev/terminal", {{"logs_refused", true}});
    app::chayNen(t.onSetting("send_logs"));
    QCOMPARE(tieuDe(), QString("Could not send the logs"));
    NhatKy::reset();
  }

  void oneNoticesRunAtATime() {
    chuanBi();
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QTRY_COMPARE(dev->requestsTo("/api/v1/notices").size(), 1);  // the run after the first frame
    QVERIFY(t.dangXemThongBao());
    const quint64 tu = app::thuTuNen();
    app::chayNen(t.keoThongBao());
    app::chayNen(t.keoThongBao());
    QTRY_COMPARE(app::soViecNenTu(tu), 0);  // both runs ended
    QCOMPARE(app::api()->client().dangChay("/api/v1/notices"), 1);  // the first run's call alone, never answered
    QCOMPARE(dev->requestsTo("/api/v1/notices").size(), 1);
  }

  void customerDisplayOneScreen() {
    chuanBi();
    QVERIFY(moCa());
    PosScreenThu t(screen);
    ManHinhKhach& k = ManHinhKhach::chung();
    const auto ungDung = k.timUngDung;
    const int song = k.choSongMs;
    // A browser that stays open until it is closed.
    QTemporaryDir thu;
    QFile f(thu.filePath("browser"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexec sleep 60\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    k.timUngDung = [p = f.fileName()] { return std::optional<QString>(p); };
    k.choSongMs = 200;
    const auto lai = qScopeGuard([&k, ungDung, song] {
      k.timUngDung = ungDung;
      k.choSongMs = song;
    });
    app::chayNen(t.batTatManKhach());
    QCOMPARE(tieuDe(), QString("Customer display"));
    QVERIFY(noiDung().startsWith("Only one screen is connected, so the customer display opened in a window"));
    QVERIFY(k.dangBat());
    QCOMPARE(awaitTask(q->db->getSetting("second_screen")), std::optional<QString>("1"));
    // The page's snapshot is this screen's.
    QCOMPARE(k.layAnh().value_or(Json())["quan"], Json("Riverside"));
    QVERIFY(bam("Close"));
    awaitTask(t.batTatManKhach());
    QVERIFY(!k.dangBat());
    QCOMPARE(awaitTask(q->db->getSetting("second_screen")), std::optional<QString>("0"));
    QTRY_COMPARE(t.tinNhan(), QString("Customer display: TURNED OFF"));
  }

  // A browser that ends at once did not open the display: it is said so, in the language shown,
  // and the display stays off.
  void customerDisplayWhoseBrowserEndsAtOnce_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("shown");
    QTest::newRow("en") << "en" << "Could not open the customer display: the browser closed at once (exit code 1)";
    QTest::newRow("vi") << "vi" << "Không mở được màn hình khách: trình duyệt đóng ngay sau khi mở (mã thoát 1)";
  }
  void customerDisplayWhoseBrowserEndsAtOnce() {
    QFETCH(QString, lang);
    QFETCH(QString, shown);
    NgonNguThu ngonNgu(lang);
    chuanBi();
    QVERIFY(moCa());
    PosScreenThu t(screen);
    ManHinhKhach& k = ManHinhKhach::chung();
    const auto ungDung = k.timUngDung;
    k.timUngDung = [] { return std::optional<QString>("/bin/false"); };
    const auto lai = qScopeGuard([&k, ungDung] { k.timUngDung = ungDung; });
    app::chayNen(t.batTatManKhach());
    QCOMPARE(tieuDe(), QString("Customer display"));
    QCOMPARE(tren()->findChild<Text*>("noiDung")->hienThi(), shown);
    QVERIFY(!k.dangBat());
    QVERIFY(awaitTask(q->db->getSetting("second_screen")) != std::optional<QString>("1"));
    QVERIFY(bam("Close"));
  }

  // An on-screen keyboard that is not installed is named, in the language shown.
  void keyboardNotInstalledIsNamed() {
    chuanBi();
    QVERIFY(moCa());
    PosScreenThu t(screen);
    QTemporaryDir rong;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", rong.path().toUtf8());
    const auto lai = qScopeGuard([path] { qputenv("PATH", path); });
    awaitTask(t.openKeyboard());
    QCOMPARE(t.tinNhan(), QString("Could not open the on-screen keyboard: onboard is not installed"));
    NgonNguThu vi;
    awaitTask(t.openKeyboard());
    QCOMPARE(t.tinNhan(), QString("Không mở được bàn phím ảo: onboard chưa được cài đặt"));
  }
};

VP_TEST(PosScreenCaTest)
#include "pos_screen_ca_test.moc"
