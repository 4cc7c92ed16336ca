// A deposit job whose ViecCoc goes (the sales screen closed) while its slip waits for the printer
// settings: nothing is sent, the job keeps waiting for its slip on disk and the next ViecCoc
// prints it once.
#include <memory>

#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "may_in_gia.h"
#include "payment/viec_coc.h"
#include "print/printer_config.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

namespace viec_coc_thu {

class ViecCocTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir;
  MayInGia mayIn;

 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    QVERIFY(mayIn.batDau());
  }
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    mayIn.xoa();
  }

  void goneBeforeItsSlipPrints() {
    std::shared_ptr<AppDb> db = AppDb::overFile(dir.filePath("coc.sqlite"));
    app::setDb(db);
    awaitTask(PrinterConfig::saveBill(db, Json{{"ip", "127.0.0.1"}, {"port", mayIn.port()}}));
    const ViecCoc::PhuThuoc pt{[db] { return db; }, [this] { return &khach->api; }};
    auto viec = std::make_unique<ViecCoc>(pt);
    coc_ban::YeuCauCoc y;
    y.ban = 4;
    y.tien = 70000;
    y.cach = QStringLiteral("cash");
    y.tenKhach = QStringLiteral("Hoa");
    y.hen = QDateTime(QDate::currentDate().addDays(1), QTime(19, 0));
    y.soKhach = 2;
    y.nhanVien = QStringLiteral("Demo");
    y.posNo = 1;
    y.micro = QDateTime::currentMSecsSinceEpoch() * 1000;
    const ViecCoc::KetQua kq = awaitTask(viec->nhan(y, QStringLiteral("Q001 Riverside Café"), QStringLiteral("Demo")));
    QCOMPARE(kq.ket, ViecCoc::Ket::xong);
    auto in = viec->inPhieu(kq.viec.req);  // waits for the printer settings
    viec.reset();
    QCOMPARE(awaitTask(std::move(in)), std::optional<QString>());
    QVERIFY(mayIn.ketNoi().isEmpty());
    ViecCoc sau(pt);
    const QList<ViecCoc::Viec> cho = awaitTask(sau.choIn());
    QCOMPARE(cho.size(), 1);
    QCOMPARE(cho[0].req, kq.viec.req);
    QCOMPARE(awaitTask(sau.inPhieu(cho[0].req)), std::optional<QString>());
    QTRY_COMPARE(mayIn.dong().join('\n').count("PHIEU NHAN COC / DEPOSIT RECEIPT"), 1);
    QVERIFY(awaitTask(sau.tatCa()).isEmpty());
    app::setDb(nullptr);
    awaitTask(db->close());
  }
};
VP_TEST(ViecCocTest)
}  // namespace viec_coc_thu

#include "viec_coc_test.moc"
