// The template designer's library actions and Save rule, what saving a library stores, the
// test print without a bill printer, and the preview's view choice and sizes.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "may_in_gia.h"
#include "print/luu_mau.h"
#include "print/print_service.h"
#include "print/thiet_ke_mau.h"
#include "print/xem_truoc_mau.h"
#include "test_registry.h"

namespace {

// Starts from the default template so that built-in lines such as "store" exist when a test looks
// them up with tim(), which returns a pointer. An omitted logo leaves the template with an empty
// one.
MauHoaDon mauTen(const QString& id, const QString& ten, const QString& logo = {}) {
  MauHoaDon m = MauHoaDon::macDinh();
  m.id = id;
  m.ten = ten;
  m.logo = logo;
  return m;
}

// Ids run m1 to mn and names "Template 1" to "Template n". The id in use is stored unchecked, so a
// test can point it at a template that does not exist.
ThuVienMau thuVien(int n, const QString& dung = "m1") {
  ThuVienMau tv;
  for (int i = 1; i <= n; ++i) tv.ds << mauTen("m" + QString::number(i), "Template " + QString::number(i));
  tv.dung = dung;
  return tv;
}

}  // namespace

class ThietKeMauTest : public QObject {
  Q_OBJECT
 private slots:
  // The template in use, m2, holds "LOGO". A template without a logo (m1) takes that one in its
  // working copy, while one with its own (m3) keeps it.
  void workingCopiesCarryTheLogoInUse() {
    ThuVienMau tv = thuVien(3, "m2");
    tv.ds[1].logo = "LOGO";
    tv.ds[2].logo = "OTHER";
    ThietKeMau tk(tv, MauHoaDon::bepMacDinh(), false);
    QCOMPARE(tk.tv.ds[0].logo, QString("LOGO"));
    QCOMPARE(tk.tv.ds[2].logo, QString("OTHER"));
    // Editing opens on the template in use, not on the first one, and the identity is "hd-" plus
    // its id.
    QCOMPARE(tk.mau().id, QString("m2"));
    QCOMPARE(tk.danhTinh(), QString("hd-m2"));
    tk.mau().ten = "changed";
    QCOMPARE(tv.ds[1].ten, QString("Template 2"));  // the caller's library is untouched
    tk.laBep = true;
    QCOMPARE(tk.danhTinh(), QString("bep"));
  }

  void newAndDuplicate() {
    ThuVienMau tv = thuVien(3);
    tv.ds[0].logo = "LOGO";
    ThietKeMau tk(tv, MauHoaDon::bepMacDinh(), false);
    // With templates 1 to 3 present, a new one is offered the name "Template 4", while a duplicate
    // is offered the edited template's name with " (2)" added.
    QCOMPARE(tk.tenDeXuat(false), QString("Template 4"));
    QCOMPARE(tk.tenDeXuat(true), QString("Template 1 (2)"));
    // Changing the text before duplicating separates the two cases: the copy must carry "Pho", and
    // the fresh template must show the default store text again.
    tk.mau().tim("store")->chu = "Pho";
    tk.them("Copy", true);
    QCOMPARE(tk.mau().ten, QString("Copy"));
    QCOMPARE(tk.mau().tim("store")->chu, QString("Pho"));
    QVERIFY(tk.mau().id != "m1");
    tk.them("Fresh", false);
    QCOMPARE(tk.mau().tim("store")->chu, QString("Vantiro POS"));
    // A fresh template starts from the defaults but still takes the logo of the template in use,
    // m1.
    QCOMPARE(tk.mau().logo, QString("LOGO"));
    // Adding moves the editing selection to the new template but leaves the printing choice where
    // it was.
    QCOMPARE(tk.tv.dung, QString("m1"));
    QCOMPARE(tk.tv.ds.size(), 5);
    // Entries 3 and 4 are the two just added. Their ids must differ because both dangSua and dung
    // refer to a template by id.
    QVERIFY(tk.tv.ds[3].id != tk.tv.ds[4].id);
    while (tk.themDuoc()) tk.them("x", false);
    // The loop above ends when themDuoc() turns false, so this shows that the limit is reached
    // exactly.
    QCOMPARE(tk.tv.ds.size(), ThietKeMau::kSoMauToiDa);
    // Names are trimmed, and one that is blank after trimming gives nullopt instead of an empty
    // string.
    QCOMPARE(ThietKeMau::tenHopLe("   "), std::nullopt);
    QCOMPARE(ThietKeMau::tenHopLe("  Bar  "), QString("Bar"));
  }

