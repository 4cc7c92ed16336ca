// The kitchen ticket in graphic mode: its blocks, and its bytes at 384, 512 and 576 dots.
#include <QTest>

#include "await_task.h"
#include "may_in_gia.h"
#include "print/phieu_bep_anh.h"
#include "test_registry.h"

namespace {

PhieuBepIn phieuMau() {
  PhieuBepIn p;
  p.ban = "Table 5";
  p.khu = "Garden";
  p.gio = "14:05";
  p.soHd = "DH.1";
  p.nhanVien = "Admin";
  p.soKhach = 4;
  p.mayIn = "Kitchen 1";
  p.mon = {{2, "Pho bo tai"}, {1, "Com chien duong chau voi trung va lap xuong them"}};
  return p;
}

template <typename K>
int dem(const TaiLieuIn& d) {
  int n = 0;
  for (const KhoiPtr& b : d.khoi) n += dynamic_cast<const K*>(b.get()) != nullptr;
  return n;
}

}  // namespace

class PhieuBepAnhTest : public QObject {
  Q_OBJECT

 private slots:
  void blocksOfTheTicket() {
    MauHoaDon m = MauHoaDon::bepMacDinh();
    PhieuBepIn p = phieuMau();
    TaiLieuIn d = mau_hoa_don::dungTaiLieuBep(m, p);
    QCOMPARE(dem<KhoiHaiBen>(d), 1);  // staff and guests on one line, the guests line not again
    QCOMPARE(dem<KhoiMonBep>(d), 2);
    QCOMPARE(dem<KhoiPhanCach>(d), 1);
    const auto* area = dynamic_cast<const KhoiChu*>(d.khoi[0].get());
    QCOMPARE(area->chu, QString("Garden - Table 5"));
    QCOMPARE(area->co, (m.coGoc() + 4) * 1.6);  // a big line at co 1.5
    // The guests line before the staff line: alone first, then again beside the staff.
    const DongMau guests = *m.tim("so_khach");
    m.dong.removeIf([](const DongMau& x) { return x.khoa == "so_khach"; });
    m.dong.insert(0, guests);
    d = mau_hoa_don::dungTaiLieuBep(m, p);
    QCOMPARE(dynamic_cast<const KhoiChu*>(d.khoi[0].get())->chu, QString("Guests: 4"));
    QCOMPARE(dem<KhoiHaiBen>(d), 1);
    // Cancellation: no process rule, the caption rule, struck-through items without a minus.
    p.huy = true;
    d = mau_hoa_don::dungTaiLieuBep(MauHoaDon::bepMacDinh(), p);
    QCOMPARE(dem<KhoiPhanCach>(d), 1);
    for (const KhoiPtr& b : d.khoi) {
      if (const auto* c = dynamic_cast<const KhoiPhanCach*>(b.get())) QCOMPARE(c->chu, QString("CANCELLED ITEMS"));
      if (const auto* k = dynamic_cast<const KhoiMonBep*>(b.get())) QVERIFY(k->ngang && !k->sl.startsWith('-'));
    }
    // A shown printer line with a blank name and a space above leaves nothing.
    m = MauHoaDon::bepMacDinh();
    m.tim("may_in")->hien = true;
    m.tim("may_in")->tren = 20;
    p.mayIn = " ";
    d = mau_hoa_don::dungTaiLieuBep(m, p);
    for (const KhoiPtr& b : d.khoi)
      if (const auto* c = dynamic_cast<const KhoiCach*>(b.get())) QVERIFY(c->khoang != 20);
    // Blank area and table: still an (empty) text block.
    p.khu = p.ban = "";
    QCOMPARE(dynamic_cast<const KhoiChu*>(mau_hoa_don::dungTaiLieuBep(m, p).khoi[0].get())->chu, QString());
  }

  void bytesAtEachWidth_data() {
    QTest::addColumn<QString>("kho");
    QTest::addColumn<int>("rongIn");
    QTest::addColumn<int>("width");
    QTest::newRow("58 mm") << "K58" << 576 << 384;
    QTest::newRow("80 mm at 512") << "K80" << 512 << 512;
    QTest::newRow("80 mm") << "K80" << 560 << 576;
  }
  void bytesAtEachWidth() {
    QFETCH(QString, kho);
    QFETCH(int, rongIn);
    QFETCH(int, width);
    MauHoaDon m = MauHoaDon::bepMacDinh();
    m.khoGiay = kho;
    m.rongIn = rongIn;
    m.dongCuoi = 4;
    const QByteArray bytes = awaitTask(mau_hoa_don::bytesPhieuBepAnh(m, phieuMau(), true));
    QVERIFY(bytes.startsWith(QByteArray("\x1b@", 2)));
    const QStringList lines = MayInGia::giaiMa(bytes);
    QCOMPARE(lines.first(), QString("[beep x3]"));
    QCOMPARE(lines.last(), QString("[cut]"));
    const QList<QImage> images = MayInGia::anhRaster(bytes);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images[0].width(), width);
    QVERIFY(images[0].height() > 200);
    const QString dir = qEnvironmentVariable("VP_PNG_DIR");
    if (!dir.isEmpty()) images[0].save(dir + QStringLiteral("/kitchen_%1.png").arg(width));
  }
};
VP_TEST(PhieuBepAnhTest)

#include "phieu_bep_anh_test.moc"
