// The session's figures: one order per invoice whatever its payers, the prepaid and deposit
// parts, the transfer as what is left, the drawer's other movements, and the reconciliation;
// the sums kept instead of the summaries are the summaries' own, whatever their order or
// grouping, and read back exactly.
#include <random>

#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "payment/so_lieu_ca.h"
#include "test_registry.h"

namespace {
Json jCa(const char* text) { return *doc_json::phanTich(std::string_view(text)); }

// A day's summaries: sales of one to three payers, every method, amounts with up to 4 decimals.
QList<QList<Json>> ngay(int soBan, unsigned seed) {
  std::mt19937 r(seed);
  const char* cach[] = {"cash", "bank_transfer", "prepaid", "room_charge", "credit", "deposit", "card"};
  QList<QList<Json>> out;
  for (int i = 0; i < soBan; ++i) {
    QList<Json> ban;
    const int n = 1 + int(r() % 3);
    for (int k = 0; k < n; ++k) {
      Json e{{"code", "BL." + std::to_string(i)}, {"total", double(r() % 100000000) / 10000.0}, {"method", cach[r() % 7]}};
      if (e["method"] == "prepaid") e["prepaid"] = double(r() % 10000) / 100.0;
      e["surcharge"] = k == 0 ? double(r() % 1000) / 100.0 : 0.0;
      e["reduction"] = k == 0 ? double(r() % 1000) / 10.0 : 0.0;
      e["vat"] = k == 0 ? double(r() % 100000) / 10000.0 : 0.0;
      if (e["method"] == "deposit" && r() % 2) e["deposit_change"] = double(r() % 5000) / 100.0;
      ban << e;
    }
    out << ban;
  }
  return out;
}

}  // namespace

class SoLieuCaTest : public QObject {
  Q_OBJECT
 private slots:
  void emptySession() {
    const SoLieuCa s = SoLieuCa::tinh(QList<Json>{}, {});
    QCOMPARE(s.soDon, 0);
    QCOMPARE(s.doanhThu, 0.0);
    QCOMPARE(s.demBanDau(), 0.0);
    QCOMPARE(so_lieu_ca::chenhLech(s.chenhLech(0, s.demBanDau())), QString("+0.00"));
  }

  void figuresByMethod() {
    const QList<Json> hd = {
        // One invoice split between a cash and a transfer payer: one order, extras once.
        jCa(R"({"code":"A1","total":30,"method":"cash","surcharge":2,"reduction":1.5,"vat":3})"),
        jCa(R"({"code":"A1","total":20,"method":"bank_transfer","surcharge":0,"reduction":0,"vat":0})"),
        // A prepaid card paid 30 of 50.
        jCa(R"({"code":"A2","total":50,"method":"prepaid","prepaid":30,"surcharge":0,"reduction":0,"vat":0})"),
        // Room, credit, and a bill paid partly from a deposit.
        jCa(R"({"code":"A3","total":12.5,"method":"room_charge"})"),
        jCa(R"({"code":"A4","total":8,"method":"credit"})"),
        jCa(R"({"code":"A5","total":10,"method":"cash"})"),
        jCa(R"({"code":"A5","total":5,"method":"deposit","surcharge":0})"),
        // A method the figures do not know counts as transfer; a missing total counts 0.
        jCa(R"({"code":"A6","total":"4.25","method":"vietqr_other"})"),
        jCa(R"({"code":"A6","method":"cash"})"),
    };
    const SoLieuCa s = SoLieuCa::tinh(hd, {{"cash", 40}, {"cash", -25}, {"bank_transfer", 10}});
    QCOMPARE(s.soDon, 6);
    QCOMPARE(s.doanhThu, 139.75);
    QCOMPARE(s.tienMat, 60.0);  // 30 + (50 - 30) + 10
    QCOMPARE(s.theTraTruoc, 30.0);
    QCOMPARE(s.tinhPhong, 12.5);
    QCOMPARE(s.ghiNo, 8.0);
    QCOMPARE(s.truCoc, 5.0);
    QCOMPARE(s.chuyenKhoan, 24.25);  // 20 + 4.25
    QCOMPARE(s.phuThu, 2.0);
    QCOMPARE(s.giamGia, 1.5);
    QCOMPARE(s.vat, 3.0);
    QCOMPARE(s.cocTienMat, 15.0);
    QCOMPARE(s.cocChuyenKhoan, 10.0);
    // Deposits in cash raise the counted start and the expected cash.
    QCOMPARE(s.demBanDau(), 75.0);
    QCOMPARE(s.duKien(0), 75.0);
    QCOMPARE(s.chenhLech(0, s.demBanDau()), 0.0);
  }