  // Editing starts on m1, which is in use, so xoa() returns false and removes nothing. Once m3
  // becomes the printing choice, m2 can go, leaving m1 and m3 with m3 being edited.
  void deleteGuardAndPrintingChoice() {
    ThietKeMau tk(thuVien(3), MauHoaDon::bepMacDinh(), false);
    QVERIFY(tk.laDangDung());
    QVERIFY(!tk.xoa());
    QCOMPARE(tk.tv.ds.size(), 3);
    tk.dangSua = "m3";
    tk.dungDeIn();
    QCOMPARE(tk.ketQua().thuVien.dung, QString("m3"));
    tk.dangSua = "m2";
    QVERIFY(tk.xoa());
    QCOMPARE(tk.tv.ds.size(), 2);
    QCOMPARE(tk.mau().id, QString("m3"));
  }

  // batDauIn() takes a busy mark and returns false while it is held. Every successful start
  // therefore needs a matching xongIn(), or later test prints are refused.
  void oneTestPrintAtATime() {
    ThietKeMau tk(thuVien(1), MauHoaDon::bepMacDinh(), false);
    QVERIFY(tk.batDauIn());
    QVERIFY(!tk.batDauIn());
    tk.xongIn();
    QVERIFY(tk.batDauIn());
  }

  void saveAcceptsUpTo58000Characters() {
    ThietKeMau tk(thuVien(1), MauHoaDon::bepMacDinh(), false);
    // The size is measured before padding. Each plain "x" needs no JSON escaping and adds exactly
    // one character, so adding kDaiToiDa - base of them lands on the limit.
    const int base = int(tk.tv.sangJson().size());
    tk.mau().ten += QString(ThietKeMau::kDaiToiDa - base, 'x');
    // The literal also pins the value of kDaiToiDa: 58000 characters can be saved, 58001 cannot.
    QCOMPARE(tk.tv.sangJson().size(), 58000);
    QVERIFY(tk.luuDuoc());
    tk.mau().ten += "x";
    QVERIFY(!tk.luuDuoc());
  }

  void savingALibraryWritesTheLogoOnlyWhenItChanged() {
    const MauHoaDon dangDung = mauTen("m1", "Main", "OLD");
    ThuVienMau tv = thuVien(2);
    tv.ds[0].logo = "OLD";
    tv.ds[1].logo = "OLD";
    // The last argument is the stored logo. Both templates match it, so the plan holds two writes:
    // the template in use, then the whole library.
    auto ban = luu_mau::keHoach(tv, dangDung, QString("OLD"));
    QCOMPARE(ban.ghi.size(), 2);
    QCOMPARE(ban.ghi[0].first, QString("mau_hoa_don"));
    QCOMPARE(ban.ghi[1], (std::pair<QString, QString>{"mau_hd_ds", tv.sangJson()}));
    // A logo changed in one template becomes the store's and the template in use carries it.
    tv.ds[1].logo = "NEW";
    ban = luu_mau::keHoach(tv, dangDung, QString("OLD"));
    // The logo write comes first and shifts the others by one. The new logo came from m2, yet the
    // plan's copy of m1, the template in use, carries it too, and the library entry leaves it out.
    QCOMPARE(ban.ghi[0], (std::pair<QString, QString>{"logo_quan", "NEW"}));
    QCOMPARE(ban.dangDung.logo, QString("NEW"));
    QCOMPARE(MauHoaDon::tuJson(ban.ghi[1].second).logo, QString("NEW"));
    QVERIFY(!ban.ghi[2].second.contains("NEW"));
    // An absent stored logo counts as "".
    tv.ds[0].logo = tv.ds[1].logo = "";
    QCOMPARE(luu_mau::keHoach(tv, mauTen("m1", "Main"), std::nullopt).ghi.size(), 2);
    // An in-use id that names no template saves the first one.
    tv.dung = "gone";
    QCOMPARE(luu_mau::keHoach(tv, dangDung, QString("OLD")).dangDung.id, QString("m1"));
  }

