#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "await_task.h"
#include "base/money.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "hotel/bep_phong.h"
#include "hotel/folio.h"
#include "i18n/ngon_ngu.h"
#include "main.h"
#include "screens/hotel/folio_phong.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/vong_xoay.h"
#include "services/toan_cuc.h"
#include "screens_fixture.h"
#include "test_registry.h"

using mo_nhanh::LopHop;

namespace {

using J = DevServerFixture::Json;

void bam(QWidget* in, const QString& name) {
  auto* n = in->findChild<man_hinh_phong::Nut*>(name);
  QVERIFY2(n && n->bamDuoc(), qPrintable(name));
  QTest::mouseClick(n->nut(), Qt::LeftButton);
}

// The option of a choice dialog by its key.
void chonKhoa(QWidget* in, const char* key) {
  for (auto* n : in->findChildren<man_hinh_phong::Nut*>())
    if (n->property("khoa").toString() == QLatin1String(key)) {
      QTest::mouseClick(n->nut(), Qt::LeftButton);
      return;
    }
  QFAIL(key);
}

}  // namespace

class HopFolioTest : public DevServerTest {
  Q_OBJECT

  // The bill panel of stay 501 in a shown window; none when the window is not shown.
  HopFolio* panel(QWidget& w, FolioPhong::GoiLai g = {}, qint64 stayId = 501) {
    if (!vpCuaSo(w)) return nullptr;
    auto* p = new HopFolio(khach->api, stayId, std::move(g), &w);
    (new QVBoxLayout(&w))->addWidget(p);
    return p;
  }

 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }
  void init() {
    DevServerTest::init();
    NhoFolio::xoa();
    FolioPhong::quenMaGhi();
    BepLoiPhong::xoaHet();
    khach->vaoKhachSan();
  }
  void cleanup() {
    BepLoiPhong::xoaHet();
    DevServerTest::cleanup();
  }

  // The panel shows the bill, checks the stay out through the dialog, reports and closes; the
  // room is then dirty on the board.
  void checkoutFromThePanel() {
    QWidget w;
    int doi = 0, dong = 0;
    FolioPhong::GoiLai g;
    g.khiDoi = [&] { ++doi; };
    g.khiDong = [&] { ++dong; };
    QList<qint64> printed;
    g.inLaiHoaDon = [&](qint64 id) -> QCoro::Task<bool> {
      printed << id;
      co_return true;
    };
    HopFolio* p = panel(w, g);
    QVERIFY(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    QCOMPARE(p->findChild<Text*>(QStringLiteral("tieuDeFolio"))->text(), QStringLiteral("Room 101"));
    QCOMPARE(p->findChild<Text*>(QStringLiteral("nhanConLai"))->text(), QStringLiteral("BALANCE DUE"));
    bam(p, QStringLiteral("nut_Checkout"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopTraPhong"));
    LopHop* hop = LopHop::tren(&w);
    // The invoice is not printed when its box is cleared.
    QTest::mouseClick(hop->findChild<NutBam*>(QStringLiteral("inHoaDon")), Qt::LeftButton);
    bam(hop, QStringLiteral("nutTraPhong"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w) != hop);
    QVERIFY(printed.isEmpty());
    LopHop* tomTat = LopHop::tren(&w);
    QVERIFY(tomTat->findChild<Text*>(QStringLiteral("noiDung"))->text().endsWith("The room is now marked dirty."));
    QCOMPARE(doi, 1);  // told before the summary is closed
    bam(tomTat, QStringLiteral("OK"));
    QTRY_COMPARE(dong, 1);
    const J board = awaitTask(khach->api.layPhong({"board"}));
    QCOMPARE(board["rooms"][0]["hk"], J("ban"));
  }

  // The room lines are the hotel's labels joined by " · ": in Vietnamese each piece reads so.
  void roomLinesInTheInterfaceLanguage() {
    QTemporaryDir dir;
    PrefStore prefs(dir.filePath("prefs.json"));
    awaitTask(NgonNgu::doi("vi", prefs));
    const auto en = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi("en", prefs)); });
    QWidget w;
    w.resize(1280, 800);
    HopFolio* p = panel(w);
    QVERIFY(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    QStringList hien;
    for (Text* t : p->findChildren<Text*>()) hien << t->hienThi();
    QVERIFY2(hien.contains(QStringLiteral("Theo ngày · Standard")), qPrintable(hien.join(" | ")));
  }

  // Once a company is chosen, the check-out dialog's company button reads "Change": in
  // Vietnamese "Đổi" (another company), not the change given back ("Tiền thừa").
  void companyButtonReadsChangeOnceChosen() {
    QTemporaryDir dir;
    PrefStore prefs(dir.filePath("prefs.json"));
    const auto en = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi("en", prefs)); });
    QWidget w;
    w.resize(1280, 800);
    HopFolio* p = panel(w);
    QVERIFY(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    bam(p, QStringLiteral("nut_Checkout"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopTraPhong"));
    LopHop* hop = LopHop::tren(&w);
    const auto nhan = [hop] {
      auto* n = hop->findChild<man_hinh_phong::Nut*>(QStringLiteral("nutCongTy"));
      return n ? n->findChild<Text*>() : nullptr;
    };
    QVERIFY(nhan());
    QCOMPARE(nhan()->hienThi(), QStringLiteral("Company…"));
    bam(hop, QStringLiteral("nutCongTy"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopChonCongTy"));
    LopHop* chon = LopHop::tren(&w);
    // A company's row: a tap target that is not one of the dialog's buttons.
    const auto hang = [chon]() -> NutBam* {
      for (NutBam* b : chon->findChildren<NutBam*>())
        if (!qobject_cast<man_hinh_phong::Nut*>(b->parentWidget()) && b->isVisibleTo(chon)) return b;
      return nullptr;
    };
    QTRY_VERIFY(hang());
    QTest::mouseClick(hang(), Qt::LeftButton);
    QTRY_VERIFY(LopHop::tren(&w) == hop);
    QTRY_VERIFY(nhan() && nhan()->text() == QLatin1String("Change"));
    QCOMPARE(nhan()->hienThi(), QStringLiteral("Change"));
    awaitTask(NgonNgu::doi("vi", prefs));
    QCOMPARE(nhan()->hienThi(), QStringLiteral("Đổi"));
    awaitTask(NgonNgu::doi("en", prefs));
    hop->dong();
  }

  // "Group": the picker ticks the other room of the booking, "Next" opens one check-out over
  // both rooms, and both are dirty afterwards.
  void groupCheckoutFromThePanel() {
    QWidget w;
    int dong = 0;
    FolioPhong::GoiLai g;
    g.khiDong = [&] { ++dong; };
    QList<qint64> printed;
    g.inLaiHoaDon = [&](qint64 id) -> QCoro::Task<bool> {
      printed << id;
      co_return true;
    };
    HopFolio* p = panel(w, g, 504);
    QVERIFY(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    bam(p, QStringLiteral("nut_Group"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopChonDoan"));
    LopHop* chon = LopHop::tren(&w);
    QVERIFY(chon->findChild<man_hinh_phong::Nut*>(QStringLiteral("nutTiep"))->bamDuoc());
    QTest::mouseClick(chon->findChild<NutBam*>(QStringLiteral("doan-505")), Qt::LeftButton);
    QVERIFY(!chon->findChild<man_hinh_phong::Nut*>(QStringLiteral("nutTiep"))->bamDuoc());
    QTest::mouseClick(chon->findChild<NutBam*>(QStringLiteral("doan-505")), Qt::LeftButton);
    bam(chon, QStringLiteral("nutTiep"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopTraPhong"));
    LopHop* hop = LopHop::tren(&w);
    QStringList texts;
    for (Text* t : hop->findChildren<Text*>()) texts << t->text();
    QVERIFY(texts.contains(QStringLiteral("Group check-out — rooms 201, 205")));
    bam(hop, QStringLiteral("nutTraPhong"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w) != hop);
    QCOMPARE(printed.size(), 1);  // one invoice for both rooms
    QCOMPARE(LopHop::tren(&w)->findChild<Text*>(QStringLiteral("tieuDe"))->text(), QStringLiteral("Checked out — rooms 201, 205"));
    bam(LopHop::tren(&w), QStringLiteral("OK"));
    QTRY_COMPARE(dong, 1);
    const QList<J> sent = dev->requestsTo("/api/v1/hotel/checkout-group");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0]["body"]["stay_ids"], (J::array({504, 505})));
    const J board = awaitTask(khach->api.layPhong({"board"}));
    for (const J& r : board["rooms"])
      if (r["number"] == "201" || r["number"] == "205") QCOMPARE(r["hk"], J("ban"));
  }

  // The company picker lists the companies; its creation form is placed at its own size.
  void companyPickerAndForm() {
    QWidget w;
    w.resize(1280, 800);
    QVERIFY(vpCuaSo(w));
    PosApi& api = khach->api;
    dev->slow("/api/v1/hotel/companies", 400, 1);
    auto job = mo_nhanh::hopThoai([&api](LopHop* lop) { return hopChonCongTy(api, lop); }, &w);
    // While the first search runs: the thin bar, then the list.
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->findChild<ThanhCho*>());
    QCOMPARE(LopHop::tren(&w)->findChild<ThanhCho*>()->height(), 2);
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->findChildren<NutBam*>().size() >= 3);
    QVERIFY(!LopHop::tren(&w)->findChild<ThanhCho*>());
    LopHop* hop = LopHop::tren(&w);
    QWidget* hopW = hop->noiDung();
    QCOMPARE(hopW->height(), 560);
    bam(hop, QStringLiteral("New company"));
    QTRY_VERIFY(hopW->height() < 560);
    QVERIFY(hopW->height() > 300);  // the form's five fields, its note and buttons
    QCOMPARE(hopW->width(), 520);
    QCOMPARE(hopW->size(), hopW->sizeHint());
    hop->dong();
    QVERIFY(!awaitTask(std::move(job)));
  }

  // "Take payment" opens the dialog on the balance; a refused amount keeps it open with the
  // message, a typed one is posted and the bill reloads with it; the note card opens its dialog.
  void paymentAndNoteFromThePanel() {
    QWidget w;
    HopFolio* p = panel(w);
    QVERIFY(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    const double balance = p->trangThai().folio()->conLai;
    bam(p, QStringLiteral("nut_Takepayment"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopThuTien"));
    LopHop* hop = LopHop::tren(&w);
    auto* so = hop->findChild<QLineEdit*>(QStringLiteral("oSoTien"));
    QCOMPARE(so->text(), dangTien(balance, 2));  // a typed field: not grouped
    so->setText("0");
    bam(hop, QStringLiteral("nutGhiTien"));
    QTRY_VERIFY(hop->findChild<Text*>(QStringLiteral("loi")));
    QCOMPARE(hop->findChild<Text*>(QStringLiteral("loi"))->text(), QStringLiteral("Enter an amount greater than 0."));
    so->setText("100000");
    QTest::mouseClick(hop->findChild<NutBam*>(QStringLiteral("chip-card")), Qt::LeftButton);
    bam(hop, QStringLiteral("nutGhiTien"));
    QTRY_VERIFY(!p->trangThai().dangTai() && p->trangThai().folio()->conLai == balance - 100000);
    bool seen = false;
    for (const J& r : dev->requests())
      if (r["path"] == "/api/v1/hotel/stays/501/payment") {
        QCOMPARE(r["body"]["method"], J("card"));
        QCOMPARE(r["body"]["amount"], J(100000));
        seen = true;
      }
    QVERIFY(seen);

    auto* note = p->findChild<man_hinh_phong::The*>(QStringLiteral("theGhiChu"));
    QVERIFY(note);
    QTest::mouseClick(note, Qt::LeftButton);
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopGhiChu"));
    LopHop::tren(&w)->findChild<QLineEdit*>(QStringLiteral("oGhiChu"))->setText("  Extra pillow ");
    bam(LopHop::tren(&w), QStringLiteral("nutLuuGhiChu"));
    QTRY_COMPARE(p->trangThai().folio()->ghiChu, QStringLiteral("Extra pillow"));
  }

  // "Add service": a product tapped twice, "Add & send to kitchen"; the charge is on the bill,
  // the kitchen fails, the badge shows under the line; a tap on it prints again and clears it.
  // A ticket the printer took without confirming is not labelled as failed.
  void addServiceAndKitchenBadge_data() {
    QTest::addColumn<bool>("khongRo");
    QTest::addColumn<QString>("nhan");
    QTest::newRow("did not print") << false << "Kitchen print failed";
    QTest::newRow("took it unconfirmed") << true << "Kitchen print not confirmed";
  }
  void addServiceAndKitchenBadge() {
    QFETCH(bool, khongRo);
    QFETCH(QString, nhan);
    QWidget w;
    QList<QList<MonBepPhong>> inBep;
    QList<std::optional<KetQuaBepPhong>> traLoi;
    QStringList tin;
    FolioPhong::GoiLai g;
    g.monChoPhong = []() -> QCoro::Task<QList<MonDichVu>> {
      QList<MonDichVu> ds;
      ds << MonDichVu{31, 310, QStringLiteral("Club sandwich"), QStringLiteral("Food"), 85000.0, std::nullopt}
         << MonDichVu{32, 320, QStringLiteral("Cola"), QStringLiteral("Drinks"), 20000.0, std::nullopt};
      co_return ds;
    };
    g.inBepPhong = [&](Folio, QList<MonBepPhong> items) -> QCoro::Task<std::optional<KetQuaBepPhong>> {
      inBep << items;
      std::optional<KetQuaBepPhong> r = traLoi.isEmpty() ? std::nullopt : traLoi.takeFirst();
      co_return r;
    };
    g.tin = [&](QString t) { tin << t; };
    HopFolio* p = panel(w, g);
    QVERIFY(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    QVERIFY(!p->findChild<QWidget*>(QStringLiteral("nhanBepLoi")));
    bam(p, QStringLiteral("nut_Addservice"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopThemPhi"));
    LopHop* hop = LopHop::tren(&w);
    QVERIFY(!hop->findChild<man_hinh_phong::Nut*>(QStringLiteral("nutThemBep"))->bamDuoc());
    QTest::mouseClick(hop->findChild<NutBam*>(QStringLiteral("mon-0")), Qt::LeftButton);
    QTRY_VERIFY(hop->findChild<NutBam*>(QStringLiteral("mon-0")));
    QTest::mouseClick(hop->findChild<NutBam*>(QStringLiteral("mon-0")), Qt::LeftButton);
    QTRY_VERIFY(hop->findChild<Text*>(QStringLiteral("giaTri")) &&
                hop->findChild<Text*>(QStringLiteral("giaTri"))->text() == QStringLiteral("170,000.00"));
    // With lines chosen, the back key does not close the dialog.
    QTest::keyClick(hop, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(LopHop::tren(&w), hop);
    const MonBepPhong sent{std::nullopt, "Food", 31, 2, "Club sandwich", khongRo};
    traLoi = {KetQuaBepPhong{{sent}, {sent}, "Kitchen printer \"Kitchen\" did not print", khongRo}};
    bam(hop, QStringLiteral("nutThemBep"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w) != hop);
    LopHop* chon = LopHop::tren(&w);
    // The question's title shows whole, the longer "may not have" one too.
    const Text* tieuDe = chon->findChild<Text*>(QStringLiteral("tieuDe"));
    QVERIFY(tieuDe);
    QVERIFY2(tieuDe->width() >= tieuDe->sizeHint().width(),
             qPrintable(QString("%1 of %2 px: %3").arg(tieuDe->width()).arg(tieuDe->sizeHint().width()).arg(tieuDe->text())));
    QCOMPARE(inBep.size(), 1);
    const qint64 cid = inBep[0][0].cid.value_or(-1);
    bool coPhi = false;
    for (const PhiPhong& c : p->trangThai().folio()->dsPhi) coPhi = coPhi || (c.id == cid && c.moTa == "Club sandwich" && c.sl == 2);
    QVERIFY(coPhi);
    chon->dong();
    QTRY_VERIFY(p->findChild<QWidget*>(QStringLiteral("nhanBepLoi")));
    QCOMPARE(BepLoiPhong::cua(501).size(), 1);
    QCOMPARE(p->findChild<QWidget*>(QStringLiteral("nhanBepLoi"))->findChild<Text*>()->text(), nhan);
    QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("nhanBepLoi")), Qt::LeftButton);
    QTRY_VERIFY(LopHop::tren(&w));
    chonKhoa(LopHop::tren(&w), "lai");
    QTRY_COMPARE(inBep.size(), 2);
    QTRY_VERIFY(!p->findChild<QWidget*>(QStringLiteral("nhanBepLoi")));
    QVERIFY(BepLoiPhong::cua(501).isEmpty());
    QCOMPARE(tin, QStringList{"Sent to the kitchen — room 101"});
  }

  // The guest card: the first guest, "+ " for each further named guest, the people chip.
  // A charge of a million: its cells and the group totals show whole, and each column keeps
  // one width down the card.
  void bigAmountsStayWhole() {
    awaitTask(khach->api.guiPhong({"stays", "501", "charge"},
                                  J{{"req_id", "big-1"}, {"type", "dich_vu"}, {"desc", "Banquet"}, {"qty", 1}, {"price", 1000000}}));
    QWidget w;
    HopFolio* p = panel(w);
    QVERIFY(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai() && p->findChild<QWidget*>(QStringLiteral("theChiPhi")));
    QWidget* the = p->findChild<QWidget*>(QStringLiteral("theChiPhi"));
    QMap<int, int> rong;
    bool coTrieu = false;
    for (Text* t : the->findChildren<Text*>()) {
      const QVariant cot = t->property("vpCot");
      if (!cot.isValid()) continue;
      coTrieu = coTrieu || t->text().startsWith(QStringLiteral("1,030,000"));
      QVERIFY2(t->width() >= t->sizeHint().width(), qPrintable(t->text()));
      if (!rong.contains(cot.toInt())) rong[cot.toInt()] = t->width();
      QCOMPARE(t->width(), rong[cot.toInt()]);
    }
    QVERIFY(coTrieu);
  }

  // A store switch (every sign-in makes one) forgets the stored bills, as the other hotel caches:
  // they were read for the store and the user signed in before.
  void storeSwitchForgetsTheBills() {
    awaitTask(NhoFolio::nap(khach->api, 501));
    QVERIFY(NhoFolio::lay(khach->api, 501));
    awaitTask(app::moCsdlChoQuan(1, 3));
    QVERIFY(!NhoFolio::lay(khach->api, 501));
    if (const std::shared_ptr<AppDb> d = app::db()) awaitTask(d->close());
    app::setDb(nullptr);
  }

  void guestCard() {
    J f = {{"success", true},
           {"data", {{"stay", {{"id", 501}, {"status", "dang_o"}, {"room", "101"}, {"people", 1}, {"kind_label", "Daily"}}},
                     {"guests", J::array({{{"name", " ann lee "}, {"phone", "0909"}, {"doc", "P123"}},
                                          {{"name", ""}}, {{"name", "Bo"}}})}}}};
    dev->reply("/api/v1/hotel/stays/501", 200, f);
    QWidget w;
    HopFolio* p = panel(w);
    QVERIFY(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    QWidget* the = p->findChild<QWidget*>(QStringLiteral("theKhach"));
    QStringList texts;
    for (Text* t : the->findChildren<Text*>()) texts << t->text();
    QCOMPARE(p->findChild<Text*>(QStringLiteral("tenKhach"))->text(), QStringLiteral("ann lee"));
    QVERIFY(texts.contains(QStringLiteral("0909  ·  P123")));
    QCOMPARE(texts.filter(QRegularExpression("^\\+ ")), QStringList{"+ Bo"});
    QVERIFY(texts.contains(QStringLiteral("1 guest")));
    QVERIFY(texts.contains(QStringLiteral("Daily")));
  }
};

VP_TEST(HopFolioTest)
#include "folio_phong_test.moc"