  // Every movement of the drawer is in what it should hold: the float as entered, a deposit's
  // change handed back above its bill (in the deposit's summary), the refunds of returns, the
  // hotel's cash; the other methods are shown apart and move no cash.
  void everyMovementOfTheDrawer() {
    const QList<Json> hd = {
        jCa(R"({"code":"B1","total":50000,"method":"cash"})"),
        // A deposit of 70,940 paid a bill of 50,000: 20,940 handed back from the drawer.
        jCa(R"({"code":"B2","total":50000,"method":"deposit","deposit_change":20940})"),
    };
    QList<TienCa> ds;
    ds << TienCa{"cash", 70940, "coc", "coc:r1"};                // the deposit taken in this shift
    ds << TienCa{"cash", -25650, "tra_hang", "tra_hang:r2"};     // a return refunded in cash
    ds << TienCa{"bank_transfer", -9000, "tra_hang", "tra_hang:r3"};
    ds << TienCa{"cash", 600000, "phong", "phong:r4"};           // a folio payment in cash
    ds << TienCa{"card", 300000, "phong", "phong:r5"};
    const SoLieuCa s = SoLieuCa::tinh(hd, ds);
    QCOMPARE(s.cocTienMat, 50000.0);  // 70,940 in, 20,940 back
    QCOMPARE(s.hoanTienMat, -25650.0);
    QCOMPARE(s.hoanKhac, -9000.0);
    QCOMPARE(s.phongTienMat, 600000.0);
    QCOMPARE(s.phongKhac, 300000.0);
    QCOMPARE(s.duKien(200000), 200000.0 + 50000 + 50000 - 25650 + 600000);
    QCOMPARE(s.demBanDau(200000), s.duKien(200000));
    QCOMPARE(s.chenhLech(200000, s.duKien(200000)), 0.0);
    // The movements read back as kept, each once for its id.
    QList<TienCa> back = so_lieu_ca::docDsTien(so_lieu_ca::ghiDsTien(ds));
    QCOMPARE(back.size(), ds.size());
    QCOMPARE(back[2].loai, QString("tra_hang"));
    QCOMPARE(back[2].id, QString("tra_hang:r3"));
    QVERIFY(!so_lieu_ca::themTien(back, TienCa{"cash", -25650, "tra_hang", "tra_hang:r2"}));
    QCOMPARE(back.size(), ds.size());
    QVERIFY(so_lieu_ca::themTien(back, TienCa{"cash", 5, "coc", {}}));
    QVERIFY(so_lieu_ca::themTien(back, TienCa{"cash", 5, "coc", {}}));
    // A movement kept by the earlier form (no kind, no id) is a table deposit.
    const QList<TienCa> cu = so_lieu_ca::docDsTien(QString(R"([{"cach":"cash","tien":40.0}])"));
    QCOMPARE(cu.size(), 1);
    QCOMPARE(cu[0].loai, QString("coc"));
  }

  void reconciliation_data() {
    QTest::addColumn<QString>("float_");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("diff");
    QTest::newRow("float 100, nothing else") << "100" << "0" << "-100.00";
    QTest::newRow("counted raised with it") << "100" << "100" << "+0.00";
    QTest::newRow("more in the drawer") << "0" << "12.345" << "+12.35";
    QTest::newRow("not a number counts 0") << "abc" << "1,5" << "+0.00";
    QTest::newRow("blanks around") << " 20 " << "5" << "-15.00";
  }
  void reconciliation() {
    QFETCH(QString, float_);
    QFETCH(QString, counted);
    QFETCH(QString, diff);
    const SoLieuCa s = SoLieuCa::tinh(QList<Json>{}, {});
    QCOMPARE(so_lieu_ca::chenhLech(s.chenhLech(so_lieu_ca::docSo(float_), so_lieu_ca::docSo(counted))), diff);
  }

