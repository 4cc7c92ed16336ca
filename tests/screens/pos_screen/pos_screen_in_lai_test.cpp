// A paid bill against the devserver and a fake bill printer, and its reprint from "Find
// invoice": the reprint prints what the first print said (the line note, the discount, the
// promotion and its name, the surcharge, how it was paid: the split, the tender and change, the
// method, the deposit, the credit slip); the invoice detail's rows add up to its total; the
// printed parts (shares, change) add up to the printed whole, every amount at its currency's
// decimals and grouped; a sale on credit is never shown as paid.
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "json_thu.h"
#include "man_hinh_ban_dev_test.h"
#include "may_in_gia.h"
#include "nen_thu.h"
#include "pos_screen_thu.h"
#include "print/printer_config.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/payment/hop_thanh_toan.h"
#include "screens/pos_screen/tim_hoa_don_view.h"
#include "screens_fixture.h"
#include "services/ty_gia.h"
#include "sync/sync_service.h"
#include "test_registry.h"

namespace {

QWidget* hopTen(QWidget* win, const QString& name) {
  for (QWidget* w : mo_nhanh::hopDangMo(win)) {
    if (w->objectName() == name) return w;
    if (auto* c = w->findChild<QWidget*>(name)) return c;
  }
  return nullptr;
}

NutBam* nut(QWidget* box, const QString& name) {
  if (!box) return nullptr;
  for (QWidget* w : box->findChildren<QWidget*>(name)) {
    if (auto* b = qobject_cast<NutBam*>(w)) return b;
    if (auto* n = qobject_cast<man_hinh_phong::Nut*>(w)) return n->nut();
  }
  return nullptr;
}

// An amount as printed or shown ("130,140", "-5,000", "1.71") as a number.
double so(QString t) {
  t = t.trimmed();
  t.remove(QLatin1Char(','));
  t.replace(QChar(0x2212), QLatin1Char('-'));
  return t.toDouble();
}

// The number at the end of a printed line ("GRAND TOTAL:   130,140 VND" gives 130140).
double cuoi(const QString& line) {
  static const QRegularExpression re(QStringLiteral("(-?[\\d,]+(?:\\.\\d+)?)(?: [A-Z]{3})?\\s*$"));
  const auto m = re.match(line);
  return m.hasMatch() ? so(m.captured(1)) : 0;
}

// The first line that starts with the text (after blanks), or an empty text.
QString dongBatDau(const QStringList& bill, const QString& dau) {
  for (const QString& l : bill)
    if (l.trimmed().startsWith(dau)) return l;
  return QString();
}

// How the guests of a row pay: method, currency and what they type.
struct Tra {
  QString cach;
  QString tienTe;
  QString go;  // keys typed ("" keeps the amount due)
};

}  // namespace

class PosScreenInLaiTest : public ManHinhBanDevTest {
  Q_OBJECT
  std::unique_ptr<MayInGia> mayIn;

  bool moQuay() {
    TuyChon tc;
    tc.caiDat = QStringLiteral(R"({"currency":"VND","quy_doi":"USD,KHR","pay_bank":true,"sell_on_credit":"1"})");
    chuanBi(tc);
    awaitTask(q->db->setSetting("mau_hoa_don", R"({"cheDo":"chu"})"));
    awaitTask(q->db->ghiKhach({CustomersCompanion::insert("C1", QString("Bao Tran"), QString("0901"))}));
    mayIn = std::make_unique<MayInGia>();
    mayIn->noiDanhTinh();
    if (!mayIn->batDau()) return false;
    awaitTask(PrinterConfig::saveBill(q->db, Json{{"ip", "127.0.0.1"}, {"port", mayIn->port()}}));
    return moManHinh();
  }

  // The bill printed now (its whole job), then the printer emptied.
  QStringList bill() {
    if (!QTest::qWaitFor([&] { return mayIn->dong().contains("[cut]"); })) return {};
    const QStringList l = mayIn->dong();
    mayIn->xoa();
    return l;
  }

 private slots:
  void cleanup() {
    ManHinhBanDevTest::cleanup();
    mayIn.reset();
  }