  // The plan writes "mau_hoa_don" before "mau_hd_ds". The second write throws, so the first stays
  // written and the error reaches the caller.
  void aFailedWriteEndsTheSave() {
    QStringList written;
    luu_mau::GhiFn ghi = [&](QString key, QString) -> QCoro::Task<> {
      // Thrown inside a coroutine, the exception is kept in the task and raised again where the
      // task is awaited, not at the call to ghi.
      if (key == "mau_hd_ds") throw std::runtime_error("disk full");
      written << key;
      co_return;
    };
    bool raised = false;
    try {
      // The null stored logo matches the templates' empty ones, so no logo write appears in the
      // list checked below.
      awaitTask(luu_mau::luuThuVien(ghi, thuVien(2), mauTen("m1", "Main"), QString()));
    } catch (const std::runtime_error& e) {
      raised = QString(e.what()) == "disk full";
    }
    QVERIFY(raised);
    QCOMPARE(written, QStringList{"mau_hoa_don"});
  }

  void testPrintOnTheBillPrinter() {
    QTemporaryDir dir;
    std::shared_ptr<AppDb> db = AppDb::overFile(dir.path() + "/in.sqlite");
    QList<QByteArray> sent;
    {
      // The last argument stands in for the printer: it collects the bytes and returns nullopt,
      // meaning no error. The inner scope destroys the service before the database is closed.
      PrintService service([db] { return db; }, Clock{}, nullptr, nullptr,
                           [&](QString, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
                             sent << bytes;
                             co_return std::nullopt;
                           });
      MauHoaDon m = MauHoaDon::macDinh();
      // Text mode puts readable words in the print data, so the decoded lines can be searched.
      m.cheDo = "chu";
      // An empty printer config gives an error text back to the caller, and nothing reaches the
      // sender.
      const auto none = awaitTask(luu_mau::inThuMau(service, Json::object(), m, {}));
      QVERIFY(none && none->startsWith("No receipt printer set"));
      QVERIFY(sent.isEmpty());
      // The table's values over the samples; the invoice number is always the test one.
      GiaTriHoaDon table{{"table", "Table 9"}, {"invoice_no", "BL.1"}, {"grand_total", "0.00"}};
      const Json config{{"kind", "win"}, {"win_name", "POS"}, {"beep", false}};
      QCOMPARE(awaitTask(luu_mau::inThuMau(service, config, m, table)), std::nullopt);
    }
    awaitTask(db->close());
    QCOMPARE(sent.size(), 1);
    const QString text = MayInGia::giaiMa(sent[0]).join('\n');
    // The table's "BL.1" gives way to the test number and its 0.00 to the sample total, while
    // "Table 9" is kept.
    QVERIFY(text.contains("TEST.0001"));
    QVERIFY(text.contains("Table 9"));
    QVERIFY(text.contains("GRAND TOTAL: 8.80 USD"));
    QVERIFY(!text.contains("[beep"));
  }