  void orderOfEntriesDoesNotMatter() {
    QList<Json> hd;
    for (int i = 0; i < 10; ++i) hd << Json{{"code", "X" + std::to_string(i)}, {"total", 0.1}, {"method", "cash"}};
    const SoLieuCa a = SoLieuCa::tinh(hd, {});
    std::reverse(hd.begin(), hd.end());
    const SoLieuCa b = SoLieuCa::tinh(hd, {});
    QCOMPARE(a.tienMat, 1.0);
    QCOMPARE(b.tienMat, a.tienMat);
    QCOMPARE(a.chuyenKhoan, 0.0);
  }

  // The sums kept of a day's sales are exactly the figures of its summaries, whatever the
  // grouping into parts and sums kept on the way, and read back exactly from their text.
  void keptSumsAreTheSummariesOwn_data() {
    QTest::addColumn<int>("sales");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("1,000 sales") << 1000 << 7u;
    QTest::newRow("10,000 sales") << 10000 << 11u;
  }
  void keptSumsAreTheSummariesOwn() {
    QFETCH(int, sales);
    QFETCH(unsigned, seed);
    const QList<QList<Json>> d = ngay(sales, seed);
    QList<Json> all;
    for (const QList<Json>& b : d) all += b;
    const SoLieuCa ref = SoLieuCa::tinh(all, {});
    // Part by part, through the parts' text, with the sums kept and read back every 97 sales.
    so_lieu_ca::PhienCa p;
    p.nv = 3;
    p.batDau = 1'700'000'000'000;
    so_lieu_ca::TongDaLuu kept;
    so_lieu_ca::GopCa g;
    for (qsizetype i = 0; i < d.size(); ++i) {
      const std::string part = so_lieu_ca::dongHoaDon(d[i]);
      g.themPhan(i + 1, QByteArrayView(part.data(), qsizetype(part.size())));
      if ((i + 1) % 97 == 0) {
        kept.tong.gop(g.tong);
        kept.den = g.den;
        const std::optional<so_lieu_ca::TongDaLuu> r = so_lieu_ca::docTong(so_lieu_ca::ghiTong(p, kept), p);
        QVERIFY(r);
        QCOMPARE(r->den, kept.den);
        QVERIFY(r->tong == kept.tong);
        kept = *r;
        g = so_lieu_ca::GopCa{};
        g.den = kept.den;
      }
    }
    kept.tong.gop(g.tong);
    const SoLieuCa s = SoLieuCa::tinh(kept.tong, {});
    QCOMPARE(s.soDon, qint64(sales));
    QCOMPARE(kept.tong.soMuc, qint64(all.size()));
    for (auto [a, b] : {std::pair{s.doanhThu, ref.doanhThu}, {s.tienMat, ref.tienMat}, {s.chuyenKhoan, ref.chuyenKhoan},
                        {s.theTraTruoc, ref.theTraTruoc}, {s.tinhPhong, ref.tinhPhong}, {s.ghiNo, ref.ghiNo},
                        {s.truCoc, ref.truCoc}, {s.phuThu, ref.phuThu}, {s.giamGia, ref.giamGia}, {s.vat, ref.vat},
                        {s.cocTienMat, ref.cocTienMat}})
      QCOMPARE(a, b);
    // Reversed, the same to the last ten-thousandth.
    QList<Json> nguoc = all;
    std::reverse(nguoc.begin(), nguoc.end());
    QCOMPARE(SoLieuCa::tinh(nguoc, {}).doanhThu, ref.doanhThu);
    QCOMPARE(SoLieuCa::tinh(nguoc, {}).chuyenKhoan, ref.chuyenKhoan);
  }