  void reprintSaysWhatTheFirstPrintSaid_data() {
    QTest::addColumn<QList<Tra>>("tra");
    QTest::addColumn<double>("coc");     // a table deposit (0: none)
    QTest::addColumn<QStringList>("co"); // lines the first print has
    QTest::newRow("split, discounted, surcharged")
        << QList<Tra>{{"cash", "VND", "50000"}, {"bank_transfer", "USD", ""}, {"cash", "KHR", ""}} << 0.0
        << QStringList{"Coffee 1 (less sugar)", "(Coffee: 5,000 off a cup)", "SPLIT EQUALLY: 3 guests",
                       "  Tendered 50,000 VND · change 6,620 VND", "  = 1.71 USD", "  = 6,997 KHR"};
    QTest::newRow("one payer, cash and change") << QList<Tra>{{"cash", "VND", "200000"}} << 0.0
                                                << QStringList{"(Cash)", "Change:"};
    QTest::newRow("one payer by bank") << QList<Tra>{{"bank_transfer", "VND", ""}} << 0.0 << QStringList{"(Bank transfer)"};
    QTest::newRow("deposit and the rest in cash") << QList<Tra>{{"cash", "VND", "100000"}} << 50000.0
                                                  << QStringList{"Deposit paid: 50,000", "(Cash)"};
    QTest::newRow("on credit") << QList<Tra>{{"credit", "VND", ""}} << 0.0
                               << QStringList{"ON CREDIT: Bao Tran", "Amount owed: 130,140 VND"};
  }
  void reprintSaysWhatTheFirstPrintSaid() {
    QFETCH(QList<Tra>, tra);
    QFETCH(double, coc);
    QFETCH(QStringList, co);
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(!t.dsKhuyenMai().isEmpty());
    QCOMPARE(TyGia::goc, QStringLiteral("VND"));
    // Only the promotion of every hour: the bill does not depend on the clock.
    QList<KhuyenMai> km;
    for (const KhuyenMai& k : t.dsKhuyenMai())
      if (k.id == 3) km << k;
    t.dsKhuyenMai() = km;
    t.capNhat([&] {
      DonBan& d = t.cac().cua(2);
      d.openedAt = QDateTime::currentDateTime();
      d.code = QStringLiteral("DH.261225.1.1.00042");
      d.lines = {CartLine("1", "1", "Coffee 1", 2, 25000, {.note = QStringLiteral("less sugar")}),
                 CartLine("12", "12", "Cake 2", 1, 45000, {.reduction = 5000}), CartLine("5", "5", "Tea 5", 3, 11111)};
      d.surcharge = 20000;
      d.disc = 10;
      d.vat = 8;
      if (coc > 0) d.coc = CocBan{"cash", 0, "DP-TEST", coc};
      t.banHienTai() = 2;
    });
    const bool ghiNo = tra.first().cach == QLatin1String("credit");
    const NenThu<> tien(t.pay(int(tra.size()), ghiNo));
    QPointer<HopThanhToan> cu;
    for (const Tra& k : tra) {
      HopThanhToan* h = nullptr;
      QVERIFY(QTest::qWaitFor([&] {
        h = win->findChild<HopThanhToan*>();
        return h && h != cu.data();
      }));
      cu = h;
      if (ghiNo) {
        // The debtor picker opens at once: the customer is tapped.
        NutBam* khach = nullptr;
        QTRY_VERIFY((khach = win->findChild<NutBam*>("khach_C1")) != nullptr);
        QTest::mouseClick(khach, Qt::LeftButton);
        QTRY_VERIFY(h->state().khachNo.has_value());
      } else {
        h->chonCach(k.cach);
        h->chonTien(k.tienTe);
        for (const QChar c : k.go) h->bam(QString(c));
      }
      h->xong(true);
    }
    QTRY_VERIFY(tien.xong());
    const QStringList first = bill();
    QVERIFY(!first.isEmpty());
    const QString giay = first.join('\n');
    for (const QString& x : co) QVERIFY2(giay.contains(x), qPrintable(x + " not in\n" + giay));

    // The printed parts add up to the printed total, at the đồng, every amount grouped.
    const double tong = cuoi(dongBatDau(first, "GRAND TOTAL:"));
    QCOMPARE(tong, 130140.0);
    const double phan = cuoi(dongBatDau(first, "Product amount:")) - cuoi(dongBatDau(first, "Reduction:")) -
                        cuoi(dongBatDau(first, "Promotion:")) + cuoi(dongBatDau(first, "Surcharge:")) +
                        cuoi(dongBatDau(first, "VAT:"));
    QCOMPARE(phan, tong);
    static const QRegularExpression sai(QStringLiteral("\\d{4,}(?:\\.\\d+)? (VND|KHR|USD)|\\d\\.\\d+ (VND|KHR)|\\b\\d{5,}\\b(?!\\.)"));
    for (const QString& l : first)
      if (!l.contains(QLatin1String("BL.")) && !l.contains(QLatin1String("DH.")))
        QVERIFY2(!sai.match(l).hasMatch(), qPrintable(l));
    // One payer: the change is what the tender leaves of the printed total (less the deposit).
    if (tra.size() == 1 && !ghiNo && !tra.first().go.isEmpty())
      QCOMPARE(cuoi(dongBatDau(first, "Change:")), so(tra.first().go) - (tong - coc));
    // The shares add up to the printed total.
    if (tra.size() > 1) {
      double chia = 0;
      for (const QString& l : first)
        if (l.startsWith(QLatin1String("Guest "))) chia += so(l.section(':', 1).section(' ', 1, 1));
      QCOMPARE(chia, tong);
    }

    // Uploaded, found, its detail opened: its rows add up to its total; Print reprints it.
    // The sale's upload, started by the checkout, has ended.
    QTRY_COMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice' AND status = 'DONE'"), 1);
    const QString soHd = dbt::str(q->file, "SELECT json_extract(payload, '$.invoice_code') FROM sync_queue WHERE sync_type = 'invoice'");
    t.capNhat([&] { t.tabHienTai() = 4; });
    awaitTask(t.taiHoaDon());
    // The tab's own search on entering it may answer after this one: the row is waited for.
    Json row;
    const auto tim = [&] {
      for (const Json& r : t.ketQuaTimHd())
        if (thu::chu(r, "invoice_no") == soHd) row = r;
      return row.is_object() && !t.dangTimHd();
    };
    QTRY_VERIFY2(tim(), qPrintable(soHd));
    // A sale on credit is shown on credit, in amber; a paid one as paid.
    DsHoaDonList* ds = t.timHd()->ds();
    int i = 0;
    while (i < ds->model()->rowCount() && ds->mo()->dong(i).so != soHd) ++i;
    QVERIFY(i < ds->model()->rowCount());
    QCOMPARE(ds->mo()->dong(i).status, ghiNo ? QStringLiteral("On credit") : QStringLiteral("paid"));
    auto show = t.xemHoaDon(row);
    QTRY_VERIFY(hopTen(win.get(), "hopChiTietHd"));
    QWidget* box = hopTen(win.get(), "hopChiTietHd");
    double cong = 0;
    for (QWidget* d : box->findChildren<QWidget*>("dongHd")) {
      QStringList texts;
      for (Text* x : d->findChildren<Text*>()) texts << x->text();
      cong += so(texts.last());
    }
    QStringList phanHd;
    for (QWidget* d : box->findChildren<QWidget*>("phanHd")) {
      const QString v = d->findChild<Text*>("giaTri")->text();
      phanHd << v;
      cong += so(v);
    }
    QVERIFY2(phanHd.contains("+20,000"), qPrintable(phanHd.join(" | ")));  // the surcharge has its row
    const QString tongHd = box->findChild<QWidget*>("tongHd")->findChild<Text*>("giaTri")->text();
    QCOMPARE(tongHd, QStringLiteral("130,140 VND"));
    QCOMPARE(cong, 130140.0);
    QTest::mouseClick(nut(box, "Print"), Qt::LeftButton);
    awaitTask(std::move(show));
    const QStringList again = bill();
    QCOMPARE(again, first);
  }
};

VP_TEST(PosScreenInLaiTest)
#include "pos_screen_in_lai_test.moc"