  // A test bill is one document: with an order, the order's lines with the order's totals; without
  // one, the sample's lines with the sample's totals (the table's texts laid over), never the
  // sample's lines under the order's total.
  void testBillIsOneDocument() {
    QTemporaryDir dir;
    std::shared_ptr<AppDb> db = AppDb::overFile(dir.path() + "/in.sqlite");
    QList<QByteArray> sent;
    const GiaTriHoaDon values{{"table", "Table 9"}, {"total_qty", "1"}, {"product_amount", "35000.00"},
                              {"grand_total", "35000.00 VND"}, {"converted", "1.38 USD"}};
    {
      PrintService service([db] { return db; }, Clock{}, nullptr, nullptr,
                           [&](QString, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
                             sent << bytes;
                             co_return std::nullopt;
                           });
      MauHoaDon m = MauHoaDon::macDinh();
      m.cheDo = "chu";
      const Json config{{"kind", "win"}, {"win_name", "POS"}, {"beep", false}};
      // Given a line of its own, the bill prints 35000 × 1 with the order's total, shown as 35,000
      // VND.
      QCOMPARE(awaitTask(luu_mau::inThuMau(service, config, m, HoaDonThu(values, {{35000, 1, "Pho bo"}}, {0}, {""}))),
               std::nullopt);
      // The same values without lines fall back to the sample's lines and totals, so the 35000.00
      // must not appear.
      QCOMPARE(awaitTask(luu_mau::inThuMau(service, config, m, HoaDonThu(values))), std::nullopt);
    }
    awaitTask(db->close());
    QCOMPARE(sent.size(), 2);
    const QString order = MayInGia::giaiMa(sent[0]).join('\n');
    QVERIFY2(order.contains("Pho bo") && order.contains("35,000 VND") && !order.contains("Com chien") &&
                 !order.contains("8.80") && !order.contains("1.20"),
             qPrintable(order));
    const QString sample = MayInGia::giaiMa(sent[1]).join('\n');
    QVERIFY2(sample.contains("Com chien") && sample.contains("8.80 USD") && sample.contains("Table 9") &&
                 !sample.contains("35,000") && !sample.contains("Pho bo"),
             qPrintable(sample));
    // What the previews show is the same document.
    const HoaDonThu donBan(values, {{35000, 1, "Pho bo"}}, {0}, {""});
    QCOMPARE(donBan.giaTriIn(), values);
    QCOMPARE(donBan.monIn().size(), 1);
    // Without lines, money values return to the sample's while texts such as the table name stay.
    QCOMPARE(HoaDonThu(values).giaTriIn().gia("grand_total"), QString("8.80 USD"));
    QCOMPARE(HoaDonThu(values).giaTriIn().gia("table"), QString("Table 9"));
    QCOMPARE(HoaDonThu(values).monIn(), mau_hoa_don::monMau());
  }

  void previewViews_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("kitchen");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("width");
    using K = xem_truoc_mau::Kieu;
    // A4 and A5 get the page view in either mode; on rolls, the mode and then the bill or kitchen
    // kind decide. The view travels as an int, and the slot casts its own result the same way.
    QTest::newRow("A4 graphic") << "A4" << "anh" << false << int(K::trang) << 1240;
    QTest::newRow("A5 text") << "A5" << "chu" << false << int(K::trang) << 874;
    QTest::newRow("K80 graphic") << "K80" << "anh" << false << int(K::anh) << 576;
    QTest::newRow("K58 text bill") << "K58" << "chu" << false << int(K::chuHd) << 384;
    QTest::newRow("K80 text kitchen") << "K80" << "chu" << true << int(K::chuBep) << 576;
  }
  void previewViews() {
    QFETCH(QString, paper);
    QFETCH(QString, mode);
    QFETCH(bool, kitchen);
    QFETCH(int, view);
    QFETCH(int, width);
    MauHoaDon m = kitchen ? MauHoaDon::bepMacDinh() : MauHoaDon::macDinh();
    m.khoGiay = paper;
    m.cheDo = mode;
    QCOMPARE(int(xem_truoc_mau::kieu(m)), view);
    QCOMPARE(xem_truoc_mau::rongGiay(m), width);
  }

  void previewSizes() {
    MauHoaDon m = MauHoaDon::macDinh();
    // A print width set on the template replaces the one implied by the paper. A roll has no fixed
    // length, hence the nullopt height.
    m.rongIn = 512;
    QCOMPARE(xem_truoc_mau::rongGiay(m), 512);
    QCOMPARE(xem_truoc_mau::caoGiay(m), std::nullopt);
    m.khoGiay = "A5";
    QCOMPARE(xem_truoc_mau::caoGiay(m), 1240);
    // The size is (width - 60) / (columns × 0.61), held between 7.0 and 12.5. A width of 10 would
    // go negative and gives 7.0; 316.2 with 42 columns gives exactly 10.0.
    QCOMPARE(xem_truoc_mau::coKyTu(10, 42), 7.0);
    QCOMPARE(xem_truoc_mau::coKyTu(5000, 32), 12.5);
    QCOMPARE(xem_truoc_mau::coKyTu(60 + 42 * 0.61 * 10, 42), 10.0);
    // The scale is (available - 40) / paper width, capped at 1. Here 676 / 576 is cut to 1.0, and
    // below 288 / 576 gives 0.5.
    QCOMPARE(xem_truoc_mau::tyLe(576 + 40 + 100, 576), 1.0);
    QCOMPARE(xem_truoc_mau::tyLe(288 + 40, 576), 0.5);
  }
};
VP_TEST(ThietKeMauTest)
#include "thiet_ke_mau_test.moc"