  // Sums kept for another shift, by another cashier, or unreadable are none: the shift is read
  // from its parts then.
  void keptSumsOfAnotherShiftAreNone() {
    so_lieu_ca::PhienCa p;
    p.nv = 3;
    p.batDau = 1000;
    so_lieu_ca::TongDaLuu t;
    t.den = 12;
    t.tong.themBan({jCa(R"({"code":"A","total":5,"method":"cash"})")});
    const QString text = so_lieu_ca::ghiTong(p, t);
    QVERIFY(so_lieu_ca::docTong(text, p));
    so_lieu_ca::PhienCa khac = p;
    khac.batDau = 1001;
    QVERIFY(!so_lieu_ca::docTong(text, khac));
    khac = p;
    khac.nv = 4;
    QVERIFY(!so_lieu_ca::docTong(text, khac));
    QVERIFY(!so_lieu_ca::docTong(QString("{torn"), p));
    QVERIFY(!so_lieu_ca::docTong(std::nullopt, p));
    QString sai = text;
    sai.replace("\"doanh_thu\":\"50000\"", "\"doanh_thu\":\"5x\"");
    QVERIFY(sai != text);
    QVERIFY(!so_lieu_ca::docTong(sai, p));
  }

  // A shift kept by the earlier form (the summaries as the setting's stored text, every sale's
  // lines one after the other) is read with one order per code; a torn line is skipped; a
  // summary whose amount cannot be added is left out, the rest counted.
  void keptByTheEarlierForm() {
    const QString lines = QString::fromStdString(so_lieu_ca::dongHoaDon(
                              {jCa(R"({"code":"A1","total":30,"method":"cash"})"), jCa(R"({"code":"A1","total":20,"method":"card"})"),
                               jCa(R"({"code":"A2","total":5,"method":"cash"})"), jCa(R"({"code":"A3","total":1e300,"method":"cash"})")})) +
                          "{torn";
    so_lieu_ca::GopCa g;
    const QByteArray b = lines.toUtf8();
    g.themPhan(0, b);
    QCOMPARE(g.tong.soDon, 2);
    QCOMPARE(g.tong.soMuc, 3);
    QCOMPARE(g.boQua, 1);
    QCOMPARE(SoLieuCa::tinh(g.tong, {}).tienMat, 35.0);
  }

