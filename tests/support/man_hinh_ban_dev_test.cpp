/*
 * Builds one signed-in terminal in a Quay, points the program's globals at it and runs a sales
 * screen over it. chuanBi must come first, since moManHinh creates only the window and screen,
 * while the files, session and database stay in q. cleanup goes the other way: the screen, the
 * upload, the database, the globals, and q last.
 */
#include "man_hinh_ban_dev_test.h"

#include <QCoreApplication>
#include <QTest>

#include "await_task.h"
#include "pos_screen_thu.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"

void ManHinhBanDevTest::initTestCase() {
  DevServerTest::initTestCase();
  vpNapTaiNguyen();
}

void ManHinhBanDevTest::chuanBi(const TuyChon& tc) {
  const Json signIn = khach->dangNhap(tc.user);
  if (tc.thongBao == ThongBao::khong) dev->reply("/api/v1/notices", 200, Json{{"success", true}, {"data", Json::array()}});
  if (tc.thongBao == ThongBao::treo) dev->hang("/api/v1/notices");
  q = std::make_unique<Quay>();
  q->dangNhap = signIn;
  q->viTri = signIn["device"]["location_id"].get<qint64>();
  q->choDay = tc.choDay;
  q->prefs = std::make_unique<PrefStore>(q->dir.filePath("prefs.json"));
  q->session = std::make_unique<Session>(*q->prefs);
  awaitTask(q->session->save(tc.business, tc.cuaHang, q->viTri, 1, tc.tenQuan, khach->token,
                             tc.nhanVien.value_or(signIn["user"]["id"].get<qint64>())));
  QStringList roles, perms;
  if (tc.vaiTro)
    for (const Json& r : signIn["roles"]) roles << QString::fromStdString(r.get<std::string>());
  if (tc.quyen)
    for (const Json& r : signIn["permissions"]) perms << QString::fromStdString(r.get<std::string>());
  if (tc.vaiTro || tc.quyen) awaitTask(q->session->luuQuyen(perms, roles));
  if (tc.tenNhanVien) awaitTask(q->session->luuTenNhanVien(QString::fromStdString(signIn["user"]["name"].get<std::string>())));
  q->session->setDaDangNhap(true);
  q->file = q->dir.filePath("store.sqlite");
  q->db = AppDb::overFile(q->file);
  if (tc.dongBo) q->sync = std::make_shared<SyncService>(khach->api, q->db, *q->session, nullptr);
  if (!tc.caiDat.isNull()) awaitTask(q->db->setSetting("cai_dat_quan", tc.caiDat));
  // The globals take a bare pointer to a session that q owns, so cleanup must clear them before it
  // resets q.
  app::datSession(q->session.get());
  app::setDb(q->db);
  app::datApi(&khach->api);
  app::datSync(q->sync);
}

bool ManHinhBanDevTest::moManHinh(bool cho) {
  dongManHinh();
  win = std::make_unique<QWidget>();
  // The window is the screen's parent and deletes it, so dongManHinh resets win and only nulls
  // this pointer.
  screen = new PosScreen(win.get());
  screen->resize(1280, 800);
  if (!vpCuaSo(*win)) return false;
  return !cho || PosScreenThu(screen).choSanSang();
}

void ManHinhBanDevTest::dongManHinh() {
  if (!screen) return;
  vpDongHopMo();
  screen->roiKhoi();
  win.reset();
  screen = nullptr;
}

void ManHinhBanDevTest::cleanup() {
  dongManHinh();
  app::datSync(nullptr);
  // The upload that leaving the screen starts ends before the client it uses goes.
  const bool daDay = !q || !q->sync || !q->choDay || QTest::qWaitFor([this] { return !q->sync->dangDay(); }, 10000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (q) awaitTask(q->db->close());
  app::datApi(nullptr);
  app::setDb(nullptr);
  app::datSession(nullptr);
  q.reset();
  PosScreenThu::macDinh() = PosScreenState::ChuKy{};
  TyGia::veMacDinh();
  DevServerTest::cleanup();
  // Checked last because a failed QVERIFY2 returns at once: the globals and the base class are
  // already cleaned up for the next test.
  QVERIFY2(daDay, "the upload started by leaving the screen did not end");
}