  // A part's text adds up as its summaries read as documents do, whatever the members' forms:
  // amounts as text, a repeated member (its last value), a method or code that is no string,
  // nested values, lines that are no object or no JSON.
  void aPartsTextAddsUpAsItsSummaries_data() {
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<qint64>("orders");
    QTest::newRow("plain") << QByteArray(R"({"code":"A","total":30,"method":"cash","surcharge":2,"reduction":1.5,"vat":3})") << 1LL;
    QTest::newRow("two payers, one code") << QByteArray("{\"code\":\"A\",\"total\":30,\"method\":\"cash\"}\n"
                                                       "{\"code\":\"A\",\"total\":20,\"method\":\"prepaid\",\"prepaid\":5}\n") << 1LL;
    QTest::newRow("two codes") << QByteArray("{\"code\":\"A\",\"total\":3,\"method\":\"credit\"}\n{\"code\":\"B\",\"total\":4,\"method\":\"deposit\",\"deposit_change\":1}") << 2LL;
    QTest::newRow("code 7 and \"7\" alike") << QByteArray("{\"code\":7,\"total\":1,\"method\":\"cash\"}\n{\"code\":\"7\",\"total\":1,\"method\":\"cash\"}") << 1LL;
    QTest::newRow("code absent and null alike") << QByteArray("{\"total\":1,\"method\":\"cash\"}\n{\"code\":null,\"total\":1}") << 1LL;
    QTest::newRow("amounts as text") << QByteArray(R"({"code":"A","total":" 12.5 ","method":"cash","vat":"x","surcharge":true})") << 1LL;
    QTest::newRow("repeated members") << QByteArray(R"({"code":"A","total":9,"method":"cash","total":4,"method":"room_charge"})") << 1LL;
    QTest::newRow("method no string") << QByteArray(R"({"code":"A","total":9,"method":5})") << 1LL;
    QTest::newRow("method an object") << QByteArray(R"({"code":"A","total":9,"method":{"cash":1}})") << 1LL;
    QTest::newRow("amount an array") << QByteArray(R"({"code":"A","total":[9],"method":"cash","reduction":2})") << 1LL;
    QTest::newRow("code an object") << QByteArray("{\"code\":{\"a\":1},\"total\":1}\n{\"code\":{\"a\":1},\"total\":2}\n{\"code\":{\"a\":2},\"total\":3}") << 2LL;
    QTest::newRow("other members nested") << QByteArray(R"({"code":"A","lines":[{"total":99,"method":"credit"}],"total":1,"method":"cash"})") << 1LL;
    QTest::newRow("no object, torn, blank") << QByteArray("[1]\n5\n{\"total\":\n\n  \n{\"code\":\"A\",\"total\":2}x\n{\"code\":\"B\",\"total\":2,\"method\":\"cash\"}") << 1LL;
    // 1e300 cannot be added; 1e400 is no number the reader takes: its line is none.
    QTest::newRow("amounts beyond the sums") << QByteArray("{\"code\":\"A\",\"total\":1e300}\n{\"code\":\"B\",\"total\":1e400}\n{\"code\":\"C\",\"total\":2}") << 1LL;
    QTest::newRow("number forms") << QByteArray("{\"code\":\"A\",\"total\":1E+2,\"surcharge\":-0,\"reduction\":0.5e1,\"vat\":123456789012,\"prepaid\":2e-3,\"method\":\"prepaid\"}\n"
                                                "{\"code\":\"B\",\"total\":18446744073709551615}\n{\"code\":\"C\",\"total\":98765432109876543210}") << 1LL;
    QTest::newRow("numbers JSON does not write") << QByteArray("{\"code\":\"A\",\"total\":01}\n{\"code\":\"B\",\"total\":1.}\n{\"code\":\"C\",\"total\":.5}\n"
                                                              "{\"code\":\"D\",\"total\":+1}\n{\"code\":\"E\",\"total\":1e}\n{\"code\":\"F\",\"total\":2,\"method\":\"cash\"}") << 1LL;
    QTest::newRow("escapes, other letters") << QByteArray("{\"code\":\"caf\\u00e9\",\"total\":1,\"method\":\"\\u0063ash\"}\n{\"code\":\"caf\xc3\xa9\",\"total\":2,\"method\":\"cash\"}") << 1LL;
    QTest::newRow("bytes that are no UTF-8") << QByteArray("{\"code\":\"\xff\",\"total\":1,\"method\":\"cash\"}\n{\"code\":\"B\",\"total\":2}") << 1LL;
    QTest::newRow("literals") << QByteArray("{\"code\":true,\"total\":null,\"method\":false,\"vat\":true}\n{\"code\":\"true\",\"total\":1}\n"
                                            "{\"code\":\"A\",\"total\":nul}\n{\"code\":\"A\",\"total\":truex}") << 1LL;
    QTest::newRow("blanks") << QByteArray(" \t{ \"code\" : \"A\" , \"total\" : 3 , \"method\" : \"cash\" } \r") << 1LL;
    QTest::newRow("empty object") << QByteArray("{}\n{ }") << 1LL;
    QTest::newRow("a code's number as written") << QByteArray("{\"code\":7.0,\"total\":1}\n{\"code\":7,\"total\":1}\n{\"code\":-7,\"total\":1}") << 3LL;
    QTest::newRow("raw NUL") << QByteArray("{\"code\":\"A\",\"total\":2}\0x", 24) << 0LL;
  }
  void aPartsTextAddsUpAsItsSummaries() {
    QFETCH(QByteArray, part);
    QFETCH(qint64, orders);
    for (const qint64 id : {qint64(5), qint64(0)}) {
      so_lieu_ca::GopCa g;
      g.themPhan(id, part);
      const QList<Json> muc = so_lieu_ca::docDong(part);
      TongHoaDonCa ref;
      ref.themBan(muc);
      QCOMPARE(g.tong.soDon, orders);
      QCOMPARE(g.tong.soMuc, ref.soMuc);
      QVERIFY(g.tong == ref);
      QCOMPARE(g.boQua, muc.size() - ref.soMuc);
      QCOMPARE(g.den, id);
    }
  }

  // Parts handed to the pool's fold a chunk at a time add up as the same parts folded in one
  // go, at every chunk boundary and past the chunks that may wait at once: none lost, none twice.
  void foldedOnThePoolAsInOneGo_data() {
    QTest::addColumn<int>("parts");
    constexpr int k = so_lieu_ca::GopCaNen::kPhanMotKhoi;
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("one chunk") << k;
    QTest::newRow("one chunk and one") << k + 1;
    QTest::newRow("past the chunks waiting") << k * (so_lieu_ca::GopCaNen::kChoToiDa + 2) + 7;
  }
  void foldedOnThePoolAsInOneGo() {
    QFETCH(int, parts);
    // Sales of one to three payers, a line that cannot be added and a torn one among them.
    QList<std::string> mau;
    for (const QList<Json>& b : ngay(97, 11)) mau << so_lieu_ca::dongHoaDon(b);
    mau << so_lieu_ca::dongHoaDon({jCa(R"({"code":"X","total":1e300,"method":"cash"})"), jCa(R"({"code":"Y","total":2})")}) + "{torn\n";
    so_lieu_ca::GopCa mot;
    so_lieu_ca::GopCaNen nen;
    for (int i = 0; i < parts; ++i) {
      const std::string& t = mau[i % mau.size()];
      const QByteArrayView b(t.data(), qsizetype(t.size()));
      // Ids with gaps, as parts of other keys leave them.
      mot.themPhan(3 * i + 2, b);
      nen.themPhan(3 * i + 2, b);
    }
    const so_lieu_ca::GopCa g = nen.xong().result();
    QCOMPARE(g.soPhan, qint64(parts));
    QCOMPARE(g.den, mot.den);
    QCOMPARE(g.boQua, mot.boQua);
    QCOMPARE(g.tong.soDon, mot.tong.soDon);
    QCOMPARE(g.tong.soMuc, mot.tong.soMuc);
    QVERIFY(g.tong == mot.tong);
    // What follows starts a new sum.
    const so_lieu_ca::GopCa sau = nen.xong().result();
    QCOMPARE(sau.soPhan, 0);
    QVERIFY(sau.tong == TongHoaDonCa{});
  }

  // While both summing threads are held, the chunks wait up to their bound and the hand adds
  // the oldest itself beyond it: none lost, none twice, never more than the bound waiting.
  void foldedByTheHandWhileThePoolIsHeld() {
    QList<std::string> mau;
    for (const QList<Json>& b : ngay(61, 5)) mau << so_lieu_ca::dongHoaDon(b);
    QThreadPool* pool = so_lieu_ca::GopCaNen::luong();
    const int luong = pool->maxThreadCount();
    QSemaphore giu, tha;
    QList<QFuture<void>> chan;
    for (int i = 0; i < luong; ++i)
      chan << QtConcurrent::run(pool, [&giu, &tha] {
        giu.release();
        tha.acquire();
      });
    const auto thaRa = qScopeGuard([&] {
      tha.release(luong);
      for (QFuture<void>& f : chan) f.waitForFinished();
    });
    giu.acquire(luong);  // every summing thread is held now
    constexpr int k = so_lieu_ca::GopCaNen::kPhanMotKhoi;
    const int parts = k * (so_lieu_ca::GopCaNen::kChoToiDa + 3) + 5;
    so_lieu_ca::GopCa mot;
    so_lieu_ca::GopCaNen nen;
    qsizetype choNhat = 0;
    for (int i = 0; i < parts; ++i) {
      const std::string& t = mau[i % mau.size()];
      const QByteArrayView b(t.data(), qsizetype(t.size()));
      mot.themPhan(i + 1, b);
      nen.themPhan(i + 1, b);
      choNhat = std::max(choNhat, nen.soCho());
    }
    QCOMPARE(choNhat, qsizetype(so_lieu_ca::GopCaNen::kChoToiDa));
    QFuture<so_lieu_ca::GopCa> f = nen.xong();
    tha.release(luong);
    const so_lieu_ca::GopCa g = f.result();
    QCOMPARE(g.soPhan, qint64(parts));
    QCOMPARE(g.den, mot.den);
    QCOMPARE(g.tong.soDon, mot.tong.soDon);
    QVERIFY(g.tong == mot.tong);
  }

  // The exact sum's text: any count of ten-thousandths, negative ones too; anything else none.
  void exactSumText_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << 1 << "0";
    QTest::newRow("cents") << 0.01 << 3 << "300";
    QTest::newRow("negative") << -25650.5 << 2 << "-513010000";
    QTest::newRow("beyond 64 bits") << 999999999999.0 << 100000 << "999999999999000000000";
  }
  void exactSumText() {
    QFETCH(double, amount);
    QFETCH(int, times);
    QFETCH(QString, text);
    TongTien t;
    for (int i = 0; i < times; ++i) t.them(amount);
    QCOMPARE(QString::fromStdString(t.ghi()), text);
    const std::optional<TongTien> r = TongTien::doc(t.ghi());
    QVERIFY(r && *r == t);
    QVERIFY(!TongTien::doc(""));
    QVERIFY(!TongTien::doc("1.5"));
    QVERIFY(!TongTien::doc("-"));
    QVERIFY(!TongTien::doc(std::string(40, '9')));
  }

  // A typed amount of the shift: bounded where it is read, and never a value the rounding
  // cannot take.
  void typedAmounts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("tien");
    QTest::addColumn<bool>("quaLon");
    QTest::newRow("plain") << "100.125" << 100.125 << false;
    QTest::newRow("blanks and sign") << " +20 " << 20.0 << false;
    QTest::newRow("negative") << "-5" << -5.0 << false;
    QTest::newRow("point first") << ".5" << 0.5 << false;
    QTest::newRow("empty") << "" << 0.0 << false;
    QTest::newRow("a word") << "abc" << 0.0 << false;
    QTest::newRow("nan") << "nan" << 0.0 << false;
    QTest::newRow("inf") << "inf" << 0.0 << false;
    QTest::newRow("-inf") << "-inf" << 0.0 << false;
    QTest::newRow("comma") << "1,5" << 0.0 << false;
    QTest::newRow("at the bound") << "999999999999" << 999999999999.0 << false;
    QTest::newRow("one above") << "1000000000000" << 0.0 << true;
    QTest::newRow("16 digits") << "1234567890123456" << 0.0 << true;
    QTest::newRow("20 digits") << "12345678901234567890" << 0.0 << true;
    QTest::newRow("negative beyond") << "-1e13" << 0.0 << true;
    QTest::newRow("beyond a double") << "1e400" << 0.0 << true;
    QTest::newRow("400 digits") << QString(400, QLatin1Char('9')) << 0.0 << true;
    QTest::newRow("tiny") << "1e-400" << 0.0 << false;
    QTest::newRow("huge exponent") << "1e99999999999999999999" << 0.0 << true;
    QTest::newRow("other digits") << QString::fromUtf8("١٢") << 0.0 << false;
  }
  void typedAmounts() {
    QFETCH(QString, text);
    QFETCH(double, tien);
    QFETCH(bool, quaLon);
    const so_lieu_ca::TienNhap n = so_lieu_ca::docTien(text);
    QCOMPARE(n.quaLon, quaLon);
    QCOMPARE(n.tien, tien);
    // What is taken can be rounded and reconciled.
    const SoLieuCa s = SoLieuCa::tinh(QList<Json>{}, {});
    QCOMPARE(s.chenhLech(n.tien, n.tien), 0.0);
  }

  // The shift's session record reads back as written; an ended one (empty) is none.
  void keptShiftReadsBack() {
    so_lieu_ca::PhienCa ca;
    ca.nv = 42;
    ca.batDau = 1'700'000'000'000;
    ca.moCa = true;
    ca.tienDauCa = 100.5;
    const std::optional<so_lieu_ca::PhienCa> r = so_lieu_ca::docPhien(so_lieu_ca::ghiPhien(ca));
    QVERIFY(r);
    QCOMPARE(r->nv, std::optional<qint64>(42));
    QCOMPARE(r->batDau, ca.batDau);
    QVERIFY(r->moCa);
    QCOMPARE(r->tienDauCa, 100.5);
    QVERIFY(!so_lieu_ca::docPhien(QString()));
    QVERIFY(!so_lieu_ca::docPhien(std::nullopt));
    const QList<Json> hd{Json{{"code", "A1"}, {"total", 30}, {"method", "cash"}}, Json{{"code", "A2"}, {"total", 5}, {"method", "card"}}};
    const std::string part = so_lieu_ca::dongHoaDon(hd) + "{torn";
    QCOMPARE(so_lieu_ca::docDong(QByteArrayView(part.data(), qsizetype(part.size()))), hd);
  }
};

VP_TEST(SoLieuCaTest)
#include "so_lieu_ca_test.moc"
